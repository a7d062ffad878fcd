#pragma once

// The plug-in's printf-style diagnostic logger: each message goes whole to the platform debug
// output and then to standard error (flushed). Output past 2047 characters is cut.
void DebugLog(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
