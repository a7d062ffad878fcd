#pragma once

// Screen-space helpers shared by the CPU modes: the face-culling test and the Bresenham walk
// used for wireframe edges and debug lines.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "math/RenderMath.h"
#include "scene/SceneTypes.h"

// Face culling on screen positions given in the caller's own screen convention.
// 1 keeps positive signed area, 2 keeps the rest (including degenerate and NaN), others keep all.
// Inline: it runs once per triangle in every band.
inline bool shouldRenderTriangle(const Vec2& s0, const Vec2& s1, const Vec2& s2, int faceCulling) {
    return shouldRenderTriangle(makeFloat2(s0.x, s0.y), makeFloat2(s1.x, s1.y), makeFloat2(s2.x, s2.y),
                                faceCulling) != 0;
}

// Half-open pixel rectangle [x1, x2) x [y1, y2) that a walk may write.
struct PixelBand {
    int x1;
    int y1;
    int x2;
    int y2;

    bool contains(int x, int y) const { return x >= x1 && x < x2 && y >= y1 && y < y2; }
};

// Integer Bresenham walk from (x0, y0) to (x1, y1), both ends included, calling plot(x, y) for every
// visited point that lies in the band. A segment whose bounding box misses the band is skipped
// without walking: every visited point lies inside that box, so the same pixels are drawn.
// Callers keep coordinates well inside the int range so the error terms cannot overflow.
template <class Plot>
void walkLineInBand(int x0, int y0, int x1, int y1, const PixelBand& band, Plot&& plot) {
    if (std::max(x0, x1) < band.x1 || std::min(x0, x1) >= band.x2 || std::max(y0, y1) < band.y1 ||
        std::min(y0, y1) >= band.y2)
        return;

    const int dx = std::abs(x1 - x0);
    const int dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int err = dx - dy;
    for (;;) {
        if (band.contains(x0, y0))
            plot(x0, y0);
        if (x0 == x1 && y0 == y1)
            break;
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x0 += sx;
        }
        if (e2 < dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Wireframe edge between two screen positions (pixels, truncated toward zero) clipped to the band.
// Positions more than 2^20 pixels out (a vertex just in front of the camera plane) are first cut in
// floating point to a rectangle just around the band, which bounds the walk and keeps the integer
// conversion defined; closer in, the pixels are exactly those of the unclipped walk.
template <class Plot>
void drawEdgeInBand(Vec2 a, Vec2 b, const PixelBand& band, Plot&& plot) {
    // Most edges of a band's mesh lie in other bands: reject them before any conversion. A position
    // more than one pixel outside an edge of the band truncates to a pixel outside it.
    if (std::max(a.y, b.y) < float(band.y1) - 1.0f || std::min(a.y, b.y) > float(band.y2) + 1.0f ||
        std::max(a.x, b.x) < float(band.x1) - 1.0f || std::min(a.x, b.x) > float(band.x2) + 1.0f)
        return;
    constexpr float kSafe = 1048576.0f;  // 2^20
    auto inRange = [&](const Vec2& p) { return std::fabs(p.x) < kSafe && std::fabs(p.y) < kSafe; };
    if (!(inRange(a) && inRange(b))) {
        if (!(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y)))
            return;
        // Liang-Barsky against the band grown by a margin, in double to keep the cut precise.
        const double margin = 4.0;
        const double minX = band.x1 - margin, maxX = band.x2 + margin;
        const double minY = band.y1 - margin, maxY = band.y2 + margin;
        const double ax = a.x, ay = a.y;
        const double ddx = double(b.x) - ax, ddy = double(b.y) - ay;
        double t0 = 0.0, t1 = 1.0;
        const double p[4] = {-ddx, ddx, -ddy, ddy};
        const double q[4] = {ax - minX, maxX - ax, ay - minY, maxY - ay};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0.0) {
                if (q[i] < 0.0)
                    return;
                continue;
            }
            const double r = q[i] / p[i];
            if (p[i] < 0.0)
                t0 = std::max(t0, r);
            else
                t1 = std::min(t1, r);
            if (t0 > t1)
                return;
        }
        a = Vec2(float(ax + t0 * ddx), float(ay + t0 * ddy));
        b = Vec2(float(ax + t1 * ddx), float(ay + t1 * ddy));
    }
    walkLineInBand(int(a.x), int(a.y), int(b.x), int(b.y), band, plot);
}
