#pragma once

// Filing triangles into bins (tiles) for the tiled passes. The triangles come as a list (mesh order,
// or nearest first); each has a span of bins its box reaches. A triangle that reaches a few bins is
// filed into each of them; one that reaches more than kSharedSpan is filed once, in a shared list that
// every bin walks beside its own. So the lists hold at most kSharedSpan entries per triangle, however
// large the frame: a mesh of frame-covering triangles costs one entry each, not one per tile.
//
// A bin's walk merges its own entries with the shared ones that reach it by their places in the list,
// so a bin meets exactly the triangles whose spans reach it, in list order, as if every triangle had
// been filed into every bin it reaches.
//
// The filing runs in steps the threads of a render share: per chunk of the list, its triangles
// counted per bin (any thread, any order); the counts laid out as places (one thread); per chunk, its
// triangles placed (any thread). Within each bin the chunks stand in list order, and a chunk's
// triangles in list order, so the lists come out the same whoever did which chunk.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

// The bins a triangle reaches: tile columns tx0 to tx1 and rows ty0 to ty1 (inclusive); empty (tx0 >
// tx1) when it reaches none.
struct BinSpan {
    int tx0, ty0, tx1, ty1;

    bool empty() const { return tx0 > tx1 || ty0 > ty1; }
    // The number of bins, in 64 bits: a span of a huge frame does not wrap.
    std::size_t bins() const
    {
        return empty() ? 0 : std::size_t(std::int64_t(tx1) - tx0 + 1) * std::size_t(std::int64_t(ty1) - ty0 + 1);
    }
    bool reaches(int tx, int ty) const { return tx >= tx0 && tx <= tx1 && ty >= ty0 && ty <= ty1; }
};

// a * b, or std::length_error when the product does not fit: a list or table that large cannot be
// held, and a wrapped size would be a small allocation written far past its end.
inline std::size_t checkedProduct(std::size_t a, std::size_t b)
{
    if (a != 0 && b > SIZE_MAX / a)
        throw std::length_error("tile bins: size overflows");
    return a * b;
}

// The tiles of `tile` pixels that cover `pixels` (both positive), rounded up without wrapping.
inline std::size_t tilesOver(int pixels, int tile)
{
    return (std::size_t(pixels) + std::size_t(tile) - 1) / std::size_t(tile);
}

// a + b, likewise.
inline std::size_t checkedSum(std::size_t a, std::size_t b)
{
    if (b > SIZE_MAX - a)
        throw std::length_error("tile bins: size overflows");
    return a + b;
}

// Per chunk (major) and bin, the number of the chunk's entries the bin receives, turned into where
// those start in the list; binStart gets where each bin's part starts (bins + 1 entries). Returns the
// list's length.
inline std::size_t layOutChunkBins(std::vector<std::size_t>& chunkBinCounts, std::size_t bins,
                                   std::vector<std::size_t>& binStart)
{
    const std::size_t chunks = bins > 0 ? chunkBinCounts.size() / bins : 0;
    binStart.assign(checkedSum(bins, 1), 0);
    std::size_t total = 0;
    for (std::size_t bin = 0; bin < bins; ++bin) {
        binStart[bin] = total;
        for (std::size_t c = 0; c < chunks; ++c) {
            std::size_t& slot = chunkBinCounts[c * bins + bin];
            const std::size_t count = slot;
            slot = total;
            total = checkedSum(total, count);
        }
    }
    binStart[bins] = total;
    return total;
}

class TileBins {
public:
    // A triangle reaching more bins than this is filed once, in the shared list.
    static constexpr std::size_t kSharedSpan = 64;
    // Triangles per chunk, at least; more when the list is long, so that there are never more than
    // kMaxChunks chunks and the per-chunk counts stay a small multiple of the bins.
    static constexpr std::size_t kMinChunk = 16384;
    static constexpr std::size_t kMaxChunks = 64;
    // A walk asks whether to stop once per this many triangles.
    static constexpr std::size_t kStopCheckEvery = 64;

    // A list of `items` triangles (entries are ints) into tilesX x tilesY bins. Serial, first.
    void start(std::size_t items, int tilesX, int tilesY)
    {
        if (items > std::size_t(INT_MAX))
            throw std::length_error("tile bins: more triangles than entries can name");
        _items = items;
        _tilesX = std::max(tilesX, 0);
        _bins = checkedProduct(std::size_t(_tilesX), std::size_t(std::max(tilesY, 0)));
        _chunk = std::max(kMinChunk, (items + kMaxChunks - 1) / kMaxChunks);
        _chunks = _bins > 0 ? (items + _chunk - 1) / _chunk : 0;
        _chunkBinNext.assign(checkedProduct(_chunks, _bins), 0);
        _chunkSharedNext.assign(_chunks, 0);
        _binStart.assign(checkedSum(_bins, 1), 0);
        _own.reset();
        _shared.reset();
        _sharedCount = 0;
    }

    // Frees the lists once every walk is over. The counts of chunks and bins stay: the threads of a
    // render size their steps from them, and a late one may still be reading them.
    void release()
    {
        _chunkBinNext = {};
        _chunkSharedNext = {};
        _own.reset();
        _shared.reset();
        _sharedCount = 0;
    }

