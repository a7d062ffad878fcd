#pragma once

// Timings for the log lines: steady-clock time stamps in nanoseconds and the two ways the lines print
// a duration ("[Bench]" milliseconds with three decimals, "[BENCH]" whole milliseconds).

#include <chrono>
#include <cstdint>

inline std::int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Milliseconds from whole microseconds, as the [Bench] lines print them.
inline double elapsedMs(std::int64_t fromNs, std::int64_t toNs)
{
    return static_cast<double>((toNs - fromNs) / 1000) / 1000.0;
}

// Whole milliseconds since startNs, truncated, as the [BENCH] lines print them.
inline long long wholeMsSince(std::int64_t startNs)
{
    return static_cast<long long>((steadyNowNs() - startNs) / 1000000);
}
