#pragma once
// Film size, aperture and field of view of a camera from its raw properties (see deriveCamera in
// fbxr.h); the film back of each aperture format is exposed for tests and property defaults.
#include "fbxr/fbxr.h"

namespace fbxr {

// Film back of an aperture format (0..11) in inches; format 0 (custom) for any other code.
Vec2 apertureFormatFilmSize(int apertureFormat);

} // namespace fbxr
