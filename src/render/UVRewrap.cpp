// UV Rewrap: a UV-space texture (the UVTexture clip, or the internal unwrap of the Source) projected
// back onto the mesh as the camera sees it, nearest triangle first, with alpha from the matte or the
// texture. Triangles are rasterised in parallel into per-thread buffers that a serial merge resolves.

#include <omp.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "log/DebugLog.h"
#include "log/Timing.h"
#include "math/RenderMath.h"
#include "render/BandShare.h"
#include "render/CameraProjectionProcessor.h"
#include "render/ImageAccess.h"
#include "render/OpenMPRuntime.h"
#include "render/PixelTypes.h"
#include "render/RewrapTeam.h"
#include "render/UVRewrap.h"
#include "render/UVUnwrap.h"
#include "scene/CameraMath.h"

namespace {

// A texture seen as a grid of texels: texel (i, j) is the pixel i columns and j rows from the first
// pixel of its bounds, rows rowBytes apart (padded, or negative for top-down storage).
struct TexelGrid {
    const unsigned char* origin = nullptr;
    std::ptrdiff_t rowBytes = 0;
    int width = 0;
    int height = 0;
    int components = 0;

    template <class T>
    float at(int i, int j, int ch) const {
        const T* row = reinterpret_cast<const T*>(origin + std::ptrdiff_t(j) * rowBytes);
        return float(row[std::ptrdiff_t(i) * components + ch]);
    }
};

// The connected texture as a grid, or an empty grid when it cannot be read as samples of T.
template <class T>
TexelGrid gridOfImage(OFX::Image* image) {
    TexelGrid grid;
    const OfxRectI b = image->getBounds();
    const int components = image->getPixelComponentCount();
    if (image->getPixelDepth() != bitDepthOf<T>() || components < 1 || components > 4 || b.x2 <= b.x1 ||
        b.y2 <= b.y1)
        return grid;
    const void* first = image->getPixelAddress(b.x1, b.y1);
    if (first == nullptr)
        return grid;
    grid.origin = static_cast<const unsigned char*>(first);
    grid.rowBytes = image->getRowBytes();
    grid.width = b.x2 - b.x1;
    grid.height = b.y2 - b.y1;
    grid.components = components;
    return grid;
}

// A float into a sample: as it is for float, else truncated toward zero (kept in int range first so
// the conversion is defined for any value; the integer types keep the low bits, as a plain cast would).
template <class T>
T toSample(float value) {
    if constexpr (std::is_floating_point_v<T>)
        return value;
    else
        return T(truncateToIntPinned(value, INT_MIN / 2, INT_MAX / 2));
}

// Depth key and list position in one word: the larger key wins, and among equal keys the triangle
// earlier in the sorted list (so the result is the one a single thread gives, whatever the schedule).
inline std::uint64_t fragmentKey(std::uint32_t depthKey, std::size_t position) {
    return (std::uint64_t(depthKey) << 32) | std::uint64_t(0xFFFFFFFFu - std::uint32_t(position));
}
// Empty: the empty depth with a position part no fragment beats, so a fragment must be strictly
// nearer than the empty depth to land.
constexpr std::uint64_t kEmptyFragment = (std::uint64_t(VELMAR_EMPTY_DEPTH_KEY) << 32) | 0xFFFFFFFFu;

// One chunk of the vertex pass: its vertices through the camera to output pixels.
void projectRewrapVertexChunk(const CameraProjectionBase& o, const Float4x4& viewM, const Float4x4& projM,
                              int dstWidth, int dstHeight, std::size_t chunk, RewrapScene& out) {
    const std::vector<SceneVertex>& vertices = o.mesh.vertices;
    const Vec3 offset = unwrapVertexOffset(o);
    const Vec3 scale = o.vertexScale;
    const std::size_t end = std::min(vertices.size(), (chunk + 1) * RewrapScene::kVertexChunk);
    for (std::size_t i = chunk * RewrapScene::kVertexChunk; i < end; ++i) {
        const Vec3& pos = vertices[i].position;
        const Float3 world =
            makeFloat3(pos.x * scale.x + offset.x, pos.y * scale.y + offset.y, pos.z * scale.z + offset.z);
        Float3 view;
        Float2 screen;
        out.visible[i] = projectVertexToPixel(viewM, projM, world, dstWidth, dstHeight, &view, &screen) ? 1 : 0;
        out.viewZ[i] = view.z;
        out.clipW[i] = transformPoint4(projM, view).w;
        out.screen[i] = screen;
    }
}

// The vertex pass and the sorted triangle list of one render, through `run`: the vertex pass in
// chunks any band may take, the list and its sort by one band while the others wait.
template <class Processor>
void buildRewrapGeometry(const Processor& o, const Matrix4& view, const Matrix4& projection, int dstWidth,
                         int dstHeight, RewrapScene& out, BuildRunner& run) {
    const std::vector<SceneTriangle>& triangles = o.mesh.triangles;
    const std::size_t n = o.mesh.vertices.size();
    run.once([&] {
        out.vertexStart = steadyNowNs();
        out.screen = std::make_unique_for_overwrite<Float2[]>(n);
        out.viewZ = std::make_unique_for_overwrite<float[]>(n);
        out.clipW = std::make_unique_for_overwrite<float[]>(n);
        out.visible = std::make_unique_for_overwrite<unsigned char[]>(n);
    });
    const Float4x4 viewM = toFloat4x4(view);
    const Float4x4 projM = toFloat4x4(projection);
    run.loop(chunkCount(n, RewrapScene::kVertexChunk),
             [&](std::size_t c) { projectRewrapVertexChunk(o, viewM, projM, dstWidth, dstHeight, c, out); });
    run.once([&] {
        out.vertexMs = wholeMsSince(out.vertexStart);
        const std::int64_t stepStart = steadyNowNs();
        using TriangleDepth = typename Processor::TriangleDepth;
        std::vector<TriangleDepth> list;
        list.reserve(triangles.size());
        for (std::size_t t = 0; t < triangles.size(); ++t) {
            const SceneTriangle& tri = triangles[t];
            const int idx[3] = {tri.i0, tri.i1, tri.i2};
            bool keep = true;
            for (int k = 0; k < 3 && keep; ++k)
                keep = idx[k] >= 0 && std::size_t(idx[k]) < n && out.visible[std::size_t(idx[k])];
            if (keep)
                list.emplace_back(int(t), (out.viewZ[std::size_t(tri.i1)] + out.viewZ[std::size_t(tri.i0)] +
                                           out.viewZ[std::size_t(tri.i2)]) / 3.0f);
        }
        std::sort(list.begin(), list.end());
        out.sortedTriangles.resize(list.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            out.sortedTriangles[i] = list[i].triangleIndex;
        out.sortMs = wholeMsSince(stepStart);
    });
}

} // namespace

template <class T, int nComponents, int max>
std::uint32_t CameraProjectionProcessor<T, nComponents, max>::floatToSortableU32(float f) {
    return ::floatToSortableU32(f);
}

template <class T, int nComponents, int max>
void CameraProjectionProcessor<T, nComponents, max>::renderUVRewrap(const OfxRectI& window, const Matrix4& view,
                                                                    const Matrix4& projection, int srcWidth,
                                                                    int srcHeight, int dstWidth, int dstHeight,
                                                                    bool showCoverage) {
    const std::int64_t start = steadyNowNs();
    DebugLog("[OFX] === STARTING UV REWRAP MODE (OPTIMIZED) ===\n");
    DebugLog("[OFX] Tracker type: %s (auto-detected)\n", isOrvane ? "Orvane" : "Generic/Tarrel");
    DebugLog("[OFX] Has camera transform: %s\n", hasCameraTransform ? "YES" : "NO");
    keepOpenMPRuntimeLoaded();
    const int maxThreads = omp_get_max_threads();
    DebugLog("[OFX] OpenMP enabled - using %d threads\n", maxThreads);

    // The band entry calls this with the Source and the destination fetched.
    const BandImages<T, nComponents> images(srcImg, destinationImage());
    if (!images.destinationMatches()) {
        DebugLog("[OFX] ERROR: Output pixel format differs from the renderer's; nothing written\n");
        return;
    }
    const OfxRectI& dstBounds = images.dstBounds();

    // The band-independent part, shared by the bands of one render. Every band takes the same build
    // steps in the same order: whether the internal unwrap is needed is the same for all of them.
    BandScene<RewrapScene> shared(*this, window, &BandShare::rewrap, &BandShare::rewrapBuild);
    RewrapScene& scene = shared.scene();

    // ---- Texture ------------------------------------------------------------------------------
    TexelGrid grid;
    const bool textureConnected = uvImg != nullptr;
    bool useTexture = false;
    if (textureConnected) {
        grid = gridOfImage<T>(uvImg);
        useTexture = grid.origin != nullptr;
        if (!useTexture)
            DebugLog("[OFX] WARNING: UV texture is empty or not in the output's pixel format; "
                     "generating internal unwrap from source\n");
    }
    if (!useTexture) {
        if (!textureConnected)
            DebugLog("[OFX] No UV texture input - generating internal unwrap from source\n");
        shared.run().once([&] {
            const std::size_t samples =
                std::size_t(std::max(dstWidth, 0)) * std::size_t(std::max(dstHeight, 0)) * nComponents;
            scene.texture.assign(samples * sizeof(T), 0);
            generateInternalUnwrap(view, projection, srcWidth, srcHeight, dstWidth, dstHeight,
                                   reinterpret_cast<T*>(scene.texture.data()));
        });
        grid.origin = scene.texture.data();
        grid.width = std::max(dstWidth, 0);
        grid.height = std::max(dstHeight, 0);
        grid.components = nComponents;
        grid.rowBytes = std::ptrdiff_t(grid.width) * nComponents * std::ptrdiff_t(sizeof(T));
        DebugLog("[OFX] Internal unwrap generated: %dx%d\n", dstWidth, dstHeight);
    }
    const int uvWidth = grid.width;
    const int uvHeight = grid.height;
    DebugLog("[OFX] UV texture dimensions: %dx%d\n", uvWidth, uvHeight);

    // ---- Clear the window ---------------------------------------------------------------------
    const int clearX1 = std::max(window.x1, dstBounds.x1);
    const int clearX2 = std::min(window.x2, dstBounds.x2);
    for (int y = std::max(window.y1, dstBounds.y1); y < std::min(window.y2, dstBounds.y2); ++y) {
        if (abortRequested())
            break;
        images.clearRow(y, clearX1, clearX2);
    }

    // ---- Vertex pass and sorted triangle list (shared by the bands of one render) ---------------
    const std::vector<SceneVertex>& vertices = mesh.vertices;
    const std::vector<SceneTriangle>& triangles = mesh.triangles;
    const std::size_t n = vertices.size();
    DebugLog("[OFX] Pre-computing %zu vertex transforms...\n", n);
    buildRewrapGeometry(*this, view, projection, dstWidth, dstHeight, scene, shared.run());
    DebugLog("[BENCH] Vertex transform (%zu verts): %lld ms\n", n, scene.vertexMs);
    const Float2* const screen = scene.screen.get();
    const float* const viewZ = scene.viewZ.get();
    const float* const clipW = scene.clipW.get();
    const std::vector<int>& list = scene.sortedTriangles;
    const std::size_t M = list.size();
    DebugLog("[BENCH] Triangle sorting: %lld ms (%zu triangles after culling)\n", scene.sortMs, M);

    // ---- Buffers over the band's rows ---------------------------------------------------------
    // The merge writes only the band's pixels, so fragments elsewhere in the frame are never used:
    // the buffers cover the band's part of the frame (and of the destination) only.
    const int bx1 = std::max({window.x1, 0, dstBounds.x1});
    const int bx2 = std::min({window.x2, dstWidth, dstBounds.x2});
    const int by1 = std::max({window.y1, 0, dstBounds.y1});
    const int by2 = std::min({window.y2, dstHeight, dstBounds.y2});
    const int bandWidth = std::max(0, bx2 - bx1);
    const int bandHeight = std::max(0, by2 - by1);
    const std::size_t bandPixels = std::size_t(bandWidth) * std::size_t(bandHeight);
    const std::size_t bytesPerThread = bandPixels * (sizeof(std::uint64_t) + nComponents * sizeof(T));
    const int N = rewrapTeamSize(maxThreads, estimateBandsInFlight(renderWindowRect(), window), bytesPerThread,
                                 kRewrapBufferBudgetBytes);
    // Buffer k belongs to team member k; written only by it inside the loop, read by the merge after.
    std::vector<std::vector<std::uint64_t>> depthBuffers(std::size_t(N), std::vector<std::uint64_t>(bandPixels, kEmptyFragment));
    std::vector<std::vector<T>> colourBuffers(std::size_t(N), std::vector<T>(bandPixels * nComponents, T(0)));
    // Coverage is shown only on request; otherwise it is not kept.
    std::vector<float> coverage(showCoverage ? bandPixels : 0, 0.0f);
    DebugLog("[OFX] Processing %zu sorted triangles\n", M);

    // ---- Matte --------------------------------------------------------------------------------
    const bool useMatte = nComponents == 4 && maskingEnabled && maskImg != nullptr;
    const bool matteReadable = useMatte && maskImg->getPixelDepth() == bitDepthOf<T>();
    if (useMatte && !matteReadable)
        DebugLog("[OFX] WARNING: Matte is not in the output's pixel format; alpha taken as full\n");
    const OfxRectI matteBounds = useMatte ? maskImg->getBounds() : OfxRectI{0, 0, 0, 0};
    const int matteComponents = useMatte ? maskImg->getPixelComponentCount() : 0;

    // Texture colour and alpha of a fragment at texture coordinate (u, v), into `out`.
    auto shade = [&](float u, float v, T* out) {
        if (wireframeDebug == 1) {
            if constexpr (nComponents == 4) {
                out[0] = toSample<T>(std::is_floating_point_v<T> ? u : u * float(max));
                out[1] = toSample<T>(std::is_floating_point_v<T> ? v : v * float(max));
                out[2] = T(0);
                out[3] = T(max);
            }
            return;
        }
        float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (uvWidth > 0 && uvHeight > 0) {
            const BilinearTaps taps = bilinearTaps(u, v, uvWidth, uvHeight);
            const int c = grid.components;
            auto channel = [&](int ch) {
                return bilinearBlend(taps, grid.at<T>(taps.x0, taps.y0, ch), grid.at<T>(taps.x1, taps.y0, ch),
                                     grid.at<T>(taps.x0, taps.y1, ch), grid.at<T>(taps.x1, taps.y1, ch));
            };
            colour[0] = channel(0);
            if constexpr (nComponents == 4) {
                if (c >= 3) {
                    colour[1] = channel(1);
                    colour[2] = channel(2);
                }
                if (c == 4)
                    colour[3] = channel(3);
            }
        }
        out[0] = toSample<T>(colour[0]);
        if constexpr (nComponents == 4) {
            out[1] = toSample<T>(colour[1]);
            out[2] = toSample<T>(colour[2]);
            if (useMatte) {
                const float mw = float(matteBounds.x2 - matteBounds.x1);
                const float mh = float(matteBounds.y2 - matteBounds.y1);
                int mx = matteBounds.x1 + truncateToIntPinned(mw * u, 0, matteBounds.x2 - matteBounds.x1 - 1);
                int my = matteBounds.y1 + truncateToIntPinned(mh * v, 0, matteBounds.y2 - matteBounds.y1 - 1);
                mx = mx < matteBounds.x1 ? matteBounds.x1 : (mx >= matteBounds.x2 ? matteBounds.x2 - 1 : mx);
                my = my < matteBounds.y1 ? matteBounds.y1 : (my >= matteBounds.y2 ? matteBounds.y2 - 1 : my);
                const T* m = matteReadable ? static_cast<const T*>(maskImg->getPixelAddress(mx, my)) : nullptr;
                if (m == nullptr)
                    out[3] = T(max);
                else if (matteComponents == 1)
                    out[3] = m[0];
                else if (matteComponents >= 4)
                    out[3] = m[3];
                else
                    out[3] = toSample<T>(0.587f * float(m[1]) + 0.299f * float(m[0]) + 0.114f * float(m[2]));
            } else if (useTexture) {
                out[3] = grid.components >= 4 ? toSample<T>(colour[3]) : T(max);
            } else {
                out[3] = T(max);
            }
        }
    };

    // ---- rasterizeUVRewrapTriangles -----------------------------------------------------------
    // Shared: the list, the vertex arrays, the texture, the buffers (each member writes only its own)
    // and three counters, the only shared writes, updated atomically.
    int noUVCount = 0;
    int renderedCount = 0;
    int writtenCount = 0;
    std::int64_t stepStart = steadyNowNs();
    const long long listSize = static_cast<long long>(M);
#pragma omp parallel for schedule(dynamic, 64) num_threads(N)
    for (long long position = 0; position < listSize; ++position) {
        const int k = omp_get_thread_num();
        const SceneTriangle& tri = triangles[std::size_t(list[std::size_t(position)])];
        const SceneVertex& a = vertices[std::size_t(tri.i0)];
        const SceneVertex& b = vertices[std::size_t(tri.i1)];
        const SceneVertex& c = vertices[std::size_t(tri.i2)];
        if (!a.hasUV || !b.hasUV || !c.hasUV) {
#pragma omp atomic
            ++noUVCount;
            continue;
        }
        const Float2 s0 = screen[std::size_t(tri.i0)];
        const Float2 s1 = screen[std::size_t(tri.i1)];
        const Float2 s2 = screen[std::size_t(tri.i2)];
        const float w = float(dstWidth);
        const float h = float(dstHeight);
        if (!shouldRenderTriangle(makeFloat2(s0.x / w, s0.y / h), makeFloat2(s1.x / w, s1.y / h),
                                  makeFloat2(s2.x / w, s2.y / h), faceCulling))
            continue;
        const PixelBox frameBox = outwardBoundingBox(s0, s1, s2, dstWidth, dstHeight);
        const float d = barycentricDenominator(s0, s1, s2);
        if (isDegenerateDenominator(d))
            continue;
        const float r = 1.0f / d;
        const float z0 = viewZ[std::size_t(tri.i0)];
        const float z1 = viewZ[std::size_t(tri.i1)];
        const float z2 = viewZ[std::size_t(tri.i2)];
        const float w0 = clipW[std::size_t(tri.i0)];
        const float w1 = clipW[std::size_t(tri.i1)];
        const float w2 = clipW[std::size_t(tri.i2)];
        const Float2 t0 = makeFloat2(a.uv.x, a.uv.y);
        const Float2 t1 = makeFloat2(b.uv.x, b.uv.y);
        const Float2 t2 = makeFloat2(c.uv.x, c.uv.y);
        std::uint64_t* depth = depthBuffers[std::size_t(k)].data();
        T* colour = colourBuffers[std::size_t(k)].data();
        const int yLo = std::max(frameBox.y0, by1);
        const int yHi = std::min(frameBox.y1, by2 - 1);
        const int xLo = std::max(frameBox.x0, bx1);
        const int xHi = std::min(frameBox.x1, bx2 - 1);
        for (int y = yLo; y <= yHi; ++y)
            for (int x = xLo; x <= xHi; ++x) {
                const BaryWeights bw =
                    barycentricWeightsReciprocal(s0, s1, s2, r, float(x) + 0.5f, float(y) + 0.5f);
                if (!barycentricInside(bw, BARY_EPS))
                    continue;
                // Depth and texture coordinate of the surface point seen through the pixel centre.
                const BaryWeights sw = surfaceWeights(bw, w0, w1, w2);
                const std::uint64_t key =
                    fragmentKey(::floatToSortableU32(surfaceDepth(sw, z0, z1, z2)), std::size_t(position));
                const std::size_t at = std::size_t(y - by1) * std::size_t(bandWidth) + std::size_t(x - bx1);
                if (!(key > depth[at]))
                    continue;
                depth[at] = key;
                const Float2 uv = surfaceTexCoord(textureWeights(bw, w0, w1, w2), t0, t1, t2);
                shade(uv.x, uv.y, colour + at * nComponents);
#pragma omp atomic
                ++writtenCount;
            }
#pragma omp atomic
        ++renderedCount;
    }
    DebugLog("[BENCH] Triangle rasterization (%zu triangles, %d threads): %lld ms\n", M, N, wholeMsSince(stepStart));

    // ---- Merge --------------------------------------------------------------------------------
    stepStart = steadyNowNs();
    int mergedPixels = 0;
    for (int y = by1; y < by2; ++y) {
        T* row = bandWidth > 0 ? images.dstPixel(bx1, y) : nullptr;
        if (row == nullptr)
            continue;
        for (int x = bx1; x < bx2; ++x) {
            const std::size_t at = std::size_t(y - by1) * std::size_t(bandWidth) + std::size_t(x - bx1);
            std::uint64_t best = kEmptyFragment;
            int winner = -1;
            for (int k = 0; k < N; ++k)
                if (depthBuffers[std::size_t(k)][at] > best) {
                    best = depthBuffers[std::size_t(k)][at];
                    winner = k;
                }
            if (winner < 0)
                continue;
            if (showCoverage)
                coverage[at] = 1.0f;
            ++mergedPixels;
            const T* from = colourBuffers[std::size_t(winner)].data() + at * nComponents;
            std::copy(from, from + nComponents, row + std::size_t(x - bx1) * nComponents);
        }
    }
    DebugLog("[BENCH] Thread buffer merge: %lld ms (%d pixels with geometry)\n", wholeMsSince(stepStart), mergedPixels);
    depthBuffers.clear();
    colourBuffers.clear();

    applyEdgeProcessing(window, dstWidth, dstHeight, T(max));

    DebugLog("[BENCH] === UV REWRAP TOTAL TIME: %lld ms ===\n", wholeMsSince(start));
    DebugLog("[OFX] UV Rewrap complete (atomic depth buffer):\n");
    DebugLog("[OFX]   - Total triangles: %d\n", int(triangles.size()));
    DebugLog("[OFX]   - Triangles after sorting/culling: %d\n", int(M));
    DebugLog("[OFX]   - Triangles without UVs: %d\n", noUVCount);
    DebugLog("[OFX]   - Triangles rendered: %d\n", renderedCount);
    DebugLog("[OFX]   - Pixels written: %d\n", writtenCount);

    if constexpr (nComponents == 4) {
        auto hasAlpha = [](const T* p) {
            if constexpr (std::is_floating_point_v<T>)
                return p[3] > 0.0f;
            else
                return p[3] != 0;
        };
        int withAlpha = 0;
        int examined = 0;
        const int cx = (window.x1 + window.x2) / 2;
        const int cy = (window.y1 + window.y2) / 2;
        for (int y = cy - 50; y < cy + 50 && y < window.y2; ++y)
            for (int x = cx - 50; x < cx + 50 && x < window.x2; ++x)
                if (x >= window.x1 && y >= window.y1)
                    if (const T* p = images.dstPixel(x, y)) {
                        ++examined;
                        withAlpha += hasAlpha(p);
                    }
        DebugLog("[OFX] Alpha check (center 100x100 pixels): %d/%d pixels have alpha > 0\n", withAlpha, examined);
        withAlpha = 0;
        examined = 0;
        for (int y = window.y1; y < window.y2; y += 10)
            for (int x = window.x1; x < window.x2; x += 10)
                if (const T* p = images.dstPixel(x, y)) {
                    ++examined;
                    withAlpha += hasAlpha(p);
                }
        DebugLog("[OFX] Alpha check (full image sample): %d/%d sampled pixels have alpha > 0\n", withAlpha, examined);

        if (showCoverage)
            for (int y = std::max(window.y1, dstBounds.y1); y < std::min(window.y2, dstBounds.y2); ++y)
                for (int x = clearX1; x < clearX2; ++x) {
                    const bool inBand = x >= bx1 && x < bx2 && y >= by1 && y < by2;
                    const float cov =
                        inBand ? coverage[std::size_t(y - by1) * std::size_t(bandWidth) + std::size_t(x - bx1)] : 0.0f;
                    if (T* p = images.dstPixel(x, y))
                        p[1] = std::is_floating_point_v<T> ? T(cov) : T(int(cov * float(max)));
                }
    }
}

#define VELMAR_INSTANTIATE_UV_REWRAP(T, N, M)                                                                   \
    template void CameraProjectionProcessor<T, N, M>::renderUVRewrap(const OfxRectI&, const Matrix4&,           \
                                                                     const Matrix4&, int, int, int, int, bool); \
    template std::uint32_t CameraProjectionProcessor<T, N, M>::floatToSortableU32(float);
VELMAR_FOR_EACH_PIXEL_TYPE(VELMAR_INSTANTIATE_UV_REWRAP)
#undef VELMAR_INSTANTIATE_UV_REWRAP
