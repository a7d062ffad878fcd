#pragma once

// Which named properties feed which fields of the scene's elements, shared by loading (resolving
// the file's properties) and animation (getPropertyValue / setPropertyValue).

#include <string_view>

#include "Properties.h"
#include "fbxr/fbxr.h"

namespace fbxr {

// Node transform properties from the object's records, its template and the defaults.
TransformProps resolveTransformProps(const PropertyLookup& lookup);

// Camera properties from the camera attribute's records and its template.
CameraProps resolveCameraProps(const PropertyLookup& lookup);

// Maps a file InheritType code to the inherit mode (absent or unknown codes are Normal).
InheritMode inheritModeFromCode(std::int64_t code);

} // namespace fbxr
