#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "render/TileBins.h"

namespace {

constexpr std::size_t k2p31 = std::size_t(1) << 31;
constexpr std::size_t k2p32 = std::size_t(1) << 32;

// The places of the list are sums of counts: sums past 2^31 and 2^32 come out whole, bin by bin and
// chunk by chunk (chunk-major counts, bin-major places), and a sum past what size_t holds is refused.
TEST(TileBinsLayout, PlacesPastTwoToThe31stComeOutWhole)
{
    // Two chunks, three bins.
    std::vector<std::size_t> counts = {k2p31 - 1, 0, k2p32, // chunk 0
                                       1,         5, 7};    // chunk 1
    std::vector<std::size_t> binStart;
    const std::size_t total = layOutChunkBins(counts, 3, binStart);
    EXPECT_EQ(total, k2p31 + 5 + k2p32 + 7);
    EXPECT_EQ(binStart, (std::vector<std::size_t>{0, k2p31, k2p31 + 5, total}));
    // Bin 0: chunk 0 from 0, chunk 1 after its 2^31 - 1; bin 1: chunk 0 (none) and chunk 1 from 2^31;
    // bin 2: chunk 0 from 2^31 + 5, chunk 1 after its 2^32.
    EXPECT_EQ(counts, (std::vector<std::size_t>{0, k2p31, k2p31 + 5, k2p31 - 1, k2p31, k2p31 + 5 + k2p32}));

    std::vector<std::size_t> tooMany = {SIZE_MAX - 3, 4};
    EXPECT_THROW(layOutChunkBins(tooMany, 2, binStart), std::length_error);
}

TEST(TileBinsLayout, SizesAreCheckedBeforeAnythingIsAllocated)
{
    // Spans of huge frames count their bins in 64 bits.
    EXPECT_EQ((BinSpan{0, 0, 65535, 65535}.bins()), k2p32);
    EXPECT_EQ((BinSpan{0, 0, INT_MAX - 1, 1}.bins()), std::size_t(INT_MAX) * 2);
    EXPECT_EQ((BinSpan{1, 0, 0, 0}.bins()), 0u);
    EXPECT_EQ(tilesOver(INT_MAX, 64), std::size_t(1) << 25);
    EXPECT_EQ(tilesOver(65, 64), 2u);
    EXPECT_EQ(checkedProduct(k2p32, k2p31), k2p32 * k2p31);
    EXPECT_THROW(checkedProduct(k2p32, k2p32), std::length_error);
    EXPECT_THROW(checkedSum(SIZE_MAX, 1), std::length_error);

    TileBins bins;
    // 64 chunks of counts for 2^62 bins would need 2^68 entries.
    EXPECT_THROW(bins.start(std::size_t(1) << 30, INT_MAX, INT_MAX), std::length_error);
    // Entries are ints: a longer list cannot be named.
    EXPECT_THROW(bins.start(std::size_t(INT_MAX) + 1, 4, 4), std::length_error);
}

// Spans of every size over a grid of bins, walked: each bin meets exactly the items whose spans reach
// it, in list order, whether an item was filed into the bin or into the shared list, and the lists
// hold no more than kSharedSpan entries an item.
TEST(TileBinsWalk, EachBinMeetsTheItemsReachingItInListOrder)
{
    struct Case {
        const char* name;
        int tilesX, tilesY;
        std::size_t items;
        int sharedEvery; // every n-th item reaches the whole grid; 0 for none
    };
    const Case cases[] = {
        {"small spans only", 12, 9, 3000, 0},
        {"some items over the whole grid", 12, 9, 3000, 7},
        {"every item over the whole grid", 20, 12, 400, 1},
        {"several chunks, long list", 30, 17, 70000, 13},
        {"one column of bins", 1, 90, 2000, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t state = 2024u;
        auto next = [&](int below) {
            state = state * 1664525u + 1013904223u;
            return int((state >> 8) % std::uint32_t(below));
        };
        std::vector<BinSpan> spans(c.items);
        std::size_t sharedExpected = 0;
        for (std::size_t i = 0; i < c.items; ++i) {
            BinSpan& s = spans[i];
            if (c.sharedEvery > 0 && i % std::size_t(c.sharedEvery) == 0) {
                s = BinSpan{0, 0, c.tilesX - 1, c.tilesY - 1};
            } else if (next(10) == 0) {
                s = BinSpan{1, 0, 0, 0}; // reaches nothing
            } else {
                // Mostly small, now and then large (over kSharedSpan bins) and off in a corner.
                const int w = next(10) == 0 ? 1 + next(c.tilesX) : 1 + next(3);
                const int h = next(10) == 0 ? 1 + next(c.tilesY) : 1 + next(3);
                s.tx0 = next(c.tilesX);
                s.ty0 = next(c.tilesY);
                s.tx1 = std::min(c.tilesX - 1, s.tx0 + w - 1);
                s.ty1 = std::min(c.tilesY - 1, s.ty0 + h - 1);
            }
            sharedExpected += s.bins() > TileBins::kSharedSpan;
        }
        // Entries name the items backwards, so a walk that handed back places instead would show.
        const auto entryOf = [&](std::size_t p) { return int(c.items - 1 - p); };
        const auto placeOf = [&](int entry) { return c.items - 1 - std::size_t(entry); };

        TileBins bins;
        bins.start(c.items, c.tilesX, c.tilesY);
        ASSERT_EQ(bins.bins(), std::size_t(c.tilesX) * std::size_t(c.tilesY));
        // Chunks counted and filed out of order, as threads would.
        for (std::size_t k = bins.chunks(); k-- > 0;)
            bins.countChunk(k, [&](std::size_t p) { return spans[p]; });
        bins.layOut();
        for (std::size_t k = 0; k < bins.chunks(); ++k)
            bins.fileChunk(
                k, [&](std::size_t p) { return spans[p]; }, entryOf);
        EXPECT_EQ(bins.sharedEntries(), sharedExpected);
        EXPECT_LE(bins.ownEntries(), c.items * TileBins::kSharedSpan);

        for (int ty = 0; ty < c.tilesY; ++ty)
            for (int tx = 0; tx < c.tilesX; ++tx) {
                std::vector<int> expected;
                for (std::size_t p = 0; p < c.items; ++p)
                    if (spans[p].reaches(tx, ty))
                        expected.push_back(entryOf(p));
                std::vector<int> met;
                const bool whole = bins.walk(
                    std::size_t(ty) * std::size_t(c.tilesX) + std::size_t(tx), placeOf,
                    [&](int entry) { met.push_back(entry); }, [] { return false; });
                EXPECT_TRUE(whole);
                ASSERT_EQ(met, expected) << "bin " << tx << "," << ty;
            }
    }
}

// A walk asks whether to stop every kStopCheckEvery triangles, and a yes ends it there.
TEST(TileBinsWalk, AStopEndsTheWalk)
{
    constexpr std::size_t kItems = 1000;
    std::vector<BinSpan> spans(kItems);
    for (std::size_t i = 0; i < kItems; ++i)
        spans[i] = i % 2 == 0 ? BinSpan{0, 0, 9, 9} : BinSpan{3, 3, 3, 3}; // shared, own
    TileBins bins;
    bins.start(kItems, 10, 10);
    bins.countChunk(0, [&](std::size_t p) { return spans[p]; });
    bins.layOut();
    bins.fileChunk(
        0, [&](std::size_t p) { return spans[p]; }, [](std::size_t p) { return int(p); });
    std::size_t met = 0;
    int asked = 0;
    const bool whole = bins.walk(
        3 * 10 + 3, [](int e) { return std::size_t(e); }, [&](int) { ++met; }, [&] { return ++asked == 3; });
    EXPECT_FALSE(whole);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(met, 3 * TileBins::kStopCheckEvery);
}

} // namespace
