/*
 * Projects a mesh's vertices and classifies its triangles into a shared WireframeScene, in chunks
 * that a BuildRunner can spread over threads, and logs what that build found. buildWireframeScene
 * sizes every array once, runs projectVertexChunk over the vertex chunks, then
 * classifyTriangleChunk over the triangle chunks. The triangle pass reads pixel points and screen
 * positions that any vertex chunk may have written, so the vertex loop must finish first. Each
 * chunk writes only its own slots and per-chunk totals, which a last once-step folds into
 * scene.stats, drawn and skipped. The log functions only read the inputs and the finished scene.
 */
#include "render/Wireframe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "log/DebugLog.h"
#include "render/ProjectFour.h"
#include "scene/CameraMath.h"

void logWireframeStart(const WireframeInputs& in)
{
    const CameraProjectionBase& o = in.object;
    DebugLog("[OFX] Starting wireframe rendering: %d triangles, %d vertices\n", int(o.mesh.triangles.size()),
             int(o.mesh.vertices.size()));
    DebugLog("[OFX] Camera vFOV: %.2f deg, Position: (%.2f, %.2f, %.2f)\n", o.fov, o.cameraPosition.x,
             o.cameraPosition.y, o.cameraPosition.z);
    DebugLog("[OFX] Render window: %d,%d to %d,%d\n", in.band.x1, in.band.y1, in.band.x2, in.band.y2);
    DebugLog("[OFX] View matrix:\n");
    // One line per row of four values, in the order in.view.m holds them.
    for (const auto& row : in.view.m)
        DebugLog("[OFX]   [%.6f, %.6f, %.6f, %.6f]\n", row[0], row[1], row[2], row[3]);
}

void logWireframeSummary(int drawn, int skipped)
{
    DebugLog("[OFX] Wireframe rendering: %d triangles rendered, %d skipped\n", drawn, skipped);
    if (drawn == 0) {
        DebugLog("[OFX] WARNING: No triangles visible!\n");
        DebugLog("[OFX]   - Check camera position/rotation or geometry index setting\n");
    }
}

void logWireframeVertices(const WireframeInputs& in, const WireframeScene& scene)
{
    // scene.logged holds only visible vertices with index below 5, so at most five lines appear
    // here.
    for (const LoggedVertex& v : scene.logged)
        DebugLog("[OFX] Vtx %zu: world(%.2f,%.2f,%.2f) view(%.4f,%.4f,%.4f) screen(%.1f,%.1f)\n", v.index, v.world.x,
                 v.world.y, v.world.z, v.view.x, v.view.y, v.view.z, v.screen.x, v.screen.y);
    const VertexChunkStats& st = scene.stats;
    DebugLog("[OFX] Vertex stats: %d visible, %d behind camera\n", st.visible, st.hidden);
    // With no visible vertex the bounds keep their 1e9 and -1e9 starts, so the minimum prints
    // above the maximum.
    DebugLog("[OFX] Screen bounds: X[%.1f..%.1f] Y[%.1f..%.1f] (viewport 0..%d x 0..%d)\n", st.minX, st.maxX, st.minY,
             st.maxY, in.width, in.height);
}

