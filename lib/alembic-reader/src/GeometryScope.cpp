/*
 * Maps an object's "geoScope" metadata value to a GeometryScope. A missing or empty value counts
 * as Constant, and the five known abbreviations map to their scopes. Any other value is Unknown.
 */
#include "abcread/GeometryScope.h"

namespace abcread {

GeometryScope getGeometryScope(const MetaData& metaData)
{
    const std::string scope = metaData.get("geoScope");
    if (scope.empty() || scope == "con")
        return GeometryScope::Constant;
    if (scope == "uni")
        return GeometryScope::Uniform;
    if (scope == "var")
        return GeometryScope::Varying;
    if (scope == "vtx")
        return GeometryScope::Vertex;
    if (scope == "fvr")
        return GeometryScope::FaceVarying;
    return GeometryScope::Unknown;
}

} // namespace abcread
