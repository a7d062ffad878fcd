#include "LogRecorder.h"

#include <algorithm>
#include <mutex>

namespace {

// Bands log from several host threads at once; the list is guarded by the mutex.
std::mutex logMutex;
std::vector<std::string> lines;

} // namespace

extern "C" __attribute__((visibility("default"))) void DebugOutputSink(const char* text) {
    std::lock_guard<std::mutex> lock(logMutex);
    lines.emplace_back(text);
}

namespace rendertest {

std::vector<std::string> loggedLines() {
    std::lock_guard<std::mutex> lock(logMutex);
    return lines;
}

void clearLog() {
    std::lock_guard<std::mutex> lock(logMutex);
    lines.clear();
}

int countLine(const std::string& text) {
    std::lock_guard<std::mutex> lock(logMutex);
    return int(std::count(lines.begin(), lines.end(), text));
}

int countPrefix(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(logMutex);
    return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

} // namespace rendertest
