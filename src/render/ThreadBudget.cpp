/*
 * Works out the thread budget for CPU renders. renderThreadBudget takes the first count parsed
 * from OMP_NUM_THREADS, falls back to the CPUs the process's affinity allows, and clamps the
 * result to [1, kMaxThreadBudget].
 */
#include "render/ThreadBudget.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#endif

namespace {

// The CPUs in the process's affinity mask (a host or the user may have narrowed it), else all.
int availableCpus()
{
#if defined(_WIN32)
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) && processMask != 0) {
        int count = 0;
        // Each pass clears the lowest set bit, so a mask of 0b1011 takes 3 passes.
        for (; processMask != 0; processMask &= processMask - 1)
            ++count;
        return count;
    }
#elif defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return CPU_COUNT(&allowed);
#endif
    // hardware_concurrency may report 0 when unknown, hence the floor of 1.
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

int parseThreadCount(const char* text)
{
    if (text == nullptr)
        return 0;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (!std::isdigit(static_cast<unsigned char>(*text)))
        return 0;
    long long count = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text)
        count = std::min<long long>(count * 10 + (*text - '0'), kMaxThreadBudget);
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    // A comma ends the first entry, so "8,4" gives 8, while "8x" gives 0.
    if (*text != '\0' && *text != ',')
        return 0;
    return int(count);
}

int renderThreadBudget()
{
    const int requested = parseThreadCount(std::getenv("OMP_NUM_THREADS"));
    // Zero means unset or unreadable, so the affinity count is used.
    return std::clamp(requested > 0 ? requested : availableCpus(), 1, kMaxThreadBudget);
}
