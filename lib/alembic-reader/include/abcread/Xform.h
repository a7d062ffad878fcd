#pragma once

#include "abcread/Object.h"
#include "abcread/Property.h"
#include "abcread/TimeSampling.h"

#include <Imath/ImathMatrix.h>

#include <array>
#include <cstdint>
#include <vector>

namespace abcread {

// Op kinds as stored in the high nibble of each ".ops" byte.
enum class XformOpType : std::uint8_t {
    Scale = 0,
    Translate = 1,
    Rotate = 2,
    Matrix = 3,
    RotateX = 4,
    RotateY = 5,
    RotateZ = 6
};

// Number of channels an op of this kind consumes (3, 3, 4, 16, 1, 1, 1).
std::size_t xformOpChannelCount(XformOpType type);

class XformOp {
public:
    XformOp(XformOpType type, std::uint8_t hint); // every channel starts at 0.0
    XformOpType getType() const { return type_; }
    std::uint8_t getHint() const { return hint_; }
    std::size_t getNumChannels() const { return xformOpChannelCount(type_); }
    double getChannelValue(std::size_t i) const { return channels_.at(i); }
    void setChannelValue(std::size_t i, double v) { channels_.at(i) = v; }
    // The op's own matrix in the row-vector convention (p' = p * M); rotation angles in degrees.
    Imath::M44d getMatrix() const;

private:
    XformOpType type_;
    std::uint8_t hint_;
    std::array<double, 16> channels_{};
};

class XformSample {
public:
    const std::vector<XformOp>& getOps() const { return ops_; }
    std::vector<XformOp>& ops() { return ops_; }
    // The local matrix: for ops op0 ... opk, M = Mk * ... * M1 * M0 (the last op acts on points first).
    // Identity without ops.
    Imath::M44d getMatrix() const;
    bool getInheritsXforms() const { return inherits_; }
    void setInheritsXforms(bool v) { inherits_ = v; }

private:
    std::vector<XformOp> ops_;
    bool inherits_ = true;
};

class XformSchema {
public:
    XformSchema() = default;
    // Opens ".xform" and, when present, ".ops", ".vals", ".inherits"; throws Error when mistyped.
    explicit XformSchema(const Object& object);

    bool valid() const { return valid_; }
    // Ops from ".ops" sample 0; channel values from ".vals" at its own selected sample.
    void get(XformSample& sample, const SampleSelector& sel = SampleSelector()) const;
    XformSample getValue(const SampleSelector& sel = SampleSelector()) const;

    // Sample count and time sampling of the transform (those of ".inherits", else of ".vals").
    std::int64_t getNumSamples() const;
    const TimeSampling& getTimeSampling() const;
    // The transform's sample that sel picks, by the count and sampling above (-1 without samples).
    // The channel values themselves are read at the sample ".vals" picks by its own count.
    std::int64_t getSampleIndex(const SampleSelector& sel) const;

private:
    bool valid_ = false;
    std::vector<XformOp> ops_; // decoded once at wrap time: ".ops" is never animated
    ScalarProperty valsScalar_;
    ArrayProperty valsArray_;
    ScalarProperty inherits_;
};

// An object wrapped as a transform. Default-constructed it is invalid.
class Xform {
public:
    static bool matches(const MetaData& objectMetaData); // strict matching
    Xform() = default;
    explicit Xform(const Object& object); // Error when the schema is broken

    bool valid() const { return object_.valid() && schema_.valid(); }
    const Object& getObject() const { return object_; }
    const XformSchema& getSchema() const { return schema_; }

private:
    Object object_;
    XformSchema schema_;
};

} // namespace abcread
