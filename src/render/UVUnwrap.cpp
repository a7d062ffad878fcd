// UV Unwrap of one band for every pixel type: clear, vertex pass, UV-space rasteriser with bicubic
// Source sampling, summary lines and the no-UV warning box.

#include "render/UVUnwrap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>

#include "log/DebugLog.h"
#include "log/Timing.h"
#include "render/BandShare.h"
#include "render/CameraProjectionProcessor.h"
#include "render/ImageAccess.h"
#include "render/PixelTraits.h"
#include "render/PixelTypes.h"
#include "scene/CameraMath.h"

// Example: offset (10, 0, 0) on a non-Orvane object without a camera transform gives (1, 0, 0);
// with a transform, the direction is rotated by the camera's world matrix first and then scaled by
// 0.1.
Vec3 unwrapVertexOffset(const CameraProjectionBase& o)
{
    const Vec3 d = o.vertexOffset;
    if (o.isOrvane)
        return d;
    const Vec3 turned = o.hasCameraTransform ? transformDirection(o.cameraWorldMatrix, d) : d;
    return Vec3(0.1f * turned.x, 0.1f * turned.y, 0.1f * turned.z);
}

namespace {

// Projects vertices [chunk * kVertexChunk, min(count, (chunk + 1) * kVertexChunk)), so with 40000
// vertices chunk 2 covers 32768..39999. Chunks write disjoint entries of the three arrays, which
// lets the runner hand them to different threads.
void projectUnwrapVertexChunk(const CameraProjectionBase& o, const Float4x4& view, const Float4x4& projection,
                              size_t chunk, UnwrapVertices& out)
{
    const Vec3 offset = unwrapVertexOffset(o);
    const Vec3 scale = o.vertexScale;
    const size_t end = std::min(o.mesh.vertices.size(), (chunk + 1) * UnwrapScene::kVertexChunk);
    for (size_t i = chunk * UnwrapScene::kVertexChunk; i < end; ++i) {
        const Vec3& p = o.mesh.vertices[i].position;
        // Scale is applied before the offset, component by component.
        const Float3 q = makeFloat3(p.x * scale.x + offset.x, p.y * scale.y + offset.y, p.z * scale.z + offset.z);
        const Float3 v = transformPointDivided(view, q);
        // An Orvane camera's vertices are projected even behind the camera.
        const Float2 ndc = viewToNdc(projection, v);
        // A vertex with a non-finite NDC is hidden even for Orvane, where only the behind-camera
        // test is skipped.
        const bool visible = (o.isOrvane || !isBehindCamera(v)) && isFiniteNdc(ndc);
        out.screen[i] = visible ? ndcToUnitYDown(ndc) : makeFloat2(-1.0f, -1.0f);
        // clipW is stored even for hidden vertices; only triangles whose corners are all visible
        // read it.
        out.clipW[i] = transformPoint4(projection, v).w;
        out.visible[i] = visible ? 1 : 0;
    }
}

// Works on one chunk of triangles and writes only that chunk's slots in chunkRows and chunkCounts,
// so chunks need no shared counter. Each triangle's rows are reset to empty first, so every
// triangle that is skipped below stays out of every band.
void classifyUnwrapChunk(const SceneMesh& mesh, int width, int height, int faceCulling, int rowsFrom, int rowsTo,
                         size_t chunk, UnwrapScene& scene)
{
    const long long n = static_cast<long long>(mesh.vertices.size());
    const UnwrapVertices& vertices = scene.vertices;
    UnwrapCounts counts;
    RowSpan chunkRows = kEmptyRows;
    const size_t end = std::min(mesh.triangles.size(), (chunk + 1) * UnwrapScene::kTriangleChunk);
    for (size_t t = chunk * UnwrapScene::kTriangleChunk; t < end; ++t) {
        const SceneTriangle& tri = mesh.triangles[t];
        scene.triangleRows[t] = kEmptyRows;
        // Indices are compared as long long against the vertex count; a triangle with any
        // out-of-range corner is neither counted nor drawn.
        if (tri.i0 < 0 || tri.i1 < 0 || tri.i2 < 0 || tri.i0 >= n || tri.i1 >= n || tri.i2 >= n)
            continue;
        if (!vertices.visible[tri.i0] || !vertices.visible[tri.i1] || !vertices.visible[tri.i2] ||
            !mesh.vertices[tri.i0].hasUV || !mesh.vertices[tri.i1].hasUV || !mesh.vertices[tri.i2].hasUV)
            continue;
        ++counts.withUV;
        // Screen y runs down here: a > 0 is clockwise as seen in the image.
        if (!shouldRenderTriangle(vertices.screen[tri.i0], vertices.screen[tri.i1], vertices.screen[tri.i2],
                                  faceCulling))
            continue;
        ++counts.rasterised;
        // The rows of the UV box as a band clips it: the band's box meets its rows exactly when these
        // meet them.
        Float2 c0, c1, c2;
        unwrapCorners(mesh, tri, width, height, c0, c1, c2);
        // Only rows are clipped, to the window's [rowsFrom, rowsTo - 1]; the column limits INT_MIN
        // / 2 and INT_MAX / 2 leave x effectively unclipped. The rows are UV rows in output
        // pixels, not screen rows.
        const PixelBox box = truncatedBoundingBox(c0, c1, c2, INT_MIN / 2, rowsFrom, INT_MAX / 2, rowsTo - 1);
        const RowSpan rows{box.y0, box.y1};
        scene.triangleRows[t] = rows;
        // The union over the chunk lets rasterizeUnwrapBand skip a whole chunk whose rows miss a
        // band.
        chunkRows = chunkRows.joined(rows);
    }
    scene.chunkRows[chunk] = chunkRows;
    scene.chunkCounts[chunk] = counts;
}

} // namespace

