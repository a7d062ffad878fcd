#pragma once

#include "abcread/MetaData.h"

namespace abcread {

// What a geometry parameter's values are attached to (metadata key "geoScope").
enum class GeometryScope : int {
    Constant = 0,    // "con", or no geoScope at all
    Uniform = 1,     // "uni": one per face
    Varying = 2,     // "var": one per point
    Vertex = 3,      // "vtx": one per point
    FaceVarying = 4, // "fvr": one per face corner
    Unknown = 127    // any other text
};

GeometryScope getGeometryScope(const MetaData& metaData);

} // namespace abcread
