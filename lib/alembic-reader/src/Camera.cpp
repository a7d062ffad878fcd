/*
 * Wraps an object as a camera. At construction the schema finds the ".geom/.core" scalar and
 * requires it to hold 16 doubles. Each get copies the selected sample's 16 values straight into a
 * CameraSample, replacing the defaults the sample starts with.
 */
#include "abcread/Camera.h"

#include "SchemaSupport.h"

#include "abcread/Error.h"
#include "abcread/SchemaMatching.h"

namespace abcread {

// These sixteen defaults sit in the same order that readRaw fills, and a successful get overwrites
// all of them.
CameraSample::CameraSample()
    : values_{35.0, 3.6, 0.0, 2.4, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 5.6, 5.0, 0.0, 0.020833333333333332, 0.1, 100000.0}
{
}

CameraSchema::CameraSchema(const Object& object)
{
    const CompoundProperty geom = detail::schemaCompound(object, ".geom");
    const std::string where = object.getFullName() + "/.geom/.core";
    core_ = geom.getScalar(".core");
    if (!core_.valid())
        throw Error("'" + where + "' is missing");
    // Float64 with an extent of 16 is exactly the 16 * sizeof(double) bytes that get copies in one
    // readRaw.
    detail::requireDataType(core_.getHeader(), where, PodType::Float64, 16);
    detail::checkOptionalGeomProperties(geom, object.getFullName());
}

void CameraSchema::get(CameraSample& sample, const SampleSelector& sel) const
{
    if (!core_.valid())
        throw Error("reading an invalid camera schema");
    // getSampleIndex gives -1 when the property has no samples, and readRaw then fails rather than
    // reading anything.
    core_.readRaw(core_.getSampleIndex(sel), sample.values().data(), sizeof(double) * 16);
}

CameraSample CameraSchema::getValue(const SampleSelector& sel) const
{
    CameraSample s;
    get(s, sel);
    return s;
}

std::int64_t CameraSchema::getNumSamples() const
{
    return core_.valid() ? core_.getNumSamples() : 0;
}

const TimeSampling& CameraSchema::getTimeSampling() const
{
    return core_.getTimeSampling();
}

std::int64_t CameraSchema::getSampleIndex(const SampleSelector& sel) const
{
    return core_.getSampleIndex(sel);
}

bool Camera::matches(const MetaData& md)
{
    return matchesSchemaStrict(md, kCameraObjTitle);
}

// schema_ is built from the same object and throws Error on a broken schema, so no half-made
// Camera is ever returned.
Camera::Camera(const Object& object) : object_(object), schema_(object) {}

} // namespace abcread
