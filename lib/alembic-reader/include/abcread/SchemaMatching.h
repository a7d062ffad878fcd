#pragma once

#include "abcread/MetaData.h"

#include <string_view>

namespace abcread {

// Object titles of the schemas this reader understands.
inline constexpr std::string_view kPolyMeshObjTitle = "AbcGeom_PolyMesh_v1:.geom";
inline constexpr std::string_view kXformObjTitle = "AbcGeom_Xform_v3:.xform";
inline constexpr std::string_view kCameraObjTitle = "AbcGeom_Camera_v1:.geom";

// Strict matching: the header's "schemaObjTitle", or its "schema", equals the full object title
// ("AbcGeom_PolyMesh_v1:.geom"). A bare "schema=AbcGeom_PolyMesh_v1" is not enough.
bool matchesSchemaStrict(const MetaData& objectMetaData, std::string_view objTitle);

} // namespace abcread
