#pragma once

// Reference marks over the Wireframe to check image orientation and the camera model: corner and
// centre squares at fixed pixels of a 1920x1080 frame, a centre cross, five world points projected
// through the camera, and a dotted pixel grid. Every band logs the whole block; pixels go only to
// the band, through plot(x, y, r, g, b) with colour components in 0..1.

#include "log/DebugLog.h"
#include "render/ScreenGeometry.h"
#include "scene/CameraMath.h"

namespace debug_markers {

struct WorldMark {
    Vec3 position;
    const char* name;
    float r, g, b;
};

inline const WorldMark kWorldMarks[5] = {
    {Vec3(0.0f, 0.0f, 10.0f), "MAGENTA: World (0,0,10)", 1.0f, 0.0f, 1.0f},
    {Vec3(320.0f, 177.0f, 10.0f), "CYAN: World (320,177,10) - Camera XY at Z=10", 0.0f, 1.0f, 1.0f},
    {Vec3(640.0f, 480.0f, 10.0f), "WHITE: World (640,480,10)", 1.0f, 1.0f, 1.0f},
    {Vec3(320.0f, 0.0f, 10.0f), "PINK: World (320,0,10)", 1.0f, 0.5f, 1.0f},
    {Vec3(0.0f, 177.0f, 10.0f), "LIGHT BLUE: World (0,177,10)", 0.5f, 0.5f, 1.0f},
};

// Logs the mark, then fills the (2*halfSize+1)-pixel square around (x, y) inside the band.
template <class Plot>
void drawDebugMarker(const PixelBand& band, Plot& plot, int x, int y, int halfSize, float r, float g, float b,
                     const char* name)
{
    DebugLog("[OFX] Drawing %s at pixel (%d, %d)\n", name, x, y);
    const long long yStart = std::max<long long>(static_cast<long long>(y) - halfSize, band.y1);
    const long long yEnd = std::min<long long>(static_cast<long long>(y) + halfSize, band.y2 - 1ll);
    const long long xStart = std::max<long long>(static_cast<long long>(x) - halfSize, band.x1);
    const long long xEnd = std::min<long long>(static_cast<long long>(x) + halfSize, band.x2 - 1ll);
    for (long long py = yStart; py <= yEnd; ++py)
        for (long long px = xStart; px <= xEnd; ++px)
            plot(int(px), int(py), r, g, b);
}

template <class Plot>
void drawDebugLine(const PixelBand& band, Plot& plot, int x0, int y0, int x1, int y1, float r, float g, float b)
{
    walkLineInBand(x0, y0, x1, y1, band, [&](int x, int y) { plot(x, y, r, g, b); });
}

// Projects one world mark; false (after its log line) when it lies at or behind the camera plane.
inline bool projectWorldMark(const WorldMark& mark, bool isOrvane, int W, int H, const Matrix4& view,
                             const Matrix4& projection, int& px, int& py)
{
    const Float3 v = transformPointDivided(toFloat4x4(view), toFloat3(mark.position));
    if (!isOrvane && isBehindCamera(v)) {
        DebugLog("[OFX] %s is behind camera (view Z=%.1f)\n", mark.name, v.z);
        return false;
    }
    const Float2 ndc = viewToNdc(toFloat4x4(projection), v);
    const float cx = ndc.x;
    const float cy = ndc.y;
    float t = (cy + 1.0f) * 0.5f;
    if (isOrvane)
        t = 1.0f - t;
    // Out-of-range positions (a mark right at the camera plane) saturate rather than overflow.
    auto toPixel = [](float value) {
        if (!(value > -2147483520.0f))
            return value != value ? 0 : -2147483647;
        if (value >= 2147483520.0f)
            return 2147483647;
        return int(value);
    };
    px = toPixel((cx + 1.0f) * 0.5f * float(W) + 0.5f);
    py = toPixel(t * float(H) + 0.5f);
    DebugLog("[OFX] %s -> View(%.1f,%.1f,%.1f) -> Screen(%d,%d)\n", mark.name, v.x, v.y, v.z, px, py);
    return true;
}

} // namespace debug_markers

// The marker block for one band; does nothing when mode is 0 or negative.
template <class Plot>
void drawDebugMarkers(int mode, bool isOrvane, const PixelBand& band, int W, int H, const Matrix4& view,
                      const Matrix4& projection, Plot&& plot)
{
    using namespace debug_markers;
    if (mode <= 0)
        return;
    DebugLog("[OFX] === DRAWING DEBUG MARKERS (mode=%d) ===\n", mode);

    if (mode == 1 || mode == 5) {
        drawDebugMarker(band, plot, 0, 0, 8, 1.0f, 0.0f, 0.0f, "RED: Pixel (0,0) - Top-Left?");
        drawDebugMarker(band, plot, 1919, 0, 8, 1.0f, 0.5f, 0.0f, "ORANGE: Pixel (1919,0) - Top-Right?");
        drawDebugMarker(band, plot, 0, 1079, 8, 1.0f, 1.0f, 0.0f, "YELLOW: Pixel (0,1079) - Bottom-Left?");
        drawDebugMarker(band, plot, 1919, 1079, 8, 0.5f, 1.0f, 0.0f, "YELLOW-GREEN: Pixel (1919,1079) - Bottom-Right?");
        drawDebugMarker(band, plot, 960, 540, 10, 0.0f, 0.0f, 1.0f, "BLUE: Pixel (960,540) - Image Center");
    }

    if (mode == 3 || mode == 5) {
        drawDebugLine(band, plot, 0, 540, 1920, 540, 1.0f, 0.0f, 0.0f);
        drawDebugLine(band, plot, 960, 0, 960, 1080, 0.0f, 1.0f, 0.0f);
    }

    if (mode == 4 || mode == 5) {
        for (const WorldMark& mark : kWorldMarks) {
            int px = 0;
            int py = 0;
            if (projectWorldMark(mark, isOrvane, W, H, view, projection, px, py))
                drawDebugMarker(band, plot, px, py, 6, mark.r, mark.g, mark.b, mark.name);
        }
    }

    if (mode == 2 || mode == 5) {
        for (int x = 0; x <= 1900; x += 100)
            for (int y = 0; y <= 1070; y += 10)
                if (band.contains(x, y))
                    plot(x, y, 0.3f, 0.3f, 0.3f);
        for (int y = 0; y <= 1000; y += 100)
            for (int x = 0; x <= 1910; x += 10)
                if (band.contains(x, y))
                    plot(x, y, 0.3f, 0.3f, 0.3f);
    }

    DebugLog("[OFX] === END DEBUG MARKERS ===\n");
}
