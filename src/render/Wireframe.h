#pragma once

// Wireframe of one band. What does not depend on the band — the projected vertices, their
// statistics, which triangles are drawn and the rows each may touch — is the WireframeScene, built
// once per render with the help of every band (or by a band alone); each band then logs as if it
// had done that work itself and walks only the triangles that may reach its rows. Every pixel of a
// band comes from the same edges as a walk over all triangles: edge pixels are all alike, so the
// order in which edges are drawn does not matter.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/CameraProjectionBase.h"
#include "render/CooperativeBuild.h"
#include "render/ScreenGeometry.h"
#include "scene/SceneTypes.h"

struct WireframeInputs {
    const CameraProjectionBase& object;
    PixelBand band;
    int width;  // output W
    int height; // output H
    const Matrix4& view;
    const Matrix4& projection;
};

// A visible vertex among the first five, as its log line shows it.
struct LoggedVertex {
    size_t index;
    Vec3 world;
    Float3 view;
    Vec2 screen;
};

// Statistics of one chunk of vertices.
struct VertexChunkStats {
    int visible = 0;
    int hidden = 0;
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
};

struct WireframeScene {
    static constexpr size_t kVertexChunk = 4096;
    static constexpr size_t kTriangleChunk = 2048;

    static constexpr size_t kWordsPerChunk = kTriangleChunk / 64;

    // A hidden vertex's pixel point: far, with a y no far visible vertex has.
    static constexpr PixelPoint kHidden{PixelPoint::kFarPixel, 1};
    static bool hidden(PixelPoint p) { return p.x == kHidden.x && p.y == kHidden.y; }

    // Per vertex, the screen position in output pixels (y up; hidden vertices at (-9999, -9999)) and
    // the pixel point the edge walk starts from (kHidden for a hidden vertex). The per-vertex and
    // per-triangle arrays are left uninitialised when made: their chunks fill them, on many threads
    // rather than one.
    std::unique_ptr<Float2[]> screen;
    std::unique_ptr<PixelPoint[]> pixels;
    std::vector<VertexChunkStats> vertexChunks;
    VertexChunkStats stats;
    std::vector<LoggedVertex> logged;

    // Per triangle, one bit, set when it is drawn and its edges may touch rows of the window the
    // scene was built for (kWordsPerChunk words a chunk), and those rows, written only where the bit
    // is set; per chunk of triangles, the rows of all of them.
    std::unique_ptr<RowSpan[]> triangleRows;
    std::vector<std::uint64_t> drawnBits;
    std::vector<RowSpan> chunkRows;
    std::vector<int> chunkDrawn;
    std::vector<int> chunkSkipped;
    int drawn = 0;
    int skipped = 0;
};

// Builds `scene` for a window spanning rows [rowsFrom, rowsTo): every band of one render calls it
// with the same scene and a runner on the same CooperativeBuild, or a band alone with its own.
void buildWireframeScene(const WireframeInputs& in, int rowsFrom, int rowsTo, WireframeScene& scene, BuildRunner& run);

void logWireframeStart(const WireframeInputs& in);
// The vertex lines and statistics, as the vertex pass writes them.
void logWireframeVertices(const WireframeInputs& in, const WireframeScene& scene);
void logWireframeSummary(int drawn, int skipped);

// Draws one edge between two vertices into the band of the canvas: straight from their integer end
// points, or, when one lies beyond the exact range, from their screen positions.
template <class Canvas>
struct WireframeEdgeDrawer {
    const WireframeScene& scene;
    const PixelBand& band;
    const Canvas& canvas;

    void operator()(int from, int to) const
    {
        const PixelPoint a = scene.pixels[from];
        const PixelPoint b = scene.pixels[to];
        if (a.near() && b.near()) {
            walkLineOnCanvas(a, b, band, canvas);
            return;
        }
        const Vec2 s0(scene.screen[from].x, scene.screen[from].y);
        const Vec2 s1(scene.screen[to].x, scene.screen[to].y);
        drawEdgeInBand(s0, s1, band, [this](int x, int y) { canvas.write(canvas.at(x, y)); });
    }
};

// The three edges of a triangle whose corners lie in the band. Out of line: inlined into the
// triangle loop, the walks run short of registers.
template <class Canvas>
[[gnu::noinline]] void drawTriangleInside(PixelPoint p0, PixelPoint p1, PixelPoint p2, const Canvas canvas)
{
    walkInsideCanvas(p0, p1, canvas);
    walkInsideCanvas(p1, p2, canvas);
    walkInsideCanvas(p2, p0, canvas);
}

// Logs the set-up and the vertex pass, draws the band's edges into the canvas and logs the summary.
// Pixels are written only inside `drawBand`: the band, or the part of it that lies in the
// destination. The scene must have been built for a window holding the band's rows.
template <class Canvas>
void renderWireframe(const WireframeInputs& in, const WireframeScene& scene, const PixelBand& drawBand,
                     const Canvas& canvas)
{
    logWireframeStart(in);
    logWireframeVertices(in, scene);

    const SceneTriangle* const triangles = in.object.mesh.triangles.data();
    const PixelPoint* const pixels = scene.pixels.get();
    const RowSpan* const triangleRows = scene.triangleRows.get();
    const WireframeEdgeDrawer<Canvas> drawWireframeEdge{scene, drawBand, canvas};
    for (size_t c = 0; c < scene.chunkRows.size(); ++c) {
        const RowSpan chunkRows = scene.chunkRows[c];
        if (!chunkRows.meets(drawBand.y1, drawBand.y2))
            continue;
        // Every drawn triangle of a chunk within the band's rows meets them.
        const bool rowsInBand = chunkRows.lo >= drawBand.y1 && chunkRows.hi < drawBand.y2;
        for (size_t word = 0; word < WireframeScene::kWordsPerChunk; ++word) {
            for (std::uint64_t bits = scene.drawnBits[c * WireframeScene::kWordsPerChunk + word]; bits != 0;
                 bits &= bits - 1) {
                const size_t i = (c * WireframeScene::kWordsPerChunk + word) * 64 + size_t(std::countr_zero(bits));
                if (!rowsInBand && !triangleRows[i].meets(drawBand.y1, drawBand.y2))
                    continue;
                const SceneTriangle& tri = triangles[i];
                const PixelPoint p0 = pixels[tri.i0];
                const PixelPoint p1 = pixels[tri.i1];
                const PixelPoint p2 = pixels[tri.i2];
                if (p0.near() && p1.near() && p2.near() && drawBand.contains(p0.x, p0.y) &&
                    drawBand.contains(p1.x, p1.y) && drawBand.contains(p2.x, p2.y)) {
                    drawTriangleInside(p0, p1, p2, canvas);
                    continue;
                }
                drawWireframeEdge(tri.i0, tri.i1);
                drawWireframeEdge(tri.i1, tri.i2);
                drawWireframeEdge(tri.i2, tri.i0);
            }
        }
    }
    logWireframeSummary(scene.drawn, scene.skipped);
}
