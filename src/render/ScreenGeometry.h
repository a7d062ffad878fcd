#pragma once

// Screen-space helpers shared by the CPU modes: the face-culling test and the Bresenham walk
// used for wireframe edges and debug lines.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "math/RenderMath.h"
#include "scene/SceneTypes.h"

// Face culling on screen positions given in the caller's own screen convention.
// 1 keeps positive signed area, 2 keeps the rest (including degenerate and NaN), others keep all.
// Inline: it runs once per triangle in every band.
inline bool shouldRenderTriangle(const Vec2& s0, const Vec2& s1, const Vec2& s2, int faceCulling)
{
    return shouldRenderTriangle(makeFloat2(s0.x, s0.y), makeFloat2(s1.x, s1.y), makeFloat2(s2.x, s2.y), faceCulling) !=
           0;
}

// Half-open pixel rectangle [x1, x2) x [y1, y2) that a walk may write.
struct PixelBand {
    int x1;
    int y1;
    int x2;
    int y2;

    bool contains(int x, int y) const { return x >= x1 && x < x2 && y >= y1 && y < y2; }
};

namespace screen_walk {

// Ends within this many pixels of the origin are walked exactly: every product below then stays
// inside 64 bits (2 * 2^30 * 2^30).
inline constexpr std::int64_t kExactRange = std::int64_t{1} << 29;

// The steps (0 .. length) of one axis of a walk from `start` in direction `step` whose coordinate
// lies in [lo, hi). Empty when first > last.
struct StepRange {
    std::int64_t first;
    std::int64_t last;
};

inline StepRange stepsInside(std::int64_t start, std::int64_t step, std::int64_t length, int lo, int hi)
{
    const StepRange r = step > 0 ? StepRange{lo - start, hi - 1 - start} : StepRange{start - (hi - 1), start - lo};
    return {std::max<std::int64_t>(r.first, 0), std::min(r.last, length)};
}

// Smallest integer not below a / b, for b > 0.
inline std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// The Bresenham walk from (x0, y0) to (x1, y1), both ends included, plotting only the points in the
// band, but starting at the first point of the walk that lies in the band and stopping at the first
// one after it that does not: the walk is monotone in x and y, so it never comes back. Along the
// major axis the walk takes one step per point, and the minor coordinate at major step k is
// floor((2 * minor * k + major - 1) / (2 * major)) (minor, major: the lengths of the two axes); the
// error term there is dx * (1 + j) - dy * (1 + i) after i x-steps and j y-steps. So the walk is
// entered in its exact state and draws exactly the pixels of the whole walk, at a cost bounded by
// the band's size instead of the segment's length. Ends must lie within kExactRange.
template <class Plot>
void walkInBand(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, const PixelBand& band, Plot& plot)
{
    const std::int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1;
    const std::int64_t dy = y1 > y0 ? y1 - y0 : y0 - y1;
    const std::int64_t sx = x0 < x1 ? 1 : -1;
    const std::int64_t sy = y0 < y1 ? 1 : -1;
    const StepRange xs = stepsInside(x0, sx, dx, band.x1, band.x2);
    const StepRange ys = stepsInside(y0, sy, dy, band.y1, band.y2);
    if (xs.first > xs.last || ys.first > ys.last)
        return;

    // i, j: x and y steps taken at the first point of the walk that lies in the band.
    std::int64_t i = 0;
    std::int64_t j = 0;
    if (dx >= dy && dx > 0) {
        // One point per column: the first column in the band's x range whose row reaches its y range.
        const std::int64_t firstForRows = dy == 0
                                              ? (ys.first > 0 ? dx + 1 : 0)
                                              : std::max<std::int64_t>(0, ceilDiv(2 * dx * ys.first - dx + 1, 2 * dy));
        i = std::max(xs.first, firstForRows);
        if (i > xs.last)
            return;
        j = (2 * dy * i + dx - 1) / (2 * dx);
    } else if (dy > dx) {
        const std::int64_t firstForColumns =
            dx == 0 ? (xs.first > 0 ? dy + 1 : 0)
                    : std::max<std::int64_t>(0, ceilDiv(2 * dy * xs.first - dy + 1, 2 * dx));
        j = std::max(ys.first, firstForColumns);
        if (j > ys.last)
            return;
        i = (2 * dx * j + dy - 1) / (2 * dy);
    }

    std::int64_t x = x0 + sx * i;
    std::int64_t y = y0 + sy * j;
    std::int64_t err = dx * (1 + j) - dy * (1 + i);
    for (;;) {
        if (!band.contains(int(x), int(y)))
            return;
        plot(int(x), int(y));
        if (x == x1 && y == y1)
            return;
        const std::int64_t e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

// Cuts the segment a-b (finite, in pixels) to the band grown by a few pixels, in double precision
// (Liang-Barsky). False when nothing of it comes near the band.
inline bool cutNearBand(double& ax, double& ay, double& bx, double& by, const PixelBand& band)
{
    const double margin = 4.0;
    const double minX = band.x1 - margin, maxX = band.x2 + margin;
    const double minY = band.y1 - margin, maxY = band.y2 + margin;
    const double ddx = bx - ax, ddy = by - ay;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-ddx, ddx, -ddy, ddy};
    const double q[4] = {ax - minX, maxX - ax, ay - minY, maxY - ay};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                return false;
            continue;
        }
        const double r = q[k] / p[k];
        if (p[k] < 0.0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return false;
    }
    const double ox = ax, oy = ay;
    ax = ox + t0 * ddx;
    ay = oy + t0 * ddy;
    bx = ox + t1 * ddx;
    by = oy + t1 * ddy;
    return true;
}

inline bool withinExactRange(double v)
{
    return std::fabs(v) <= double(kExactRange);
}

} // namespace screen_walk

