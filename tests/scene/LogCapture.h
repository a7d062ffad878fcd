#pragma once

// What the plug-in's logger sent to the platform debug output: the test executable exports
// DebugOutputSink (from the host library), which the logger finds at run time.

#include <string>
#include <vector>

namespace scenetest {

// Messages recorded since the last clear(), one entry per logger call.
std::vector<std::string> loggedMessages();
void clearLog();

// How many recorded messages equal text exactly.
int countMessage(const std::string& text);
// How many recorded messages start with prefix.
int countPrefix(const std::string& prefix);

// printf into a std::string, for building expected log lines.
std::string format(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

} // namespace scenetest
