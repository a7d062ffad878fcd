/*
 * Checks how OFX::ImageEffect exposes a fake host's parameters and clips to plug-in code. The
 * fixture adds five parameters of different types to a fake instance, then recovers the wrapper
 * through the instance's handle. Each test reads, writes or re-fetches through that wrapper and
 * compares the result with the fake's stored fields in inst->params. Together they pin down value
 * conversion, per-name caching of wrapper objects, and the exceptions raised for unknown names,
 * wrong types and host errors.
 */
#include "Fixture.h"
#include "ofx/ImageEffect.h"

#include <thread>
#include <vector>

namespace {

class Params : public LoadedPlugin {
 protected:
  void SetUp() override {
    LoadedPlugin::SetUp();
    inst = &makeInstance();
    host->addParam(*inst, kOfxParamTypeBoolean, "enable").intValue = 2;  // any non-zero int is true
    host->addParam(*inst, kOfxParamTypeDouble, "fov").doubleValue = 45.5;
    host->addParam(*inst, kOfxParamTypeInteger, "index").intValue = -3;
    host->addParam(*inst, kOfxParamTypeChoice, "mode").intValue = 2;
    host->addParam(*inst, kOfxParamTypeString, "path").stringValue = "/tmp/scene.abc";
    // A fatal assertion in SetUp keeps the test body from running, so no test dereferences a null
    // effect.
    effect = OFX::ImageEffect::fromHandle(fake::FakeHost::handle(*inst));
    ASSERT_NE(effect, nullptr);
  }
  fake::Effect *inst = nullptr;
  OFX::ImageEffect *effect = nullptr;
};

TEST_F(Params, ValuesTravelAsTheHostTypes) {
  EXPECT_TRUE(effect->fetchBooleanParam("enable")->getValueAtTime(1.0));
  EXPECT_DOUBLE_EQ(effect->fetchDoubleParam("fov")->getValueAtTime(1.0), 45.5);
  EXPECT_EQ(effect->fetchIntParam("index")->getValue(), -3);
  // The reads use different times, yet each expects the one value stored in the fake parameter's
  // single field.
  EXPECT_EQ(effect->fetchChoiceParam("mode")->getValueAtTime(7.0), 2);
  EXPECT_EQ(effect->fetchStringParam("path")->getValueAtTime(0.0), "/tmp/scene.abc");
}

TEST_F(Params, StringValuesAreCopied) {
  OFX::StringParam *path = effect->fetchStringParam("path");
  const std::string before = path->getValue();
  // The replacement is longer than the original, so the host string is likely to move. The check
  // on before passes only if getValue returned its own string, and the second read shows the value
  // is fetched from the host on each call rather than kept in the wrapper.
  inst->params.find("path")->stringValue = "a much longer replacement path that reallocates";
  EXPECT_EQ(before, "/tmp/scene.abc");
  EXPECT_EQ(path->getValue(), "a much longer replacement path that reallocates");
}

TEST_F(Params, SettersPassValuesAsTheHostReadsThem) {
  effect->fetchBooleanParam("enable")->setValue(false);
  effect->fetchDoubleParam("fov")->setValueAtTime(2.0, 90.25);
  effect->fetchStringParam("path")->setValue("x.fbx");
  // The boolean false arrives as 0 in intValue, the same field SetUp fills for the true value.
  EXPECT_EQ(inst->params.find("enable")->intValue, 0);
  EXPECT_EQ(inst->params.find("fov")->doubleValue, 90.25);
  EXPECT_EQ(inst->params.find("path")->stringValue, "x.fbx");
}

TEST_F(Params, FetchesAreCachedPerName) {
  EXPECT_EQ(effect->fetchDoubleParam("fov"), effect->fetchDoubleParam("fov"));
  // getParam returns the base wrapper; matching the typed fetch shows there is one object per
  // name, whichever call created it.
  EXPECT_EQ(effect->getParam("mode"), effect->fetchChoiceParam("mode"));
}

// The plug-in probes for optional parameters inside a catch-all; the miss must be an exception with the
// host's status, not a crash or a null object.
TEST_F(Params, UnknownNameThrowsTheHostStatus) {
  try {
    effect->fetchBooleanParam("gpuEnable");
    FAIL();
  } catch (const OFX::Exception::Suite &e) {
    EXPECT_EQ(e.status(), kOfxStatErrUnknown);
  }
  // paramExists answers the same question without throwing, for both a missing name and a present
  // one.
  EXPECT_FALSE(effect->paramExists("gpuEnable"));
  EXPECT_TRUE(effect->paramExists("fov"));
}

TEST_F(Params, WrongTypeIsATypeRequest) {
  EXPECT_THROW(effect->fetchIntParam("fov"), OFX::Exception::TypeRequest);
  // This fetch caches a DoubleParam for fov, so the next check shows the cache never hands back an
  // object of the wrong type.
  effect->fetchDoubleParam("fov");
  EXPECT_THROW(effect->fetchBooleanParam("fov"), OFX::Exception::TypeRequest);
}

TEST_F(Params, HostErrorOnReadThrows) {
  OFX::IntParam *index = effect->fetchIntParam("index");
  // The wrapper was fetched while the type was valid, so only the later read meets the host's
  // refusal, and its status becomes the exception.
  inst->params.find("index")->type = kOfxParamTypeCustom;  // the fake host refuses to read it now
  EXPECT_THROW(index->getValueAtTime(0.0), OFX::Exception::Suite);
}

TEST_F(Params, ClipFetchesAreCachedAndUnknownClipsThrow) {
  EXPECT_EQ(effect->fetchClip("Source"), effect->fetchClip("Source"));
  EXPECT_EQ(effect->fetchClip("Matte")->name(), "Matte");
  EXPECT_THROW(effect->fetchClip("Brush"), OFX::Exception::Suite);
}

TEST_F(Params, AbortAsksTheHost) {
  EXPECT_FALSE(effect->abort());
  // The wrapper turns the fake's answer of 0 into false and 1 into true.
  inst->abortAnswer = 1;
  EXPECT_TRUE(effect->abort());
}

// A '%' in a message must reach the host as text, not as a format.
TEST_F(Params, MessagesAreNeverFormatStrings) {
  effect->sendMessage(OFX::eMessageError, "id", "100% done %s %n");
  ASSERT_EQ(host->messages.size(), 1u);
  // The fake records each message as its type name and text joined by '|'; the id is not part of
  // the record.
  EXPECT_EQ(host->messages[0], "OfxMessageError|100% done %s %n");
}

// Render threads may fetch while others do: every thread must get the one cached object.
TEST_F(Params, ConcurrentFetchesShareOneObject) {
  constexpr int kThreads = 8;
  std::vector<OFX::DoubleParam *> params(kThreads);
  std::vector<OFX::Clip *> clips(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread fetches 200 times and keeps only its last pointer, so a thread whose last
      // fetch returned a different object shows as a mismatch against thread 0.
      for (int i = 0; i < 200; ++i) {
        params[t] = effect->fetchDoubleParam("fov");
        clips[t] = effect->fetchClip("Output");
      }
    });
  for (std::thread &t : threads) t.join();
  for (int t = 1; t < kThreads; ++t) {
    EXPECT_EQ(params[t], params[0]);
    EXPECT_EQ(clips[t], clips[0]);
  }
}

