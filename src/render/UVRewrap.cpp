// UV Rewrap: a UV-space texture (the UVTexture clip, or the internal unwrap of the Source) projected
// back onto the mesh as the camera sees it, nearest triangle first, with alpha from the matte or the
// texture. A band's call runs in steps: inputs (texture and matte), the shared build (vertices, sorted
// list, set-up and bins), the shared rasterising of the bins, the band's own finish, and its log.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "log/DebugLog.h"
#include "log/Timing.h"
#include "math/RenderMath.h"
#include "render/BandCamera.h"
#include "render/BandShare.h"
#include "render/BandTeam.h"
#include "render/CameraProjectionProcessor.h"
#include "render/ImageAccess.h"
#include "render/InternalUnwrapTiles.h"
#include "render/PixelTypes.h"
#include "render/ProjectFour.h"
#include "render/RewrapShading.h"
#include "render/RewrapTeam.h"
#include "render/ThreadBudget.h"
#include "render/UVRewrap.h"
#include "render/UVUnwrap.h"
#include "scene/CameraMath.h"

namespace {

// What one band's call works from.
struct RewrapInputs {
    const CameraProjectionBase& object;
    const Matrix4& view;
    const Matrix4& projection;
    int width;  // output frame W
    int height; // output frame H
};

// ---- Build --------------------------------------------------------------------------------------

// The region the bins cover: the window the scene is built for, within the frame and the destination.
void placeRegion(const OfxRectI& rect, const OfxRectI& dstBounds, int width, int height, RewrapScene& out)
{
    out.x1 = std::max({rect.x1, 0, dstBounds.x1});
    out.x2 = std::max(out.x1, std::min({rect.x2, width, dstBounds.x2}));
    out.y1 = std::max({rect.y1, 0, dstBounds.y1});
    out.y2 = std::max(out.y1, std::min({rect.y2, height, dstBounds.y2}));
    const bool empty = out.x2 <= out.x1 || out.y2 <= out.y1;
    out.tilesX = empty ? 0 : int(tilesOver(out.x2 - out.x1, RewrapScene::kTileWidth));
    out.tilesY = empty ? 0 : int(tilesOver(out.y2 - out.y1, RewrapScene::kTileHeight));
}

// One chunk of the vertex pass: its vertices through the camera to output pixels, four at a time.
void projectRewrapVertexChunk(const RewrapInputs& in, std::size_t chunk, RewrapScene& out)
{
    const CameraProjectionBase& o = in.object;
    const std::vector<SceneVertex>& vertices = o.mesh.vertices;
    const Vec3 offset = unwrapVertexOffset(o);
    const Vec3 scale = o.vertexScale;
    const Float4x4 viewM = toFloat4x4(in.view);
    const Float4x4 projM = toFloat4x4(in.projection);
    auto world = [&](std::size_t i) {
        const Vec3& pos = vertices[i].position;
        return makeFloat3(pos.x * scale.x + offset.x, pos.y * scale.y + offset.y, pos.z * scale.z + offset.z);
    };
    RewrapVertex* const records = out.vertices.get();
    unsigned char* const visible = out.visible.get();
    const std::size_t end = std::min(vertices.size(), (chunk + 1) * RewrapScene::kVertexChunk);
    std::size_t i = chunk * RewrapScene::kVertexChunk;
    for (; i + 4 <= end; i += 4) {
        const Float3 q[4] = {world(i), world(i + 1), world(i + 2), world(i + 3)};
        const project_four::Points points{{q[0].x, q[1].x, q[2].x, q[3].x},
                                          {q[0].y, q[1].y, q[2].y, q[3].y},
                                          {q[0].z, q[1].z, q[2].z, q[3].z}};
        const project_four::Projected p = project_four::projectToPixel(viewM, projM, points, in.width, in.height);
        for (int lane = 0; lane < 4; ++lane) {
            const Vec2& uv = vertices[i + std::size_t(lane)].uv;
            records[i + std::size_t(lane)] = RewrapVertex{makeFloat2(p.screenX[lane], p.screenY[lane]), p.view.z[lane],
                                                          p.clipW[lane], makeFloat2(uv.x, uv.y)};
            visible[i + std::size_t(lane)] = p.visible[lane] != 0 ? 1 : 0;
        }
    }
    for (; i < end; ++i) {
        Float3 view;
        Float2 screen;
        visible[i] = projectVertexToPixel(viewM, projM, world(i), in.width, in.height, &view, &screen) ? 1 : 0;
        records[i] = RewrapVertex{screen, view.z, transformPoint4(projM, view).w,
                                  makeFloat2(vertices[i].uv.x, vertices[i].uv.y)};
    }
}

// The pixels a triangle may cover: its screen box within the frame and the region.
PixelBox regionBox(Float2 s0, Float2 s1, Float2 s2, int width, int height, const RewrapScene& scene)
{
    const PixelBox frameBox = outwardBoundingBox(s0, s1, s2, width, height);
    return PixelBox{std::max(frameBox.x0, scene.x1), std::max(frameBox.y0, scene.y1),
                    std::min(frameBox.x1, scene.x2 - 1), std::min(frameBox.y1, scene.y2 - 1)};
}

// One chunk of the mesh's triangles: which are listed (all corners visible) with their depth keys
// (mean view z), and of those which draw (UVs, face culling, a usable denominator) the bins they
// reach.
void setUpTriangleChunk(const RewrapInputs& in, std::size_t chunk, RewrapScene& out)
{
    const CameraProjectionBase& o = in.object;
    const std::vector<SceneVertex>& vertices = o.mesh.vertices;
    const std::vector<SceneTriangle>& triangles = o.mesh.triangles;
    const std::size_t n = vertices.size();
    const RewrapVertex* const records = out.vertices.get();
    const std::size_t begin = chunk * RewrapScene::kTriangleChunk;
    const std::size_t end = std::min(triangles.size(), begin + RewrapScene::kTriangleChunk);
    const float w = float(in.width);
    const float h = float(in.height);
    int listed = 0;
    int noUV = 0;
    int rendered = 0;
    for (std::size_t t = begin; t < end; ++t) {
        out.binSpans[t] = BinSpan{1, 0, 0, 0};
        const SceneTriangle& tri = triangles[t];
        const int idx[3] = {tri.i0, tri.i1, tri.i2};
        bool keep = true;
        for (int k = 0; k < 3 && keep; ++k)
            keep = idx[k] >= 0 && std::size_t(idx[k]) < n && out.visible[std::size_t(idx[k])];
        out.listed[t] = keep ? 1 : 0;
        if (!keep)
            continue;
        ++listed;
        const RewrapVertex& r0 = records[std::size_t(tri.i0)];
        const RewrapVertex& r1 = records[std::size_t(tri.i1)];
        const RewrapVertex& r2 = records[std::size_t(tri.i2)];
        out.depthKeys[t] = ::floatToSortableU32((r1.viewZ + r0.viewZ + r2.viewZ) / 3.0f);
        const SceneVertex& a = vertices[std::size_t(tri.i0)];
        const SceneVertex& b = vertices[std::size_t(tri.i1)];
        const SceneVertex& c = vertices[std::size_t(tri.i2)];
        if (!a.hasUV || !b.hasUV || !c.hasUV) {
            ++noUV;
            continue;
        }
        const Float2 s0 = r0.screen;
        const Float2 s1 = r1.screen;
        const Float2 s2 = r2.screen;
        if (!shouldRenderTriangle(makeFloat2(s0.x / w, s0.y / h), makeFloat2(s1.x / w, s1.y / h),
                                  makeFloat2(s2.x / w, s2.y / h), o.faceCulling))
            continue;
        const float d = barycentricDenominator(s0, s1, s2);
        if (isDegenerateDenominator(d))
            continue;
        ++rendered;
        const PixelBox box = regionBox(s0, s1, s2, in.width, in.height, out);
        if (box.x0 > box.x1 || box.y0 > box.y1)
            continue;
        out.binSpans[t] =
            BinSpan{(box.x0 - out.x1) / RewrapScene::kTileWidth, (box.y0 - out.y1) / RewrapScene::kTileHeight,
                    (box.x1 - out.x1) / RewrapScene::kTileWidth, (box.y1 - out.y1) / RewrapScene::kTileHeight};
    }
    out.chunkListed[chunk] = listed;
    out.chunkNoUV[chunk] = noUV;
    out.chunkRendered[chunk] = rendered;
}

// Where each chunk's listed triangles start in the list to sort, and the totals.
void layOutList(RewrapScene& out)
{
    const std::size_t chunks = out.chunkListed.size();
    out.listStarts.assign(chunks + 1, 0);
    for (std::size_t c = 0; c < chunks; ++c) {
        out.listStarts[c + 1] = out.listStarts[c] + std::size_t(out.chunkListed[c]);
        out.noUVCount += out.chunkNoUV[c];
        out.renderedCount += out.chunkRendered[c];
    }
    out.listKeys.resize(out.listStarts[chunks]);
    out.listIndices.resize(out.listStarts[chunks]);
}

// One chunk's listed triangles and their depth keys into the list to sort, in mesh order.
void gatherListChunk(std::size_t triangles, std::size_t chunk, RewrapScene& out)
{
    std::size_t at = out.listStarts[chunk];
    const std::size_t end = std::min(triangles, (chunk + 1) * RewrapScene::kTriangleChunk);
    for (std::size_t t = chunk * RewrapScene::kTriangleChunk; t < end; ++t)
        if (out.listed[t]) {
            out.listKeys[at] = out.depthKeys[t];
            out.listIndices[at++] = int(t);
        }
}

// The bins a triangle of the sorted list reaches.
BinSpan listedSpan(const RewrapScene& scene, std::size_t place)
{
    return scene.binSpans[std::size_t(scene.sortedTriangles[place])];
}

// One chunk of the sorted list into the bins its triangles reach, in list order, with their places
// in the list when a bin's walk will need them.
void fileBinChunk(std::size_t chunk, RewrapScene& out)
{
    int* const place = out.listPlace.get();
    out.tileBins.fileChunk(
        chunk, [&](std::size_t p) { return listedSpan(out, p); },
        [&](std::size_t p) {
            const int t = out.sortedTriangles[p];
            if (place != nullptr)
                place[std::size_t(t)] = int(p);
            return t;
        });
}

// The vertex pass, the triangle pass, the sorted list and the bins, through `run`: loops in chunks that
// any band's team may take, the serial steps by one band while the others wait.
template <class Spread>
void buildRewrapScene(const RewrapInputs& in, const OfxRectI& rect, const OfxRectI& dstBounds, RewrapScene& out,
                      BuildRunner& run, Spread&& spread)
{
    const std::size_t n = in.object.mesh.vertices.size();
    const std::size_t m = in.object.mesh.triangles.size();
    const std::size_t triangleChunks = chunkCount(m, RewrapScene::kTriangleChunk);
    run.once([&] {
        out.vertexStart = steadyNowNs();
        placeRegion(rect, dstBounds, in.width, in.height, out);
        out.vertices = std::make_unique_for_overwrite<RewrapVertex[]>(n);
        out.visible = std::make_unique_for_overwrite<unsigned char[]>(n);
        out.listed = std::make_unique_for_overwrite<unsigned char[]>(m);
        out.depthKeys = std::make_unique_for_overwrite<std::uint32_t[]>(m);
        out.binSpans = std::make_unique_for_overwrite<BinSpan[]>(m);
        out.chunkListed.assign(triangleChunks, 0);
        out.chunkNoUV.assign(triangleChunks, 0);
        out.chunkRendered.assign(triangleChunks, 0);
        const std::size_t regionPixels = std::size_t(out.x2 - out.x1) * std::size_t(out.y2 - out.y1);
        out.covered = std::make_unique_for_overwrite<unsigned char[]>(regionPixels);
        out.written =
            std::make_unique_for_overwrite<std::int64_t[]>(std::size_t(out.tilesX) * std::size_t(out.y2 - out.y1));
    });
    run.teamLoop(chunkCount(n, RewrapScene::kVertexChunk), spread,
                 [&](std::size_t c) { projectRewrapVertexChunk(in, c, out); });
    run.once([&] {
        out.vertexMs = wholeMsSince(out.vertexStart);
        out.listStart = steadyNowNs();
    });
    run.teamLoop(triangleChunks, spread, [&](std::size_t c) { setUpTriangleChunk(in, c, out); });
    run.once([&] { layOutList(out); });
    run.teamLoop(triangleChunks, spread, [&](std::size_t c) { gatherListChunk(m, c, out); });
    // The sort in steps that every band's team shares: no threads of its own, none left behind.
    NearestFirstSort& sort = out.sort;
    run.once([&] { sort.start(std::move(out.listKeys), std::move(out.listIndices)); });
    for (int pass = 0; pass < NearestFirstSort::kPasses; ++pass) {
        run.teamLoop(sort.parts(), spread, [&](std::size_t part) { sort.countPart(pass, part); });
        run.once([&] { sort.layOut(pass); });
        run.teamLoop(sort.parts(), spread, [&](std::size_t part) { sort.placePart(pass, part); });
        run.once([&] { sort.finish(pass); });
    }
    run.once([&] {
        out.sortedTriangles = std::move(sort.values());
        out.sortMs = wholeMsSince(out.listStart);
        out.tileBins.start(out.sortedTriangles.size(), out.tilesX, out.tilesY);
    });
    TileBins& bins = out.tileBins;
    run.teamLoop(bins.chunks(), spread,
                 [&](std::size_t c) { bins.countChunk(c, [&](std::size_t p) { return listedSpan(out, p); }); });
    run.once([&] {
        bins.layOut();
        if (bins.sharedEntries() > 0)
            out.listPlace = std::make_unique_for_overwrite<int[]>(m);
    });
    run.teamLoop(bins.chunks(), spread, [&](std::size_t c) { fileBinChunk(c, out); });
}

// ---- Render -------------------------------------------------------------------------------------

// One triangle set up for the rasteriser.
struct RewrapTriangle {
    Float2 s0, s1, s2; // corners in output pixels (y up)
    float reciprocal;  // 1 / the barycentric denominator
    float z[3];        // the corners' view-space z
    float w[3];        // the corners' clip w
    Float2 uv[3];      // the corners' texture coordinates
    PixelBox box;      // the pixels it may cover, within the region
};

// Triangle t, which the triangle pass found to draw, set up from its corners: the same arithmetic as
// the triangle pass, so the same box.
RewrapTriangle setUpTriangle(const RewrapInputs& in, const RewrapScene& scene, int t)
{
    const SceneTriangle& tri = in.object.mesh.triangles[std::size_t(t)];
    const RewrapVertex& r0 = scene.vertices[std::size_t(tri.i0)];
    const RewrapVertex& r1 = scene.vertices[std::size_t(tri.i1)];
    const RewrapVertex& r2 = scene.vertices[std::size_t(tri.i2)];
    return RewrapTriangle{r0.screen,
                          r1.screen,
                          r2.screen,
                          1.0f / barycentricDenominator(r0.screen, r1.screen, r2.screen),
                          {r0.viewZ, r1.viewZ, r2.viewZ},
                          {r0.clipW, r1.clipW, r2.clipW},
                          {r0.uv, r1.uv, r2.uv},
                          regionBox(r0.screen, r1.screen, r2.screen, in.width, in.height, scene)};
}

// Rasterises one triangle into a bin, the pixels [c0, c1) x [r0, r1), whose depth buffer rows are
// c1 - c0 wide: every pixel centre inside it (within the edge tolerance) whose surface point is
// strictly nearer than what the bin holds there takes the fragment. The list is walked nearest first,
// so among equal depths the earlier triangle keeps the pixel. Counts the fragments written per row.
template <class T, int nComponents, class Shader>
void rasteriseTriangleInBin(const RewrapTriangle& t, int c0, int r0, int c1, int r1, std::uint32_t* depth,
                            const BandImages<T, nComponents>& images, const Shader& shade, std::int64_t* writtenPerRow)
{
    const int width = c1 - c0;
    const int xLo = std::max(t.box.x0, c0);
    const int xHi = std::min(t.box.x1, c1 - 1);
    const int yLo = std::max(t.box.y0, r0);
    const int yHi = std::min(t.box.y1, r1 - 1);
    // A row's winning fragments are shaded after its depth tests: their texel reads, started when the
    // fragment wins, are then independent of one another and overlap instead of waiting in turn.
    struct Fragment {
        std::size_t at;
        RewrapSample sample;
    };
    Fragment pending[RewrapScene::kTileWidth];
    for (int y = yLo; y <= yHi; ++y) {
        std::uint32_t* const depthRow = depth + std::size_t(y - r0) * std::size_t(width);
        T* const row = images.dstPixelUnchecked(c0, y);
        const float py = float(y) + 0.5f;
        int written = 0;
        for (int x = xLo; x <= xHi; ++x) {
            const BaryWeights bw = barycentricWeightsReciprocal(t.s0, t.s1, t.s2, t.reciprocal, float(x) + 0.5f, py);
            if (!barycentricInside(bw, BARY_EPS))
                continue;
            const BaryWeights sw = surfaceWeights(bw, t.w[0], t.w[1], t.w[2]);
            const std::uint32_t key = ::floatToSortableU32(surfaceDepth(sw, t.z[0], t.z[1], t.z[2]));
            const std::size_t at = std::size_t(x - c0);
            if (!(key > depthRow[at]))
                continue;
            depthRow[at] = key;
            // Inside the triangle the texture weights are the surface weights.
            const BaryWeights tw = barycentricInside(bw, 0.0f) ? sw : textureWeights(bw, t.w[0], t.w[1], t.w[2]);
            const Float2 uv = surfaceTexCoord(tw, t.uv[0], t.uv[1], t.uv[2]);
            pending[written++] = Fragment{at, shade.locate(uv.x, uv.y)};
        }
        for (int i = 0; i < written; ++i)
            shade(pending[i].sample, row + pending[i].at * nComponents);
        writtenPerRow[y - r0] += written;
    }
}

// One bin: its pixels of the output cleared, its triangles drawn in list order (until stopped() says
// the host asked to stop), and its coverage and counts recorded. Only the thread that claimed the bin
// touches its pixels.
template <class T, int nComponents, class Shader, class Stopped>
void rasteriseRewrapBin(const RewrapInputs& in, RewrapScene& scene, std::size_t bin, Stopped&& stopped,
                        const BandImages<T, nComponents>& images, const Shader& shade)
{
    const int tx = int(bin % std::size_t(scene.tilesX));
    const int ty = int(bin / std::size_t(scene.tilesX));
    const int c0 = scene.x1 + tx * RewrapScene::kTileWidth;
    const int c1 = std::min(c0 + RewrapScene::kTileWidth, scene.x2);
    const int r0 = scene.y1 + ty * RewrapScene::kTileHeight;
    const int r1 = std::min(r0 + RewrapScene::kTileHeight, scene.y2);
    const int width = c1 - c0;
    // The bin's depth buffer: 8 KiB, on the stack of whichever thread draws the bin.
    std::uint32_t depth[RewrapScene::kTileWidth * RewrapScene::kTileHeight];
    std::fill(depth, depth + std::size_t(r1 - r0) * std::size_t(width), VELMAR_EMPTY_DEPTH_KEY);
    std::int64_t* const written =
        scene.written.get() + std::size_t(tx) * std::size_t(scene.y2 - scene.y1) + std::size_t(r0 - scene.y1);
    for (int y = r0; y < r1; ++y) {
        images.clearRow(y, c0, c1);
        written[y - r0] = 0;
    }
    const int* const place = scene.listPlace.get();
    if (!stopped())
        scene.tileBins.walk(
            bin, [&](int t) { return std::size_t(place[std::size_t(t)]); },
            [&](int t) {
                rasteriseTriangleInBin(setUpTriangle(in, scene, t), c0, r0, c1, r1, depth, images, shade, written);
            },
            stopped);
    const std::size_t regionWidth = std::size_t(scene.x2 - scene.x1);
    for (int y = r0; y < r1; ++y) {
        const std::uint32_t* from = depth + std::size_t(y - r0) * std::size_t(width);
        unsigned char* to = scene.covered.get() + std::size_t(y - scene.y1) * regionWidth + std::size_t(c0 - scene.x1);
        for (int x = 0; x < width; ++x)
            to[x] = from[x] != VELMAR_EMPTY_DEPTH_KEY;
    }
}

// ---- Finish -------------------------------------------------------------------------------------

// What the band's log reports of its own rows.
struct RewrapBandCounts {
    long long written = 0; // fragments that passed the depth test
    long long covered = 0; // pixels with geometry
};

RewrapBandCounts countBand(const RewrapScene& scene, const OfxRectI& window)
{
    RewrapBandCounts counts;
    const int y1 = std::max(window.y1, scene.y1);
    const int y2 = std::min(window.y2, scene.y2);
    const int x1 = std::max(window.x1, scene.x1);
    const int x2 = std::min(window.x2, scene.x2);
    if (x1 >= x2)
        return counts;
    const std::size_t width = std::size_t(scene.x2 - scene.x1);
    const std::size_t rows = std::size_t(scene.y2 - scene.y1);
    for (int y = y1; y < y2; ++y) {
        for (int tx = 0; tx < scene.tilesX; ++tx)
            counts.written += scene.written[std::size_t(tx) * rows + std::size_t(y - scene.y1)];
        const unsigned char* row = scene.covered.get() + std::size_t(y - scene.y1) * width;
        for (int x = x1; x < x2; ++x)
            counts.covered += row[x - scene.x1];
    }
    return counts;
}

// The band's pixels in the destination that no bin covers (outside the frame) are cleared too.
template <class T, int nComponents>
void clearOutsideRegion(const RewrapScene& scene, const OfxRectI& window, const BandImages<T, nComponents>& images,
                        const CameraProjectionBase& object)
{
    const OfxRectI& b = images.dstBounds();
    const int x1 = std::max(window.x1, b.x1);
    const int x2 = std::min(window.x2, b.x2);
    for (int y = std::max(window.y1, b.y1); y < std::min(window.y2, b.y2); ++y) {
        const bool regionRow = y >= scene.y1 && y < scene.y2 && scene.x2 > scene.x1;
        if (regionRow) {
            images.clearRow(y, x1, std::min(x2, scene.x1));
            images.clearRow(y, std::max(x1, scene.x2), x2);
            continue;
        }
        if (object.abortRequested())
            break;
        images.clearRow(y, x1, x2);
    }
}

// ---- Log ----------------------------------------------------------------------------------------

void logRewrapStart(const CameraProjectionBase& o, int maxThreads)
{
    DebugLog("[OFX] === STARTING UV REWRAP MODE (OPTIMIZED) ===\n");
    DebugLog("[OFX] Tracker type: %s (auto-detected)\n", o.isOrvane ? "Orvane" : "Generic/Tarrel");
    DebugLog("[OFX] Has camera transform: %s\n", o.hasCameraTransform ? "YES" : "NO");
    DebugLog("[OFX] OpenMP enabled - using %d threads\n", maxThreads);
}

void logRewrapBuild(const RewrapScene& scene, std::size_t vertices)
{
    DebugLog("[BENCH] Vertex transform (%zu verts): %lld ms\n", vertices, scene.vertexMs);
    DebugLog("[BENCH] Triangle sorting: %lld ms (%zu triangles after culling)\n", scene.sortMs,
             scene.sortedTriangles.size());
    DebugLog("[OFX] Processing %zu sorted triangles\n", scene.sortedTriangles.size());
}

void logRewrapSummary(const RewrapScene& scene, const RewrapBandCounts& counts, std::size_t triangles,
                      std::int64_t start)
{
    DebugLog("[BENCH] === UV REWRAP TOTAL TIME: %lld ms ===\n", wholeMsSince(start));
    DebugLog("[OFX] UV Rewrap complete (atomic depth buffer):\n");
    DebugLog("[OFX]   - Total triangles: %d\n", int(triangles));
    DebugLog("[OFX]   - Triangles after sorting/culling: %d\n", int(scene.sortedTriangles.size()));
    DebugLog("[OFX]   - Triangles without UVs: %d\n", scene.noUVCount);
    DebugLog("[OFX]   - Triangles rendered: %d\n", scene.renderedCount);
    DebugLog("[OFX]   - Pixels written: %lld\n", counts.written);
}

// How many of the window's pixels hold alpha, at its centre and over a sparse grid.
template <class T, int nComponents>
void logAlphaChecks(const OfxRectI& window, const BandImages<T, nComponents>& images)
{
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
}

// Coverage into green over the window: 1 where geometry landed, 0 elsewhere.
template <class T, int nComponents, int max>
void writeCoverage(const RewrapScene& scene, const OfxRectI& window, const BandImages<T, nComponents>& images)
{
    const OfxRectI& b = images.dstBounds();
    const std::size_t width = std::size_t(scene.x2 - scene.x1);
    for (int y = std::max(window.y1, b.y1); y < std::min(window.y2, b.y2); ++y)
        for (int x = std::max(window.x1, b.x1); x < std::min(window.x2, b.x2); ++x) {
            const bool inRegion = x >= scene.x1 && x < scene.x2 && y >= scene.y1 && y < scene.y2;
            const float cov =
                inRegion ? float(scene.covered[std::size_t(y - scene.y1) * width + std::size_t(x - scene.x1)]) : 0.0f;
            if (T* p = images.dstPixel(x, y))
                p[1] = std::is_floating_point_v<T> ? T(cov) : T(int(cov * float(max)));
        }
}

} // namespace

