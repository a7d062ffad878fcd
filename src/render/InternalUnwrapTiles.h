#pragma once

// The internal unwrap in tiles of texels, so that any number of threads can fill it with no thread
// pool of its own: triangles are filed into the tiles their UV boxes reach, in mesh order, and one
// thread fills a tile by drawing its triangles in that order. Every texel therefore ends with what the
// last triangle in mesh order wrote there, exactly as a single pass over the mesh leaves it.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "log/DebugLog.h"
#include "math/RenderMath.h"
#include "render/CameraProjectionBase.h"
#include "render/CooperativeBuild.h"
#include "render/ImageAccess.h"
#include "render/InternalUnwrapPlan.h"
#include "scene/CameraMath.h"
#include "scene/SceneTypes.h"


// One triangle as the internal unwrap draws it: corners in texel units, their view-space points and
// the box of texels it may cover.
struct UnwrapTexelTriangle {
    Float2 corner[3];    // (W u, H v)
    Float3 viewPoint[3]; // the corners seen from the camera
    float denominator;
    PixelBox box; // texel columns before mirroring
};

// The texels a triangle may write: its UV box truncated into the texture, columns mirrored for an
// Orvane camera. False when the triangle has no usable corners or no texel box.
bool unwrapTexelBox(const CameraProjectionBase& o, const SceneTriangle& tri, int width, int height, PixelBox& written);

// The full set-up of a triangle the internal unwrap draws: its corners through the camera (in front of
// it unless Orvane, finite projection), face culling and a usable denominator. False when it draws
// nothing.
bool setUpUnwrapTexelTriangle(const CameraProjectionBase& o, const Float4x4& view, const Float4x4& projection,
                              const SceneTriangle& tri, int width, int height, UnwrapTexelTriangle& out);

// The plan's steps that do not depend on the pixel type, through `run`.
void planInternalUnwrap(const CameraProjectionBase& o, int width, int height, InternalUnwrapPlan& plan,
                        BuildRunner& run, const std::function<void(std::function<void()>)>& spread);

// Fills one tile of the texture (width x height texels of nComponents samples) from the Source; ends
// early when stopped() says the host asked to stop.
template <class T, int nComponents, int max, class Stopped>
void fillInternalUnwrapTile(const CameraProjectionBase& o, const InternalUnwrapPlan& plan, const Float4x4& view,
                            const Float4x4& projection, int srcWidth, int srcHeight, std::size_t tile, T* texture,
                            Stopped&& stopped)
{
    const int W = plan.width;
    const int c0 = int(tile % std::size_t(plan.tilesX)) * InternalUnwrapPlan::kTileWidth;
    const int c1 = std::min(c0 + InternalUnwrapPlan::kTileWidth, W);
    const int r0 = int(tile / std::size_t(plan.tilesX)) * InternalUnwrapPlan::kTileHeight;
    const int r1 = std::min(r0 + InternalUnwrapPlan::kTileHeight, plan.height);
    // The source columns whose texels land in the tile's columns.
    const int x0 = o.isOrvane ? W - c1 : c0;
    const int x1 = o.isOrvane ? W - 1 - c0 : c1 - 1;
    const auto meshOrder = [](int t) { return std::size_t(t); };
    plan.tileBins.walk(
        tile, meshOrder,
        [&](int triangle) {
            UnwrapTexelTriangle t;
            if (!setUpUnwrapTexelTriangle(o, view, projection, o.mesh.triangles[std::size_t(triangle)], W, plan.height,
                                          t))
                return;
            const Float2* c = t.corner;
            for (int y = std::max(t.box.y0, r0); y <= std::min(t.box.y1, r1 - 1); ++y)
                for (int x = std::max(t.box.x0, x0); x <= std::min(t.box.x1, x1); ++x) {
                    const BaryWeights w =
                        barycentricWeights(c[0], c[1], c[2], t.denominator, float(x) + 0.5f, float(y) + 0.5f);
                    if (!barycentricInside(w, 0.0f))
                        continue;
                    // The surface point is linear in UV space, its screen position is not: interpolate
                    // the point in view space and project it.
                    const Float3* v = t.viewPoint;
                    const Float3 point = makeFloat3(w.w0 * v[0].x + w.w1 * v[1].x + w.w2 * v[2].x,
                                                    w.w0 * v[0].y + w.w1 * v[1].y + w.w2 * v[2].y,
                                                    w.w0 * v[0].z + w.w1 * v[1].z + w.w2 * v[2].z);
                    const Float3 q = transformPointDivided(projection, point);
                    const Float2 screenPoint = ndcToUnitYDown(makeFloat2(q.x, q.y));
                    const float sx = screenPoint.x;
                    const float sy = screenPoint.y;
                    if (!(sx >= 0.0f && sx <= 1.0f && sy >= 0.0f && sy <= 1.0f))
                        continue;
                    // sy runs down from the top of the view while image rows run up: the top of the view
                    // is the Source's top row, as in UV Unwrap. Source pixels are addressed at their
                    // image coordinates; one the Source does not hold leaves the texel as it is.
                    const int ix = std::clamp(int(float(srcWidth - 1) * sx), 0, srcWidth - 1);
                    const int iy = std::clamp(int(float(srcHeight - 1) * (1.0f - sy)), 0, srcHeight - 1);
                    const T* from = static_cast<const T*>(o.srcImg->getPixelAddress(ix, iy));
                    if (from == nullptr)
                        continue;
                    const int cx = o.isOrvane ? W - 1 - x : x;
                    T* to = texture + (std::size_t(y) * std::size_t(W) + std::size_t(cx)) * nComponents;
                    if constexpr (nComponents == 4) {
                        to[0] = from[0];
                        to[1] = from[1];
                        to[2] = from[2];
                        to[3] = T(max);
                    } else {
                        to[0] = from[0];
                    }
                }
        },
        stopped);
}

