#pragma once

#include <cstdio>
#include <cstring>
#include <cstdlib>

// One field of /proc/self/status in MiB (Linux; 0 where it cannot be read).
inline double statusFieldMiB(const char* field)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0.0;
    char line[256];
    double kib = 0.0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, field, length) == 0)
            kib = std::strtod(line + length, nullptr);
    std::fclose(status);
    return kib / 1024.0;
}

// Peak resident set size of the process so far (since the last resetPeakResident), in MiB.
inline double peakResidentMiB()
{
    return statusFieldMiB("VmHWM:");
}

inline double residentMiB()
{
    return statusFieldMiB("VmRSS:");
}

// Starts a new peak at the present resident size (Linux: clear_refs 5), so one benchmark run's peak
// can be read apart from the runs before it.
inline void resetPeakResident()
{
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}
