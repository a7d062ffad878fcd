/*
 * Checks the plugin's registration entry point. Each call to OFX::Plugin::getPluginIDs appends one
 * factory to the caller's array, and repeated calls hand out the same pointer. Each call also
 * writes one banner line to both the captured debug text and stderr. The factory it returns
 * reports fixed identifiers, version 1.1 and a non-null main entry.
 */
#include "ofx/Plugin.h"

#include "ofxhost/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Counts non-overlapping matches by resuming each search just past the previous match, so "aaaa"
// with needle "aa" gives 2, not 3.
int countOf(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// The support library asks for the factories once per load; asking again must hand out the same
// factory, never a second one.
TEST(PluginRegistration, EveryCallAppendsTheSameSingleFactory)
{
    // The debug buffer is emptied first so the banner count below covers only the two calls made
    // here.
    ofxhost::clearDebugOutput();
    ofxhost::StderrCapture capture;
    OFX::PluginFactoryArray factories;
    OFX::Plugin::getPluginIDs(factories);
    OFX::Plugin::getPluginIDs(factories);
    const std::string err = capture.stop();

    ASSERT_EQ(factories.size(), 2u);
    EXPECT_EQ(factories[0], factories[1]);
    const char* const line = "[OFX] === getPluginIDs called - Velmar ===\n";
    EXPECT_EQ(countOf(ofxhost::debugOutputText(), line), 2);
    EXPECT_EQ(countOf(err, line), 2);
}

TEST(PluginRegistration, TheFactoryCarriesTheIdentity)
{
    OFX::PluginFactoryArray factories;
    OFX::Plugin::getPluginIDs(factories);
    // A fresh array holds exactly one entry after one call, so each call adds exactly one factory
    // to the array.
    ASSERT_EQ(factories.size(), 1u);
    OFX::PluginFactory* factory = factories[0];
    EXPECT_EQ(factory->getID(), "com.velmar.ofx");
    EXPECT_EQ(factory->getUID(), "com.velmar.ofx11");
    EXPECT_EQ(factory->getMajorVersion(), 1u);
    EXPECT_EQ(factory->getMinorVersion(), 1u);
    ASSERT_NE(factory->getMainEntry(), nullptr);
}

} // namespace