namespace {

// The offset follows the scene camera's axes unless the camera is of the Orvane kind.
Vec3 wireframeVertexOffset(const CameraProjectionBase& o)
{
    if (!o.hasCameraTransform || o.isOrvane)
        return o.vertexOffset;
    return transformDirection(o.cameraWorldMatrix, o.vertexOffset);
}

void projectVertexChunk(const WireframeInputs& in, size_t chunk, WireframeScene& scene)
{
    const CameraProjectionBase& o = in.object;
    const std::vector<SceneVertex>& vertices = o.mesh.vertices;
    const Vec3 offset = wireframeVertexOffset(o);
    const Vec3 scale = o.vertexScale;
    const Float4x4 view = toFloat4x4(in.view);
    const Float4x4 projection = toFloat4x4(in.projection);
    // Counted locally: neighbouring chunks' statistics share cache lines, and other bands fill them.
    VertexChunkStats st;
    // Stores one vertex's screen position and pixel point, counts it hidden or visible, and widens
    // the bounds by visible ones only.
    auto record = [&](size_t i, const Vec3& q, Float3 v, Float2 screen, bool visible) {
        scene.screen[i] = screen;
        scene.pixels[i] = visible ? pixelPointOf(screen) : WireframeScene::kHidden;
        if (!visible) {
            ++st.hidden;
            return;
        }
        const Vec2 s = toVec2(screen);
        ++st.visible;
        st.minX = std::min(st.minX, s.x);
        st.maxX = std::max(st.maxX, s.x);
        st.minY = std::min(st.minY, s.y);
        st.maxY = std::max(st.maxY, s.y);
        if (i < 5)
            scene.logged.push_back(LoggedVertex{i, q, v, s}); // only chunk 0 holds vertices below 5
    };
    auto world = [&](size_t i) {
        const Vec3& pos = vertices[i].position;
        // Each coordinate is scaled, then offset: x 2, scale 0.5, offset 1 gives 2.
        return Vec3(pos.x * scale.x + offset.x, pos.y * scale.y + offset.y, pos.z * scale.z + offset.z);
    };

    using project_four::Floats;
    using project_four::Ints;
    // Four lanes of statistics, joined into st at the end; min and max as std::min and std::max.
    Floats minX = {st.minX, st.minX, st.minX, st.minX}, maxX = {st.maxX, st.maxX, st.maxX, st.maxX};
    Floats minY = {st.minY, st.minY, st.minY, st.minY}, maxY = {st.maxY, st.maxY, st.maxY, st.maxY};
    Ints shown = {0, 0, 0, 0}; // per lane, over the vertices counted by lanes
    int laneCounted = 0;
    // Held locally: the compiler cannot tell that the stores through them leave the scene alone.
    Float2* const screens = scene.screen.get();
    PixelPoint* const pixels = scene.pixels.get();
    const float exact = float(screen_walk::kExactRange);
    const Floats zero = {0.0f, 0.0f, 0.0f, 0.0f};
    const Ints far = {PixelPoint::kFarPixel, PixelPoint::kFarPixel, PixelPoint::kFarPixel, PixelPoint::kFarPixel};
    const Ints none = {0, 0, 0, 0};
    constexpr int kHiddenY = WireframeScene::kHidden.y;
    const Ints hiddenY = {kHiddenY, kHiddenY, kHiddenY, kHiddenY};

    // Chunk c covers vertices [c*4096, min(size, (c+1)*4096)): with 10001 vertices, chunk 2 covers
    // 8192 to 10000.
    const size_t end = std::min(vertices.size(), (chunk + 1) * WireframeScene::kVertexChunk);
    size_t i = chunk * WireframeScene::kVertexChunk;
    // Four vertices a step; in that chunk 2, 452 groups run here and vertex 10000 is left for the
    // single loop below.
    for (; i + 4 <= end; i += 4) {
        const Vec3 q[4] = {world(i), world(i + 1), world(i + 2), world(i + 3)};
        const project_four::Points points{{q[0].x, q[1].x, q[2].x, q[3].x},
                                          {q[0].y, q[1].y, q[2].y, q[3].y},
                                          {q[0].z, q[1].z, q[2].z, q[3].z}};
        const project_four::Projected p = project_four::projectToPixel(view, projection, points, in.width, in.height);
        // Only the groups starting at 0 and 4 reach this; they go lane by lane through record,
        // which counts them into st directly, so they stay out of the lane totals.
        if (i < 5) {
            for (int lane = 0; lane < 4; ++lane)
                record(i + size_t(lane), q[lane], makeFloat3(p.view.x[lane], p.view.y[lane], p.view.z[lane]),
                       makeFloat2(p.screenX[lane], p.screenY[lane]), p.visible[lane] != 0);
            continue;
        }
        // pixelPointOf on each lane: |s| within the exact range compares alike in float and double.
        const Ints near = (project_four::absolute(p.screenX) <= exact) & (project_four::absolute(p.screenY) <= exact);
        // Lanes that are not near convert zero instead of their screen value, so no out-of-range
        // float reaches the int conversion; they take kFarPixel as x.
        const Ints pixelX = p.visible & near ? __builtin_convertvector(near ? p.screenX : zero, Ints) : far;
        // Visible far lanes get y 0 and hidden ones the y of kHidden, so with x kFarPixel a hidden
        // lane equals kHidden and WireframeScene::hidden tells it apart.
        const Ints pixelY = p.visible & near ? __builtin_convertvector(near ? p.screenY : zero, Ints)
                            : p.visible      ? none
                                             : hiddenY;
        for (int lane = 0; lane < 4; ++lane) {
            screens[i + size_t(lane)] = makeFloat2(p.screenX[lane], p.screenY[lane]);
            pixels[i + size_t(lane)] = PixelPoint{pixelX[lane], pixelY[lane]};
        }
        shown -= p.visible; // visible lanes are -1
        laneCounted += 4;
        // Each lane keeps its own minimum and maximum; a NaN screen value fails every comparison
        // and never enters the bounds.
        minX = p.visible & (p.screenX < minX) ? p.screenX : minX;
        maxX = p.visible & (maxX < p.screenX) ? p.screenX : maxX;
        minY = p.visible & (p.screenY < minY) ? p.screenY : minY;
        maxY = p.visible & (maxY < p.screenY) ? p.screenY : maxY;
    }
    // Lanes add up the visible count; the hidden count is whatever the lanes counted beyond that.
    const int laneShown = shown[0] + shown[1] + shown[2] + shown[3];
    st.visible += laneShown;
    st.hidden += laneCounted - laneShown;
    // Lanes that saw no visible vertex still hold the 1e9 starts, which lose to any real bound.
    for (int lane = 0; lane < 4; ++lane) {
        st.minX = std::min(st.minX, minX[lane]);
        st.maxX = std::max(st.maxX, maxX[lane]);
        st.minY = std::min(st.minY, minY[lane]);
        st.maxY = std::max(st.maxY, maxY[lane]);
    }
    // The last zero to three vertices of the chunk, projected one at a time.
    for (; i < end; ++i) {
        const Vec3 q = world(i);
        Float3 v;
        Float2 screen;
        const bool visible = projectVertexToPixel(view, projection, toFloat3(q), in.width, in.height, &v, &screen);
        record(i, q, v, screen, visible);
    }
    // One store of the whole chunk's statistics into its slot.
    scene.vertexChunks[chunk] = st;
}

// Rows [rowsFrom, rowsTo) that a triangle's edges may touch, from its screen positions: every walked
// point lies within the box of its truncated end points (or of the cut ones, for far points), so a
// row more either side is already generous.
RowSpan edgeRows(Float2 s0, Float2 s1, Float2 s2, int rowsFrom, int rowsTo)
{
    // For ys 150.3, 160.7 and 155 this gives rows 149 to 162 before clamping to the window.
    const double lo = std::floor(double(std::min({s0.y, s1.y, s2.y}))) - 1.0;
    const double hi = std::ceil(double(std::max({s0.y, s1.y, s2.y}))) + 1.0;
    // A NaN position gives no bound, so every row of the window is kept.
    if (std::isnan(lo) || std::isnan(hi))
        return RowSpan{rowsFrom, rowsTo - 1};
    if (hi < double(rowsFrom) || lo >= double(rowsTo))
        return kEmptyRows;
    // The clamps keep int() within range even for far positions such as -9999.
    return RowSpan{lo <= double(rowsFrom) ? rowsFrom : int(lo), hi >= double(rowsTo - 1) ? rowsTo - 1 : int(hi)};
}

// The same for near end points: every walked point lies within the rows of the three.
RowSpan pixelRows(PixelPoint p0, PixelPoint p1, PixelPoint p2, int rowsFrom, int rowsTo)
{
    const int lo = std::min({p0.y, p1.y, p2.y});
    const int hi = std::max({p0.y, p1.y, p2.y});
    if (hi < rowsFrom || lo >= rowsTo)
        return kEmptyRows;
    return RowSpan{std::max(lo, rowsFrom), std::min(hi, rowsTo - 1)};
}

void classifyTriangleChunk(const WireframeInputs& in, int rowsFrom, int rowsTo, size_t chunk, WireframeScene& scene)
{
    const SceneMesh& mesh = in.object.mesh;
    // Held unsigned for the index check below, which a negative index then fails too.
    const std::uint64_t n = mesh.vertices.size();
    const float w = float(in.width);
    const float h = float(in.height);
    const bool culls = in.object.faceCulling == 1 || in.object.faceCulling == 2;
    const SceneTriangle* const triangles = mesh.triangles.data();
    const PixelPoint* const pixels = scene.pixels.get();
    const Float2* const screen = scene.screen.get();
    RowSpan* const triangleRows = scene.triangleRows.get();
    // Filled here, then stored whole: neighbouring chunks' words may share a cache line.
    std::uint64_t bits[WireframeScene::kWordsPerChunk] = {};
    RowSpan chunkRows = kEmptyRows;
    int drawn = 0;
    int skipped = 0;
    const size_t first = chunk * WireframeScene::kTriangleChunk;
    const size_t end = std::min(mesh.triangles.size(), first + WireframeScene::kTriangleChunk);
    for (size_t i = first; i < end; ++i) {
        const SceneTriangle tri = triangles[i];
        // A negative index turns into one far beyond n.
        if (std::uint64_t(std::int64_t(tri.i0)) >= n || std::uint64_t(std::int64_t(tri.i1)) >= n ||
            std::uint64_t(std::int64_t(tri.i2)) >= n)
            continue;
        const PixelPoint p0 = pixels[tri.i0];
        const PixelPoint p1 = pixels[tri.i1];
        const PixelPoint p2 = pixels[tri.i2];
        // A triangle with any vertex behind the camera is counted as skipped.
        if (WireframeScene::hidden(p0) || WireframeScene::hidden(p1) || WireframeScene::hidden(p2)) {
            ++skipped;
            continue;
        }
        // Only settings 1 and 2 cull; the test is skipped for the others, which keep every triangle.
        if (culls) {
            const Float2 s0 = screen[tri.i0];
            const Float2 s1 = screen[tri.i1];
            const Float2 s2 = screen[tri.i2];
            // The culling test gets positions divided by width and height; a culled triangle
            // counts as neither drawn nor skipped.
            if (!shouldRenderTriangle(makeFloat2(s0.x / w, s0.y / h), makeFloat2(s1.x / w, s1.y / h),
                                      makeFloat2(s2.x / w, s2.y / h), in.object.faceCulling))
                continue;
        }
        // Counted before the row test, so drawn can exceed the bits set when a triangle misses the
        // window's rows.
        ++drawn;
        // Integer end points give exact rows; a far one needs the screen positions and a row of
        // margin.
        const RowSpan rows = p0.near() && p1.near() && p2.near()
                                 ? pixelRows(p0, p1, p2, rowsFrom, rowsTo)
                                 : edgeRows(screen[tri.i0], screen[tri.i1], screen[tri.i2], rowsFrom, rowsTo);
        if (rows.empty())
            continue;
        triangleRows[i] = rows;
        // Triangle first+130 sets bit 2 of word 2 of this chunk.
        bits[(i - first) / 64] |= std::uint64_t{1} << ((i - first) % 64);
        chunkRows = chunkRows.joined(rows);
    }
    // The chunk's words are written into its own slice of drawnBits in one copy.
    std::copy(std::begin(bits), std::end(bits),
              scene.drawnBits.begin() + std::ptrdiff_t(chunk * WireframeScene::kWordsPerChunk));
    scene.chunkRows[chunk] = chunkRows;
    scene.chunkDrawn[chunk] = drawn;
    scene.chunkSkipped[chunk] = skipped;
}

} // namespace

