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
#if defined(_WIN32)
    // MinGW's C99 fprintf hands an unbuffered stream its text a piece at a time, so concurrent
    // messages would mix within a line; fputs writes the whole text in one locked call.
    std::fputs(buffer, stderr);
#else
    std::fprintf(stderr, "%s", buffer);
#endif
    std::fflush(stderr);
}
