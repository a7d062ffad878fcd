/*
 * Checks how the load action judges the host. Each Load case starts from a default fake host,
 * removes a suite or a property or changes a value, then loads and compares the status. A
 * successful load must leave a host description that the following unload drops again. A refused
 * load must leave no description, no property suite and no call to the test plug-in's own load.
 * The other tests cover a missing host, how host properties map into the description, and nested
 * load counts.
 */
#include <gtest/gtest.h>

#include <functional>

#include "FakeHost.h"
#include "TestPlugin.h"
#include "ofx/Suites.h"

namespace {

struct LoadCase {
  const char *what;
  std::function<void(fake::FakeHost &)> change;
  OfxStatus expected;
};

class Load : public ::testing::TestWithParam<LoadCase> {};

TEST_P(Load, AnswersWithTheStatusTheHostDeserves) {
  // Resets the test plug-in's counters, since a refused load is checked below for a loads count of
  // 0.
  testplugin::reset();
  fake::FakeHost host;
  // Changes go in before setHost and the load, because the load reads the host at that point.
  GetParam().change(host);
  OfxGetPlugin(0)->setHost(host.host());
  const OfxStatus status = testplugin::call(kOfxActionLoad);
  EXPECT_EQ(status, GetParam().expected) << GetParam().what;
  if (status == kOfxStatOK) {
    EXPECT_NE(OFX::getImageEffectHostDescription(), nullptr);
    EXPECT_EQ(testplugin::call(kOfxActionUnload), kOfxStatOK);
  } else {
    // A refused load leaves nothing behind and never reaches the plug-in's own load.
    EXPECT_EQ(OFX::getImageEffectHostDescription(), nullptr);
    EXPECT_EQ(OFX::Private::gPropSuite, nullptr);
    EXPECT_EQ(testplugin::control().loads, 0);
  }
  // In both branches, after the unload or the refused load, the description is gone.
  EXPECT_EQ(OFX::getImageEffectHostDescription(), nullptr);
}

// The captured names are string constants, so the returned lambdas can safely outlive this call.
auto withhold(const char *suite) {
  return [suite](fake::FakeHost &h) { h.withheldSuites.insert(suite); };
}
auto drop(const char *property) {
  return [property](fake::FakeHost &h) { h.hostProps().erase(property); };
}

// Six suites are mandatory. The interact suite is needed only while the host reports overlay
// support. The host name, background flag and page grid are required, while the API version and
// GPU capability strings are optional. A context name the layer does not know fails with
// kOfxStatFailed rather than a missing-feature status.
INSTANTIATE_TEST_SUITE_P(
    Hosts, Load,
    ::testing::Values(
        LoadCase{"complete host", [](fake::FakeHost &) {}, kOfxStatOK},
        LoadCase{"no property suite", withhold(kOfxPropertySuite), kOfxStatErrMissingHostFeature},
        LoadCase{"no image effect suite", withhold(kOfxImageEffectSuite), kOfxStatErrMissingHostFeature},
        LoadCase{"no parameter suite", withhold(kOfxParameterSuite), kOfxStatErrMissingHostFeature},
        LoadCase{"no memory suite", withhold(kOfxMemorySuite), kOfxStatErrMissingHostFeature},
        LoadCase{"no multithread suite", withhold(kOfxMultiThreadSuite), kOfxStatErrMissingHostFeature},
        LoadCase{"no message suite", withhold(kOfxMessageSuite), kOfxStatErrMissingHostFeature},
        LoadCase{"overlays but no interact suite", withhold(kOfxInteractSuite), kOfxStatErrMissingHostFeature},
        LoadCase{"no overlays and no interact suite",
                 [](fake::FakeHost &h) {
                   h.withheldSuites.insert(kOfxInteractSuite);
                   h.hostProps().setInt(kOfxImageEffectPropSupportsOverlays, {0});
                 },
                 kOfxStatOK},
        LoadCase{"no host name", drop(kOfxPropName), kOfxStatErrMissingHostFeature},
        LoadCase{"no background flag", drop(kOfxImageEffectHostPropIsBackground), kOfxStatErrMissingHostFeature},
        LoadCase{"no page grid", drop(kOfxParamHostPropPageRowColumnCount), kOfxStatErrMissingHostFeature},
        LoadCase{"no GPU capability strings",
                 [](fake::FakeHost &h) {
                   h.hostProps().erase(kOfxImageEffectPropOpenCLRenderSupported);
                   h.hostProps().erase(kOfxImageEffectPropCudaRenderSupported);
                 },
                 kOfxStatOK},
        LoadCase{"no API version", drop(kOfxPropAPIVersion), kOfxStatOK},
        LoadCase{"unknown context in the host list",
                 [](fake::FakeHost &h) {
                   h.hostProps().setString(kOfxImageEffectPropSupportedContexts,
                                           {kOfxImageEffectContextFilter, "OfxImageEffectContextSomething"});
                 },
                 kOfxStatFailed}));

TEST(LoadWithoutHost, IsABadHandle) {
  testplugin::reset();
  OfxGetPlugin(0)->setHost(nullptr);
  // A null host pointer is reported as a bad handle rather than as a missing feature.
  EXPECT_EQ(testplugin::call(kOfxActionLoad), kOfxStatErrBadHandle);
}

TEST(HostDescription, ReflectsTheHostProperties) {
  testplugin::reset();
  fake::FakeHost host;
  // {1, 5} splits into major 1 and minor 5.
  host.hostProps().setInt(kOfxPropAPIVersion, {1, 5});
  // The first entry gives rows and the second gives columns: 12 rows, 3 columns.
  host.hostProps().setInt(kOfxParamHostPropPageRowColumnCount, {12, 3});
  host.hostProps().setString(kOfxImageEffectHostPropNativeOrigin, {kOfxImageEffectHostPropNativeOriginTopLeft});
  // Only the exact string "true" counts; an int-valued flag reads as absent.
  host.hostProps().setString(kOfxImageEffectPropCudaStreamSupported, {"TRUE"});
  // This int-valued flag makes supportsMetalRender read false below.
  host.hostProps().setInt(kOfxImageEffectPropMetalRenderSupported, {1});
  OfxGetPlugin(0)->setHost(host.host());
  ASSERT_EQ(testplugin::call(kOfxActionLoad), kOfxStatOK);
  const OFX::ImageEffectHostDescription *d = OFX::getImageEffectHostDescription();
  ASSERT_NE(d, nullptr);
  // Values not set above, such as the names, micro version, render support, contexts and default
  // depth, come from the fake host's defaults.
  EXPECT_EQ(d->hostName, "org.test.fakehost");
  EXPECT_EQ(d->hostLabel, "Fake Host");
  EXPECT_EQ(d->APIVersionMajor, 1);
  EXPECT_EQ(d->APIVersionMinor, 5);
  EXPECT_EQ(d->versionMicro, 4);
  EXPECT_TRUE(d->supportsOverlays);
  EXPECT_TRUE(d->supportsOpenCLRender);
  EXPECT_TRUE(d->supportsCudaRender);
  EXPECT_FALSE(d->supportsCudaStream);
  EXPECT_FALSE(d->supportsMetalRender);
  EXPECT_EQ(d->nativeOrigin, OFX::eNativeOriginTopLeft);
  EXPECT_EQ(d->pageRowCount, 12);
  EXPECT_EQ(d->pageColumnCount, 3);
  EXPECT_TRUE(d->supportsContext(OFX::eContextPaint));
  EXPECT_FALSE(d->supportsContext(OFX::eContextGenerator));
  EXPECT_EQ(d->getDefaultPixelDepth(), OFX::eBitDepthUByte);
  EXPECT_TRUE(d->supportsMessageSuiteV2);
  EXPECT_FALSE(d->supportsProgressSuite);
  // The test plug-in's own load ran exactly once, and its unload also ran once.
  EXPECT_EQ(testplugin::control().loads, 1);
  EXPECT_EQ(testplugin::call(kOfxActionUnload), kOfxStatOK);
  EXPECT_EQ(testplugin::control().unloads, 1);
}

// Loads nest: only the last unload drops the suites.
TEST(LoadCount, SuitesStayUntilTheLastUnload) {
  testplugin::reset();
  fake::FakeHost host;
  OfxGetPlugin(0)->setHost(host.host());
  ASSERT_EQ(testplugin::call(kOfxActionLoad), kOfxStatOK);
  ASSERT_EQ(testplugin::call(kOfxActionLoad), kOfxStatOK);
  EXPECT_EQ(testplugin::call(kOfxActionUnload), kOfxStatOK);
  // After one of the two unloads the suites are still held.
  EXPECT_NE(OFX::Private::gPropSuite, nullptr);
  EXPECT_EQ(testplugin::call(kOfxActionUnload), kOfxStatOK);
  EXPECT_EQ(OFX::Private::gPropSuite, nullptr);
  // An unload too many is harmless.
  EXPECT_EQ(testplugin::call(kOfxActionUnload), kOfxStatOK);
}

}  // namespace