    std::size_t chunks() const { return _chunks; }
    std::size_t bins() const { return _bins; }
    int tilesX() const { return _tilesX; }
    // Entries held: own entries over every bin, and shared ones.
    std::size_t ownEntries() const { return _binStart[_bins]; }
    std::size_t sharedEntries() const { return _sharedCount; }

    // How many of the chunk's triangles each bin (or the shared list) receives; spanOf(position) gives
    // a triangle's span. Chunks in parallel, after start.
    template <class SpanOf>
    void countChunk(std::size_t chunk, SpanOf&& spanOf)
    {
        std::size_t* const counts = _chunkBinNext.data() + chunk * _bins;
        std::size_t shared = 0;
        const std::size_t end = std::min(_items, (chunk + 1) * _chunk);
        for (std::size_t p = chunk * _chunk; p < end; ++p) {
            const BinSpan span = spanOf(p);
            if (span.bins() > kSharedSpan)
                ++shared;
            else
                forEachBin(span, [&](std::size_t bin) { ++counts[bin]; });
        }
        _chunkSharedNext[chunk] = shared;
    }

    // The counts turned into places, and the lists made. Serial, after every count.
    void layOut()
    {
        const std::size_t own = layOutChunkBins(_chunkBinNext, _bins, _binStart);
        std::size_t shared = 0;
        for (std::size_t& slot : _chunkSharedNext) {
            const std::size_t count = slot;
            slot = shared;
            shared = checkedSum(shared, count);
        }
        _own = std::make_unique_for_overwrite<int[]>(own);
        _shared = std::make_unique_for_overwrite<SharedEntry[]>(shared);
        _sharedCount = shared;
    }

    // The chunk's triangles into their places: entryOf(position) gives what a bin's walk hands back for
    // the triangle at that position of the list. Chunks in parallel, after layOut.
    template <class SpanOf, class EntryOf>
    void fileChunk(std::size_t chunk, SpanOf&& spanOf, EntryOf&& entryOf)
    {
        std::size_t* const next = _chunkBinNext.data() + chunk * _bins;
        std::size_t shared = _chunkSharedNext[chunk];
        const std::size_t end = std::min(_items, (chunk + 1) * _chunk);
        for (std::size_t p = chunk * _chunk; p < end; ++p) {
            const BinSpan span = spanOf(p);
            if (span.empty())
                continue;
            const int entry = entryOf(p);
            if (span.bins() > kSharedSpan)
                _shared[shared++] = SharedEntry{p, span, entry};
            else
                forEachBin(span, [&](std::size_t bin) { _own[next[bin]++] = entry; });
        }
    }

    // visit(entry) for every triangle that reaches the bin, in list order; positionOf(entry) gives an
    // own entry's position in the list (asked only when the shared list is not empty). Every
    // kStopCheckEvery triangles stopped() is asked, and a true answer ends the walk; returns false
    // then. Any thread, after every chunk is filed.
    template <class PositionOf, class Visit, class Stopped>
    bool walk(std::size_t bin, PositionOf&& positionOf, Visit&& visit, Stopped&& stopped) const
    {
        const int* own = _own.get() + _binStart[bin];
        const int* const ownEnd = _own.get() + _binStart[bin + 1];
        std::size_t sinceCheck = 0;
        auto step = [&](int entry) {
            visit(entry);
            if (++sinceCheck < kStopCheckEvery)
                return true;
            sinceCheck = 0;
            return !stopped();
        };
        if (_sharedCount > 0) {
            const int tx = int(bin % std::size_t(_tilesX));
            const int ty = int(bin / std::size_t(_tilesX));
            for (const SharedEntry* s = _shared.get(); s != _shared.get() + _sharedCount; ++s) {
                if (!s->span.reaches(tx, ty))
                    continue;
                for (; own != ownEnd && positionOf(*own) < s->position; ++own)
                    if (!step(*own))
                        return false;
                if (!step(s->entry))
                    return false;
            }
        }
        for (; own != ownEnd; ++own)
            if (!step(*own))
                return false;
        return true;
    }

private:
    // f(bin) for every bin of the span, bins numbered ty * tilesX + tx.
    template <class F>
    void forEachBin(const BinSpan& span, F&& f) const
    {
        if (span.empty())
            return;
        for (int ty = span.ty0; ty <= span.ty1; ++ty)
            for (int tx = span.tx0; tx <= span.tx1; ++tx)
                f(std::size_t(ty) * std::size_t(_tilesX) + std::size_t(tx));
    }

    struct SharedEntry {
        std::size_t position; // in the list
        BinSpan span;
        int entry;
    };

    std::size_t _items = 0;
    int _tilesX = 0;
    std::size_t _bins = 0;
    std::size_t _chunk = kMinChunk;
    std::size_t _chunks = 0;
    // Per chunk (major) and bin: how many of the chunk's triangles the bin receives, then the next
    // place for one. Per chunk: likewise for the shared list.
    std::vector<std::size_t> _chunkBinNext;
    std::vector<std::size_t> _chunkSharedNext;
    // Per bin, from _binStart[b] to _binStart[b + 1] in _own: its own entries in list order.
    std::vector<std::size_t> _binStart = std::vector<std::size_t>(1, 0);
    std::unique_ptr<int[]> _own;
    // The triangles reaching more than kSharedSpan bins, in list order, with their spans.
    std::unique_ptr<SharedEntry[]> _shared;
    std::size_t _sharedCount = 0;
};
