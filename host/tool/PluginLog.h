#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velmartool {

// What the tool reads in the plug-in's log of one frame (its debug output, one entry per call, an entry
// possibly several lines) when the log itself is not shown: the lines that explain a failure.

// The plug-in's warning and error lines ("[OFX] ERROR: ...", "[OpenCL GPU] Wireframe FAILED!", "Failed
// to ...", "Cannot ..."), each with the indented lines that follow it as its detail, without the "[tag]"
// prefix and the line end; in order, repeats dropped, at most `limit`.
std::vector<std::string> pluginComplaints(const std::vector<std::string>& log, std::size_t limit = 3);

// Why the plug-in did not read the scene file at `path`, in a few words taken from its log (the Alembic
// reader's refusal, the HDF5 screening's verdict, the FBX reader's error, "HDF5 Alembic archives are not
// supported by this build"); empty when the log names no such reason (the file was read, and simply has
// no camera).
std::string sceneReadFailure(const std::vector<std::string>& log, const std::string& path);

// The plug-in's log said that the scene gave no camera.
bool logSaysNoCamera(const std::vector<std::string>& log);

} // namespace velmartool
