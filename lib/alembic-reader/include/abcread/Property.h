#pragma once

#include "abcread/MetaData.h"
#include "abcread/TimeSampling.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace abcread {

namespace detail {
class CompoundReader;
class ScalarReader;
class ArrayReader;
} // namespace detail

// Plain-old-data element types, numbered as stored in files.
enum class PodType : std::uint8_t {
    Bool = 0,
    Uint8,
    Int8,
    Uint16,
    Int16,
    Uint32,
    Int32,
    Uint64,
    Int64,
    Float16,
    Float32,
    Float64,
    String,
    Wstring,
    Unknown = 127
};

// Bytes of one POD value; 0 for strings and Unknown (their size varies or is undefined).
std::size_t podSize(PodType pod);
// The name used in metadata ("float32_t", "int32_t", ...), "UNKNOWN" for Unknown.
const char* podName(PodType pod);

// A POD and how many of them make one value (extent 1...255).
struct DataType {
    PodType pod = PodType::Unknown;
    std::uint8_t extent = 0;
    std::size_t elementSize() const { return podSize(pod) * extent; }
    bool operator==(const DataType&) const = default;
};

enum class PropertyType { Compound, Scalar, Array };

struct PropertyHeader {
    std::string name;
    PropertyType type = PropertyType::Compound;
    MetaData metaData;
    // The rest is meaningful for scalar and array properties only.
    DataType dataType;
    bool scalarLike = false; // an array whose samples each hold one element
    std::uint32_t timeSamplingIndex = 0;
    std::uint32_t numSamples = 0;
    std::uint32_t firstChangedIndex = 0;
    std::uint32_t lastChangedIndex = 0;
    bool isConstant() const { return firstChangedIndex == 0 && lastChangedIndex == 0; }
};

// A property holding one value of `extent` PODs per sample.
class ScalarProperty {
public:
    ScalarProperty() = default;
    explicit ScalarProperty(std::shared_ptr<detail::ScalarReader> reader);

    bool valid() const { return reader_ != nullptr; }
    const PropertyHeader& getHeader() const;
    const std::string& getName() const { return getHeader().name; }
    const MetaData& getMetaData() const { return getHeader().metaData; }
    const DataType& getDataType() const { return getHeader().dataType; }
    std::int64_t getNumSamples() const { return getHeader().numSamples; }
    const TimeSampling& getTimeSampling() const;
    // The sample index sel picks (-1 without samples).
    std::int64_t getSampleIndex(const SampleSelector& sel) const;

    // Copies the raw little-endian-decoded value of sample `index` into dst, which must hold exactly
    // extent * podSize bytes (non-string PODs only). Throws Error on a bad index or damaged sample.
    void readRaw(std::int64_t index, void* dst, std::size_t bytes) const;
    // The value as doubles; the POD must be float64 (Error otherwise).
    std::vector<double> getDoubles(const SampleSelector& sel) const;
    // The value as bytes; the POD must be uint8, int8 or bool.
    std::vector<std::uint8_t> getBytes(const SampleSelector& sel) const;
    // The value as strings (POD string).
    std::vector<std::string> getStrings(const SampleSelector& sel) const;

private:
    std::shared_ptr<detail::ScalarReader> reader_;
};

// A property holding a variable number of elements (each `extent` PODs) per sample.
class ArrayProperty {
public:
    ArrayProperty() = default;
    explicit ArrayProperty(std::shared_ptr<detail::ArrayReader> reader);

    bool valid() const { return reader_ != nullptr; }
    const PropertyHeader& getHeader() const;
    const std::string& getName() const { return getHeader().name; }
    const MetaData& getMetaData() const { return getHeader().metaData; }
    const DataType& getDataType() const { return getHeader().dataType; }
    std::int64_t getNumSamples() const { return getHeader().numSamples; }
    const TimeSampling& getTimeSampling() const;
    std::int64_t getSampleIndex(const SampleSelector& sel) const;

    // Number of elements in sample `index`.
    std::size_t getCount(std::int64_t index) const;
    // Copies all elements of sample `index` into dst, which must hold exactly
    // count * extent * podSize bytes (non-string PODs only).
    void readRaw(std::int64_t index, void* dst, std::size_t bytes) const;

    // Reads the sample sel picks straight into out (resized to the element count, capacity kept).
    // T must be exactly one element: sizeof(T) == extent * podSize of the stored POD.
    template <class T>
    void get(std::vector<T>& out, const SampleSelector& sel) const
    {
        const std::int64_t index = getSampleIndex(sel);
        checkElementSize(sizeof(T));
        const std::size_t count = getCount(index);
        out.resize(count);
        readRaw(index, out.data(), count * sizeof(T));
    }

private:
    void checkElementSize(std::size_t bytes) const; // Error when T does not match the stored type
    std::shared_ptr<detail::ArrayReader> reader_;
};

// A named, ordered list of sub-properties. Lookups by name are exact.
class CompoundProperty {
public:
    CompoundProperty() = default;
    explicit CompoundProperty(std::shared_ptr<detail::CompoundReader> reader);

    bool valid() const { return reader_ != nullptr; }
    const PropertyHeader& getHeader() const;
    const std::string& getName() const { return getHeader().name; }
    const MetaData& getMetaData() const { return getHeader().metaData; }

    std::size_t getNumProperties() const;
    const PropertyHeader& getPropertyHeader(std::size_t i) const;            // Error when i is out of range
    const PropertyHeader* findPropertyHeader(const std::string& name) const; // nullptr when absent

    // Each returns an invalid handle when no sub-property has that name, and throws Error when one
    // exists but has another property type or cannot be opened.
    CompoundProperty getCompound(const std::string& name) const;
    ScalarProperty getScalar(const std::string& name) const;
    ArrayProperty getArray(const std::string& name) const;

private:
    std::shared_ptr<detail::CompoundReader> reader_;
};

} // namespace abcread
