#pragma once

// The storage-independent interface both back ends implement; the public handles and the schemas
// sit on top of it.

#include "Hdf5FileImage.h"

#include "abcread/Archive.h"
#include "abcread/Object.h"
#include "abcread/Property.h"
#include "abcread/TimeSampling.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

namespace abcread::detail {

// Deepest object or compound nesting accepted; real files stay far below it.
constexpr std::size_t kMaxDepth = 256;

class ScalarReader {
public:
    virtual ~ScalarReader() = default;
    virtual const PropertyHeader& header() const = 0;
    virtual const TimeSampling& timeSampling() const = 0;
    // Where the property lives, for error messages ("/obj/.geom/P").
    virtual const std::string& path() const = 0;
    // Sample `index` (already range-checked by the caller) into dst of exactly extent * podSize bytes.
    virtual void read(std::int64_t index, void* dst, std::size_t bytes) const = 0;
    virtual std::vector<std::string> readStrings(std::int64_t index) const = 0;
};

class ArrayReader {
public:
    virtual ~ArrayReader() = default;
    virtual const PropertyHeader& header() const = 0;
    virtual const TimeSampling& timeSampling() const = 0;
    virtual const std::string& path() const = 0;
    virtual std::size_t count(std::int64_t index) const = 0;
    // All elements of sample `index` into dst of exactly count * extent * podSize bytes.
    virtual void read(std::int64_t index, void* dst, std::size_t bytes) const = 0;
};

class CompoundReader {
public:
    virtual ~CompoundReader() = default;
    virtual const PropertyHeader& header() const = 0;
    virtual const std::string& path() const = 0;
    // Listing every sub-property. The HDF5 back end lists only when asked: lookups by name never
    // need the list, and they avoid the HDF5 library's attribute-table code.
    virtual std::size_t numProperties() const = 0;
    virtual const PropertyHeader& propertyHeader(std::size_t i) const = 0; // i checked by the caller
    // A sub-property's header by name, nullptr when absent; valid as long as the reader.
    virtual const PropertyHeader* find(const std::string& name) const = 0;
    // Opens a sub-property whose header came from find() or propertyHeader().
    virtual std::shared_ptr<CompoundReader> compound(const PropertyHeader& h) const = 0;
    virtual std::shared_ptr<ScalarReader> scalar(const PropertyHeader& h) const = 0;
    virtual std::shared_ptr<ArrayReader> array(const PropertyHeader& h) const = 0;
};

class ObjectReader {
public:
    virtual ~ObjectReader() = default;
    virtual std::size_t numChildren() const = 0;
    virtual const ObjectHeader& childHeader(std::size_t i) const = 0; // i checked by the caller
    virtual std::optional<std::size_t> findChild(const std::string& name) const = 0;
    virtual std::shared_ptr<ObjectReader> child(std::size_t i) const = 0;
    virtual std::shared_ptr<CompoundReader> properties() const = 0;
    // Storage location (file offset or HDF5 address), to refuse cycles in the object tree.
    virtual std::uint64_t location() const = 0;
};

class ArchiveReader {
public:
    virtual ~ArchiveReader() = default;
    virtual CoreType coreType() const = 0;
    virtual const std::string& name() const = 0;
    virtual const ObjectHeader& topHeader() const = 0;
    virtual std::shared_ptr<ObjectReader> top() const = 0;
    virtual const std::vector<TimeSampling>& timeSamplings() const = 0;

    // Records that the object stored at `location` is `fullName`. A damaged file can make several
    // parents share one object; walking such a tree repeats work exponentially, so that throws Error.
    void claimObjectLocation(std::uint64_t location, const std::string& fullName) const;

private:
    mutable std::mutex ownersMutex_; // guards owners_; handles may be copied across threads
    mutable std::unordered_map<std::uint64_t, std::string> owners_;
};

// What an Object handle points at.
struct ObjectNode {
    std::shared_ptr<const ArchiveReader> archive; // keeps the file open
    std::shared_ptr<ObjectNode> parent;
    ObjectHeader header;
    std::shared_ptr<ObjectReader> reader;
    std::size_t depth = 0;
};

class FileReader;

// Both back ends: open or return nullptr (never throw). The Ogawa back end reads the file through
// one descriptor; the HDF5 back end opens a file image (the bytes the screening saw), and `name` is
// what the archive reports as its file name.
std::shared_ptr<ArchiveReader> openOgawaArchive(const std::string& path);
std::shared_ptr<ArchiveReader> openHdf5Archive(const FileImage& image, const std::string& name);
// Whether the file carries the HDF5 signature: what the HDF5 road looks for before it reads a file
// whole, and how builds without the HDF5 back end still recognise an HDF5 archive.
bool hasHdf5Signature(const std::string& path);
bool hasHdf5Signature(const FileReader& file);

// Positions of sibling names, for constant-time lookups (a damaged file may list very many).
class NameIndex {
public:
    // False when the name is already present: siblings must have distinct names.
    bool add(const std::string& name, std::size_t position) { return positions_.try_emplace(name, position).second; }
    std::optional<std::size_t> find(const std::string& name) const
    {
        const auto it = positions_.find(name);
        return it == positions_.end() ? std::nullopt : std::optional<std::size_t>(it->second);
    }

private:
    std::unordered_map<std::string, std::size_t> positions_;
};

} // namespace abcread::detail
