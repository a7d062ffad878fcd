/*
 * Reads polygon mesh samples. The PolyMeshSchema constructor finds the object's .geom compound and
 * binds positions, face indices, face counts and self bounds, each requested with its expected pod
 * type and extent. It also binds an optional uv parameter in either plain or indexed form. get
 * fills a PolyMeshSample from one selector, and UvParam::getIndexed fills a UvSample, building
 * indices when the file stores none.
 */
#include "abcread/PolyMesh.h"

#include "SchemaSupport.h"

#include "abcread/Error.h"
#include "abcread/SchemaMatching.h"

#include <numeric>

namespace abcread {

void PolyMeshSample::reset()
{
    valid_ = false;
    positions_.clear();
    faceIndices_.clear();
    faceCounts_.clear();
    selfBounds_.makeEmpty();
}

void UvSample::reset()
{
    valid_ = false;
    vals_.clear();
    indices_.clear();
    scope_ = GeometryScope::Constant;
    indexed_ = false;
}

UvParam::UvParam(ArrayProperty values, ArrayProperty indices) : values_(std::move(values)), indices_(std::move(indices))
{
}

GeometryScope UvParam::getScope() const
{
    return values_.valid() ? getGeometryScope(values_.getMetaData()) : GeometryScope::Unknown;
}

std::int64_t UvParam::getNumSamples() const
{
    return values_.valid() ? values_.getNumSamples() : 0;
}

void UvParam::getIndexed(UvSample& sample, const SampleSelector& sel) const
{
    if (!values_.valid())
        throw Error("reading an invalid uv parameter");
    // valid_ is cleared first, so a read that throws leaves the sample marked invalid instead of
    // mixing old and new data.
    sample.valid_ = false;
    values_.get(sample.vals_, sel);
    if (indices_.valid()) {
        indices_.get(sample.indices_, sel);
    } else {
        // Without an indices property each value indexes itself, e.g. three values give indices 0,
        // 1, 2, so callers can always use the indexed form.
        sample.indices_.resize(sample.vals_.size());
        std::iota(sample.indices_.begin(), sample.indices_.end(), std::uint32_t{0});
    }
    sample.scope_ = getScope();
    // indexed_ records whether the indices came from the file, not whether the sample has any.
    sample.indexed_ = indices_.valid();
    sample.valid_ = true;
}

PolyMeshSchema::PolyMeshSchema(const Object& object)
{
    const std::string path = object.getFullName();
    const CompoundProperty geom = detail::schemaCompound(object, ".geom");
    positions_ = detail::requireArray(geom, path, "P", PodType::Float32, 3);
    faceIndices_ = detail::requireArray(geom, path, ".faceIndices", PodType::Int32, 1);
    faceCounts_ = detail::requireArray(geom, path, ".faceCounts", PodType::Int32, 1);
    // selfBnds is a scalar, so it is checked here rather than through requireArray; it must be six
    // float64 values, min corner then max corner.
    selfBounds_ = geom.getScalar(".selfBnds");
    if (!selfBounds_.valid())
        throw Error("'" + path + "/.geom/.selfBnds' is missing");
    detail::requireDataType(selfBounds_.getHeader(), path + "/.geom/.selfBnds", PodType::Float64, 6);
    // Velocities are optional, only their type is checked when present, and get does not read
    // them.
    const ArrayProperty velocities = geom.getArray(".velocities");
    if (velocities.valid())
        detail::requireDataType(velocities.getHeader(), path + "/.geom/.velocities", PodType::Float32, 3);
    detail::checkOptionalGeomProperties(geom, path);

    // A uv stored as a plain array has no index property, so UvParam receives an invalid
    // ArrayProperty and builds indices at read time.
    if (const PropertyHeader* uv = geom.findPropertyHeader("uv")) {
        if (uv->type == PropertyType::Array) {
            uvs_ = UvParam(detail::requireArray(geom, path, "uv", PodType::Float32, 2), ArrayProperty());
        } else if (uv->type == PropertyType::Compound) {
            const CompoundProperty c = geom.getCompound("uv");
            const std::string uvPath = path + "/.geom";
            uvs_ = UvParam(detail::requireArray(c, uvPath, ".vals", PodType::Float32, 2),
                           detail::requireArray(c, uvPath, ".indices", PodType::Uint32, 1));
        } else {
            throw Error("'" + path + "/.geom/uv' is a scalar property");
        }
    }
}

void PolyMeshSchema::get(PolyMeshSample& sample, const SampleSelector& sel) const
{
    if (!valid())
        throw Error("reading an invalid mesh schema");
    sample.valid_ = false;
    positions_.get(sample.positions_, sel);
    faceIndices_.get(sample.faceIndices_, sel);
    faceCounts_.get(sample.faceCounts_, sel);
    double b[6];
    // The bounds index comes from selfBounds_'s own time sampling and sample count, which may
    // differ from those of positions.
    selfBounds_.readRaw(selfBounds_.getSampleIndex(sel), b, sizeof b);
    sample.selfBounds_ = Imath::Box3d(Imath::V3d(b[0], b[1], b[2]), Imath::V3d(b[3], b[4], b[5]));
    sample.valid_ = true;
}

std::int64_t PolyMeshSchema::getNumSamples() const
{
    // Sample count, time sampling and sample index for the whole mesh are taken from positions
    // alone.
    return positions_.valid() ? positions_.getNumSamples() : 0;
}

const TimeSampling& PolyMeshSchema::getTimeSampling() const
{
    return positions_.getTimeSampling();
}

std::int64_t PolyMeshSchema::getSampleIndex(const SampleSelector& sel) const
{
    return positions_.getSampleIndex(sel);
}

bool PolyMesh::matches(const MetaData& md)
{
    return matchesSchemaStrict(md, kPolyMeshObjTitle);
}

PolyMesh::PolyMesh(const Object& object) : object_(object), schema_(object) {}

} // namespace abcread
