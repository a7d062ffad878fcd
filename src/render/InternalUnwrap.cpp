// The internal unwrap: the Source laid out in UV space through the camera, nearest sample, full alpha.
// UV Rewrap projects it back when no texture is connected; the bands of a render share one, filled
// tile by tile by all of them (see InternalUnwrapTiles.h).

#include <algorithm>
#include <cstddef>
#include <functional>

#include "math/RenderMath.h"
#include "render/CameraProjectionProcessor.h"
#include "render/InternalUnwrapTiles.h"
#include "render/PixelTypes.h"
#include "scene/CameraMath.h"

namespace {

// Triangle corners in texel units, when the indices are in range and every corner has a UV.
bool texelCorners(const CameraProjectionBase& o, const SceneTriangle& tri, int width, int height, Float2* corner)
{
    // The count is held as long long so that a negative or too large int index compares correctly
    // against it.
    const std::vector<SceneVertex>& vertices = o.mesh.vertices;
    const long long n = static_cast<long long>(vertices.size());
    const int idx[3] = {tri.i0, tri.i1, tri.i2};
    for (int k = 0; k < 3; ++k) {
        // Returns on the first corner that fails, so `corner` may be left partly written; callers
        // use it only on true.
        if (idx[k] < 0 || idx[k] >= n || !vertices[std::size_t(idx[k])].hasUV)
            return false;
        const Vec2& uv = vertices[std::size_t(idx[k])].uv;
        // For example, with width 1024, height 512 and uv (0.25, 0.5), the corner is at texel
        // (256, 256).
        corner[k] = makeFloat2(float(width) * uv.x, float(height) * uv.y);
    }
    return true;
}

} // namespace

bool unwrapTexelBox(const CameraProjectionBase& o, const SceneTriangle& tri, int width, int height, PixelBox& written)
{
    Float2 c[3];
    if (!texelCorners(o, tri, width, height, c))
        return false;
    // The box is kept within texel columns 0..width-1 and rows 0..height-1; an inverted box means
    // the triangle reaches no texel.
    const PixelBox box = truncatedBoundingBox(c[0], c[1], c[2], 0, 0, width - 1, height - 1);
    if (box.y0 > box.y1 || box.x0 > box.x1)
        return false;
    written = box;
    // An Orvane camera mirrors the columns: with width 100, a box over x 10..20 is written at x
    // 79..89.
    if (o.isOrvane) {
        written.x0 = width - 1 - box.x1;
        written.x1 = width - 1 - box.x0;
    }
    return true;
}

bool setUpUnwrapTexelTriangle(const CameraProjectionBase& o, const Float4x4& view, const Float4x4& projection,
                              const SceneTriangle& tri, int width, int height, UnwrapTexelTriangle& out)
{
    if (!texelCorners(o, tri, width, height, out.corner))
        return false;
    const std::vector<SceneVertex>& vertices = o.mesh.vertices;
    const int idx[3] = {tri.i0, tri.i1, tri.i2};
    Float2 s[3];
    for (int k = 0; k < 3; ++k) {
        const SceneVertex& vert = vertices[std::size_t(idx[k])];
        // The offset is added as it is here: no 0.1 factor and no camera turn.
        const Float3 p = makeFloat3(vert.position.x * o.vertexScale.x + o.vertexOffset.x,
                                    vert.position.y * o.vertexScale.y + o.vertexOffset.y,
                                    vert.position.z * o.vertexScale.z + o.vertexOffset.z);
        const Float3 v = transformPointDivided(view, p);
        // The behind-camera test is skipped for an Orvane camera; a corner with no finite
        // projection drops the whole triangle.
        if (!o.isOrvane && isBehindCamera(v))
            return false;
        const Float3 q = transformPointDivided(projection, v);
        if (!isFiniteNdc(makeFloat2(q.x, q.y)))
            return false;
        s[k] = ndcToUnitYDown(makeFloat2(q.x, q.y));
        out.viewPoint[k] = v;
    }
    // Screen y runs down here, so one culling setting keeps the opposite winding of UV Rewrap's.
    if (o.faceCulling != 0 && !shouldRenderTriangle(s[0], s[1], s[2], o.faceCulling))
        return false;
    const Float2* c = out.corner;
    out.box = truncatedBoundingBox(c[0], c[1], c[2], 0, 0, width - 1, height - 1);
    // This box stays in unmirrored columns; fillInternalUnwrapTile mirrors each column as it
    // writes it.
    if (out.box.y0 > out.box.y1)
        return false;
    // The denominator comes from the texel corners, so a triangle with no area in UV space is
    // rejected even if it has area on screen.
    out.denominator = barycentricDenominator(c[0], c[1], c[2]);
    return !isDegenerateDenominator(out.denominator);
}