// The whole internal unwrap through `run`: logged, cleared, planned and filled tile by tile. Every
// band of a render calls it with the same texture and plan and a runner on the same build, or a
// caller alone with its own.
template <class T, int nComponents, int max>
void buildInternalUnwrap(const CameraProjectionBase& o, const Matrix4& view, const Matrix4& projection, int srcWidth,
                         int srcHeight, int dstWidth, int dstHeight, T* texture, InternalUnwrapPlan& plan,
                         BuildRunner& run, const std::function<void(std::function<void()>)>& spread)
{
    // A Source of another pixel type would be read past its pixels: it then covers nothing, and the
    // texture stays black.
    const bool drawable = texture != nullptr && dstWidth > 0 && dstHeight > 0;
    const bool sourceUsable = drawable && o.srcImg != nullptr && o.srcImg->getPixelDepth() == bitDepthOf<T>() &&
                              o.srcImg->getPixelComponentCount() == nComponents && srcWidth > 0 && srcHeight > 0;
    run.once([&] {
        DebugLog("[OFX] Generating internal unwrap for self-test\n");
        if (drawable)
            std::fill(texture, texture + std::size_t(dstWidth) * std::size_t(dstHeight) * nComponents, T(0));
    });
    if (!drawable)
        return;
    planInternalUnwrap(o, sourceUsable ? dstWidth : 0, sourceUsable ? dstHeight : 0, plan, run, spread);
    const Float4x4 viewM = toFloat4x4(view);
    const Float4x4 projM = toFloat4x4(projection);
    abortableTileLoop(
        run, plan.tiles(), spread, plan.abort, [&] { return o.abortRequested(); },
        [&](std::size_t tile, const auto& stopped) {
            if (!stopped())
                fillInternalUnwrapTile<T, nComponents, max>(o, plan, viewM, projM, srcWidth, srcHeight, tile, texture,
                                                            stopped);
        });
    // The lists are not needed once the texture is filled.
    run.once([&] {
        DebugLog("[OFX] Internal unwrap complete\n");
        plan.tileBins.release();
        plan.spans.reset();
    });
}
