#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "render/ScreenGeometry.h"

namespace {

using Points = std::vector<std::pair<int, int>>;
using PixelSet = std::set<std::pair<int, int>>;

Points walkEdge(Vec2 a, Vec2 b, PixelBand band)
{
    Points out;
    drawEdgeInBand(a, b, band, [&](int x, int y) { out.emplace_back(x, y); });
    return out;
}

constexpr PixelBand kWide{-100000, -100000, 100000, 100000};

TEST(DrawEdge, TruncatesEndsAndDrawsBoth)
{
    struct Case {
        Vec2 a, b;
        Points expected;
    } cases[] = {
        {Vec2(10.9f, 5.2f), Vec2(13.7f, 5.9f), {{10, 5}, {11, 5}, {12, 5}, {13, 5}}},
        {Vec2(5.0f, 5.0f), Vec2(5.0f, 5.0f), {{5, 5}}},
        {Vec2(0.0f, 0.0f), Vec2(3.0f, 3.0f), {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {Vec2(2.0f, 4.0f), Vec2(2.0f, 1.0f), {{2, 4}, {2, 3}, {2, 2}, {2, 1}}},
        // Truncation toward zero: -0.5 becomes 0, not -1.
        {Vec2(-0.5f, 1.0f), Vec2(1.2f, 1.0f), {{0, 1}, {1, 1}}},
        // A shallow line: one y step in the middle of the run.
        {Vec2(0.0f, 0.0f), Vec2(4.0f, 1.0f), {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(walkEdge(c.a, c.b, kWide), c.expected) << "from (" << c.a.x << "," << c.a.y << ")";
}

TEST(DrawEdge, WritesOnlyInsideTheBand)
{
    const PixelBand band{0, 10, 100, 20};
    // Wholly outside the band: nothing.
    EXPECT_TRUE(walkEdge(Vec2(0, 0), Vec2(50, 9), band).empty());
    EXPECT_TRUE(walkEdge(Vec2(-50, 15), Vec2(-1, 15), band).empty());
    // The exclusive edges x2 and y2 are outside.
    EXPECT_TRUE(walkEdge(Vec2(100, 10), Vec2(100, 19), band).empty());
    EXPECT_TRUE(walkEdge(Vec2(0, 20), Vec2(99, 20), band).empty());

    // A vertical line through the band keeps rows 10..19 only.
    const Points vertical = walkEdge(Vec2(5, 0), Vec2(5, 40), band);
    ASSERT_EQ(vertical.size(), 10u);
    EXPECT_EQ(vertical.front(), std::make_pair(5, 10));
    EXPECT_EQ(vertical.back(), std::make_pair(5, 19));
}

TEST(DrawEdge, BandsTogetherDrawTheWholeLine)
{
    // Any partition into bands must give exactly the pixels of the unclipped walk.
    const std::vector<std::pair<Vec2, Vec2>> segments = {
        {Vec2(3.3f, 1.7f), Vec2(97.2f, 63.9f)},  {Vec2(90.0f, 2.0f), Vec2(4.0f, 61.0f)},
        {Vec2(50.0f, 60.0f), Vec2(51.0f, 0.5f)}, {Vec2(-20.0f, -30.0f), Vec2(130.0f, 90.0f)},
        {Vec2(7.0f, 33.0f), Vec2(99.0f, 35.0f)},
    };
    for (const auto& [a, b] : segments) {
        const Points whole = walkEdge(a, b, PixelBand{0, 0, 100, 64});
        PixelSet fromBands;
        for (int y = 0; y < 64; y += 9) {
            for (const auto& p : walkEdge(a, b, PixelBand{0, y, 100, std::min(y + 9, 64)}))
                EXPECT_TRUE(fromBands.insert(p).second) << "pixel drawn by two bands";
        }
        const PixelSet wholeSet(whole.begin(), whole.end());
        EXPECT_EQ(fromBands, wholeSet);
    }
}

TEST(DrawEdge, FarEndPointsAreCutNotOverflowed)
{
    const PixelBand band{0, 0, 64, 64};
    // A horizontal line at y = 32 from far left to far right crosses the whole band.
    const Points horizontal = walkEdge(Vec2(-3e9f, 32.0f), Vec2(3e9f, 32.0f), band);
    ASSERT_EQ(horizontal.size(), 64u);
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(horizontal[size_t(x)], std::make_pair(x, 32));

    // Far away and not crossing: nothing, and quickly.
    EXPECT_TRUE(walkEdge(Vec2(-1e30f, -1e30f), Vec2(-1e30f, 5e29f), band).empty());
    // Non-finite positions draw nothing.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(walkEdge(Vec2(inf, 0.0f), Vec2(3.0f, 3.0f), band).empty());
    EXPECT_TRUE(walkEdge(Vec2(std::nanf(""), 0.0f), Vec2(3e9f, 3.0f), band).empty());
}

// The walk as written out point by point: every point from one end to the other is visited and
// those in the band are kept. The clipped walk must give exactly these pixels.
Points referenceWalk(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, PixelBand band)
{
    Points out;
    const std::int64_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const std::int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    std::int64_t err = dx - dy;
    for (;;) {
        if (x0 >= band.x1 && x0 < band.x2 && y0 >= band.y1 && y0 < band.y2)
            out.emplace_back(int(x0), int(y0));
        if (x0 == x1 && y0 == y1)
            break;
        const std::int64_t e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x0 += sx;
        }
        if (e2 < dx) {
            err += dx;
            y0 += sy;
        }
    }
    return out;
}

// A band-sized pixel buffer for walkLineOnCanvas that records the pixels written, in order, by
// decoding each address; rows run downwards in memory or, flipped, upwards (negative row step).
class RecordingCanvas {
public:
    RecordingCanvas(PixelBand band, bool flipped) : _band(band), _flipped(flipped)
    {
        _width = std::max(0, band.x2 - band.x1);
        _height = std::max(0, band.y2 - band.y1);
        _memory.assign(size_t(_width) * size_t(_height) * kPixelBytes + 1, 0);
    }
    unsigned char* at(int x, int y) const
    {
        EXPECT_TRUE(_band.contains(x, y)) << "asked for (" << x << "," << y << ") outside the band";
        const int row = _flipped ? _height - 1 - (y - _band.y1) : y - _band.y1;
        return const_cast<unsigned char*>(_memory.data()) +
               (size_t(row) * size_t(_width) + size_t(x - _band.x1)) * kPixelBytes;
    }
    static constexpr std::ptrdiff_t columnBytes() { return kPixelBytes; }
    std::ptrdiff_t rowBytes() const { return (_flipped ? -1 : 1) * std::ptrdiff_t(_width) * kPixelBytes; }
    void write(unsigned char* pixel) const
    {
        const std::ptrdiff_t offset = pixel - _memory.data();
        ASSERT_TRUE(offset >= 0 && offset < std::ptrdiff_t(_memory.size()) - 1 && offset % kPixelBytes == 0);
        const int row = int(offset / kPixelBytes) / _width;
        const int x = _band.x1 + int(offset / kPixelBytes) % _width;
        written.emplace_back(x, _flipped ? _band.y1 + _height - 1 - row : _band.y1 + row);
    }

    mutable Points written;

private:
    static constexpr std::ptrdiff_t kPixelBytes = 16;
    PixelBand _band;
    bool _flipped;
    int _width = 0;
    int _height = 0;
    std::vector<unsigned char> _memory;
};

TEST(DrawEdge, ClippedWalkDrawsExactlyThePixelsOfTheWholeWalk)
{
    std::mt19937 rng(13);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Mostly short segments around a band of random size and place (every entry and exit case many
    // times over), some crossing it from far away, a few long ones through a frame-sized band.
    struct Mix {
        int count;
        int reach; // ends within [-reach, reach]
        int bandReach;
        int bandSize;
    } mixes[] = {{240000, 40, 40, 30}, {59700, 3000, 200, 200}, {300, 2000000, 400, 1080}};
    int drawnTotal = 0;
    for (const Mix& m : mixes) {
        for (int n = 0; n < m.count; ++n) {
            const int bx = uniform(-m.bandReach, m.bandReach), by = uniform(-m.bandReach, m.bandReach);
            const PixelBand band{bx, by, bx + uniform(0, m.bandSize), by + uniform(0, m.bandSize)};
            const int x0 = uniform(-m.reach, m.reach), y0 = uniform(-m.reach, m.reach);
            const int x1 = uniform(-m.reach, m.reach), y1 = uniform(-m.reach, m.reach);
            const Points expected = referenceWalk(x0, y0, x1, y1, band);
            drawnTotal += int(expected.size());
            Points fromInts;
            walkLineInBand(x0, y0, x1, y1, band, [&](int x, int y) { fromInts.emplace_back(x, y); });
            ASSERT_EQ(fromInts, expected) << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ") band " << band.x1
                                          << "," << band.y1 << " " << band.x2 << "," << band.y2;
            // Straight into memory: the same pixels in the same order, also with rows stored upwards.
            const RecordingCanvas canvas(band, n % 2 == 1);
            walkLineOnCanvas(PixelPoint{x0, y0}, PixelPoint{x1, y1}, band, canvas);
            ASSERT_EQ(canvas.written, expected)
                << "on a canvas: (" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ") band " << band.x1 << ","
                << band.y1 << " " << band.x2 << "," << band.y2;
            // Screen positions inside those pixels truncate toward zero to the same ends.
            auto inPixel = [](int v, float fraction) { return float(v) + (v < 0 ? -fraction : fraction); };
            const Vec2 a(inPixel(x0, 0.75f), inPixel(y0, 0.25f));
            const Vec2 b(inPixel(x1, 0.5f), inPixel(y1, 0.0f));
            ASSERT_EQ(walkEdge(a, b, band), expected) << "(" << a.x << "," << a.y << ")-(" << b.x << "," << b.y << ")";
        }
    }
    EXPECT_GT(drawnTotal, 100000); // the comparison saw real pixels, not only empty bands
}

TEST(DrawEdge, EndsBeyondTheExactRangeStillDrawTheLineThroughTheBand)
{
    const PixelBand band{0, 0, 320, 180};
    // Ends 2^30 px out, on the line y = 90: cut near the band, then walked.
    Points horizontal;
    walkLineInBand(-(1 << 30), 90, 1 << 30, 90, band, [&](int x, int y) { horizontal.emplace_back(x, y); });
    ASSERT_EQ(horizontal.size(), 320u);
    EXPECT_EQ(horizontal.front(), std::make_pair(0, 90));
    EXPECT_EQ(horizontal.back(), std::make_pair(319, 90));
    // The extreme ints a saturated projection gives: a diagonal through the middle of the band.
    Points diagonal;
    walkLineInBand(-2147483647, -2147483647, 2147483647, 2147483647, PixelBand{0, 0, 64, 64},
                   [&](int x, int y) { diagonal.emplace_back(x, y); });
    ASSERT_EQ(diagonal.size(), 64u);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(diagonal[size_t(k)], std::make_pair(k, k));
}

} // namespace
