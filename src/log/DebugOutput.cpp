#include "log/DebugOutput.h"

#if defined(_WIN32)
#include <windows.h>

void platformDebugOutput(const char* text)
{
    OutputDebugStringA(text);
}

#else
#include <dlfcn.h>

namespace {

using SinkFn = void (*)(const char*);

// Looked up once; dlsym is thread-safe and the result never changes while the library is loaded.
SinkFn findSink()
{
    static const SinkFn sink = reinterpret_cast<SinkFn>(dlsym(RTLD_DEFAULT, "DebugOutputSink"));
    return sink;
}

} // namespace

void platformDebugOutput(const char* text)
{
    if (SinkFn sink = findSink())
        sink(text);
}
#endif
