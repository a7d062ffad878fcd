#pragma once

// Wireframe of one band: every vertex is projected, every triangle is tested, and the edges of the
// kept triangles are walked; only pixels inside the band are plotted.

#include <cstddef>
#include <type_traits>
#include <vector>

#include "render/CameraProjectionBase.h"
#include "render/ScreenGeometry.h"
#include "scene/SceneTypes.h"

struct WireframeInputs {
    const CameraProjectionBase& object;
    PixelBand band;
    int width;   // output W
    int height;  // output H
    const Matrix4& view;
    const Matrix4& projection;
};

// Projected vertices of one band: screen positions in output pixels (y up; hidden vertices at
// (-9999, -9999)) and visibility flags.
struct ProjectedVertices {
    std::vector<Vec2> screen;
    std::vector<bool> visible;
    int visibleCount = 0;
    int hiddenCount = 0;
};

// Vertex pass with its log lines (the first five visible vertices, then the statistics).
ProjectedVertices projectWireframeVertices(const WireframeInputs& in);

// Logs the set-up, projects, draws the kept triangles through plot(x, y) and logs the summary.
template <class Plot>
void renderWireframe(const WireframeInputs& in, Plot&& plot);

void logWireframeStart(const WireframeInputs& in);
void logWireframeSummary(int drawn, int skipped);

// Draws one edge between two screen positions into the band.
template <class Plot>
struct WireframeEdgeDrawer {
    const PixelBand& band;
    Plot& plot;
    void operator()(const Vec2& a, const Vec2& b) const { drawEdgeInBand(a, b, band, plot); }
};

template <class Plot>
void renderWireframe(const WireframeInputs& in, Plot&& plot) {
    logWireframeStart(in);
    const ProjectedVertices projected = projectWireframeVertices(in);

    const SceneMesh& mesh = in.object.mesh;
    const long long n = static_cast<long long>(mesh.vertices.size());
    const float w = float(in.width);
    const float h = float(in.height);
    const WireframeEdgeDrawer<std::remove_reference_t<Plot>> drawWireframeEdge{in.band, plot};
    int drawn = 0;
    int skipped = 0;
    for (const SceneTriangle& tri : mesh.triangles) {
        if (tri.i0 < 0 || tri.i1 < 0 || tri.i2 < 0 || tri.i0 >= n || tri.i1 >= n || tri.i2 >= n)
            continue;
        if (!projected.visible[tri.i0] || !projected.visible[tri.i1] || !projected.visible[tri.i2]) {
            ++skipped;
            continue;
        }
        const Vec2& s0 = projected.screen[tri.i0];
        const Vec2& s1 = projected.screen[tri.i1];
        const Vec2& s2 = projected.screen[tri.i2];
        if (!shouldRenderTriangle(Vec2(s0.x / w, s0.y / h), Vec2(s1.x / w, s1.y / h), Vec2(s2.x / w, s2.y / h),
                                  in.object.faceCulling))
            continue;
        drawWireframeEdge(s0, s1);
        drawWireframeEdge(s1, s2);
        drawWireframeEdge(s2, s0);
        ++drawn;
    }
    logWireframeSummary(drawn, skipped);
}
