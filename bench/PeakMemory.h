#pragma once

#include <cstdio>
#include <cstring>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// A size line ("VmHWM:", "VmRSS:") of /proc/self/status in MiB (Linux; 0 where it cannot be read).
inline double statusMiB(const char* key)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0.0;
    const std::size_t length = std::strlen(key);
    char line[256];
    double kib = 0.0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, key, length) == 0)
            kib = std::strtod(line + length, nullptr);
    std::fclose(status);
    return kib / 1024.0;
}

// Peak resident set size of the process so far, in MiB.
inline double peakResidentMiB()
{
    return statusMiB("VmHWM:");
}

// Resident set size now, in MiB.
inline double residentMiB()
{
    return statusMiB("VmRSS:");
}

// Starts a new peak: the kernel resets the peak resident size to the current one (Linux 4.0 and
// later; elsewhere the peak keeps counting from the start of the process).
inline void resetPeakResident()
{
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

// Starts one benchmark case's memory measure and returns the resident size it starts from: what
// earlier cases freed goes back to the system and the peak restarts, so the peak read after the case
// is its own.
inline double startCasePeak()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    const double baseline = residentMiB();
    resetPeakResident();
    return baseline;
}