// The arrays are allocated inside run.once and are not initialised there, because the chunked loop
// that follows writes every entry.
void buildUnwrapVertices(const CameraProjectionBase& o, const Matrix4& view, const Matrix4& projection,
                         UnwrapScene& scene, BuildRunner& run)
{
    const size_t n = o.mesh.vertices.size();
    run.once([&] {
        scene.vertices.screen = std::make_unique_for_overwrite<Float2[]>(n);
        scene.vertices.clipW = std::make_unique_for_overwrite<float[]>(n);
        scene.vertices.visible = std::make_unique_for_overwrite<unsigned char[]>(n);
    });
    // The matrices are converted once here rather than per chunk.
    const Float4x4 v = toFloat4x4(view);
    const Float4x4 p = toFloat4x4(projection);
    run.loop(chunkCount(n, UnwrapScene::kVertexChunk),
             [&](size_t c) { projectUnwrapVertexChunk(o, v, p, c, scene.vertices); });
}

UnwrapCounts classifyUnwrapTriangles(const SceneMesh& mesh, int width, int height, int faceCulling, int rowsFrom,
                                     int rowsTo, UnwrapScene& scene, BuildRunner& run)
{
    const size_t chunks = chunkCount(mesh.triangles.size(), UnwrapScene::kTriangleChunk);
    run.once([&] {
        scene.triangleRows = std::make_unique_for_overwrite<RowSpan[]>(mesh.triangles.size());
        scene.chunkRows.assign(chunks, kEmptyRows);
        scene.chunkCounts.assign(chunks, UnwrapCounts());
    });
    run.loop(chunks,
             [&](size_t c) { classifyUnwrapChunk(mesh, width, height, faceCulling, rowsFrom, rowsTo, c, scene); });
    // Sums the per-chunk counts in chunk order, so the total does not depend on which thread
    // classified which chunk.
    UnwrapCounts counts;
    for (const UnwrapCounts& c : scene.chunkCounts) {
        counts.withUV += c.withUV;
        counts.rasterised += c.rasterised;
    }
    return counts;
}

int countVerticesWithUV(const SceneMesh& mesh)
{
    int count = 0;
    for (const SceneVertex& v : mesh.vertices)
        count += v.hasUV ? 1 : 0;
    return count;
}

