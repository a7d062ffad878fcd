#pragma once

// The band-independent part of UV Rewrap, built once per render with the help of every band (or by a
// band alone): every vertex through the camera to output pixels, the triangles whose three vertices
// are visible sorted nearest first, each of them filed into the bins (tiles of pixels) its box
// reaches (or, when it reaches many, once into a list every bin walks: see TileBins.h), and the
// internal unwrap when no texture is connected. The bins are then rasterised by every
// thread that has nothing else to do, whichever band it came from: one thread owns a bin while it
// draws it, with a depth buffer of the bin's pixels only, and writes its pixels straight into the
// output. A small square of the screen reads a small patch of the texture, so its texels stay in the
// cache while the bin is drawn. Each band then logs as if it had done that work itself and finishes its own rows. Nothing
// per triangle is kept beyond its key and bins: a bin sets a triangle up again from its corners, which
// costs less than writing and reading back a set-up for every triangle of a large mesh.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "math/RenderMath.h"
#include "render/InternalUnwrapPlan.h"
#include "render/NearestFirstSort.h"
#include "render/TileAbort.h"
#include "render/TileBins.h"


// A vertex as the rasteriser reads it: all it needs of a corner in one place.
struct RewrapVertex {
    Float2 screen; // output pixels (y up); (-9999, -9999) when hidden
    float viewZ;
    float clipW; // what interpolation across the screen divides by
    Float2 uv;   // the texture coordinate (meaningful only where the mesh has one)
};

struct RewrapScene {
    static constexpr size_t kVertexChunk = 16384;
    static constexpr size_t kTriangleChunk = 16384;
    static constexpr int kTileWidth = 64;
    static constexpr int kTileHeight = 32;

    // The pixels the bins cover: the frame, the destination and the window the scene is built for,
    // intersected; tiles of kTileWidth x kTileHeight pixels from (x1, y1), bin ty * tilesX + tx.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int tilesX = 0, tilesY = 0;

    // Per vertex, and whether it is visible (in front of the camera, finite projection). Left
    // uninitialised when made: the vertex pass writes every entry, on many threads.
    std::unique_ptr<RewrapVertex[]> vertices;
    std::unique_ptr<unsigned char[]> visible;

    // Per mesh triangle, written by the triangle chunks: whether its corners are all visible (it is
    // listed) and then its depth key; for a listed triangle that draws, the bins it reaches (an empty
    // span otherwise). Per chunk of triangles: how many are listed, lack UVs, are rendered.
    std::unique_ptr<unsigned char[]> listed;
    std::unique_ptr<std::uint32_t[]> depthKeys;
    std::unique_ptr<BinSpan[]> binSpans;
    std::vector<int> chunkListed;
    std::vector<int> chunkNoUV;
    std::vector<int> chunkRendered;

    // The listed triangles gathered in mesh order (each chunk's from listStarts[chunk]) with their
    // depth keys, then sorted by `sort` into sortedTriangles: mesh indices, nearest mean depth first,
    // equal depths in mesh order.
    std::vector<std::size_t> listStarts;
    std::vector<std::uint32_t> listKeys;
    std::vector<int> listIndices;
    NearestFirstSort sort;
    std::vector<int> sortedTriangles;
    // The sorted list filed into the bins (entries are mesh indices), and, when some triangles went
    // to the shared list, each filed triangle's place in the sorted list, by which a bin's walk merges
    // its own triangles with the shared ones.
    TileBins tileBins;
    std::unique_ptr<int[]> listPlace;
    // The host's abort as the bins' threads see it.
    TileAbort abort;

    // Written by the bins, each over its own pixels: whether a pixel of the region holds geometry, and
    // per tile column and row (column-major) the fragments that passed the depth test (64 bits: a row
    // of a tile under many stacked triangles passes more than 2^31).
    std::unique_ptr<unsigned char[]> covered;
    std::unique_ptr<std::int64_t[]> written;

    int noUVCount = 0;
    int renderedCount = 0;
    std::vector<unsigned char> texture; // the internal unwrap, samples of the processor's type
    InternalUnwrapPlan unwrapPlan;      // how the bands fill it

    std::int64_t vertexStart = 0; // when the vertex pass began (steady clock, ns)
    std::int64_t listStart = 0;   // when the triangle pass began
    long long vertexMs = 0;       // time of the vertex pass, for the timing lines
    long long sortMs = 0;         // time of the triangle pass, the list and its sort
};