template <class T, int nComponents, int max>
std::uint32_t CameraProjectionProcessor<T, nComponents, max>::floatToSortableU32(float f)
{
    return ::floatToSortableU32(f);
}

template <class T, int nComponents, int max>
void CameraProjectionProcessor<T, nComponents, max>::renderUVRewrap(const OfxRectI& window, const Matrix4& view,
                                                                    const Matrix4& projection, int srcWidth,
                                                                    int srcHeight, int dstWidth, int dstHeight,
                                                                    bool showCoverage)
{
    const std::int64_t start = steadyNowNs();
    const int maxThreads = renderThreadBudget();
    logRewrapStart(*this, maxThreads);

    // The band entry calls this with the Source and the destination fetched.
    const BandImages<T, nComponents> images(srcImg, destinationImage());
    if (!images.destinationMatches()) {
        DebugLog("[OFX] ERROR: Output pixel format differs from the renderer's; nothing written\n");
        return;
    }
    const RewrapInputs in{*this, view, projection, dstWidth, dstHeight};

    // The band-independent part, shared by the bands of one render. Every band takes the same build
    // steps in the same order: whether the internal unwrap is needed is the same for all of them.
    BandScene<RewrapScene> shared(*this, window, &BandShare::rewrap, &BandShare::rewrapBuild);
    RewrapScene& scene = shared.scene();

    // This band's team: its share of the cores, every member taking chunks of the common work. The
    // helpers are joined when `crew` goes out of scope, before this call returns.
    BandTeam crew(rewrapTeamSize(maxThreads, estimateBandsInFlight(renderWindowRect(), window)));
    const int team = crew.size();
    auto spread = [&crew](const std::function<void()>& work) { crew.run(work); };

    // ---- Inputs: the texture, else the internal unwrap, and the matte ----
    RewrapShader<T, nComponents, max> shader;
    shader.uvDebug = wireframeDebug == 1;
    const bool textureConnected = uvImg != nullptr;
    if (textureConnected) {
        shader.grid = gridOfImage<T>(uvImg);
        if (shader.grid.origin == nullptr)
            DebugLog("[OFX] WARNING: UV texture is empty or not in the output's pixel format; "
                     "generating internal unwrap from source\n");
    }
    const bool useTexture = shader.grid.origin != nullptr;
    if (!useTexture) {
        if (!textureConnected)
            DebugLog("[OFX] No UV texture input - generating internal unwrap from source\n");
        shared.run().once([&] {
            const std::size_t samples =
                std::size_t(std::max(dstWidth, 0)) * std::size_t(std::max(dstHeight, 0)) * nComponents;
            scene.texture.assign(samples * sizeof(T), 0);
        });
        buildInternalUnwrap<T, nComponents, max>(*this, view, projection, srcWidth, srcHeight, dstWidth, dstHeight,
                                                 reinterpret_cast<T*>(scene.texture.data()), scene.unwrapPlan,
                                                 shared.run(), spread);
        shader.grid.origin = scene.texture.data();
        shader.grid.width = std::max(dstWidth, 0);
        shader.grid.height = std::max(dstHeight, 0);
        shader.grid.components = nComponents;
        shader.grid.rowBytes = std::ptrdiff_t(shader.grid.width) * nComponents * std::ptrdiff_t(sizeof(T));
        DebugLog("[OFX] Internal unwrap generated: %dx%d\n", dstWidth, dstHeight);
    }
    DebugLog("[OFX] UV texture dimensions: %dx%d\n", shader.grid.width, shader.grid.height);
    const bool useMatte = nComponents == 4 && maskingEnabled && maskImg != nullptr;
    shader.alpha = useMatte ? RewrapAlpha::Matte : (useTexture ? RewrapAlpha::Texture : RewrapAlpha::Full);
    if (useMatte) {
        shader.matte = maskImg;
        shader.matteReadable = maskImg->getPixelDepth() == bitDepthOf<T>();
        // Sampled in texture space over the whole matte, whatever part of it the image holds.
        shader.matteBounds = frameOr(matteFrame, maskImg->getBounds());
        shader.matteComponents = maskImg->getPixelComponentCount();
    }

    // ---- Build: vertices, the sorted list, set-up and bins (shared by the bands of one render) ----
    DebugLog("[OFX] Pre-computing %zu vertex transforms...\n", mesh.vertices.size());
    buildRewrapScene(in, shared.rect(), images.dstBounds(), scene, shared.run(), spread);
    logRewrapBuild(scene, mesh.vertices.size());
    if (useMatte && !shader.matteReadable)
        DebugLog("[OFX] WARNING: Matte is not in the output's pixel format; alpha taken as full\n");

    // ---- Render: the bins, by every thread that reaches them ----
    // The host's abort is asked on the band's own thread; the team only reads the answer.
    std::int64_t stepStart = steadyNowNs();
    abortableTileLoop(
        shared.run(), scene.tileBins.bins(), spread, scene.abort, [&] { return abortRequested(); },
        [&](std::size_t bin, const auto& stopped) { rasteriseRewrapBin(in, scene, bin, stopped, images, shader); });
    const long long rasterMs = wholeMsSince(stepStart);

    // ---- Finish the band: what lies outside the frame, the counts ----
    stepStart = steadyNowNs();
    clearOutsideRegion(scene, window, images, *this);
    const RewrapBandCounts counts = countBand(scene, window);
    const long long finishMs = wholeMsSince(stepStart);
    DebugLog("[BENCH] Triangle rasterization (%zu triangles, %d threads): %lld ms\n", scene.sortedTriangles.size(),
             team, rasterMs);
    DebugLog("[BENCH] Thread buffer merge: %lld ms (%lld pixels with geometry)\n", finishMs, counts.covered);

    applyEdgeProcessing(window, dstWidth, dstHeight, T(max));

    // ---- Log ----
    logRewrapSummary(scene, counts, mesh.triangles.size(), start);
    if constexpr (nComponents == 4) {
        logAlphaChecks(window, images);
        if (showCoverage)
            writeCoverage<T, nComponents, max>(scene, window, images);
    }
}

#define VELMAR_INSTANTIATE_UV_REWRAP(T, N, M)                                                                         \
    template void CameraProjectionProcessor<T, N, M>::renderUVRewrap(const OfxRectI&, const Matrix4&, const Matrix4&, \
                                                                     int, int, int, int, bool);                       \
    template std::uint32_t CameraProjectionProcessor<T, N, M>::floatToSortableU32(float);
VELMAR_FOR_EACH_PIXEL_TYPE(VELMAR_INSTANTIATE_UV_REWRAP)
#undef VELMAR_INSTANTIATE_UV_REWRAP
