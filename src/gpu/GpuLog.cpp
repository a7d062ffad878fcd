/*
 * Prints printf-style text to standard error and flushes, so each message appears at once.
 */
#include "gpu/GpuLog.h"

#include <cstdarg>
#include <cstdio>

void GpuLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}
