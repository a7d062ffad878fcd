#pragma once

// The GPU launchers' and the OpenCL program cache's logger: printf rules, straight to standard error,
// flushed; nothing added to the text and no length limit.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void GpuLog(const char* format, ...);
