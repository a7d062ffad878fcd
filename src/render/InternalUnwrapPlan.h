#pragma once

// How the internal unwrap is filled in tiles of texels (see InternalUnwrapTiles.h): which triangles
// each tile draws, in mesh order.

#include <cstddef>
#include <memory>

#include "render/TileAbort.h"
#include "render/TileBins.h"

struct InternalUnwrapPlan {
    static constexpr int kTileWidth = 64;
    static constexpr int kTileHeight = 32;

    int width = 0; // the texture's size in texels
    int height = 0;
    int tilesX = 0;
    int tilesY = 0;
    // Per triangle: the tiles of the texels it may write (empty when it writes none). Then each tile's
    // triangles, in mesh order (entries and positions are mesh indices).
    std::unique_ptr<BinSpan[]> spans;
    TileBins tileBins;
    // The host's abort as the tiles' threads see it.
    TileAbort abort;

    std::size_t tiles() const { return std::size_t(tilesX) * std::size_t(tilesY); }
};
