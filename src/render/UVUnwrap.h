#pragma once

// UV Unwrap: every output pixel (x, y) is read as the texture coordinate (x / W, y / H) and receives
// what the camera saw of the mesh there. The geometry lives here, free of the pixel type: the vertex
// pass, the UV-space rasteriser and the warning box. The band renderer (UVUnwrap.cpp) samples the
// Source for every pixel the rasteriser hands it.

#include <cstddef>
#include <vector>

#include "math/RenderMath.h"
#include "render/CameraProjectionBase.h"
#include "render/ScreenGeometry.h"
#include "scene/SceneTypes.h"

// Vertices as the unwrap sees them: positions in the unit square of the view with y down, hidden
// vertices at (-1, -1) with their flag clear. One flag byte per vertex (not a packed bit) so that
// disjoint ranges can be filled from several threads.
struct UnwrapVertices {
    std::vector<Float2> screen;
    std::vector<unsigned char> visible;
};

// The unwrap's own offset rule: 0.1 x the offset turned by the scene camera, the raw offset for an
// Orvane camera, else 0.1 x the offset.
Vec3 unwrapVertexOffset(const CameraProjectionBase& object);

// Projects vertices [first, last) of the mesh into `out` (already sized for the whole mesh).
void projectUnwrapVertexRange(const CameraProjectionBase& object, const Float4x4& view, const Float4x4& projection,
                              size_t first, size_t last, UnwrapVertices& out);

// The whole vertex pass.
UnwrapVertices projectUnwrapVertices(const CameraProjectionBase& object, const Matrix4& view,
                                     const Matrix4& projection);

int countVerticesWithUV(const SceneMesh& mesh);

// The no-UV warning box of a W x H output: 240 x 60 pixels around the centre (inclusive corners).
PixelBox unwrapWarningBox(int width, int height);

struct UnwrapCounts {
    int withUV = 0;      // triangles with three visible vertices carrying UVs
    int rasterised = 0;  // of those, the ones that survived face culling
};

// The UV-space rasteriser over one band of a W x H output: calls visit(px, py, sx, sy) for every pixel
// centre a kept triangle covers, with (sx, sy) the screen point (unit square, y down) seen there.
// Triangles go in mesh order, so where they overlap the later one's visit comes last.
template <class Visit>
UnwrapCounts rasterizeUnwrapBand(const SceneMesh& mesh, const UnwrapVertices& vertices, const PixelBand& band,
                                 int width, int height, int faceCulling, Visit&& visit) {
    UnwrapCounts counts;
    const long long n = static_cast<long long>(mesh.vertices.size());
    const float w = float(width);
    const float h = float(height);
    for (const SceneTriangle& tri : mesh.triangles) {
        if (tri.i0 < 0 || tri.i1 < 0 || tri.i2 < 0 || tri.i0 >= n || tri.i1 >= n || tri.i2 >= n)
            continue;
        const SceneVertex& a = mesh.vertices[tri.i0];
        const SceneVertex& b = mesh.vertices[tri.i1];
        const SceneVertex& c = mesh.vertices[tri.i2];
        if (!vertices.visible[tri.i0] || !vertices.visible[tri.i1] || !vertices.visible[tri.i2] || !a.hasUV ||
            !b.hasUV || !c.hasUV)
            continue;
        ++counts.withUV;
        const Float2 s0 = vertices.screen[tri.i0];
        const Float2 s1 = vertices.screen[tri.i1];
        const Float2 s2 = vertices.screen[tri.i2];
        // Screen y runs down here: a > 0 is clockwise as seen in the image.
        if (!shouldRenderTriangle(s0, s1, s2, faceCulling))
            continue;
        const Float2 c0 = makeFloat2(a.uv.x * w, a.uv.y * h);
        const Float2 c1 = makeFloat2(b.uv.x * w, b.uv.y * h);
        const Float2 c2 = makeFloat2(c.uv.x * w, c.uv.y * h);
        const PixelBox box = truncatedBoundingBox(c0, c1, c2, band.x1, band.y1, band.x2 - 1, band.y2 - 1);
        ++counts.rasterised;
        const float d = barycentricDenominator(c0, c1, c2);
        if (isDegenerateDenominator(d))
            continue;
        for (int py = box.y0; py <= box.y1; ++py) {
            const float cy = float(py) + 0.5f;
            for (int px = box.x0; px <= box.x1; ++px) {
                const BaryWeights bw = barycentricWeights(c0, c1, c2, d, float(px) + 0.5f, cy);
                if (!barycentricInside(bw, 0.0f))
                    continue;
                const float sx = bw.w0 * s0.x + bw.w1 * s1.x + bw.w2 * s2.x;
                const float sy = bw.w0 * s0.y + bw.w1 * s1.y + bw.w2 * s2.y;
                if (!(sx >= 0.0f && sx <= 1.0f && sy >= 0.0f && sy <= 1.0f))
                    continue;
                visit(px, py, sx, sy);
            }
        }
    }
    return counts;
}
