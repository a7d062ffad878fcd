/*
 * Implements the user-facing property handles, thin wrappers around shared reader objects. A
 * default-constructed handle has no reader: header and time sampling accessors throw for it, while
 * compound lookups return empty handles or zero. Typed reads resolve a SampleSelector to an index
 * through the property's own time sampling. Raw reads then check the index against numSamples,
 * reject string types, and match the caller's byte count against the header before delegating to
 * the reader.
 */
#include "Readers.h"

#include "abcread/Error.h"

#include <cstring>
#include <string>

namespace abcread {

namespace {

const char* typeName(PropertyType t)
{
    // Names a property type for error messages; values outside the listed cases give "?".
    switch (t) {
    case PropertyType::Compound: return "compound";
    case PropertyType::Scalar: return "scalar";
    case PropertyType::Array: return "array";
    }
    return "?";
}

void checkIndex(std::int64_t index, const PropertyHeader& h, const std::string& path)
{
    // Valid indices run from 0 to numSamples - 1, so a property with no samples rejects every
    // index.
    if (index < 0 || index >= static_cast<std::int64_t>(h.numSamples))
        throw Error("invalid sample index " + std::to_string(index) + " for '" + path + "' with " +
                    std::to_string(h.numSamples) + " samples");
}

void checkNotString(const PropertyHeader& h, const std::string& path)
{
    // Strings, wide strings and unknown types have podSize 0 and cannot be copied as raw bytes.
    if (podSize(h.dataType.pod) == 0)
        throw Error("'" + path + "' holds " + podName(h.dataType.pod) + " values, not plain numbers");
}

} // namespace

// ScalarProperty -----------------------------------------------------------------------------------

ScalarProperty::ScalarProperty(std::shared_ptr<detail::ScalarReader> reader) : reader_(std::move(reader)) {}

const PropertyHeader& ScalarProperty::getHeader() const
{
    if (!reader_)
        throw Error("header of an invalid scalar property");
    return reader_->header();
}

const TimeSampling& ScalarProperty::getTimeSampling() const
{
    if (!reader_)
        throw Error("time sampling of an invalid scalar property");
    return reader_->timeSampling();
}

std::int64_t ScalarProperty::getSampleIndex(const SampleSelector& sel) const
{
    return sel.indexFor(getTimeSampling(), getNumSamples());
}

void ScalarProperty::readRaw(std::int64_t index, void* dst, std::size_t bytes) const
{
    const PropertyHeader& h = getHeader();
    checkIndex(index, h, reader_->path());
    checkNotString(h, reader_->path());
    // A scalar sample is exactly one element, so bytes must equal elementSize; PolyMesh reads its
    // six-double bounds with 48 bytes.
    if (bytes != h.dataType.elementSize())
        throw Error("reading '" + reader_->path() + "' into " + std::to_string(bytes) + " bytes instead of " +
                    std::to_string(h.dataType.elementSize()));
    reader_->read(index, dst, bytes);
}

std::vector<double> ScalarProperty::getDoubles(const SampleSelector& sel) const
{
    const PropertyHeader& h = getHeader();
    if (h.dataType.pod != PodType::Float64)
        throw Error("'" + reader_->path() + "' holds " + podName(h.dataType.pod) + ", expected float64_t");
    // One double per extent component; readRaw then rejects the buffer if elementSize disagrees.
    std::vector<double> out(h.dataType.extent);
    readRaw(getSampleIndex(sel), out.data(), out.size() * sizeof(double));
    return out;
}

std::vector<std::uint8_t> ScalarProperty::getBytes(const SampleSelector& sel) const
{
    const PropertyHeader& h = getHeader();
    // Accepts any one-byte pod type: bool, int8 or uint8.
    if (podSize(h.dataType.pod) != 1)
        throw Error("'" + reader_->path() + "' holds " + podName(h.dataType.pod) + ", expected one-byte values");
    std::vector<std::uint8_t> out(h.dataType.extent);
    readRaw(getSampleIndex(sel), out.data(), out.size());
    return out;
}

std::vector<std::string> ScalarProperty::getStrings(const SampleSelector& sel) const
{
    const PropertyHeader& h = getHeader();
    if (h.dataType.pod != PodType::String)
        throw Error("'" + reader_->path() + "' holds " + podName(h.dataType.pod) + ", expected string");
    const std::int64_t index = getSampleIndex(sel);
    // String reads bypass readRaw, so the index is checked here before the reader is asked.
    checkIndex(index, h, reader_->path());
    return reader_->readStrings(index);
}

// ArrayProperty ------------------------------------------------------------------------------------

ArrayProperty::ArrayProperty(std::shared_ptr<detail::ArrayReader> reader) : reader_(std::move(reader)) {}

const PropertyHeader& ArrayProperty::getHeader() const
{
    if (!reader_)
        throw Error("header of an invalid array property");
    return reader_->header();
}

const TimeSampling& ArrayProperty::getTimeSampling() const
{
    if (!reader_)
        throw Error("time sampling of an invalid array property");
    return reader_->timeSampling();
}

std::int64_t ArrayProperty::getSampleIndex(const SampleSelector& sel) const
{
    return sel.indexFor(getTimeSampling(), getNumSamples());
}

std::size_t ArrayProperty::getCount(std::int64_t index) const
{
    const PropertyHeader& h = getHeader();
    checkIndex(index, h, reader_->path());
    // Element counts are refused for string properties, matching readRaw.
    checkNotString(h, reader_->path());
    return reader_->count(index);
}

void ArrayProperty::readRaw(std::int64_t index, void* dst, std::size_t bytes) const
{
    const PropertyHeader& h = getHeader();
    checkIndex(index, h, reader_->path());
    checkNotString(h, reader_->path());
    const std::size_t count = reader_->count(index);
    // The expected size is the sample's element count times elementSize, e.g. 10 elements of 12
    // bytes need 120.
    if (bytes != count * h.dataType.elementSize())
        throw Error("reading '" + reader_->path() + "' into " + std::to_string(bytes) + " bytes instead of " +
                    std::to_string(count * h.dataType.elementSize()));
    // Empty samples return before reaching the reader, so a null dst from an empty buffer is never
    // passed on.
    if (bytes == 0)
        return;
    reader_->read(index, dst, bytes);
}

void ArrayProperty::checkElementSize(std::size_t bytes) const
{
    const PropertyHeader& h = getHeader();
    checkNotString(h, reader_->path());
    // Lets a caller check a destination type's element size without reading any sample.
    if (bytes != h.dataType.elementSize())
        throw Error("'" + reader_->path() + "' has " + std::to_string(h.dataType.elementSize()) +
                    "-byte elements, read as " + std::to_string(bytes) + "-byte ones");
}

// CompoundProperty ---------------------------------------------------------------------------------

CompoundProperty::CompoundProperty(std::shared_ptr<detail::CompoundReader> reader) : reader_(std::move(reader)) {}

const PropertyHeader& CompoundProperty::getHeader() const
{
    if (!reader_)
        throw Error("header of an invalid compound property");
    return reader_->header();
}

std::size_t CompoundProperty::getNumProperties() const
{
    // An invalid compound reports no sub-properties instead of throwing.
    return reader_ ? reader_->numProperties() : 0;
}

const PropertyHeader& CompoundProperty::getPropertyHeader(std::size_t i) const
{
    // reader_ is tested before its path is used in the message, since an invalid handle has none.
    if (!reader_ || i >= reader_->numProperties())
        throw Error("property index " + std::to_string(i) + " out of range in '" +
                    (reader_ ? reader_->path() : std::string("?")) + "'");
    return reader_->propertyHeader(i);
}

const PropertyHeader* CompoundProperty::findPropertyHeader(const std::string& name) const
{
    if (!reader_)
        return nullptr;
    // Returns null both for an invalid compound and for a name that is not present.
    return reader_->find(name);
}

namespace {

// The header of sub-property `name` when it exists; Error when it has another property type.
const PropertyHeader* findTyped(const detail::CompoundReader& reader, const std::string& name, PropertyType wanted)
{
    const PropertyHeader* h = reader.find(name);
    // A missing name returns null so the getters give an invalid handle, while a name of the wrong
    // kind throws.
    if (h && h->type != wanted)
        throw Error("'" + reader.path() + "/" + name + "' is a " + typeName(h->type) + " property, expected " +
                    typeName(wanted));
    return h;
}

} // namespace

CompoundProperty CompoundProperty::getCompound(const std::string& name) const
{
    if (!reader_)
        return CompoundProperty();
    const PropertyHeader* h = findTyped(*reader_, name, PropertyType::Compound);
    // The found header is handed back to the reader, which builds the child reader from it.
    return h ? CompoundProperty(reader_->compound(*h)) : CompoundProperty();
}

ScalarProperty CompoundProperty::getScalar(const std::string& name) const
{
    if (!reader_)
        return ScalarProperty();
    const PropertyHeader* h = findTyped(*reader_, name, PropertyType::Scalar);
    return h ? ScalarProperty(reader_->scalar(*h)) : ScalarProperty();
}

ArrayProperty CompoundProperty::getArray(const std::string& name) const
{
    if (!reader_)
        return ArrayProperty();
    const PropertyHeader* h = findTyped(*reader_, name, PropertyType::Array);
    return h ? ArrayProperty(reader_->array(*h)) : ArrayProperty();
}

} // namespace abcread