// Columns cx - 120..cx + 119 and rows cy - 30..cy + 29 give 240 x 60 pixels; for a 1920 x 1080
// output that is x 840..1079, y 510..569.
PixelBox unwrapWarningBox(int width, int height)
{
    const int cx = width / 2;
    const int cy = height / 2;
    return PixelBox{cx - 120, cy - 30, cx + 119, cy + 29};
}

namespace {

// Normalised 4 x 4 cubic convolution of the Source at screen point (sx, sy) (unit square, y down,
// both in [0, 1]). Taps are clamped to the Source's size and read at those absolute coordinates; a tap
// without a pixel adds nothing, and the weights are not renormalised for it.
template <class T, int nComponents>
void sampleSourceCubic(const BandImages<T, nComponents>& images, int srcWidth, int srcHeight, float sx, float sy,
                       float (&sums)[nComponents])
{
    // sx in [0, 1] maps to [0, srcWidth - 1], and sy is flipped, so the screen's top (sy 0) reads
    // Source row srcHeight - 1. Example: srcWidth 1920, sx 0.5 gives fx 959.5, ix 959 and a
    // fraction of 0.5.
    const float fx = float(srcWidth - 1) * sx;
    const float fy = float(srcHeight - 1) * (1.0f - sy);
    const int ix = int(std::floor(fx));
    const int iy = int(std::floor(fy));
    float weights[4][4];
    computeCubicWeights(weights, fx - float(ix), fy - float(iy));
    for (float& s : sums)
        s = 0.0f;
    // Away from the Source's edges no tap is clamped and every tap has a pixel: read the rows
    // directly, adding in the same order.
    if (ix >= 1 && iy >= 1 && ix + 2 <= srcWidth - 1 && iy + 2 <= srcHeight - 1 &&
        images.coversSource(ix - 1, iy - 1, ix + 3, iy + 3)) {
        for (int j = 0; j < 4; ++j) {
            // The four taps of a row are read as consecutive interleaved pixels starting at column
            // ix - 1.
            const T* row = images.srcPixelUnchecked(ix - 1, iy - 1 + j);
            for (int i = 0; i < 4; ++i)
                for (int c = 0; c < nComponents; ++c)
                    sums[c] += weights[j][i] * float(row[i * nComponents + c]);
        }
        return;
    }
    // Near an edge a clamped tap reads the edge pixel again with its own weight, so edge pixels
    // count more than once.
    for (int j = 0; j < 4; ++j) {
        const int ty = clampInt(iy - 1 + j, 0, srcHeight - 1);
        for (int i = 0; i < 4; ++i) {
            const int tx = clampInt(ix - 1 + i, 0, srcWidth - 1);
            const T* s = images.srcPixel(tx, ty);
            // A null pixel drops that tap's weight, so the sum comes out lower than a full one.
            if (s == nullptr)
                continue;
            for (int c = 0; c < nComponents; ++c)
                sums[c] += weights[j][i] * float(s[c]);
        }
    }
}

} // namespace

