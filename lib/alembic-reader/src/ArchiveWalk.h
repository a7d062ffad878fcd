#pragma once

#include "abcread/abcread.h"

namespace abcread::detail {

// Reads every part of an archive that a caller could ask for: all objects, every property header,
// every stored sample of every scalar and array property, and the schema readers of every camera,
// xform and polymesh. Throws abcread::Error on damaged data, like any read.
void readWholeArchive(const Archive& archive);

} // namespace abcread::detail