// Integer Bresenham walk from (x0, y0) to (x1, y1), both ends included, calling plot(x, y) for every
// point of the walk that lies in the band; only the points in the band are visited. Ends farther
// than 2^29 pixels out (a saturated projection) are first cut in double precision to a rectangle
// just around the band; closer in, the pixels are exactly those of the whole walk.
template <class Plot>
void walkLineInBand(int x0, int y0, int x1, int y1, const PixelBand& band, Plot&& plot)
{
    using namespace screen_walk;
    if (std::max(x0, x1) < band.x1 || std::min(x0, x1) >= band.x2 || std::max(y0, y1) < band.y1 ||
        std::min(y0, y1) >= band.y2)
        return;
    double ax = x0, ay = y0, bx = x1, by = y1;
    if (withinExactRange(ax) && withinExactRange(ay) && withinExactRange(bx) && withinExactRange(by)) {
        walkInBand(x0, y0, x1, y1, band, plot);
        return;
    }
    if (cutNearBand(ax, ay, bx, by, band))
        walkInBand(std::int64_t(ax), std::int64_t(ay), std::int64_t(bx), std::int64_t(by), band, plot);
}

// Wireframe edge between two screen positions (pixels, truncated toward zero) clipped to the band.
// Positions more than 2^29 pixels out (a vertex just in front of the camera plane) are first cut in
// double precision to a rectangle just around the band, which keeps the integer conversion defined;
// closer in, the pixels are exactly those of the whole walk. Either way only the points in the band
// are visited, so an edge costs what it draws, not its length.
template <class Plot>
void drawEdgeInBand(Vec2 a, Vec2 b, const PixelBand& band, Plot&& plot)
{
    using namespace screen_walk;
    // Most edges of a band's mesh lie in other bands: reject them before any conversion. A position
    // more than one pixel outside an edge of the band truncates to a pixel outside it.
    if (std::max(a.y, b.y) < float(band.y1) - 1.0f || std::min(a.y, b.y) > float(band.y2) + 1.0f ||
        std::max(a.x, b.x) < float(band.x1) - 1.0f || std::min(a.x, b.x) > float(band.x2) + 1.0f)
        return;
    double ax = a.x, ay = a.y, bx = b.x, by = b.y;
    if (!(withinExactRange(ax) && withinExactRange(ay) && withinExactRange(bx) && withinExactRange(by))) {
        if (!(std::isfinite(ax) && std::isfinite(ay) && std::isfinite(bx) && std::isfinite(by)))
            return;
        if (!cutNearBand(ax, ay, bx, by, band))
            return;
    }
    walkInBand(std::int64_t(ax), std::int64_t(ay), std::int64_t(bx), std::int64_t(by), band, plot);
}

