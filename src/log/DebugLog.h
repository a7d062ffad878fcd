#pragma once

// The plug-in's printf-style diagnostic logger: each message goes whole to the platform debug
// output and then to standard error (flushed). Output past 2047 characters is cut.
void DebugLog(const char* format, ...)
#if defined(__MINGW32__)
    // MinGW builds format with their own C99 printf (__USE_MINGW_ANSI_STDIO), as glibc does.
    __attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
