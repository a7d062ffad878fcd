#pragma once

#include <ostream>
#include <string>

namespace velmartool {

// Prints the plug-ins of a bundle (identifier, version, API). Returns the process exit status; errors
// (missing file, no entry points, not a bundle) go to `err` and give a non-zero status.
int runList(const std::string& bundle, std::ostream& out, std::ostream& err);

} // namespace velmartool
