/*
 * Tests drawDebugMarkers by collecting every plotted pixel in a map keyed by (x, y), then checking
 * which pixels, colours and log lines each mode gives on a 1920 x 1080 frame. It also checks how
 * PixelTraits writes marker colours and edge values for each sample type. The fixture clears the
 * log before each test, so the log queries see only that test's lines.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <utility>

#include "LogRecorder.h"
#include "render/DebugMarkers.h"
#include "render/PixelTraits.h"

namespace {

using Colour = std::array<float, 3>;
using Canvas = std::map<std::pair<int, int>, Colour>;

constexpr int kW = 1920;
constexpr int kH = 1080;

// The view of the fallback camera at (0, 0, -1000) and the default 45-degree projection.
Matrix4 fallbackView()
{
    Matrix4 v;
    // A translation in the last row: a world point at z reaches view z + 1000, so (0, 0, 10) gives
    // view Z 1010, as the magenta log lines show.
    v.m[3][2] = 1000.0f;
    return v;
}

Canvas drawMarkers(int mode, bool isOrvane, PixelBand band)
{
    Canvas canvas;
    const Matrix4 projection = createPerspectiveMatrix(45.0f, float(kW) / float(kH), 0.1f, 10000.0f);
    drawDebugMarkers(mode, isOrvane, band, kW, kH, fallbackView(), projection,
                     [&](int x, int y, float r, float g, float b) {
                         // A pixel plotted twice keeps its last colour, so the cross test can see
                         // which line was drawn last.
                         canvas[{x, y}] = {r, g, b};
                     });
    return canvas;
}

// A band over the whole frame; the band test cuts the same frame into strips of rows.
const PixelBand kFullFrame{0, 0, kW, kH};

class DebugMarkers : public ::testing::Test {
protected:
    void SetUp() override { rendertest::clearLog(); }
};

TEST_F(DebugMarkers, OffForZeroAndNegativeModes)
{
    // Zero and negative modes draw nothing and also write no log lines.
    for (int mode : {0, -1}) {
        EXPECT_TRUE(drawMarkers(mode, false, kFullFrame).empty());
        EXPECT_TRUE(rendertest::loggedLines().empty()) << "mode " << mode;
    }
}

TEST_F(DebugMarkers, UnknownPositiveModeLogsOnlyTheFrame)
{
    // Mode 6 is positive but draws nothing: only the start and end lines are logged.
    EXPECT_TRUE(drawMarkers(6, false, kFullFrame).empty());
    const std::vector<std::string> expected = {"[OFX] === DRAWING DEBUG MARKERS (mode=6) ===\n",
                                               "[OFX] === END DEBUG MARKERS ===\n"};
    EXPECT_EQ(rendertest::loggedLines(), expected);
}

TEST_F(DebugMarkers, CornerSquaresAreClippedAndCentreSquareHasRadiusTen)
{
    const Canvas canvas = drawMarkers(1, false, kFullFrame);
    // Each corner square covers 9 x 9 on-screen pixels, e.g. x 0..8 on the left and 1911..1919 on
    // the right. The centre square spans 950..970, i.e. 960 plus or minus 10.
    struct Case {
        int x0, x1, y0, y1;
        Colour colour;
    } squares[] = {
        {0, 8, 0, 8, {1, 0, 0}},         {1911, 1919, 0, 8, {1, 0.5f, 0}},
        {0, 8, 1071, 1079, {1, 1, 0}},   {1911, 1919, 1071, 1079, {0.5f, 1, 0}},
        {950, 970, 530, 550, {0, 0, 1}},
    };
    size_t expectedPixels = 0;
    for (const Case& s : squares) {
        // Four 81-pixel corners plus the 441-pixel centre gives 765 plotted pixels in all.
        expectedPixels += size_t(s.x1 - s.x0 + 1) * size_t(s.y1 - s.y0 + 1);
        for (int y = s.y0; y <= s.y1; ++y)
            for (int x = s.x0; x <= s.x1; ++x) {
                auto it = canvas.find({x, y});
                ASSERT_NE(it, canvas.end()) << x << "," << y;
                EXPECT_EQ(it->second, s.colour) << x << "," << y;
            }
    }
    // Nothing beyond the squares: the off-image parts of the corner squares are dropped.
    EXPECT_EQ(canvas.size(), expectedPixels);
    // 949 and 971 lie just outside radius 10 around x 960.
    EXPECT_EQ(canvas.count({949, 540}), 0u);
    EXPECT_EQ(canvas.count({971, 540}), 0u);
    EXPECT_EQ(rendertest::countLine("[OFX] Drawing BLUE: Pixel (960,540) - Image Center at pixel (960, 540)\n"), 1);
}

TEST_F(DebugMarkers, CentreCrossHasGreenOverRedAtTheCrossing)
{
    const Canvas canvas = drawMarkers(3, false, kFullFrame);
    for (int x = 0; x < kW; ++x) {
        // Row 540 is red except at x 960, where the green column was drawn later and overwrites
        // it.
        const Colour expected = x == 960 ? Colour{0, 1, 0} : Colour{1, 0, 0};
        EXPECT_EQ(canvas.at({x, 540}), expected) << "x " << x;
    }
    // The whole column 960 is green, so the crossing pixel is counted once in the total of 1920 +
    // 1080 - 1 = 2999.
    for (int y = 0; y < kH; ++y)
        EXPECT_EQ(canvas.at({960, y}), (Colour{0, 1, 0})) << "y " << y;
    // The end points at 1920 and 1080 lie outside the frame.
    EXPECT_EQ(canvas.size(), size_t(kW + kH - 1));
}

TEST_F(DebugMarkers, WorldPointsBehindTheFallbackCameraAreNotDrawn)
{
    // Without the Orvane flag, the world point has positive view Z and is skipped: no pixels and
    // no "Drawing" lines.
    EXPECT_TRUE(drawMarkers(4, false, kFullFrame).empty());
    EXPECT_EQ(rendertest::countLine("[OFX] MAGENTA: World (0,0,10) is behind camera (view Z=1010.0)\n"), 1);
    EXPECT_EQ(rendertest::countPrefix("[OFX] Drawing "), 0);
}

TEST_F(DebugMarkers, OrvaneProjectsWorldPointsEvenBehindTheCamera)
{
    const Canvas canvas = drawMarkers(4, true, kFullFrame);
    // (0, 0, 10) is on the optical axis: the frame centre, a 13 x 13 magenta square.
    EXPECT_EQ(rendertest::countLine("[OFX] MAGENTA: World (0,0,10) -> View(0.0,0.0,1010.0) -> Screen(960,540)\n"), 1);
    // A 13 x 13 square spans 954..966 by 534..546, i.e. 960, 540 plus or minus 6.
    for (int y = 534; y <= 546; ++y)
        for (int x = 954; x <= 966; ++x)
            EXPECT_EQ(canvas.count({x, y}), 1u) << x << "," << y;
    EXPECT_EQ(rendertest::countPrefix("[OFX] Drawing "), 5);
    EXPECT_EQ(rendertest::countPrefix("[OFX] MAGENTA"), 1);
}

TEST_F(DebugMarkers, GridDotsFollowTheTwoSpacings)
{
    // Mode 2 probes: dots at (100, 10) and (10, 100) but none 5 pixels further along, and dots
    // reaching (1910, 1000) and (1900, 1070).
    const Canvas canvas = drawMarkers(2, false, kFullFrame);
    EXPECT_EQ(canvas.count({100, 10}), 1u);
    EXPECT_EQ(canvas.count({105, 10}), 0u);
    EXPECT_EQ(canvas.count({10, 100}), 1u);
    EXPECT_EQ(canvas.count({10, 105}), 0u);
    EXPECT_EQ(canvas.count({1910, 1000}), 1u);
    EXPECT_EQ(canvas.count({1900, 1070}), 1u);
    EXPECT_EQ(canvas.at({100, 10}), (Colour{0.3f, 0.3f, 0.3f}));
}

TEST_F(DebugMarkers, BandsSplitTheMarksWithoutOverlap)
{
    const Canvas whole = drawMarkers(5, true, kFullFrame);
    Canvas merged;
    // 1080 / 135 gives 8 bands, each band's rows checked to stay inside it.
    for (int y = 0; y < kH; y += 135) {
        for (const auto& [pixel, colour] : drawMarkers(5, true, PixelBand{0, y, kW, y + 135})) {
            EXPECT_GE(pixel.second, y);
            EXPECT_LT(pixel.second, y + 135);
            merged[pixel] = colour;
        }
    }
    // The bands together give exactly the full-frame result, with no pixel missing or added.
    EXPECT_EQ(merged, whole);
}

TEST(PixelTraits, MarkerAndEdgeSamplesPerPixelType)
{
    // Each channel is pre-filled with 9, so the test shows that all four are written.
    unsigned char rgba8[4] = {9, 9, 9, 9};
    PixelTraits<unsigned char, 4, 255>::writeColour(rgba8, 1.0f, 0.5f, 0.0f);
    // 0.5 * 255 = 127.5 becomes 127, and alpha is set to full scale.
    EXPECT_EQ((std::array<int, 4>{rgba8[0], rgba8[1], rgba8[2], rgba8[3]}), (std::array<int, 4>{255, 127, 0, 255}));

    unsigned short rgba16[4] = {};
    PixelTraits<unsigned short, 4, 65535>::writeColour(rgba16, 0.3f, 0.5f, 1.0f);
    // 0.3 * 65535 = 19660.5 becomes 19660, and 0.5 gives 32767.
    EXPECT_EQ((std::array<int, 4>{rgba16[0], rgba16[1], rgba16[2], rgba16[3]}),
              (std::array<int, 4>{19660, 32767, 65535, 65535}));

    float rgbaF[4] = {};
    PixelTraits<float, 4, 1>::writeColour(rgbaF, 0.3f, 0.5f, 1.0f);
    EXPECT_EQ((std::array<float, 4>{rgbaF[0], rgbaF[1], rgbaF[2], rgbaF[3]}),
              (std::array<float, 4>{0.3f, 0.5f, 1.0f, 1.0f}));

    // Single-channel images take no marker colour but full-scale edges.
    unsigned char mono8 = 7;
    PixelTraits<unsigned char, 1, 255>::writeColour(&mono8, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(mono8, 7);
    PixelTraits<unsigned char, 1, 255>::writeEdge(&mono8);
    EXPECT_EQ(mono8, 255);
    unsigned short mono16 = 0;
    PixelTraits<unsigned short, 1, 65535>::writeEdge(&mono16);
    EXPECT_EQ(mono16, 65535);

    unsigned short edge16[4] = {1, 1, 1, 1};
    PixelTraits<unsigned short, 4, 65535>::writeEdge(edge16);
    EXPECT_EQ((std::array<int, 4>{edge16[0], edge16[1], edge16[2], edge16[3]}),
              (std::array<int, 4>{0, 65535, 0, 65535}));
}

} // namespace
