/*
 * Drives OFX::ImageEffectDescriptor and its clip, parameter and overlay descriptors against a fake
 * host, then reads back the properties they wrote. Descriptors come either from the loaded test
 * plug-in's describe action, with behaviour injected through testplugin::control(), or straight
 * from describeLocally, which wraps a fresh host-side descriptor handle. The tests pin the
 * exception-to-status mapping at the entry point, define-once rules for clips and parameters, how
 * choice-option hints fold into one hint string, which property failures are tolerated, and who
 * owns and deletes overlay descriptors.
 */
#include <new>
#include <stdexcept>

#include "Fixture.h"
#include "ofx/ImageEffect.h"
#include "ofx/Interact.h"

namespace {

using Descriptor = LoadedPlugin;

// A descriptor on a fresh host object, handed to body the way describe hands it
// to a factory.
fake::Effect &describeLocally(fake::FakeHost &host, const std::function<void(OFX::ImageEffectDescriptor &)> &body) {
  // The host object outlives the wrapper, so the caller can inspect its properties after body
  // returns.
  fake::Effect &desc = host.newDescriptor();
  // The wrapper writes through the handle into desc.props. Nothing is buffered, so results are
  // visible as soon as body returns.
  OFX::ImageEffectDescriptor d(fake::FakeHost::handle(desc));
  body(d);
  return desc;
}

// One injected describe behaviour: a label for failure output, the code run inside the describe
// action, and the status the host must receive.
struct ThrowCase {
  const char *what;
  std::function<void()> thrower;
  OfxStatus expected;
};

class DescribeThrows : public LoadedPlugin, public ::testing::WithParamInterface<ThrowCase> {};

// Whatever the plug-in throws, the host gets a status and never an exception.
TEST_P(DescribeThrows, BecomesTheMappedStatus) {
  // The thrower runs inside the plug-in's describe action, so the test sees only the returned
  // status.
  testplugin::control().onDescribe = GetParam().thrower;
  fake::Effect &desc = host->newDescriptor();
  EXPECT_EQ(testplugin::call(kOfxActionDescribe, fake::FakeHost::handle(desc)), GetParam().expected) << GetParam().what;
}

// Mapping under test: HostInadequate and PropertyUnknownToHost give kOfxStatErrMissingHostFeature.
// Illegal values, wrong types, std::runtime_error and even a thrown int give kOfxStatFailed, and
// std::bad_alloc gives kOfxStatErrMemory.
INSTANTIATE_TEST_SUITE_P(
    Exceptions, DescribeThrows,
    ::testing::Values(
        ThrowCase{"nothing", [] {}, kOfxStatOK},
        ThrowCase{"suite status", [] { throw OFX::Exception::Suite(kOfxStatErrFormat); }, kOfxStatErrFormat},
        ThrowCase{"unsupported via helper", [] { OFX::throwSuiteStatusException(kOfxStatErrUnsupported); },
                  kOfxStatErrUnsupported},
        ThrowCase{"host inadequate", [] { throw OFX::Exception::HostInadequate("x"); }, kOfxStatErrMissingHostFeature},
        ThrowCase{"unknown property", [] { throw OFX::Exception::PropertyUnknownToHost("x"); },
                  kOfxStatErrMissingHostFeature},
        ThrowCase{"illegal value", [] { throw OFX::Exception::PropertyValueIllegalToHost("x"); }, kOfxStatFailed},
        ThrowCase{"wrong type", [] { throw OFX::Exception::TypeRequest("x"); }, kOfxStatFailed},
        ThrowCase{"out of memory", [] { throw std::bad_alloc(); }, kOfxStatErrMemory},
        ThrowCase{"runtime error", [] { throw std::runtime_error("x"); }, kOfxStatFailed},
        ThrowCase{"plain int", [] { throw 1; }, kOfxStatFailed}));

TEST_F(Descriptor, DescribeKeepsTheDescriptorAndWritesThroughIt) {
  fake::Effect &desc = host->newDescriptor();
  ASSERT_EQ(testplugin::call(kOfxActionDescribe, fake::FakeHost::handle(desc)), kOfxStatOK);
  EXPECT_EQ(desc.props.getString(kOfxPropLabel), "Test");
  // After a successful describe, the descriptor stays registered under the plug-in's identifier
  // for later lookup.
  EXPECT_NE(OFX::Private::getDescribeDescriptor(testplugin::kUid), nullptr);
  // A null descriptor handle is refused with kOfxStatErrBadHandle, not dereferenced.
  EXPECT_EQ(testplugin::call(kOfxActionDescribe, nullptr), kOfxStatErrBadHandle);
}

TEST_F(Descriptor, EffectSettersWriteTheirProperties) {
  fake::Effect &desc = describeLocally(*host, [](OFX::ImageEffectDescriptor &d) {
    // The arguments are label, short label and long label, in that order; the checks below read
    // back the short and long ones.
    d.setLabels("Long Name", "Short", "Longer Name");
    d.setPluginGrouping("Group");
    d.addSupportedContext(OFX::eContextFilter);
    d.addSupportedContext(OFX::eContextGeneral);
    d.addSupportedContext(OFX::eContextPaint);
    d.addSupportedBitDepth(OFX::eBitDepthUByte);
    d.addSupportedBitDepth(OFX::eBitDepthFloat);
    d.setHostFrameThreading(false);
    d.setSupportsMultipleClipDepths(true);
    d.setRenderThreadSafety(OFX::eRenderFullySafe);
    d.setSupportsOpenCLRender(true);
    d.setSupportsCudaStream(false);
  });
  const fake::Props &p = desc.props;
  EXPECT_EQ(p.getString(kOfxPropShortLabel), "Short");
  EXPECT_EQ(p.getString(kOfxPropLongLabel), "Longer Name");
  EXPECT_EQ(p.getString(kOfxImageEffectPluginPropGrouping), "Group");
  // Supported contexts keep the order in which they were added, one string per call.
  EXPECT_EQ(p.find(kOfxImageEffectPropSupportedContexts)->s,
            (std::vector<std::string>{kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral,
                                      kOfxImageEffectContextPaint}));
  EXPECT_EQ(p.find(kOfxImageEffectPropSupportedPixelDepths)->s,
            (std::vector<std::string>{kOfxBitDepthByte, kOfxBitDepthFloat}));
  // The boolean false is written as the int 0.
  EXPECT_EQ(p.getInt(kOfxImageEffectPluginPropHostFrameThreading), 0);
  // The literal string is used because this property's macro name differs from its value.
  EXPECT_EQ(p.getInt("OfxImageEffectPropMultipleClipDepths"), 1);
  EXPECT_EQ(p.getString(kOfxImageEffectPluginRenderThreadSafety), "OfxImageEffectRenderFullySafe");
  // GPU capabilities are strings, never ints.
  EXPECT_EQ(p.getString(kOfxImageEffectPropOpenCLRenderSupported), "true");
  EXPECT_EQ(p.getString(kOfxImageEffectPropCudaStreamSupported), "false");
}

// forceStatus makes the fake property set answer kOfxStatErrUnknown for that property. Optional
// labels and the CUDA flag are skipped quietly, but an unknown main label throws
// PropertyUnknownToHost.
TEST_F(Descriptor, OnlyTheMainLabelMustBeKnownToTheHost) {
  fake::Effect &probe = host->newDescriptor();
  probe.props.forceStatus(kOfxPropShortLabel, kOfxStatErrUnknown);
  probe.props.forceStatus(kOfxPropLongLabel, kOfxStatErrUnknown);
  probe.props.forceStatus(kOfxImageEffectPropCudaRenderSupported, kOfxStatErrUnknown);
  OFX::ImageEffectDescriptor d(fake::FakeHost::handle(probe));
  EXPECT_NO_THROW(d.setLabels("A", "B", "C"));
  EXPECT_NO_THROW(d.setSupportsCudaRender(true));
  probe.props.forceStatus(kOfxPropLabel, kOfxStatErrUnknown);
  EXPECT_THROW(d.setLabel("A"), OFX::Exception::PropertyUnknownToHost);
}

TEST_F(Descriptor, ClipsAreDefinedOnceAndGetTheirPrefixedNames) {
  fake::Effect &ctx = host->newContextDescriptor(kOfxImageEffectContextFilter);
  OFX::ImageEffectDescriptor d(fake::FakeHost::handle(ctx));
  OFX::ClipDescriptor *a = d.defineClip("Source");
  // A second define with the same name returns the existing pointer and adds no second clip to the
  // host.
  EXPECT_EQ(d.defineClip("Source"), a);
  EXPECT_EQ(ctx.clipOrder.size(), 1u);
  a->addSupportedComponent(OFX::ePixelComponentRGBA);
  a->addSupportedComponent(OFX::ePixelComponentAlpha);
  a->setOptional(true);
  a->setIsMask(true);
  a->setLabels("L", "S", "Long");
  const fake::Props &p = ctx.clips["Source"].props;
  EXPECT_EQ(p.find(kOfxImageEffectPropSupportedComponents)->s,
            (std::vector<std::string>{kOfxImageComponentRGBA, kOfxImageComponentAlpha}));
  EXPECT_EQ(p.getInt(kOfxImageClipPropOptional), 1);
  EXPECT_EQ(p.getInt(kOfxImageClipPropIsMask), 1);
  EXPECT_EQ(p.getString(kOfxPropLongLabel), "Long");
  // The per-clip property names are built by appending the clip name to a fixed prefix: "Source"
  // gives "OfxImageClipPropRoI_Source".
  EXPECT_EQ(d.getClipROIPropNames().at("Source"), "OfxImageClipPropRoI_Source");
  EXPECT_EQ(d.getClipDepthPropNames().at("Source"), "OfxImageClipPropDepth_Source");
}

TEST_F(Descriptor, ParametersAreDefinedOncePerNameAndType) {
  fake::Effect &ctx = host->newContextDescriptor(kOfxImageEffectContextFilter);
  OFX::ImageEffectDescriptor d(fake::FakeHost::handle(ctx));
  OFX::DoubleParamDescriptor *fov = d.defineDoubleParam("fov");
  // Redefining with the same name and type returns the same descriptor. The same name with another
  // type throws TypeRequest and leaves one parameter.
  EXPECT_EQ(d.defineDoubleParam("fov"), fov);
  EXPECT_THROW(d.defineIntParam("fov"), OFX::Exception::TypeRequest);
  EXPECT_EQ(ctx.params.params.size(), 1u);
  EXPECT_EQ(ctx.params.params[0].type, kOfxParamTypeDouble);
}

// One hint-folding case: a label, the parameter's own hint or nullptr for none, the options as
// label/hint pairs, and the full hint text expected.
struct HintCase {
  const char *what;
  const char *ownHint;  // nullptr: the parameter has no hint of its own
  std::vector<std::pair<std::string, std::string>> options;
  const char *expected;
};

class ChoiceHints : public LoadedPlugin, public ::testing::WithParamInterface<HintCase> {};

// There is no per-option hint property: option hints are folded into the
// parameter's hint.
TEST_P(ChoiceHints, FoldIntoTheParameterHint) {
  fake::Effect &ctx = host->newContextDescriptor(kOfxImageEffectContextFilter);
  OFX::ImageEffectDescriptor d(fake::FakeHost::handle(ctx));
  OFX::ChoiceParamDescriptor *choice = d.defineChoiceParam("mode");
  if (GetParam().ownHint) choice->setHint(GetParam().ownHint);
  for (const auto &[label, hint] : GetParam().options) choice->appendOption(label, hint);
  const fake::Props &p = ctx.params.params[0].props;
  // When no hint property was written it compares as an empty string, so a case with no hints at
  // all would expect "".
  EXPECT_EQ(p.has(kOfxParamPropHint) ? p.getString(kOfxParamPropHint) : std::string(), GetParam().expected)
      << GetParam().what;
  // Every option is appended whether or not it has a hint, so the option count always equals the
  // number of pairs.
  EXPECT_EQ(p.find(kOfxParamPropChoiceOption)->dimension(), static_cast<int>(GetParam().options.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChoiceHints,
    ::testing::Values(
        HintCase{"own hint then two options", "Choose mode", {{"A", "a"}, {"B", "b"}}, "Choose mode\n\nA: a\nB: b"},
        HintCase{"no own hint", nullptr, {{"A", "a"}, {"B", "b"}}, "A: a\nB: b"},
        HintCase{"options without hints", "Choose mode", {{"A", ""}, {"B", ""}}, "Choose mode"},
        HintCase{"only a later option has a hint", "Pick", {{"A", ""}, {"B", "b"}}, "Pick\nB: b"}));

TEST_F(Descriptor, ParameterSettersWriteTheirProperties) {
  fake::Effect &ctx = host->newContextDescriptor(kOfxImageEffectContextFilter);
  OFX::ImageEffectDescriptor d(fake::FakeHost::handle(ctx));
  OFX::PageParamDescriptor *page = d.definePageParam("Controls");
  OFX::DoubleParamDescriptor *fov = d.defineDoubleParam("fov");
  fov->setDefault(45);
  fov->setRange(10, 120);
  fov->setDisplayRange(10, 120);
  fov->setDoubleType(OFX::eDoubleTypeAngle);
  fov->setIsSecret(true);
  OFX::StringParamDescriptor *path = d.defineStringParam("path");
  path->setStringType(OFX::eStringTypeFilePath);
  path->setFilePathExists(true);
  OFX::GroupParamDescriptor *group = d.defineGroupParam("about");
  group->setOpen(false);
  OFX::StringParamDescriptor *text = d.defineStringParam("text");
  // setParent records the group by name, so "text" gets parent "about".
  text->setParent(*group);
  text->setEnabled(false);
  page->addChild(*fov);
  page->addChild(*group);
  // Page children are listed in addChild order, whatever order the parameters were defined in.
  page->addChild(*text);

  auto props = [&](const std::string &name) -> const fake::Props & { return ctx.params.find(name)->props; };
  EXPECT_EQ(props("fov").getDouble(kOfxParamPropDefault), 45.0);
  EXPECT_EQ(props("fov").getDouble(kOfxParamPropMax), 120.0);
  EXPECT_EQ(props("fov").getString(kOfxParamPropDoubleType), kOfxParamDoubleTypeAngle);
  EXPECT_EQ(props("fov").getInt(kOfxParamPropSecret), 1);
  EXPECT_EQ(props("path").getString(kOfxParamPropStringMode), kOfxParamStringIsFilePath);
  EXPECT_EQ(props("path").getInt(kOfxParamPropStringFilePathExists), 1);
  EXPECT_EQ(props("about").getInt(kOfxParamPropGroupOpen), 0);
  EXPECT_EQ(props("text").getString(kOfxParamPropParent), "about");
  EXPECT_EQ(props("text").getInt(kOfxParamPropEnabled), 0);
  EXPECT_EQ(props("Controls").find(kOfxParamPropPageChild)->s, (std::vector<std::string>{"fov", "about", "text"}));
}

TEST_F(Descriptor, MultiDimensionalSettersWriteOneIndexPerComponent) {
  fake::Effect &ctx = host->newContextDescriptor(kOfxImageEffectContextFilter);
  OFX::ImageEffectDescriptor d(fake::FakeHost::handle(ctx));
  OFX::Double2DParamDescriptor *centre = d.defineDouble2DParam("centre");
  centre->setDefault(0.25, 0.75);
  // The arguments are both minimums, then both maximums: (-1, -2, 1, 2) gives min {-1, -2} and max
  // {1, 2}.
  centre->setRange(-1, -2, 1, 2);
  centre->setDimensionLabels("u", "v");
  OFX::RGBAParamDescriptor *tint = d.defineRGBAParam("tint");
  tint->setDefault(1, 0.5, 0.25, 1);
  const fake::Props &c = ctx.params.find("centre")->props;
  EXPECT_EQ(c.find(kOfxParamPropDefault)->d, (std::vector<double>{0.25, 0.75}));
  EXPECT_EQ(c.find(kOfxParamPropMin)->d, (std::vector<double>{-1, -2}));
  EXPECT_EQ(c.find(kOfxParamPropMax)->d, (std::vector<double>{1, 2}));
  EXPECT_EQ(c.find(kOfxParamPropDimensionLabel)->s, (std::vector<std::string>{"u", "v"}));
  EXPECT_EQ(ctx.params.find("tint")->props.find(kOfxParamPropDefault)->d, (std::vector<double>{1, 0.5, 0.25, 1}));
  EXPECT_EQ(ctx.params.find("tint")->type, kOfxParamTypeRGBA);
}

// Counts CountingOverlay destructions, so the tests can see when the descriptor deletes an overlay
// it owns.
int gDescriptorsDestroyed = 0;

class CountingOverlay : public OFX::InteractDescriptor {
 public:
  explicit CountingOverlay(OfxPluginEntryPoint *entry) : entry_(entry) {}
  ~CountingOverlay() override { ++gDescriptorsDestroyed; }
  // No instance is ever created in these tests; only the entry point and destruction matter.
  OFX::Interact *createInstance(OfxInteractHandle, OFX::ImageEffect *) override { return nullptr; }
  // Whatever this returns is what the effect descriptor publishes as the overlay entry. A null
  // return suppresses publishing.
  OfxPluginEntryPoint *getMainEntry() override { return entry_; }

 private:
  OfxPluginEntryPoint *entry_;
};

OfxStatus someEntry(const char *, const void *, OfxPropertySetHandle, OfxPropertySetHandle) { return kOfxStatOK; }

TEST_F(Descriptor, OverlayDescriptorIsOwnedAndPublishedWhenTheHostHasOverlays) {
  gDescriptorsDestroyed = 0;
  fake::Effect &desc = host->newDescriptor();
  {
    OFX::ImageEffectDescriptor d(fake::FakeHost::handle(desc));
    d.setOverlayInteractDescriptor(new CountingOverlay(someEntry));
    // The published property holds the overlay's main entry function pointer itself.
    EXPECT_EQ(desc.props.getPointer(kOfxImageEffectPluginPropOverlayInteractV1), reinterpret_cast<void *>(someEntry));
    d.setOverlayInteractDescriptor(new CountingOverlay(someEntry));
    // Setting a second overlay deletes the first, so only one overlay is owned at a time.
    EXPECT_EQ(gDescriptorsDestroyed,
              1);  // the first one went when the second came
  }
  // Destroying the effect descriptor deletes the overlay it still owns, bringing the count to 2.
  EXPECT_EQ(gDescriptorsDestroyed, 2);
}

TEST_F(Descriptor, OverlayWithoutEntryPointIsNotPublished) {
  fake::Effect &desc = host->newDescriptor();
  OFX::ImageEffectDescriptor d(fake::FakeHost::handle(desc));
  d.setOverlayInteractDescriptor(new CountingOverlay(nullptr));
  EXPECT_FALSE(desc.props.has(kOfxImageEffectPluginPropOverlayInteractV1));
}

class NoOverlayHost : public LoadedPlugin {
  // This host advertises no overlay support, so descriptors must not publish an overlay entry.
  void configureHost(fake::FakeHost &h) override { h.hostProps().setInt(kOfxImageEffectPropSupportsOverlays, {0}); }
};

TEST_F(NoOverlayHost, OverlayIsKeptButNotPublished) {
  gDescriptorsDestroyed = 0;
  fake::Effect &desc = host->newDescriptor();
  {
    OFX::ImageEffectDescriptor d(fake::FakeHost::handle(desc));
    d.setOverlayInteractDescriptor(new CountingOverlay(someEntry));
    EXPECT_FALSE(desc.props.has(kOfxImageEffectPluginPropOverlayInteractV1));
  }
  // The overlay was still owned and deleted with the descriptor, even though it was never
  // published.
  EXPECT_EQ(gDescriptorsDestroyed, 1);
}

}  // namespace
