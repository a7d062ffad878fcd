/*
 * Tests that `PluginBinary::open` reports each kind of unusable path as a `LoadError` whose
 * message names the problem. It also checks that it accepts a bundle directory, the same directory
 * with a trailing slash, or the binary inside it. A `Plugin` built from an opened bundle must show
 * the bundle path, label and version in its descriptor. An in-process binary must reject a missing
 * entry point and an out-of-range plug-in index. Paths come from build-time macros, so the tests
 * touch only the scratch root and the prebuilt bundles.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestPlugin.h"
#include "ofxhost/Host.h"
#include "ofxhost/Plugin.h"
#include "ofxhost/PluginBinary.h"

namespace {

namespace fs = std::filesystem;
using ofxhost::LoadError;
using ofxhost::PluginBinary;

// Returns an empty directory under the scratch root. Removing it first stops leftovers from an
// earlier run from changing the outcome of the "does not exist" or "has no binary" cases.
fs::path scratch(const std::string& name)
{
    fs::path dir = fs::path(HOST_TEST_SCRATCH) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Any exception other than `LoadError` escapes and fails the test. A successful open returns
// "(loaded)", which contains none of the expected phrases, so the caller's check then fails.
std::string loadErrorOf(const std::string& path)
{
    try {
        PluginBinary::open(path);
    } catch (const LoadError& e) {
        return e.what();
    }
    return "(loaded)";
}

TEST(BundleLoadingTest, UnusableBinariesGiveClearErrors)
{
    const fs::path dir = scratch("bad");
    const fs::path plainDir = dir / "plain";
    fs::create_directories(plainDir);
    const fs::path emptyBundle = dir / "Empty.ofx.bundle";
    fs::create_directories(emptyBundle / "Contents" / "Linux-x86-64");
    const fs::path textFile = dir / "Text.ofx";
    std::ofstream(textFile) << "not a shared library\n";

    struct Case {
        std::string path;
        std::string mustMention;
    };
    // One case per failure: a missing path, a plain directory, a bundle with its platform folder
    // but no binary, a text file named like a binary, and a bundle whose binary lacks the entry
    // point. The last case opens that same binary directly, which must give a different message
    // from opening the bundle.
    const Case cases[] = {
        {(dir / "Missing.ofx.bundle").string(), "does not exist"},
        {plainDir.string(), "not an OpenFX bundle"},
        {emptyBundle.string(), "has no binary"},
        {textFile.string(), "cannot load"},
        {HOST_TEST_NOENTRY_BUNDLE, "does not export OfxGetNumberOfPlugins"},
        {std::string(HOST_TEST_NOENTRY_BUNDLE) + "/Contents/Linux-x86-64/NoEntry.ofx", "not an OpenFX plug-in"},
    };
    for (const Case& c : cases) {
        const std::string message = loadErrorOf(c.path);
        // Matching a substring lets the wording around each phrase change freely. The path and the
        // full message are printed when it is absent.
        EXPECT_NE(message.find(c.mustMention), std::string::npos) << c.path << ": " << message;
    }
}

TEST(BundleLoadingTest, BundleDirectoryAndBinaryPathBothLoad)
{
    const std::string binary = PluginBinary::binaryPathInBundle(HOST_TEST_BUNDLE);
    EXPECT_EQ(binary, std::string(HOST_TEST_BUNDLE) + "/Contents/Linux-x86-64/TestInvert.ofx");
    // The same bundle is spelled three ways, and each must resolve to the same single plug-in.
    for (const std::string& path : {std::string(HOST_TEST_BUNDLE), std::string(HOST_TEST_BUNDLE) + "/", binary}) {
        SCOPED_TRACE(path);
        auto bin = PluginBinary::open(path);
        EXPECT_EQ(bin->pluginCount(), 1);
        ASSERT_NE(bin->plugin(0), nullptr);
        EXPECT_STREQ(bin->plugin(0)->pluginIdentifier, "org.velmar.test.invert");
        EXPECT_EQ(bin->plugin(1), nullptr); // never asked of the plug-in
        EXPECT_EQ(bin->plugin(-1), nullptr);
        // With a trailing slash, `filename()` is empty, so the parent's name is compared instead.
        // Either way, the last real component must be the bundle directory.
        EXPECT_EQ(fs::path(bin->bundlePath()).filename().string().empty()
                      ? fs::path(bin->bundlePath()).parent_path().filename()
                      : fs::path(bin->bundlePath()).filename(),
                  "TestInvert.ofx.bundle");
    }
}

TEST(BundleLoadingTest, LoadedBundleIsDescribedWithItsFilePath)
{
    ofxhost::Host host;
    auto bin = PluginBinary::open(HOST_TEST_BUNDLE);
    ofxhost::Plugin plugin(host, *bin);
    ASSERT_TRUE(plugin.ready());
    EXPECT_EQ(plugin.descriptor().properties().string("OfxPluginPropFilePath"), HOST_TEST_BUNDLE);
    EXPECT_EQ(plugin.descriptor().properties().string("OfxPropLabel"), "Test Invert");
    EXPECT_EQ(plugin.versionMajor(), 1u);
    EXPECT_EQ(plugin.versionMinor(), 2u);
}

TEST(BundleLoadingTest, InProcessPluginNeedsBothEntryPointsAndAValidIndex)
{
    // A null count function is refused before any plug-in is fetched.
    EXPECT_THROW(PluginBinary::inProcess(nullptr, testPluginGet), LoadError);
    auto bin = PluginBinary::inProcess(testPluginCount, testPluginGet);
    ofxhost::Host host;
    // Index 3 is outside the plug-ins the in-process binary offers, so the `Plugin` constructor
    // throws rather than building an unusable plug-in.
    EXPECT_THROW(ofxhost::Plugin(host, *bin, 3), LoadError);
}

} // namespace
