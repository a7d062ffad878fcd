#pragma once

#include <cstdio>
#include <cstring>
#include <cstdlib>

// Peak resident set size of the process so far, in MiB (Linux; 0 where it cannot be read).
inline double peakResidentMiB()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0.0;
    char line[256];
    double kib = 0.0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::strtod(line + 6, nullptr);
    std::fclose(status);
    return kib / 1024.0;
}
