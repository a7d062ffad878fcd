#pragma once

// UV Unwrap: every output pixel (x, y) is read as the texture coordinate (x / W, y / H) and receives
// what the camera saw of the mesh there. The geometry lives here, free of the pixel type: the vertex
// pass, the UV-space rasteriser and the warning box. The band renderer (UVUnwrap.cpp) samples the
// Source for every pixel the rasteriser hands it.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "math/RenderMath.h"
#include "render/CameraProjectionBase.h"
#include "render/CooperativeBuild.h"
#include "render/ScreenGeometry.h"
#include "scene/SceneTypes.h"

// Vertices as the unwrap sees them: positions in the unit square of the view with y down and their
// clip w (to place points inside a triangle perspective-correctly), hidden vertices at (-1, -1) with
// their flag clear. One flag byte per vertex (not a packed bit) so that
// disjoint ranges can be filled from several threads; left uninitialised when made, since the
// vertex pass writes every entry (on many threads rather than one).
struct UnwrapVertices {
    std::unique_ptr<Float2[]> screen;
    std::unique_ptr<float[]> clipW;
    std::unique_ptr<unsigned char[]> visible;
};

// The offset rule of UV Unwrap and UV Rewrap: 0.1 x the offset turned by the scene camera, the raw
// offset for an Orvane camera, else 0.1 x the offset.
Vec3 unwrapVertexOffset(const CameraProjectionBase& object);

struct UnwrapCounts {
    int withUV = 0;     // triangles with three visible vertices carrying UVs
    int rasterised = 0; // of those, the ones that survived face culling
};

// The band-independent part of the unwrap, built once per render with the help of every band (or by
// a band alone): the vertex pass, which triangles are rasterised, and the UV rows each may write.
struct UnwrapScene {
    static constexpr size_t kVertexChunk = 16384;
    static constexpr size_t kTriangleChunk = 2048;

    UnwrapVertices vertices;
    // Per triangle: the rows of its UV box within the window the scene was built for (empty unless
    // it is rasterised); per chunk of triangles, the rows of all of them; the counts.
    std::unique_ptr<RowSpan[]> triangleRows; // written for every triangle by the triangle pass
    std::vector<RowSpan> chunkRows;
    std::vector<UnwrapCounts> chunkCounts;
};

// The vertex pass, then the triangle pass's band-independent part, for a W x H output and a window
// spanning rows [rowsFrom, rowsTo). Every band of one render calls both with the same scene and a
// runner on the same CooperativeBuild, or a band alone with its own.
void buildUnwrapVertices(const CameraProjectionBase& object, const Matrix4& view, const Matrix4& projection,
                         UnwrapScene& scene, BuildRunner& run);
UnwrapCounts classifyUnwrapTriangles(const SceneMesh& mesh, int width, int height, int faceCulling, int rowsFrom,
                                     int rowsTo, UnwrapScene& scene, BuildRunner& run);

int countVerticesWithUV(const SceneMesh& mesh);

// The no-UV warning box of a W x H output: 240 x 60 pixels around the centre (inclusive corners).
PixelBox unwrapWarningBox(int width, int height);

// The UV-space corners of a triangle in output pixels.
inline void unwrapCorners(const SceneMesh& mesh, const SceneTriangle& tri, int width, int height, Float2& c0,
                          Float2& c1, Float2& c2)
{
    const float w = float(width);
    const float h = float(height);
    const Vec2& a = mesh.vertices[tri.i0].uv;
    const Vec2& b = mesh.vertices[tri.i1].uv;
    const Vec2& c = mesh.vertices[tri.i2].uv;
    c0 = makeFloat2(a.x * w, a.y * h);
    c1 = makeFloat2(b.x * w, b.y * h);
    c2 = makeFloat2(c.x * w, c.y * h);
}

// The UV-space rasteriser over one band of a W x H output: calls visit(px, py, sx, sy) for every pixel
// centre a rasterised triangle covers, with (sx, sy) the screen point (unit square, y down) seen
// there. Triangles go in mesh order, so where they overlap the later one's visit comes last. The
// scene must have been built for a window holding the band's rows.
template <class Visit>
void rasterizeUnwrapBand(const SceneMesh& mesh, const UnwrapScene& scene, const PixelBand& band, int width, int height,
                         Visit&& visit)
{
    for (size_t chunk = 0; chunk < scene.chunkRows.size(); ++chunk) {
        if (!scene.chunkRows[chunk].meets(band.y1, band.y2))
            continue;
        const size_t end = std::min(mesh.triangles.size(), (chunk + 1) * UnwrapScene::kTriangleChunk);
        for (size_t t = chunk * UnwrapScene::kTriangleChunk; t < end; ++t) {
            if (!scene.triangleRows[t].meets(band.y1, band.y2))
                continue;
            const SceneTriangle& tri = mesh.triangles[t];
            Float2 c0, c1, c2;
            unwrapCorners(mesh, tri, width, height, c0, c1, c2);
            const Float2 s0 = scene.vertices.screen[tri.i0];
            const Float2 s1 = scene.vertices.screen[tri.i1];
            const Float2 s2 = scene.vertices.screen[tri.i2];
            const float w0 = scene.vertices.clipW[tri.i0];
            const float w1 = scene.vertices.clipW[tri.i1];
            const float w2 = scene.vertices.clipW[tri.i2];
            const PixelBox box = truncatedBoundingBox(c0, c1, c2, band.x1, band.y1, band.x2 - 1, band.y2 - 1);
            const float d = barycentricDenominator(c0, c1, c2);
            if (isDegenerateDenominator(d))
                continue;
            for (int py = box.y0; py <= box.y1; ++py) {
                const float cy = float(py) + 0.5f;
                for (int px = box.x0; px <= box.x1; ++px) {
                    const BaryWeights bw = barycentricWeights(c0, c1, c2, d, float(px) + 0.5f, cy);
                    if (!barycentricInside(bw, 0.0f))
                        continue;
                    // UV weights are the surface point's; its screen point is not linear in them.
                    const Float2 seen = projectSurfacePoint(bw, s0, s1, s2, w0, w1, w2);
                    const float sx = seen.x;
                    const float sy = seen.y;
                    if (!(sx >= 0.0f && sx <= 1.0f && sy >= 0.0f && sy <= 1.0f))
                        continue;
                    visit(px, py, sx, sy);
                }
            }
        }
    }
}