void buildWireframeScene(const WireframeInputs& in, int rowsFrom, int rowsTo, WireframeScene& scene, BuildRunner& run)
{
    const SceneMesh& mesh = in.object.mesh;
    const size_t vertexChunks = chunkCount(mesh.vertices.size(), WireframeScene::kVertexChunk);
    const size_t triangleChunks = chunkCount(mesh.triangles.size(), WireframeScene::kTriangleChunk);
    // The per-vertex and per-triangle arrays are left without values, since each chunk writes its
    // own slots; the per-chunk vectors start at their empty values.
    run.once([&] {
        scene.screen = std::make_unique_for_overwrite<Float2[]>(mesh.vertices.size());
        scene.pixels = std::make_unique_for_overwrite<PixelPoint[]>(mesh.vertices.size());
        scene.vertexChunks.assign(vertexChunks, VertexChunkStats());
        scene.triangleRows = std::make_unique_for_overwrite<RowSpan[]>(mesh.triangles.size());
        scene.drawnBits.assign(triangleChunks * WireframeScene::kWordsPerChunk, 0);
        scene.chunkRows.assign(triangleChunks, kEmptyRows);
        scene.chunkDrawn.assign(triangleChunks, 0);
        scene.chunkSkipped.assign(triangleChunks, 0);
        scene.logged.reserve(5);
    });
    // The triangle loop must come after this one: a triangle may use a vertex from any chunk.
    run.loop(vertexChunks, [&](size_t c) { projectVertexChunk(in, c, scene); });
    run.loop(triangleChunks, [&](size_t c) { classifyTriangleChunk(in, rowsFrom, rowsTo, c, scene); });
    run.once([&] {
        // Counts add up and minima and maxima are the same in any grouping.
        VertexChunkStats& all = scene.stats;
        for (const VertexChunkStats& st : scene.vertexChunks) {
            all.visible += st.visible;
            all.hidden += st.hidden;
            all.minX = std::min(all.minX, st.minX);
            all.maxX = std::max(all.maxX, st.maxX);
            all.minY = std::min(all.minY, st.minY);
            all.maxY = std::max(all.maxY, st.maxY);
        }
        // Adds onto scene.drawn, scene.skipped and scene.stats, so the totals are right only for a
        // scene that starts from its defaults.
        for (size_t c = 0; c < triangleChunks; ++c) {
            scene.drawn += scene.chunkDrawn[c];
            scene.skipped += scene.chunkSkipped[c];
        }
    });
}
