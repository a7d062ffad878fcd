#pragma once

#include <ostream>
#include <string>

namespace velmartool {

// Prints the plug-ins of a bundle (identifier, version, API). Returns the process exit status; errors
// (missing file, no entry points, not a bundle) go to `err` and give a non-zero status.
int runList(const std::string& bundle, std::ostream& out, std::ostream& err);

// Prints the tool's version ("velmar 1.1") and the version of each plug-in in the bundle
// ("com.velmar.ofx 1.1 (bundle path)"). A bundle that cannot be read is said on `err`, status 1.
int runVersion(const std::string& toolVersion, const std::string& bundle, std::ostream& out, std::ostream& err);

} // namespace velmartool
