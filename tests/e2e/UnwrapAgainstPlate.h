#pragma once

// Where an unwrap must have looked: the plates' uv pass names, for every plate pixel centre, the
// surface point seen there. Inverting it locally gives the exact screen point of any nearby texture
// coordinate, so for an unwrap pixel we know which plate position it shows and can sample the plate
// there with the unwrap's own filter (Catmull-Rom). Flat texture areas match whatever the geometry
// does; this comparison also holds on lines, letters and tints, where a misplaced sample shows.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "HostImage.h"
#include "Raster.h"
#include "ofxhost/Image.h"

namespace plates {

// A plate sequence's file: dir/stem_NNNN.ext (plate, uv, objid).
inline std::string frameFile(const std::string& dir, const char* stem, int frame, const char* ext)
{
    char name[64];
    std::snprintf(name, sizeof name, "/%s_%04d.%s", stem, frame, ext);
    return dir + name;
}

// A float image of the four-channel raster, RGBA or (dropping alpha) RGB, as the tool makes it.
inline ofxhost::ImagePtr toHostImage(const velmartool::Raster& raster, ofxhost::Components components)
{
    return velmartool::toHostImage(raster, ofxhost::BitDepth::Float, components);
}

// Per-pixel comparison results in 8-bit levels (largest channel difference).
struct LevelErrors {
    std::vector<double> errors;

    void add(double e) { errors.push_back(e); }
    int count() const { return int(errors.size()); }
    double quantile(double q) const
    {
        if (errors.empty())
            return 0.0;
        std::vector<double> sorted = errors;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, std::size_t(q * double(sorted.size())))];
    }
    double worst() const { return errors.empty() ? 0.0 : *std::max_element(errors.begin(), errors.end()); }
    double mean() const
    {
        double s = 0.0;
        for (double e : errors)
            s += e;
        return errors.empty() ? 0.0 : s / double(errors.size());
    }
};

inline double keysCubic(double x)
{
    const double a = std::abs(x);
    if (a < 1.0)
        return 1.5 * a * a * a - 2.5 * a * a + 1.0;
    if (a < 2.0)
        return -0.5 * a * a * a + 2.5 * a * a - 4.0 * a + 2.0;
    return 0.0;
}

// Catmull-Rom of the raster's colour at continuous pixel coordinates (fx, fy) measured in pixel indices
// (pixel i's centre at i), edge pixels repeated.
inline std::array<double, 3> catmullRomAt(const velmartool::Raster& r, double fx, double fy)
{
    const int ix = int(std::floor(fx));
    const int iy = int(std::floor(fy));
    std::array<double, 3> sum{0.0, 0.0, 0.0};
    for (int j = 0; j < 4; ++j) {
        const double wy = keysCubic(double(j - 1) - (fy - iy));
        const int ty = std::clamp(iy - 1 + j, 0, r.height - 1);
        for (int i = 0; i < 4; ++i) {
            const double w = wy * keysCubic(double(i - 1) - (fx - ix));
            const float* p = r.at(std::clamp(ix - 1 + i, 0, r.width - 1), ty);
            for (int c = 0; c < 3; ++c)
                sum[c] += w * p[c];
        }
    }
    return sum;
}

// The unwrap's filter places the unit square's 0 and 1 on the first and last pixel centres.
inline double unwrapTapPosition(double continuous, int size)
{
    return continuous / double(size) * double(size - 1);
}

// For every plate pixel whose centre sees `code` in objid, with the same surface in the 5 x 5 around
// it (so the uv pass is smooth there): the unwrap pixel holding its uv, the screen point whose centre
// sees that pixel's centre uv (one Newton step on the uv pass's local derivatives, accepted within
// 2 plate pixels), and the plate sampled there. visit(unwrapX, unwrapY, expected RGB, plate x, plate y).
// Plate pixels within `border` of the frame edge are left out.
inline void forEachUnwrapPixelSeen(const velmartool::Raster& plate, const velmartool::Raster& uv,
                                   const velmartool::Raster& objid, int code, int unwrapWidth, int unwrapHeight,
                                   int border,
                                   const std::function<void(int, int, const std::array<double, 3>&, int, int)>& visit)
{
    const int w = plate.width;
    const int h = plate.height;
    auto codeAt = [&](int x, int y) { return int(std::lround(objid.at(x, y)[0] * 255.0f)); };
    const int from = std::max(border, 2);
    for (int y = from; y < h - from; ++y)
        for (int x = from; x < w - from; ++x) {
            bool same = true;
            for (int dy = -2; dy <= 2 && same; ++dy)
                for (int dx = -2; dx <= 2 && same; ++dx)
                    same = codeAt(x + dx, y + dy) == code;
            if (!same)
                continue;
            const double u = uv.at(x, y)[0];
            const double v = uv.at(x, y)[1];
            // d(uv)/dx and d(uv)/dy by central differences.
            const double ux = (uv.at(x + 1, y)[0] - uv.at(x - 1, y)[0]) * 0.5;
            const double vx = (uv.at(x + 1, y)[1] - uv.at(x - 1, y)[1]) * 0.5;
            const double uy = (uv.at(x, y + 1)[0] - uv.at(x, y - 1)[0]) * 0.5;
            const double vy = (uv.at(x, y + 1)[1] - uv.at(x, y - 1)[1]) * 0.5;
            const double det = ux * vy - uy * vx;
            if (!(std::abs(det) > 0.0))
                continue;
            const int ox = std::min(int(u * unwrapWidth), unwrapWidth - 1);
            const int oy = std::min(int(v * unwrapHeight), unwrapHeight - 1);
            const double du = (ox + 0.5) / unwrapWidth - u;
            const double dv = (oy + 0.5) / unwrapHeight - v;
            const double sx = (vy * du - uy * dv) / det;
            const double sy = (-vx * du + ux * dv) / det;
            if (std::abs(sx) > 2.0 || std::abs(sy) > 2.0)
                continue;
            // Continuous plate coordinates of the point, pixel corners at integers.
            const double px = x + 0.5 + sx;
            const double py = y + 0.5 + sy;
            const std::array<double, 3> expected =
                catmullRomAt(plate, unwrapTapPosition(px, w), unwrapTapPosition(py, h));
            visit(ox, oy, expected, x, y);
        }
}

// Largest channel difference of an RGBA pixel from an RGB expectation, in 8-bit levels.
inline double levelsOff(const std::array<float, 4>& got, const std::array<double, 3>& want)
{
    double e = 0.0;
    for (int c = 0; c < 3; ++c)
        e = std::max(e, std::abs(double(got[c]) - want[c]) * 255.0);
    return e;
}

} // namespace plates