void planInternalUnwrap(const CameraProjectionBase& o, int width, int height, InternalUnwrapPlan& plan,
                        BuildRunner& run, const std::function<void(std::function<void()>)>& spread)
{
    const std::size_t m = o.mesh.triangles.size();
    // Runs once, before any counting: spans holds one entry per triangle and is left
    // uninitialised, so each entry is valid only after the counting step stores it.
    run.once([&] {
        plan.width = width;
        plan.height = height;
        // A width or height of 0 gives no tiles, and then nothing is filed or drawn.
        plan.tilesX = width > 0 ? int(tilesOver(width, InternalUnwrapPlan::kTileWidth)) : 0;
        plan.tilesY = height > 0 ? int(tilesOver(height, InternalUnwrapPlan::kTileHeight)) : 0;
        plan.spans = std::make_unique_for_overwrite<BinSpan[]>(m);
        plan.tileBins.start(m, plan.tilesX, plan.tilesY);
    });
    // Each triangle's tiles, counted per chunk.
    TileBins& bins = plan.tileBins;
    run.teamLoop(bins.chunks(), spread, [&](std::size_t chunk) {
        bins.countChunk(chunk, [&](std::size_t t) {
            PixelBox written;
            // This is the span the plan treats as empty; it is kept when unwrapTexelBox finds no
            // texels.
            BinSpan span{1, 0, 0, 0};
            if (unwrapTexelBox(o, o.mesh.triangles[t], plan.width, plan.height, written))
                span =
                    BinSpan{written.x0 / InternalUnwrapPlan::kTileWidth, written.y0 / InternalUnwrapPlan::kTileHeight,
                            written.x1 / InternalUnwrapPlan::kTileWidth, written.y1 / InternalUnwrapPlan::kTileHeight};
            plan.spans[t] = span;
            return span;
        });
    });
    // Runs on one thread, after every chunk has been counted and before any chunk is filed.
    run.once([&] { bins.layOut(); });
    // Each chunk's triangles into their tiles, in mesh order.
    run.teamLoop(bins.chunks(), spread, [&](std::size_t chunk) {
        // Filing reuses the spans saved during counting, so no box is computed twice; each entry
        // is the triangle's mesh index.
        bins.fileChunk(
            chunk, [&](std::size_t t) { return plan.spans[t]; }, [](std::size_t t) { return int(t); });
    });
}

template <class T, int nComponents, int max>
void CameraProjectionProcessor<T, nComponents, max>::generateInternalUnwrap(const Matrix4& view,
                                                                            const Matrix4& projection, int srcWidth,
                                                                            int srcHeight, int dstWidth, int dstHeight,
                                                                            T* texture)
{
    InternalUnwrapPlan plan;
    // A runner with no build and a spread that runs its work at once put every step on the calling
    // thread, in order.
    BuildRunner alone(nullptr);
    buildInternalUnwrap<T, nComponents, max>(*this, view, projection, srcWidth, srcHeight, dstWidth, dstHeight, texture,
                                             plan, alone, [](const std::function<void()>& work) { work(); });
}

// The template member is defined only in this file, so each pixel type is instantiated here
// explicitly.
#define VELMAR_INSTANTIATE_INTERNAL_UNWRAP(T, N, M)                                                                    \
    template void CameraProjectionProcessor<T, N, M>::generateInternalUnwrap(const Matrix4&, const Matrix4&, int, int, \
                                                                             int, int, T*);
VELMAR_FOR_EACH_PIXEL_TYPE(VELMAR_INSTANTIATE_INTERNAL_UNWRAP)
#undef VELMAR_INSTANTIATE_INTERNAL_UNWRAP
