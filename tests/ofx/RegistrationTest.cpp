/*
 * Checks the exported entry points that list the plug-ins in this binary: the two factories
 * registered in TestPlugin.cpp and their identity records. It also covers how the unique id, built
 * from identifier and versions, selects a factory's main entry.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "TestPlugin.h"
#include "ofx/Suites.h"

namespace {

TEST(Registration, OffersEveryRegisteredFactoryWithItsIdentity) {
  ASSERT_EQ(OfxGetNumberOfPlugins(), 2);
  // The expected order matches the order in which getPluginIDs pushes the factories.
  struct Expect {
    const char *id;
    unsigned major, minor;
  } expected[] = {{"org.test.effect", 1, 2}, {"org.test.other", 10, 0}};
  for (int i = 0; i < 2; ++i) {
    const OfxPlugin *p = OfxGetPlugin(i);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->pluginApi, "OfxImageEffectPluginAPI");
    EXPECT_EQ(p->apiVersion, 1);
    EXPECT_STREQ(p->pluginIdentifier, expected[i].id);
    EXPECT_EQ(p->pluginVersionMajor, expected[i].major);
    EXPECT_EQ(p->pluginVersionMinor, expected[i].minor);
    EXPECT_NE(p->setHost, nullptr);
    EXPECT_NE(p->mainEntry, nullptr);
  }
  // Each factory type has its own main entry, so the two records do not share a dispatcher.
  EXPECT_NE(OfxGetPlugin(0)->mainEntry, OfxGetPlugin(1)->mainEntry);
}

TEST(Registration, IndicesOutsideTheListGiveNoRecord) {
  EXPECT_EQ(OfxGetPlugin(-1), nullptr);
  EXPECT_EQ(OfxGetPlugin(OfxGetNumberOfPlugins()), nullptr);
}

TEST(Registration, RepeatedQueriesReturnTheSameRecord) { EXPECT_EQ(OfxGetPlugin(0), OfxGetPlugin(0)); }

TEST(Registration, UniqueIdIsIdentifierThenMajorThenMinor) {
  testplugin::TestFactory effect;
  testplugin::OtherFactory other;
  EXPECT_EQ(effect.getUID(), "org.test.effect12");
  // The parts are joined with no separator, so versions 10 and 0 give "100".
  EXPECT_EQ(other.getUID(), "org.test.other100");
  EXPECT_EQ(effect.toString(0), "0");
  EXPECT_EQ(effect.toString(1000000), "1000000");
  // 4294967295 is the largest 32-bit unsigned value, checking that no digits are lost.
  EXPECT_EQ(effect.toString(4294967295u), "4294967295");
}

TEST(Registration, RecordEntryIsTheFactoryMainEntry) {
  testplugin::TestFactory effect;
  EXPECT_EQ(OfxGetPlugin(0)->mainEntry, effect.getMainEntry());
}

TEST(Registration, DispatchForAnUnknownUniqueIdFails) {
  EXPECT_EQ(OFX::Private::mainEntryStr(kOfxActionLoad, nullptr, nullptr, nullptr, "org.nobody10"), kOfxStatErrUnknown);
  // A known uid with a null action is expected to yield bad-handle rather than unknown.
  EXPECT_EQ(OFX::Private::mainEntryStr(nullptr, nullptr, nullptr, nullptr, testplugin::kUid), kOfxStatErrBadHandle);
}

}  // namespace
