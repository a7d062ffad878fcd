/*
 * Reads a transform schema from an object's .xform compound and turns its samples into matrices.
 * The constructor decodes the op list once, from sample 0 of .ops, and opens .vals (scalar or
 * array) and .inherits with type checks. get then copies the ops into a sample and fills their
 * channels in order from the selected .vals sample. Each op builds its own matrix, and XformSample
 * multiplies them into one. The sample count and time sampling come from the first valid property
 * among .inherits, scalar .vals and array .vals.
 */
#include "abcread/Xform.h"

#include "SchemaSupport.h"

#include "abcread/Error.h"
#include "abcread/SchemaMatching.h"

#include <cmath>

namespace abcread {

namespace {

constexpr double kPi = 3.141592653589793;

// The axis is passed as stored and the angle is converted from degrees to radians.
Imath::M44d axisRotation(double x, double y, double z, double degrees)
{
    Imath::M44d m;
    m.setAxisAngle(Imath::V3d(x, y, z), degrees * kPi / 180.0);
    return m;
}

} // namespace

// How many .vals entries each op consumes; get relies on these counts to split the flat value list
// among ops.
std::size_t xformOpChannelCount(XformOpType type)
{
    switch (type) {
    case XformOpType::Scale:
    case XformOpType::Translate: return 3;
    case XformOpType::Rotate: return 4;
    case XformOpType::Matrix: return 16;
    case XformOpType::RotateX:
    case XformOpType::RotateY:
    case XformOpType::RotateZ: return 1;
    }
    return 0;
}

XformOp::XformOp(XformOpType type, std::uint8_t hint) : type_(type), hint_(hint) {}

Imath::M44d XformOp::getMatrix() const
{
    const auto& c = channels_;
    Imath::M44d m; // identity
    switch (type_) {
    case XformOpType::Scale:
        m[0][0] = c[0];
        m[1][1] = c[1];
        m[2][2] = c[2];
        break;
    case XformOpType::Translate:
        // Translation goes in row 3, the translation row of an Imath matrix, which transforms row
        // vectors.
        m[3][0] = c[0];
        m[3][1] = c[1];
        m[3][2] = c[2];
        break;
    case XformOpType::Rotate: m = axisRotation(c[0], c[1], c[2], c[3]); break;
    case XformOpType::RotateX: m = axisRotation(1.0, 0.0, 0.0, c[0]); break;
    case XformOpType::RotateY: m = axisRotation(0.0, 1.0, 0.0, c[0]); break;
    case XformOpType::RotateZ: m = axisRotation(0.0, 0.0, 1.0, c[0]); break;
    // The sixteen channels are copied row by row: channel 4 * r + col fills m[r][col].
    case XformOpType::Matrix:
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
                m[r][col] = c[static_cast<std::size_t>(4 * r + col)];
        break;
    }
    return m;
}

Imath::M44d XformSample::getMatrix() const
{
    Imath::M44d m;
    // Each op's matrix goes on the left, so the last op acts on points first.
    for (const XformOp& op : ops_)
        m = op.getMatrix() * m;
    return m;
}

XformSchema::XformSchema(const Object& object)
{
    const std::string path = object.getFullName();
    const CompoundProperty xform = detail::schemaCompound(object, ".xform");
    const PropertyHeader* opsHeader = xform.findPropertyHeader(".ops");
    if (opsHeader) {
        if (opsHeader->type != PropertyType::Scalar)
            throw Error("'" + path + "/.xform/.ops' is not a scalar property");
        const ScalarProperty ops = xform.getScalar(".ops");
        detail::requireDataType(ops.getHeader(), path + "/.xform/.ops", PodType::Uint8, 0);
        if (ops.getNumSamples() > 0) {
            // Each byte is one op. The high nibble is the type and the low nibble a hint; for
            // example 0x21 gives type 2 and hint 1. Types above 6 throw rather than being cast to
            // an undeclared enumerator.
            for (const std::uint8_t code : ops.getBytes(SampleSelector::atIndex(0))) {
                const unsigned type = code >> 4;
                if (type > 6)
                    throw Error("'" + path + "/.xform/.ops' holds an unknown op code " + std::to_string(code));
                ops_.emplace_back(static_cast<XformOpType>(type), static_cast<std::uint8_t>(code & 0x0F));
            }
        }
    }
    // A scalar .vals may have any extent and holds every value in one sample, while an array .vals
    // must have extent 1. A compound .vals throws, and an absent one leaves every channel at 0.
    if (const PropertyHeader* vals = xform.findPropertyHeader(".vals")) {
        if (vals->type == PropertyType::Scalar) {
            valsScalar_ = xform.getScalar(".vals");
            detail::requireDataType(valsScalar_.getHeader(), path + "/.xform/.vals", PodType::Float64, 0);
        } else if (vals->type == PropertyType::Array) {
            valsArray_ = xform.getArray(".vals");
            detail::requireDataType(valsArray_.getHeader(), path + "/.xform/.vals", PodType::Float64, 1);
        } else {
            throw Error("'" + path + "/.xform/.vals' is a compound property");
        }
    }
    // .inherits is optional; when present it must be one Bool per sample.
    inherits_ = xform.getScalar(".inherits");
    if (inherits_.valid())
        detail::requireDataType(inherits_.getHeader(), path + "/.xform/.inherits", PodType::Bool, 1);
    detail::checkOptionalGeomProperties(xform, path);
    valid_ = true;
}

void XformSchema::get(XformSample& sample, const SampleSelector& sel) const
{
    if (!valid_)
        throw Error("reading an invalid transform schema");
    sample.ops() = ops_;
    std::vector<double> values;
    if (valsScalar_.valid() && valsScalar_.getNumSamples() > 0)
        values = valsScalar_.getDoubles(sel);
    else if (valsArray_.valid() && valsArray_.getNumSamples() > 0)
        valsArray_.get(values, sel);
    // Values are handed out in op order; missing ones leave channels at 0, extra ones are ignored.
    std::size_t next = 0;
    // Example: ops Translate then RotateX take 3 + 1 = 4 values. Given 5 values the fifth is
    // ignored; given 2, the third translate channel and the rotation stay 0.
    for (XformOp& op : sample.ops())
        for (std::size_t ch = 0; ch < op.getNumChannels() && next < values.size(); ++ch)
            op.setChannelValue(ch, values[next++]);
    // With no .inherits property, or no samples in it, the transform inherits its parent.
    bool inherits = true;
    if (inherits_.valid() && inherits_.getNumSamples() > 0)
        inherits = inherits_.getBytes(sel).at(0) != 0;
    sample.setInheritsXforms(inherits);
}

XformSample XformSchema::getValue(const SampleSelector& sel) const
{
    XformSample s;
    get(s, sel);
    return s;
}

std::int64_t XformSchema::getNumSamples() const
{
    // The priority order here matches getTimeSampling, so the sample count and the sampling always
    // describe the same property.
    if (inherits_.valid())
        return inherits_.getNumSamples();
    if (valsScalar_.valid())
        return valsScalar_.getNumSamples();
    if (valsArray_.valid())
        return valsArray_.getNumSamples();
    return 0;
}

const TimeSampling& XformSchema::getTimeSampling() const
{
    // A default-constructed sampling is returned when the schema has none of these properties. It
    // is static, so the returned reference outlives the call.
    static const TimeSampling defaultSampling;
    if (inherits_.valid())
        return inherits_.getTimeSampling();
    if (valsScalar_.valid())
        return valsScalar_.getTimeSampling();
    if (valsArray_.valid())
        return valsArray_.getTimeSampling();
    return defaultSampling;
}

std::int64_t XformSchema::getSampleIndex(const SampleSelector& sel) const
{
    // A selector on a schema without samples yields -1 here.
    return sel.indexFor(getTimeSampling(), getNumSamples());
}

bool Xform::matches(const MetaData& md)
{
    return matchesSchemaStrict(md, kXformObjTitle);
}

Xform::Xform(const Object& object) : object_(object), schema_(object) {}

} // namespace abcread
