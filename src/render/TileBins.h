#pragma once

// Filing triangles into bins (tiles) for the tiled passes: each triangle's span of bins, counted per
// chunk of triangles, then laid out as one list in which each bin's triangles stand together, in the
// order the chunks were walked.

#include <cstddef>
#include <vector>

// The bins a triangle reaches: tile columns tx0 to tx1 and rows ty0 to ty1 (inclusive); empty (tx0 >
// tx1) when it reaches none.
struct BinSpan {
    int tx0, ty0, tx1, ty1;
};

// f(bin) for every bin of the span, bins numbered ty * tilesX + tx.
template <class F>
void forEachBin(const BinSpan& span, int tilesX, F&& f)
{
    for (int ty = span.ty0; ty <= span.ty1; ++ty)
        for (int tx = span.tx0; tx <= span.tx1; ++tx)
            f(ty * tilesX + tx);
}

// Per chunk (major) and bin, the number of the chunk's triangles the bin receives, turned into where
// those start in the list; binStart gets where each bin's part starts (bins + 1 entries). Returns the
// list's length.
inline std::size_t layOutChunkBins(std::vector<int>& chunkBinCounts, std::size_t bins,
                                   std::vector<std::size_t>& binStart)
{
    const std::size_t chunks = bins > 0 ? chunkBinCounts.size() / bins : 0;
    binStart.assign(bins + 1, 0);
    std::size_t total = 0;
    for (std::size_t bin = 0; bin < bins; ++bin) {
        binStart[bin] = total;
        for (std::size_t c = 0; c < chunks; ++c) {
            int& slot = chunkBinCounts[c * bins + bin];
            const int count = slot;
            slot = int(total);
            total += std::size_t(count);
        }
    }
    binStart[bins] = total;
    return total;
}
