#include "LogCapture.h"

#include "ofxhost/LogCapture.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

// The debug-output sink itself (DebugOutputSink) comes with the host library, which records every
// message thread-safely; these helpers read that record.

namespace scenetest {

std::vector<std::string> loggedMessages()
{
    return ofxhost::debugOutput();
}

void clearLog()
{
    ofxhost::clearDebugOutput();
}

int countMessage(const std::string& text)
{
    const std::vector<std::string> messages = loggedMessages();
    return static_cast<int>(std::count(messages.begin(), messages.end(), text));
}

int countPrefix(const std::string& prefix)
{
    const std::vector<std::string> messages = loggedMessages();
    return static_cast<int>(
        std::count_if(messages.begin(), messages.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; }));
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
