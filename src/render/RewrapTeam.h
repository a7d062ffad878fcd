#pragma once

// How many OpenMP threads one UV Rewrap band may use, and how much its per-thread buffers may hold.
//
// Every band of a render runs on its own host thread and leads its own OpenMP team, and each team
// member owns one depth and one colour buffer over the band's rows. Unbounded, that is
// bands x cores teams (oversubscribed) and bands x cores buffers. The bands of one render share the
// cores and one memory budget instead: a band of a render cut into B bands takes maxThreads / B
// threads (at least one), and no more than its 1/B share of the budget pays for.

#include <algorithm>
#include <cstddef>

#include "ofx/c/OfxApi.h"

// Buffer memory all the concurrent bands of one UV Rewrap render may hold together. Small on purpose:
// filling and merging a member's buffers costs more than its share of the rasterising saves once a
// band is large (measured at 1920 x 1080 and above, one band: one thread beats two, two beat eight),
// so teams grow only on small frames; large frames are split across the bands instead.
inline constexpr std::size_t kRewrapBufferBudgetBytes = std::size_t(64) << 20;

// The number of bands the render window was cut into, judged from this band's height (the support
// library cuts whole rows into bands of nearly equal height).
inline int estimateBandsInFlight(const OfxRectI& renderWindow, const OfxRectI& band) {
    const long long total = (long long)renderWindow.y2 - renderWindow.y1;
    const long long rows = (long long)band.y2 - band.y1;
    if (total <= 0 || rows <= 0 || rows >= total)
        return 1;
    return int(std::min<long long>((total + rows - 1) / rows, 1 << 16));
}

inline int rewrapTeamSize(int maxThreads, int bands, std::size_t bytesPerThread, std::size_t budgetBytes) {
    const int cores = std::max(1, maxThreads);
    const int shareOfCores = std::max(1, cores / std::max(1, bands));
    if (bytesPerThread == 0)
        return shareOfCores;
    const std::size_t shareOfBudget = budgetBytes / std::size_t(std::max(1, bands));
    const std::size_t affordable = std::max<std::size_t>(1, shareOfBudget / bytesPerThread);
    return int(std::min<std::size_t>(std::size_t(shareOfCores), affordable));
}
