/*
 * Loads the bundle and checks its registration. A single load writes its announcement once to the
 * debug output and never to stderr. The binary reports exactly one image-effect plug-in with a
 * fixed identity. The main entry hands the dispatcher's statuses back unchanged. The first three
 * tests open the bundle themselves, and the MainEntry tests use the host_ and plugin_ of the
 * BundleTest fixture.
 */
#include "BundleFixture.h"

#include "ofx/c/OfxApi.h"

namespace e2e {
namespace {

// The trailing newline makes countOf match the announcement only where a line ends with it.
const char* const kLoadLine = "[OFX] Velmar.ofx DLL loaded!\n";

TEST(Registration, LoadingWritesOneDebugLineAndNothingToStderr)
{
    // The buffer is cleared first, so the count of 1 below comes from this open alone and not from
    // loads in earlier tests.
    ofxhost::clearDebugOutput();
    ofxhost::StderrCapture capture;
    auto binary = ofxhost::PluginBinary::open(kBundlePath);
    // stop() ends the capture and returns what reached stderr while the bundle was being opened.
    const std::string err = capture.stop();

    EXPECT_EQ(countOf(ofxhost::debugOutputText(), kLoadLine), 1);
    EXPECT_EQ(countOf(err, "DLL loaded"), 0);
}

TEST(Registration, TheBundleHoldsOnePluginWithItsIdentity)
{
    auto binary = ofxhost::PluginBinary::open(kBundlePath);
    ASSERT_EQ(binary->pluginCount(), 1);
    const OfxPlugin* plugin = binary->plugin(0);
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->pluginApi, "OfxImageEffectPluginAPI");
    EXPECT_EQ(plugin->apiVersion, 1);
    EXPECT_STREQ(plugin->pluginIdentifier, "com.velmar.ofx");
    EXPECT_EQ(plugin->pluginVersionMajor, 1u);
    EXPECT_EQ(plugin->pluginVersionMinor, 1u);
    EXPECT_NE(plugin->mainEntry, nullptr);
    EXPECT_NE(plugin->setHost, nullptr);
    // Asking again gives the same record: registration ran once.
    EXPECT_EQ(binary->plugin(0), plugin);
    EXPECT_EQ(binary->pluginCount(), 1);
}

TEST(Registration, RegistrationLogsItsLineOncePerLoadedLibrary)
{
    ofxhost::clearDebugOutput();
    ofxhost::StderrCapture capture;
    auto binary = ofxhost::PluginBinary::open(kBundlePath);
    (void)binary->pluginCount();
    (void)binary->plugin(0);
    (void)binary->pluginCount();
    // Calling pluginCount and plugin several times must not repeat registration or its log line.
    const std::string err = capture.stop();
    const char* const line = "[OFX] === getPluginIDs called - Velmar ===\n";
    EXPECT_EQ(countOf(ofxhost::debugOutputText(), line), 1);
    // Unlike the load announcement, the registration line goes to stderr as well as to the debug
    // output.
    EXPECT_EQ(countOf(err, line), 1);
}

// Statuses come back from the main entry unchanged, including the ones the dispatcher makes out of
// exceptions.
class MainEntry : public BundleTest {};

TEST_F(MainEntry, ActionsAnswerWithTheDispatcherStatus)
{
    ofxhost::Effect descriptor(*host_, ofxhost::EffectKind::Descriptor);
    EXPECT_EQ(plugin_->callAction("OfxActionNoSuchAction", descriptor.handle(), nullptr, nullptr),
              kOfxStatReplyDefault);
    // Describe without a handle is refused before reaching the factory.
    EXPECT_EQ(plugin_->callAction(kOfxActionDescribe, nullptr, nullptr, nullptr), kOfxStatErrBadHandle);
}

TEST_F(MainEntry, AnUnknownContextFailsDescribeInContext)
{
    OfxStatus status = kOfxStatOK;
    EXPECT_THROW(plugin_->describeInContext("OfxImageEffectContextNoSuchThing", &status), std::runtime_error);
    // The out-parameter is set to failed even though the call throws.
    EXPECT_EQ(status, kOfxStatFailed);
}

} // namespace
} // namespace e2e
