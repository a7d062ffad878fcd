#include "LogRecorder.h"

#include <algorithm>

#if defined(VELMAR_RENDER_TESTS_WITH_HOST)
#include "ofxhost/LogCapture.h"
#else
#include <mutex>
#endif

namespace {

#if defined(VELMAR_RENDER_TESTS_WITH_HOST)
std::vector<std::string> snapshot()
{
    return ofxhost::debugOutput();
}
void clearAll()
{
    ofxhost::clearDebugOutput();
}
#else
// Bands log from several threads at once; the list is guarded by the mutex.
std::mutex logMutex;
std::vector<std::string> lines;

std::vector<std::string> snapshot()
{
    std::lock_guard<std::mutex> lock(logMutex);
    return lines;
}
void clearAll()
{
    std::lock_guard<std::mutex> lock(logMutex);
    lines.clear();
}
#endif

} // namespace

#if !defined(VELMAR_RENDER_TESTS_WITH_HOST)
// Without the host library the test binary provides the debug-output sink itself.
extern "C" __attribute__((visibility("default"))) void DebugOutputSink(const char* text)
{
    std::lock_guard<std::mutex> lock(logMutex);
    lines.emplace_back(text);
}
#endif

namespace rendertest {

std::vector<std::string> loggedLines()
{
    return snapshot();
}

void clearLog()
{
    clearAll();
}

int countLine(const std::string& text)
{
    const std::vector<std::string> all = snapshot();
    return int(std::count(all.begin(), all.end(), text));
}

int countPrefix(const std::string& prefix)
{
    const std::vector<std::string> all = snapshot();
    return int(std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

} // namespace rendertest