// A walk's integer end point: a screen position truncated toward zero, when it lies within the
// exact range (x is kFarPixel otherwise and the walk goes through drawEdgeInBand instead).
struct PixelPoint {
    int x;
    int y;

    static constexpr int kFarPixel = -2147483647 - 1;
    bool near() const { return x != kFarPixel; }
};

// The end point drawEdgeInBand would walk from for screen position s, or a far point.
inline PixelPoint pixelPointOf(Float2 s)
{
    using namespace screen_walk;
    if (!(withinExactRange(double(s.x)) && withinExactRange(double(s.y))))
        return PixelPoint{PixelPoint::kFarPixel, 0};
    return PixelPoint{int(s.x), int(s.y)};
}

// The Bresenham walk from a to b, both in the band, written straight into a canvas: an object with
// unsigned char* at(x, y) for a pixel in the band, the byte steps columnBytes() and rowBytes()
// between neighbours, and write(p) for one pixel. Every point between two points of the band lies in
// it too, so nothing is tested per point: one point per step of the major axis, a pointer stepped
// without branches (edges of a dense mesh are a few pixels long, too short to predict).
template <class Canvas>
[[gnu::always_inline]] inline void walkInsideCanvas(PixelPoint a, PixelPoint b, const Canvas& canvas)
{
    const int dx = a.x < b.x ? b.x - a.x : a.x - b.x;
    const int dy = a.y < b.y ? b.y - a.y : a.y - b.y;
    const std::ptrdiff_t stepX = a.x < b.x ? canvas.columnBytes() : -canvas.columnBytes();
    const std::ptrdiff_t stepY = a.y < b.y ? canvas.rowBytes() : -canvas.rowBytes();
    unsigned char* p = canvas.at(a.x, a.y);
    int err = dx - dy;
    for (int left = std::max(dx, dy);; --left) {
        canvas.write(p);
        if (left == 0)
            return;
        const int e2 = 2 * err;
        const bool movesX = e2 > -dy;
        const bool movesY = e2 < dx;
        err += (movesY ? dx : 0) - (movesX ? dy : 0);
        p += (movesX ? stepX : 0) + (movesY ? stepY : 0);
    }
}

// A walk that leaves the band, entered at its first point inside (see walkInBand).
template <class Canvas>
[[gnu::noinline]] void walkAcrossCanvas(PixelPoint a, PixelPoint b, const PixelBand& band, const Canvas& canvas)
{
    auto plot = [&canvas](int x, int y) { canvas.write(canvas.at(x, y)); };
    screen_walk::walkInBand(a.x, a.y, b.x, b.y, band, plot);
}

// The Bresenham walk from a to b (both near: within the exact range) into the part of a canvas in the
// band: the same pixels as walkLineInBand, in the same order.
template <class Canvas>
inline void walkLineOnCanvas(PixelPoint a, PixelPoint b, const PixelBand& band, const Canvas& canvas)
{
    if (band.contains(a.x, a.y) && band.contains(b.x, b.y)) {
        walkInsideCanvas(a, b, canvas);
        return;
    }
    if (std::max(a.y, b.y) < band.y1 || std::min(a.y, b.y) >= band.y2 || std::max(a.x, b.x) < band.x1 ||
        std::min(a.x, b.x) >= band.x2)
        return;
    walkAcrossCanvas(a, b, band, canvas);
}
