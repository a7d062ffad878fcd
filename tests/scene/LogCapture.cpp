#include "LogCapture.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

// Loggers may run on several threads (the concurrency tests); the list is guarded by the mutex.
std::mutex logMutex;
std::vector<std::string> messages;

} // namespace

extern "C" __attribute__((visibility("default"))) void DebugOutputSink(const char* text)
{
    std::lock_guard<std::mutex> lock(logMutex);
    messages.emplace_back(text);
}

namespace scenetest {

std::vector<std::string> loggedMessages()
{
    std::lock_guard<std::mutex> lock(logMutex);
    return messages;
}

void clearLog()
{
    std::lock_guard<std::mutex> lock(logMutex);
    messages.clear();
}

int countMessage(const std::string& text)
{
    std::lock_guard<std::mutex> lock(logMutex);
    return static_cast<int>(std::count(messages.begin(), messages.end(), text));
}

int countPrefix(const std::string& prefix)
{
    std::lock_guard<std::mutex> lock(logMutex);
    return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                          [&](const std::string& m) { return m.rfind(prefix, 0) == 0; }));
}

std::string format(const char* fmt, ...)
{
    char buffer[4096];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

} // namespace scenetest
