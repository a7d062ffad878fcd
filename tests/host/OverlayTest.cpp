/*
 * Tests a plug-in overlay both in-process and through the bundle. An Overlay made on a filter
 * instance draws into an off-screen GL context at several pixel scales and origins. It also
 * forwards pen, key and focus events to the plug-in and counts its redraw requests. A host
 * configured without overlay support must refuse to make one.
 */
#include <gtest/gtest.h>

#include "TestPlugin.h"
#include "ofxhost/Host.h"
#include "ofxhost/Instance.h"
#include "ofxhost/Overlay.h"
#include "ofxhost/Plugin.h"

namespace {

using namespace ofxhost;

// Only the three colour channels are compared; alpha is ignored.
bool isRed(const std::array<std::uint8_t, 4>& p)
{
    return p[0] == 255 && p[1] == 0 && p[2] == 0;
}

// The overlay is exercised both in-process and through the real bundle, whose GL calls go
// through the system GL library.
class OverlayTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        binary =
            GetParam() ? PluginBinary::open(HOST_TEST_BUNDLE) : PluginBinary::inProcess(testPluginCount, testPluginGet);
        plugin = std::make_unique<Plugin>(host, *binary);
        ASSERT_TRUE(plugin->ready());
        ASSERT_NE(plugin->overlayEntry(), nullptr);
        EXPECT_EQ(plugin->overlayDescribeStatus(), kOfxStatOK);
        instance = plugin->createInstance("OfxImageEffectContextFilter");
    }
    void TearDown() override
    {
        // Destroys the instance before the plug-in that made it, while the binary and host still
        // exist.
        instance.reset();
        plugin.reset();
    }

    Host host;
    std::unique_ptr<PluginBinary> binary;
    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<Instance> instance;
};

TEST_P(OverlayTest, DrawsInCanonicalCoordinatesAtEachPixelScale)
{
    GLContext gl(64, 48);
    Overlay overlay(*instance);
    ASSERT_EQ(overlay.createStatus(), kOfxStatOK);
    struct Case {
        OfxPointD pixelScale;
        OfxPointD origin;
        int insideX, insideY, outsideX, outsideY;
    };
    // The plug-in draws the square 10..30 in canonical units; scale 2 halves it to pixels 5..14,
    // and origin x 5 shifts it to pixels 5..24. Each outside point lies just past one edge of the
    // square.
    const Case cases[] = {
        {{1, 1}, {0, 0}, 10, 10, 30, 29}, // square spans viewport pixels 10..29
        {{2, 2}, {0, 0}, 5, 14, 15, 10},  // half the size on screen
        {{1, 1}, {5, 0}, 5, 29, 25, 10},  // the view scrolled right by 5 canonical units
    };
    for (const Case& c : cases) {
        OverlayView view;
        view.pixelScale = c.pixelScale;
        view.origin = c.origin;
        view.background = {0.0, 0.0, 1.0};
        ASSERT_EQ(overlay.draw(gl, view), kOfxStatOK);
        EXPECT_TRUE(isRed(gl.pixel(c.insideX, c.insideY))) << c.pixelScale.x << " inside";
        EXPECT_FALSE(isRed(gl.pixel(c.outsideX, c.outsideY))) << c.pixelScale.x << " outside";
        // (63, 47) is the last pixel of the 64×48 context and lies outside the square in every
        // case, so it must show the blue background.
        EXPECT_EQ(gl.pixel(63, 47)[2], 255) << "background";
    }
}

TEST_P(OverlayTest, PenEventsCarryPositionsAndRedrawRequestsAreCounted)
{
    Overlay overlay(*instance);
    OverlayView view;
    view.pixelScale = {2.0, 2.0};
    EXPECT_FALSE(overlay.focused());
    // (20, 20) lies inside the plug-in's square, so the plug-in asks for a redraw and answers OK.
    EXPECT_EQ(overlay.penDown({20.0, 20.0}, 1.0, view), kOfxStatOK); // focus is given first
    EXPECT_TRUE(overlay.focused());
    EXPECT_EQ(overlay.redrawRequests(), 1);
    // (50, 20) is outside the square, so the plug-in declines and no redraw is counted.
    EXPECT_EQ(overlay.penDown({50.0, 20.0}, 1.0, view), kOfxStatReplyDefault);
    EXPECT_EQ(overlay.redrawRequests(), 1);
    EXPECT_EQ(overlay.keyDown(0x61, "a", view), kOfxStatReplyDefault);
    EXPECT_EQ(overlay.loseFocus(view), kOfxStatReplyDefault);
    EXPECT_FALSE(overlay.focused());
    if (!GetParam()) { // the bundle keeps its own record
        EXPECT_TRUE(testPluginRecord().overlayFoundEffect);
        EXPECT_EQ(testPluginRecord().focusGained, 1); // once, not per event
        EXPECT_DOUBLE_EQ(testPluginRecord().lastPenX, 50.0);
        // 50 canonical units at pixel scale 2 with origin 0 give viewport x 25.
        EXPECT_EQ(testPluginRecord().lastPenViewportX, 25);
        EXPECT_EQ(testPluginRecord().overlayInstances, 1);
    }
}

// false runs the in-process binary and true runs the bundle; the lambda gives each variant its
// test name.
INSTANTIATE_TEST_SUITE_P(InProcessAndBundle, OverlayTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Bundle" : "InProcess"; });

TEST(OverlayWithoutSupportTest, HostWithoutOverlaysRefusesToMakeOne)
{
    HostOptions options;
    options.supportsOverlays = false;
    Host host(options);
    auto binary = PluginBinary::inProcess(testPluginCount, testPluginGet);
    Plugin plugin(host, *binary);
    ASSERT_TRUE(plugin.ready());
    EXPECT_EQ(host.fetchSuite("OfxInteractSuite", 1), nullptr);
    auto instance = plugin.createInstance("OfxImageEffectContextFilter");
    // The plug-in only offers its overlay when the interact suite is present, and this host
    // withholds it, so building an Overlay throws.
    EXPECT_THROW(Overlay overlay(*instance), std::runtime_error);
}

} // namespace
