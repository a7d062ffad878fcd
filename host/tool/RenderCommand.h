#pragma once

#include "ToolOptions.h"

#include <ostream>

namespace velmartool {

// Loads the bundle into our host, makes one instance, sets its parameters and renders every frame of
// the range into image files, with one progress line per frame on `out`. Returns the exit status:
// 0 when every frame rendered, 1 otherwise (the reason goes to `err`).
int runRender(const RenderOptions& options, std::ostream& out, std::ostream& err);

} // namespace velmartool