// Clears the band, builds or joins the shared vertex and triangle passes, rasterises only this
// band's rows, logs, then draws the warning box when the mesh has vertices but none carries a UV.
template <class T, int nComponents, int max>
void CameraProjectionProcessor<T, nComponents, max>::renderUVUnwrap(const OfxRectI& window, const Matrix4& view,
                                                                    const Matrix4& projection, int srcWidth,
                                                                    int srcHeight, int dstWidth, int dstHeight)
{
    using Traits = PixelTraits<T, nComponents, max>;
    DebugLog("[OFX] === UV UNWRAP MODE (OPTIMIZED) ===\n");
    const BandImages<T, nComponents> images(srcImg, destinationImage());

    // The cleared band replaces the background copy; an abort only ends the clearing.
    for (int y = window.y1; y < window.y2; ++y) {
        // An abort ends only the clearing; the passes and rasterisation below still run.
        if (abortRequested())
            break;
        images.clearRow(y, window.x1, window.x2);
    }

    const size_t n = mesh.vertices.size();
    // The scene is shared with the other bands of this render through BandShare, and rowsFrom and
    // rowsTo give the window it is built for.
    BandScene<UnwrapScene> shared(*this, window, &BandShare::unwrap, &BandShare::unwrapBuild);
    UnwrapScene& scene = shared.scene();

    const std::int64_t vertexStart = steadyNowNs();
    buildUnwrapVertices(*this, view, projection, scene, shared.run());
    DebugLog("[BENCH] Vertex transform (%zu verts): %lld ms\n", n, wholeMsSince(vertexStart));

    const std::int64_t triangleStart = steadyNowNs();
    const PixelBand band{window.x1, window.y1, window.x2, window.y2};
    const bool mirror = isOrvane;
    const UnwrapCounts counts = classifyUnwrapTriangles(mesh, dstWidth, dstHeight, faceCulling, shared.rowsFrom(),
                                                        shared.rowsTo(), scene, shared.run());
    rasterizeUnwrapBand(mesh, scene, band, dstWidth, dstHeight, [&](int px, int py, float sx, float sy) {
        // An Orvane unwrap is mirrored left to right; the row stays the band's.
        const int x = mirror ? dstWidth - 1 - px : px;
        T* out = images.dstPixel(x, py);
        // A pixel the destination does not hold is skipped without sampling.
        if (out == nullptr)
            return;
        float sums[nComponents];
        sampleSourceCubic(images, srcWidth, srcHeight, sx, sy, sums);
        for (int c = 0; c < nComponents; ++c)
            out[c] = Traits::fromFilteredSum(sums[c]);
    });
    DebugLog("[BENCH] Triangle rasterization (%zu triangles): %lld ms\n", mesh.triangles.size(),
             wholeMsSince(triangleStart));
    DebugLog("[OFX] Rendered %d/%d triangles with UVs\n", counts.rasterised, counts.withUV);

    // Counts vertices, not triangles, so the warning does not depend on visibility or culling.
    const int withUV = countVerticesWithUV(mesh);
    DebugLog("[OFX] %d/%d vertices have UV coordinates\n", withUV, int(n));
    // No warning for an empty mesh or for one where any vertex has a UV.
    if (withUV != 0 || n == 0)
        return;
    DebugLog("[OFX] WARNING: No UV coordinates found in the Alembic file!\n");
    DebugLog("[OFX] The mesh has %d vertices but none have UV data.\n", int(n));
    DebugLog("[OFX] Make sure your Alembic file was exported with UVs.\n");
    const PixelBox box = unwrapWarningBox(dstWidth, dstHeight);
    // The box has inclusive corners while window.x2 and window.y2 are exclusive, hence the - 1
    // when intersecting.
    for (int y = std::max(box.y0, window.y1); y <= std::min(box.y1, window.y2 - 1); ++y)
        for (int x = std::max(box.x0, window.x1); x <= std::min(box.x1, window.x2 - 1); ++x) {
            T* out = images.dstPixel(x, y);
            if (out == nullptr)
                continue;
            // A one-pixel white ring around a dark red interior.
            const bool border = y == box.y0 || y == box.y1 || x == box.x0 || x == box.x1;
            if (border)
                Traits::writeColour(out, 1.0f, 1.0f, 1.0f);
            else
                Traits::writeColour(out, 0.3f, 0.0f, 0.0f);
        }
}

// The member template is defined in this file, so it is instantiated here for every pixel type
// that VELMAR_FOR_EACH_PIXEL_TYPE lists.
#define VELMAR_INSTANTIATE_UNWRAP(T, N, M)                                                                            \
    template void CameraProjectionProcessor<T, N, M>::renderUVUnwrap(const OfxRectI&, const Matrix4&, const Matrix4&, \
                                                                     int, int, int, int);
VELMAR_FOR_EACH_PIXEL_TYPE(VELMAR_INSTANTIATE_UNWRAP)
#undef VELMAR_INSTANTIATE_UNWRAP
