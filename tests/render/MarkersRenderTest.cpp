/*
 * Renders a small triangle with debug markers on, then checks what the marker pass writes and
 * logs. Each test builds its images through ProcessorTest, configures a CameraProjectionProcessor,
 * runs it over a window, and reads back either Output pixels or recorded log lines. SetUp clears
 * the log, so the counts cover only that test's run. A marker block is recognised by its start and
 * end log lines.
 */
#include <gtest/gtest.h>

#include "ProcessorFixture.h"

namespace {

using namespace rendertest;

class MarkersRender : public ProcessorTest {};

// A small triangle far from every marker so the Wireframe runs and the marker block follows it.
SceneMesh smallTriangle()
{
    return meshFromTriangles({Vec3(-300, -200, 0), Vec3(-290, -200, 0), Vec3(-300, -190, 0)});
}

TEST_F(MarkersRender, EightBitCornersGetTruncatedColours)
{
    makeImages(1920, 1080, ofxhost::BitDepth::Byte, ofxhost::Components::RGBA);
    CameraProjectionProcessor<unsigned char, 4, 255> p(rig.effect());
    // The camera sits at z = 100 with a 45° field of view, and marker mode is 1. The corners and
    // centre of a 1920×1080 byte image are read back as integers.
    p.setCameraParams(true, 45.0f, 0, 0, 100.0f, 0, 0, 0);
    p.setDebugParams(1, 1, 1, 1, 0, 0, 0);
    p.mesh = smallTriangle();
    run(p, OfxRectI{0, 0, 1920, 1080});
    auto rgba = [&](int x, int y) {
        const auto* px = static_cast<const unsigned char*>(dst.pixels->pixelAddress(x, y));
        return std::array<int, 4>{px[0], px[1], px[2], px[3]};
    };
    // Each expected 127 equals 0.5 × 255 = 127.5 cut down; rounding would give 128. The check at
    // (1911, 8) shows the mark at (1919, 0) covers more than that one pixel.
    EXPECT_EQ(rgba(1919, 0), (std::array<int, 4>{255, 127, 0, 255})); // ORANGE
    EXPECT_EQ(rgba(1911, 8), (std::array<int, 4>{255, 127, 0, 255}));
    EXPECT_EQ(rgba(0, 0), (std::array<int, 4>{255, 0, 0, 255}));         // RED
    EXPECT_EQ(rgba(1919, 1079), (std::array<int, 4>{127, 255, 0, 255})); // YELLOW-GREEN
    EXPECT_EQ(rgba(960, 540), (std::array<int, 4>{0, 0, 255, 255}));     // BLUE
    // Every start line must have a matching end line, and the next check needs at least one whole
    // block.
    EXPECT_EQ(countLine("[OFX] === DRAWING DEBUG MARKERS (mode=1) ===\n"),
              countLine("[OFX] === END DEBUG MARKERS ===\n"));
    EXPECT_GE(countLine("[OFX] === END DEBUG MARKERS ===\n"), 1);
}

TEST_F(MarkersRender, SingleChannelOutputsLogTheMarksButKeepTheirPixels)
{
    makeImages(256, 128, ofxhost::BitDepth::Float, ofxhost::Components::Alpha);
    CameraProjectionProcessor<float, 1, 1> p(rig.effect());
    p.setCameraParams(true, 45.0f, 0, 0, 100.0f, 0, 0, 0);
    // Marker mode is 5 here, on a one-channel float image, and the triangle lies far outside the
    // 256×128 frame.
    p.setDebugParams(5, 1, 1, 1, 0, 0, 0);
    p.mesh = meshFromTriangles({Vec3(-900, -900, 0), Vec3(-890, -900, 0), Vec3(-900, -890, 0)}); // off-frame
    run(p, whole());
    // Output starts as the sentinel, so an empty list means every pixel took its Source value and
    // no marker pixel was written. The log must still record the RED mark at (0, 0).
    EXPECT_TRUE(changedPixels().empty());
    EXPECT_GE(countLine("[OFX] Drawing RED: Pixel (0,0) - Top-Left? at pixel (0, 0)\n"), 1);
}

TEST_F(MarkersRender, OnlyWireframeRunsTheMarkers)
{
    for (int uvMode : {1, 2, 3}) {
        // SetUp clears the log only once per test, so each pass clears it again to count only its
        // own run.
        clearLog();
        makeImages(64, 32);
        CameraProjectionProcessor<float, 4, 1> p(rig.effect());
        p.setCameraParams(true, 45.0f, 0, 0, 100.0f, 0, 0, 0);
        p.setDebugParams(5, 1, 1, 1, 0, 0, 0);
        p.setUVMode(uvMode);
        p.mesh = smallTriangle();
        run(p, whole());
        // uvMode 1, 2 and 3 must each log no marker block, unlike the default uvMode 0 used in the
        // tests above.
        EXPECT_EQ(countPrefix("[OFX] === DRAWING DEBUG MARKERS"), 0) << "uvMode " << uvMode;
    }
}

} // namespace
