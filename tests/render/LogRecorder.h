#pragma once

// Records what the plug-in's logger sends to the platform debug output: the test binary exports
// DebugOutputSink, which the logger looks up at run time.

#include <string>
#include <vector>

namespace rendertest {

std::vector<std::string> loggedLines();
void clearLog();
// How many recorded lines equal text exactly.
int countLine(const std::string& text);
// How many recorded lines start with prefix.
int countPrefix(const std::string& prefix);

} // namespace rendertest
