#include "log/DebugLog.h"

#include "log/DebugOutput.h"

#include <cstdarg>
#include <cstdio>

void DebugLog(const char* format, ...)
{
    // One stack buffer per call: no lock, no allocation; each sink gets the message in one call so
    // concurrent callers never interleave within a line.
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);

    platformDebugOutput(buffer);
    std::fprintf(stderr, "%s", buffer);
    std::fflush(stderr);
}
