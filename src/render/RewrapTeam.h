#pragma once

// How many threads one UV Rewrap band brings to the render's shared work.
//
// Every band of a render runs on its own host thread and may lead a team (BandTeam: helper threads
// of its own, joined before the band returns) whose members take chunks and bins from the render's
// common work. The bands of one render share the cores: a band of a render cut into B bands takes
// maxThreads / B threads (at least one), so the bands together never ask for more threads than the
// render's thread budget.

#include <algorithm>

#include "ofx/c/OfxApi.h"

// The number of bands the render window was cut into, judged from this band's height (the support
// library cuts whole rows into bands of nearly equal height).
inline int estimateBandsInFlight(const OfxRectI& renderWindow, const OfxRectI& band)
{
    const long long total = (long long)renderWindow.y2 - renderWindow.y1;
    const long long rows = (long long)band.y2 - band.y1;
    if (total <= 0 || rows <= 0 || rows >= total)
        return 1;
    return int(std::min<long long>((total + rows - 1) / rows, 1 << 16));
}

inline int rewrapTeamSize(int maxThreads, int bands)
{
    return std::max(1, std::max(1, maxThreads) / std::max(1, bands));
}
