#pragma once

// The GPU launchers' and the OpenCL program cache's logger: printf rules, straight to standard error,
// flushed; nothing added to the text and no length limit.
#if defined(__MINGW32__)
// MinGW builds format with their own C99 printf (__USE_MINGW_ANSI_STDIO), as glibc does.
__attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void GpuLog(const char* format, ...);
