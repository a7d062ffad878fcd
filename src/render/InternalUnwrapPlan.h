#pragma once

// How the internal unwrap is filled in tiles of texels (see InternalUnwrapTiles.h): which triangles
// each tile draws, in mesh order.

#include <cstddef>
#include <memory>
#include <vector>

#include "render/TileBins.h"

struct InternalUnwrapPlan {
    static constexpr int kTileWidth = 64;
    static constexpr int kTileHeight = 32;
    static constexpr std::size_t kTriangleChunk = 16384;

    int width = 0; // the texture's size in texels
    int height = 0;
    int tilesX = 0;
    int tilesY = 0;
    // Per triangle: the tiles of the texels it may write (empty when it writes none). Per chunk of
    // triangles (major) and tile: how many of its triangles the tile receives, then where they start
    // in tileList. Per tile, from tileStart[t] to tileStart[t + 1] in tileList: triangle indices in mesh
    // order.
    std::unique_ptr<BinSpan[]> spans;
    std::vector<int> chunkTileCounts;
    std::vector<std::size_t> tileStart;
    std::unique_ptr<int[]> tileList;

    int tiles() const { return tilesX * tilesY; }
};