// Components travel in order (x, y, z; r, g, b, a): a swap would move every point or tint every colour.
TEST_F(Params, MultiDimensionalValuesKeepTheirComponentOrder) {
  // These parameters are added after SetUp, so the first fetch of each name happens in this test.
  host->addParam(*inst, kOfxParamTypeInteger2D, "size").ints = {640, 480};
  host->addParam(*inst, kOfxParamTypeDouble3D, "offset").doubles = {1.5, -2.5, 3.5};
  host->addParam(*inst, kOfxParamTypeRGBA, "tint").doubles = {0.1, 0.2, 0.3, 0.4};
  const OfxPointI size = effect->fetchInt2DParam("size")->getValueAtTime(0.0);
  EXPECT_EQ(size.x, 640);
  EXPECT_EQ(size.y, 480);
  const OFX::Ofx3DPointD offset = effect->fetchDouble3DParam("offset")->getValue();
  EXPECT_EQ(offset.x, 1.5);
  EXPECT_EQ(offset.z, 3.5);
  const OfxRGBAColourD tint = effect->fetchRGBAParam("tint")->getValueAtTime(2.0);
  EXPECT_EQ(tint.g, 0.2);
  EXPECT_EQ(tint.a, 0.4);

  // The setter takes the time first, then the components in order, so the host's vector must read
  // 7, 8, 9 as x, y, z.
  effect->fetchDouble3DParam("offset")->setValueAtTime(1.0, 7.0, 8.0, 9.0);
  effect->fetchInt2DParam("size")->setValue(3, 4);
  EXPECT_EQ(inst->params.find("offset")->doubles, (std::vector<double>{7.0, 8.0, 9.0}));
  EXPECT_EQ(inst->params.find("size")->ints, (std::vector<int>{3, 4}));
  // tint was defined with four components, so asking for the three-component wrapper is a type
  // mismatch rather than a narrowing.
  EXPECT_THROW(effect->fetchRGBParam("tint"), OFX::Exception::TypeRequest);
}

}  // namespace
