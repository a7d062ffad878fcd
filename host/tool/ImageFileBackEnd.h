#pragma once

// What both image-file back ends (OpenImageIO, the built-in one) share; not part of the tool's interface.
#include "Raster.h"

#include <string>

namespace velmartool {

// The file name's extension in lower case, without the dot; empty when there is none.
std::string lowerExtension(const std::string& path);

// Throws std::runtime_error unless `path` is an existing regular file: a device or a pipe would block
// the reader or never end.
void requireRegularFile(const std::string& path);

} // namespace velmartool
