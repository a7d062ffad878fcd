// The internal unwrap: the Source laid out in UV space through the camera, nearest sample, full alpha.
// UV Rewrap projects it back when no texture is connected; the bands of a render share one (built by
// the first band that needs it while the others wait), so its rows may use every core.

#include <algorithm>
#include <cstddef>

#include "log/DebugLog.h"
#include "math/RenderMath.h"
#include "render/CameraProjectionProcessor.h"
#include "render/ImageAccess.h"
#include "render/OpenMPRuntime.h"
#include "render/PixelTypes.h"
#include "scene/CameraMath.h"

template <class T, int nComponents, int max>
void CameraProjectionProcessor<T, nComponents, max>::generateInternalUnwrap(const Matrix4& view,
                                                                            const Matrix4& projection, int srcWidth,
                                                                            int srcHeight, int dstWidth, int dstHeight,
                                                                            T* texture)
{
    DebugLog("[OFX] Generating internal unwrap for self-test\n");
    keepOpenMPRuntimeLoaded();
    if (texture == nullptr || dstWidth <= 0 || dstHeight <= 0)
        return;
    const std::size_t samples = std::size_t(dstWidth) * std::size_t(dstHeight) * nComponents;
    std::fill(texture, texture + samples, T(0));

    // A Source of another pixel type would be read past its pixels: it then covers nothing, and the
    // texture stays black.
    const bool sourceUsable = srcImg != nullptr && srcImg->getPixelDepth() == bitDepthOf<T>() &&
                              srcImg->getPixelComponentCount() == nComponents && srcWidth > 0 && srcHeight > 0;
    if (!sourceUsable) {
        DebugLog("[OFX] Internal unwrap complete\n");
        return;
    }

    const Float4x4 viewM = toFloat4x4(view);
    const Float4x4 projM = toFloat4x4(projection);
    const std::vector<SceneVertex>& vertices = mesh.vertices;
    const long long n = static_cast<long long>(vertices.size());

    for (const SceneTriangle& tri : mesh.triangles) {
        const int idx[3] = {tri.i0, tri.i1, tri.i2};
        bool usable = true;
        for (int k = 0; k < 3 && usable; ++k)
            usable = idx[k] >= 0 && idx[k] < n && vertices[std::size_t(idx[k])].hasUV;
        if (!usable)
            continue;

        Float2 s[3];
        Float2 c[3];
        Float3 viewPoint[3];
        for (int k = 0; k < 3 && usable; ++k) {
            const SceneVertex& vert = vertices[std::size_t(idx[k])];
            // The offset is added as it is here: no 0.1 factor and no camera turn.
            const Float3 p = makeFloat3(vert.position.x * vertexScale.x + vertexOffset.x,
                                        vert.position.y * vertexScale.y + vertexOffset.y,
                                        vert.position.z * vertexScale.z + vertexOffset.z);
            const Float3 v = transformPointDivided(viewM, p);
            if (!isOrvane && isBehindCamera(v)) {
                usable = false;
                break;
            }
            const Float3 q = transformPointDivided(projM, v);
            if (!isFiniteNdc(makeFloat2(q.x, q.y))) {
                usable = false;
                break;
            }
            s[k] = ndcToUnitYDown(makeFloat2(q.x, q.y));
            viewPoint[k] = v;
            c[k] = makeFloat2(float(dstWidth) * vert.uv.x, float(dstHeight) * vert.uv.y);
        }
        if (!usable)
            continue;
        // Screen y runs down here, so one culling setting keeps the opposite winding of UV Rewrap's.
        if (faceCulling != 0 && !shouldRenderTriangle(s[0], s[1], s[2], faceCulling))
            continue;

        const PixelBox box = truncatedBoundingBox(c[0], c[1], c[2], 0, 0, dstWidth - 1, dstHeight - 1);
        if (box.y0 > box.y1)
            continue;
        const float d = barycentricDenominator(c[0], c[1], c[2]);
        if (isDegenerateDenominator(d))
            continue;

        // Rows of one triangle write disjoint texels, so they may run in parallel; triangles stay in
        // mesh order, so where they overlap the later one still wins.
        const long long texels = (long long)(box.y1 - box.y0 + 1) * (long long)(box.x1 - box.x0 + 1);
#pragma omp parallel for schedule(static) if (texels >= 16384)
        for (int y = box.y0; y <= box.y1; ++y)
            for (int x = box.x0; x <= box.x1; ++x) {
                const BaryWeights w = barycentricWeights(c[0], c[1], c[2], d, float(x) + 0.5f, float(y) + 0.5f);
                if (!barycentricInside(w, 0.0f))
                    continue;
                // The surface point is linear in UV space, its screen position is not: interpolate
                // the point in view space and project it.
                const Float3 point = makeFloat3(w.w0 * viewPoint[0].x + w.w1 * viewPoint[1].x + w.w2 * viewPoint[2].x,
                                                w.w0 * viewPoint[0].y + w.w1 * viewPoint[1].y + w.w2 * viewPoint[2].y,
                                                w.w0 * viewPoint[0].z + w.w1 * viewPoint[1].z + w.w2 * viewPoint[2].z);
                const Float3 q = transformPointDivided(projM, point);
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
                const T* from = static_cast<const T*>(srcImg->getPixelAddress(ix, iy));
                if (from == nullptr)
                    continue;
                const int cx = isOrvane ? dstWidth - 1 - x : x;
                T* to = texture + (std::size_t(y) * std::size_t(dstWidth) + std::size_t(cx)) * nComponents;
                if constexpr (nComponents == 4) {
                    to[0] = from[0];
                    to[1] = from[1];
                    to[2] = from[2];
                    to[3] = T(max);
                } else {
                    to[0] = from[0];
                }
            }
    }
    DebugLog("[OFX] Internal unwrap complete\n");
}

#define VELMAR_INSTANTIATE_INTERNAL_UNWRAP(T, N, M)                                                                    \
    template void CameraProjectionProcessor<T, N, M>::generateInternalUnwrap(const Matrix4&, const Matrix4&, int, int, \
                                                                             int, int, T*);
VELMAR_FOR_EACH_PIXEL_TYPE(VELMAR_INSTANTIATE_INTERNAL_UNWRAP)
#undef VELMAR_INSTANTIATE_INTERNAL_UNWRAP
