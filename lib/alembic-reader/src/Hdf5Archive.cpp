/*
 * Reads an archive stored as HDF5 from an in-memory file image and exposes its objects, properties
 * and time samplings through the reader interfaces. openHdf5Archive opens the image, checks the
 * root "abc_version" attribute, reads the time samplings from root attributes and builds an object
 * reader for the "ABC" group. Object readers list child groups and hand out compound readers over
 * each ".prop" group; these parse per-property ".info" attributes into headers and create scalar
 * readers (samples are attributes) or array readers (samples are datasets). All readers share one
 * Hdf5Shared through a shared_ptr, keeping the image, file id and time samplings alive while any
 * reader exists. HDF5 calls are made while holding hdf5Mutex(), and failures surface as Error
 * exceptions, which openHdf5Archive turns into a null result.
 */
#include "Hdf5Handle.h"
#include "Readers.h"

#include "abcread/Error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace abcread::detail {

// One process-wide mutex serialises HDF5 calls; it is recursive because locked methods nest, e.g.
// child() builds an object reader whose constructor locks again, and openHdf5Archive calls
// properties() while already holding it.
std::recursive_mutex& hdf5Mutex()
{
    // A function-local static is initialised once, thread-safely, on first use, so every caller
    // gets the same mutex.
    static std::recursive_mutex m;
    return m;
}

// Runs its body once per process however many archives are opened; later calls return at once.
void silenceHdf5Errors()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::lock_guard lock(hdf5Mutex());
        // With no handler installed HDF5 prints nothing on failure, so the reader relies on each
        // call's return value instead.
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        // A file naming a filter HDF5 does not know would make it load filter plug-ins from
        // HDF5_PLUGIN_PATH or its default folder: code from outside, linked to a shared HDF5 of its
        // own, inside the host. Archives use only the built-in deflate filter.
        H5PLset_loading_state(0);
    });
}

namespace {

// Compression can make a dataset far larger than the file, so an array's size is bounded before
// anything is allocated for it: at most 64 times the file size (real data compresses far less),
// at least 64 MiB, never more than 2 GiB; and never more than this many values.
constexpr hsize_t kMaxArrayValues = hsize_t{1} << 28;
// Worked limits: a 100 KiB file gives 6.25 MiB, raised to this 64 MiB floor; a 10 MiB file gives
// 640 MiB; a file of 32 MiB or more gets the 2 GiB cap below.
constexpr hsize_t kMinArrayBytesLimit = hsize_t{64} << 20;
constexpr hsize_t kMaxArrayBytesLimit = hsize_t{2} << 30;
// Longest metadata string or link name accepted.
constexpr std::size_t kMaxTextBytes = 1 << 20;

// Per-archive state built once in openHdf5Archive and then reached only through a pointer to
// const, so readers only read it.
struct Hdf5Shared {
    FileImage image; // the bytes the file is opened from; declared first, so it outlives `file`
    Hid file;
    std::string name;
    // Entry 0 is the implicit default sampling; parseHeader rejects any header whose index is past
    // the end, so timeSampling() lookups on parsed headers stay in range.
    std::vector<TimeSampling> timeSamplings;
    hsize_t arrayBytesLimit = kMinArrayBytesLimit; // see kMaxArrayValues
};
using SharedPtr = std::shared_ptr<const Hdf5Shared>;

// Example: parent "" or "/" with "xform" gives "/xform"; parent "/a" with "b" gives "/a/b".
std::string childPath(const std::string& parent, const std::string& name)
{
    return parent.empty() || parent == "/" ? "/" + name : parent + "/" + name;
}

// An absent attribute, or a failed existence check (negative result), yields an empty handle, so
// callers test valid() instead of catching.
Hid openAttribute(hid_t loc, const std::string& name)
{
    if (H5Aexists(loc, name.c_str()) <= 0)
        return {};
    return Hid(H5Aopen(loc, name.c_str(), H5P_DEFAULT), H5Aclose);
}

bool linkExists(hid_t loc, const std::string& name)
{
    return H5Lexists(loc, name.c_str(), H5P_DEFAULT) > 0;
}

// Throws instead of returning an empty handle, separating a missing link from a link that exists
// but does not open as a group; `what` names the item in the message.
Hid openGroup(hid_t loc, const std::string& name, const std::string& what)
{
    if (!linkExists(loc, name))
        throw Error(what + " is missing from the file");
    Hid g(H5Gopen2(loc, name.c_str(), H5P_DEFAULT), H5Gclose);
    if (!g.valid())
        throw Error(what + " is not an HDF5 group");
    return g;
}

// Number of elements of a dataspace and its class; -1 elements for a space we do not accept.
struct SpaceInfo {
    H5S_class_t cls = H5S_NO_CLASS;
    int rank = 0;
    // Stays -1 for an invalid space id; H5Sget_simple_extent_npoints also returns a negative value
    // on failure, so callers' checks reject both.
    hssize_t points = -1;
};

// An invalid space id leaves H5S_NO_CLASS and -1 points, which every caller's shape test refuses.
SpaceInfo describeSpace(hid_t space)
{
    SpaceInfo s;
    if (space < 0)
        return s;
    s.cls = H5Sget_simple_extent_type(space);
    s.rank = H5Sget_simple_extent_ndims(space);
    s.points = H5Sget_simple_extent_npoints(space);
    return s;
}

// A metadata attribute: scalar fixed-length string. Absent means empty.
MetaData readMetaAttribute(hid_t loc, const std::string& name, const std::string& where)
{
    // Absence is not an error and yields default MetaData; an attribute that exists but has the
    // wrong kind throws.
    Hid attr = openAttribute(loc, name);
    if (!attr.valid())
        return {};
    Hid type(H5Aget_type(attr.get()), H5Tclose);
    Hid space(H5Aget_space(attr.get()), H5Sclose);
    if (!type.valid() || H5Tget_class(type.get()) != H5T_STRING || H5Tis_variable_str(type.get()) != 0 ||
        describeSpace(space.get()).cls != H5S_SCALAR)
        throw Error(where + ": metadata attribute '" + name + "' is not a fixed-length string");
    // H5Tget_size returns 0 on failure, so the zero test also rejects a failed query; the upper
    // bound caps the allocation below.
    const std::size_t size = H5Tget_size(type.get());
    if (size == 0 || size > kMaxTextBytes)
        throw Error(where + ": metadata attribute '" + name + "' has an unreasonable size");
    // The buffer is exactly the type's size, so the read fills it including any padding bytes.
    std::string text(size, '\0');
    if (H5Aread(attr.get(), type.get(), text.data()) < 0)
        throw Error(where + ": cannot read metadata attribute '" + name + "'");
    // Fixed-length strings may be NUL-padded; cutting at the first NUL keeps padding out of the
    // parser, e.g. a 6-byte "a=b\0\0\0" becomes "a=b".
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return MetaData::parse(text);
}

// Does an HDF5 type hold the POD as stored by the writer (class, size, sign, little-endian)?
bool typeMatchesPod(hid_t type, PodType pod)
{
    // Size is compared first, so a 4-byte float stored where Float64 is expected fails; byte order
    // is checked only above one byte, since a single byte has none. String and any pod not listed
    // fall to the default and never match.
    const H5T_class_t cls = H5Tget_class(type);
    const std::size_t size = H5Tget_size(type);
    if (size != podSize(pod))
        return false;
    if (size > 1 && H5Tget_order(type) != H5T_ORDER_LE)
        return false;
    switch (pod) {
    case PodType::Float16:
    case PodType::Float32:
    case PodType::Float64: return cls == H5T_FLOAT;
    case PodType::Bool:
    case PodType::Uint8:
    case PodType::Uint16:
    case PodType::Uint32:
    case PodType::Uint64: return cls == H5T_INTEGER && H5Tget_sign(type) == H5T_SGN_NONE;
    case PodType::Int8:
    case PodType::Int16:
    case PodType::Int32:
    case PodType::Int64: return cls == H5T_INTEGER && H5Tget_sign(type) == H5T_SGN_2;
    default: return false;
    }
}

// Maps a pod to the in-memory type HDF5 converts into on read, so byte-order conversion is left to
// the library; Bool is read as an unsigned 8-bit value. Float16, String and any other pod throw.
hid_t nativeType(PodType pod, const std::string& path)
{
    switch (pod) {
    case PodType::Bool:
    case PodType::Uint8: return H5T_NATIVE_UINT8;
    case PodType::Int8: return H5T_NATIVE_INT8;
    case PodType::Uint16: return H5T_NATIVE_UINT16;
    case PodType::Int16: return H5T_NATIVE_INT16;
    case PodType::Uint32: return H5T_NATIVE_UINT32;
    case PodType::Int32: return H5T_NATIVE_INT32;
    case PodType::Uint64: return H5T_NATIVE_UINT64;
    case PodType::Int64: return H5T_NATIVE_INT64;
    case PodType::Float32: return H5T_NATIVE_FLOAT;
    case PodType::Float64: return H5T_NATIVE_DOUBLE;
    default: break;
    }
    throw Error("'" + path + "': " + podName(pod) + " values are not supported in HDF5 archives");
}

// Stored item holding logical sample `index`: every index from first to last has its own item.
std::uint32_t storedItem(const PropertyHeader& h, std::int64_t index)
{
    // Example with firstChangedIndex 2 and lastChangedIndex 5: index 7 maps to item 5, index 1 to
    // item 0, index 3 to item 3; indices before the first change share item 0 and those after the
    // last change share the last item.
    const auto i = static_cast<std::uint64_t>(index);
    if (i > h.lastChangedIndex)
        return h.lastChangedIndex;
    if (i < h.firstChangedIndex)
        return 0;
    return static_cast<std::uint32_t>(i);
}

std::string itemName(std::uint32_t j)
{
    char buf[16];
    // Zero-padded to at least four digits: 7 gives "0007", 12345 gives "12345"; 16 bytes hold any
    // 32-bit value.
    std::snprintf(buf, sizeof buf, "%04u", j);
    return buf;
}

// Scalar samples are HDF5 attributes: item 0 is the attribute "<name>.smp0" on the parent
// compound's group, and item j is the attribute named itemName(j) inside the "<name>.smpi"
// subgroup.
class Hdf5ScalarReader final : public ScalarReader {
public:
    Hdf5ScalarReader(SharedPtr s, std::shared_ptr<Hid> group, PropertyHeader h, std::string path)
        : s_(std::move(s)), group_(std::move(group)), header_(std::move(h)), path_(std::move(path))
    {
    }
    const PropertyHeader& header() const override { return header_; }
    const TimeSampling& timeSampling() const override { return s_->timeSamplings[header_.timeSamplingIndex]; }
    const std::string& path() const override { return path_; }

    void read(std::int64_t index, void* dst, std::size_t bytes) const override
    {
        std::lock_guard lock(hdf5Mutex());
        // `holder` keeps the ".smpi" group open while the attribute inside it is read; it is
        // declared before `attr`, so it is destroyed after it.
        Hid holder;
        Hid attr = openItem(index, holder);
        Hid type(H5Aget_type(attr.get()), H5Tclose);
        Hid space(H5Aget_space(attr.get()), H5Sclose);
        const SpaceInfo si = describeSpace(space.get());
        const std::size_t extent = header_.dataType.extent;
        // A scalar dataspace is accepted only for extent 1; a one-dimensional one may hold fewer
        // values than the extent but not more. Example: extent 3 with 2 stored Float32 values
        // passes, and the third value reads as 0.
        const bool shapeOk =
            (si.cls == H5S_SCALAR && extent == 1) ||
            (si.cls == H5S_SIMPLE && si.rank == 1 && si.points >= 1 && static_cast<std::size_t>(si.points) <= extent);
        if (!type.valid() || !typeMatchesPod(type.get(), header_.dataType.pod) || !shapeOk)
            throw Error(what(index) + " has an unexpected type or shape");
        const std::size_t points = si.cls == H5S_SCALAR ? 1 : static_cast<std::size_t>(si.points);
        // Reading into a zeroed buffer of the caller's full size, rather than straight into dst,
        // is what makes missing trailing values 0.
        std::vector<unsigned char> buf(bytes, 0); // missing trailing values read as 0
        // H5Aread writes every stored point, so the stored size must fit in `bytes`; e.g. 3
        // Float32 points need 12 bytes and a 10-byte request throws.
        if (points * podSize(header_.dataType.pod) > bytes ||
            H5Aread(attr.get(), nativeType(header_.dataType.pod, path_), buf.data()) < 0)
            throw Error("cannot read " + what(index));
        std::memcpy(dst, buf.data(), bytes);
    }

    std::vector<std::string> readStrings(std::int64_t index) const override
    {
        std::lock_guard lock(hdf5Mutex());
        // Only one string per sample is handled: pod String with extent 1.
        if (header_.dataType.pod != PodType::String || header_.dataType.extent != 1)
            throw Error("'" + path_ + "': only single narrow strings are supported in HDF5 archives");
        Hid holder;
        Hid attr = openItem(index, holder);
        Hid type(H5Aget_type(attr.get()), H5Tclose);
        if (!type.valid() || H5Tget_class(type.get()) != H5T_STRING || H5Tis_variable_str(type.get()) != 0)
            throw Error(what(index) + " is not a fixed-length string");
        const std::size_t size = H5Tget_size(type.get());
        if (size == 0 || size > kMaxTextBytes)
            throw Error(what(index) + " has an unreasonable size");
        std::string text(size, '\0');
        if (H5Aread(attr.get(), type.get(), text.data()) < 0)
            throw Error("cannot read " + what(index));
        const std::size_t nul = text.find('\0');
        if (nul != std::string::npos)
            text.resize(nul);
        return {text};
    }

private:
    std::string what(std::int64_t index) const { return "sample " + std::to_string(index) + " of '" + path_ + "'"; }

    // Item 0 is looked up directly on the compound's group; any later item needs the ".smpi"
    // group, which is opened into `holder` so the caller can keep it alive as long as the returned
    // attribute.
    Hid openItem(std::int64_t index, Hid& holder) const
    {
        const std::uint32_t j = storedItem(header_, index);
        hid_t loc = group_->get();
        std::string name = header_.name + ".smp0";
        if (j > 0) {
            holder = openGroup(loc, header_.name + ".smpi", what(index));
            loc = holder.get();
            name = itemName(j);
        }
        Hid attr = openAttribute(loc, name);
        if (!attr.valid())
            throw Error(what(index) + " is missing from the file");
        return attr;
    }

    SharedPtr s_;
    std::shared_ptr<Hid> group_;
    PropertyHeader header_;
    std::string path_;
};

// Array samples are one-dimensional datasets, named as for scalars: "<name>.smp0" on the
// compound's group, then itemName(j) inside "<name>.smpi".
class Hdf5ArrayReader final : public ArrayReader {
public:
    Hdf5ArrayReader(SharedPtr s, std::shared_ptr<Hid> group, PropertyHeader h, std::string path)
        : s_(std::move(s)), group_(std::move(group)), header_(std::move(h)), path_(std::move(path))
    {
    }
    const PropertyHeader& header() const override { return header_; }
    const TimeSampling& timeSampling() const override { return s_->timeSamplings[header_.timeSamplingIndex]; }
    const std::string& path() const override { return path_; }

    std::size_t count(std::int64_t index) const override
    {
        std::lock_guard lock(hdf5Mutex());
        Hid holder;
        Hid dset = openItem(index, holder);
        // Counts extent-sized elements: 12 Float32 values with extent 3 give 4; values() has
        // already ensured the division is exact.
        return static_cast<std::size_t>(values(index, dset) / header_.dataType.extent);
    }

    void read(std::int64_t index, void* dst, std::size_t bytes) const override
    {
        std::lock_guard lock(hdf5Mutex());
        Hid holder;
        Hid dset = openItem(index, holder);
        const hsize_t n = values(index, dset);
        // The size must match exactly because H5Dread with H5S_ALL writes the whole dataset into
        // dst; e.g. 4 Float64 values need 32 bytes.
        if (n * podSize(header_.dataType.pod) != bytes)
            throw Error(what(index) + " does not hold " + std::to_string(bytes) + " bytes");
        // An empty sample needs no read, and dst is left untouched.
        if (n == 0)
            return;
        if (H5Dread(dset.get(), nativeType(header_.dataType.pod, path_), H5S_ALL, H5S_ALL, H5P_DEFAULT, dst) < 0)
            throw Error("cannot read " + what(index));
    }

private:
    std::string what(std::int64_t index) const { return "sample " + std::to_string(index) + " of '" + path_ + "'"; }

    // Number of PODs in the dataset, checked against its type, shape and our size limit.
    hsize_t values(std::int64_t index, const Hid& dset) const
    {
        Hid type(H5Dget_type(dset.get()), H5Tclose);
        Hid space(H5Dget_space(dset.get()), H5Sclose);
        const SpaceInfo si = describeSpace(space.get());
        if (!type.valid() || !typeMatchesPod(type.get(), header_.dataType.pod))
            throw Error(what(index) + " has an unexpected data type");
        // A null dataspace is an empty sample with 0 values.
        if (si.cls == H5S_NULL)
            return 0;
        if (si.cls != H5S_SIMPLE || si.rank != 1 || si.points < 0)
            throw Error(what(index) + " is not a one-dimensional array");
        const auto n = static_cast<hsize_t>(si.points);
        // The value count is tested first, so the byte product cannot overflow: at most 2^28
        // values times 8 bytes. Example: 10,000,000 Float64 values are 80,000,000 bytes, above the
        // default 64 MiB (67,108,864) limit, so they are refused.
        if (n > kMaxArrayValues || n * podSize(header_.dataType.pod) > s_->arrayBytesLimit)
            throw Error(what(index) + " holds " + std::to_string(n) + " values, more than this reader accepts");
        if (n % header_.dataType.extent != 0)
            throw Error(what(index) + " holds " + std::to_string(n) + " values, not a multiple of the extent " +
                        std::to_string(header_.dataType.extent));
        return n;
    }

    // Checks the link exists before H5Dopen2 so a missing sample and a link that is not a dataset
    // give different messages.
    Hid openItem(std::int64_t index, Hid& holder) const
    {
        const std::uint32_t j = storedItem(header_, index);
        hid_t loc = group_->get();
        std::string name = header_.name + ".smp0";
        if (j > 0) {
            holder = openGroup(loc, header_.name + ".smpi", what(index));
            loc = holder.get();
            name = itemName(j);
        }
        if (!linkExists(loc, name))
            throw Error(what(index) + " is missing from the file");
        Hid dset(H5Dopen2(loc, name.c_str(), H5P_DEFAULT), H5Dclose);
        if (!dset.valid())
            throw Error(what(index) + " is not a dataset");
        return dset;
    }

    SharedPtr s_;
    std::shared_ptr<Hid> group_;
    PropertyHeader header_;
    std::string path_;
};

// H5Aiterate2 callback keeping names that end in ".info", minus the suffix: "P.info" adds "P".
// Requiring six characters skips a bare ".info". No exception may cross into the C library, so any
// exception returns -1, which stops iteration and makes H5Aiterate2 report failure.
herr_t collectInfoNames(hid_t, const char* name, const H5A_info_t*, void* data)
{
    auto* names = static_cast<std::vector<std::string>*>(data);
    try {
        const std::size_t len = std::strlen(name);
        if (len >= 6 && std::strcmp(name + len - 5, ".info") == 0)
            names->emplace_back(name, len - 5);
    } catch (...) {
        return -1;
    }
    return 0;
}

// A compound property is an HDF5 group on which each child property is described by the attributes
// "<name>.info" and optional "<name>.meta"; scalar and array children keep their samples on this
// same group, and compound children are subgroups named after the child.
class Hdf5CompoundReader final : public CompoundReader {
public:
    // `group` may hold no id: a compound without a group has no sub-properties.
    Hdf5CompoundReader(SharedPtr s, std::shared_ptr<Hid> group, PropertyHeader h, std::string path, std::size_t depth)
        : s_(std::move(s)), group_(std::move(group)), header_(std::move(h)), path_(std::move(path)), depth_(depth)
    {
    }
    const PropertyHeader& header() const override { return header_; }
    const std::string& path() const override { return path_; }

    std::size_t numProperties() const override
    {
        std::lock_guard lock(hdf5Mutex());
        list();
        return names_.size();
    }
    // names_.at throws std::out_of_range for an index past the end; a name listed earlier but
    // whose header can no longer be found is reported as vanished.
    const PropertyHeader& propertyHeader(std::size_t i) const override
    {
        std::lock_guard lock(hdf5Mutex());
        list();
        const PropertyHeader* h = find(names_.at(i));
        if (!h)
            throw Error("property '" + childPath(path_, names_[i]) + "' vanished from the file");
        return *h;
    }

    // Misses are cached as null too, so repeated lookups of an unknown name do not touch the file;
    // an empty name never matches.
    const PropertyHeader* find(const std::string& name) const override
    {
        std::lock_guard lock(hdf5Mutex());
        if (!group_->valid())
            return nullptr;
        const auto cached = headers_.find(name);
        if (cached != headers_.end())
            return cached->second.get();
        std::unique_ptr<PropertyHeader> h;
        if (!name.empty() && H5Aexists(group_->get(), (name + ".info").c_str()) > 0)
            h = std::make_unique<PropertyHeader>(parseHeader(name));
        return headers_.emplace(name, std::move(h)).first->second.get();
    }

    std::shared_ptr<CompoundReader> compound(const PropertyHeader& h) const override
    {
        std::lock_guard lock(hdf5Mutex());
        // depth_ is 0 for an object's top compound, so each nesting step adds one until kMaxDepth
        // is passed.
        if (depth_ + 1 > kMaxDepth)
            throw Error("compound properties nested deeper than " + std::to_string(kMaxDepth) + " levels at '" + path_ +
                        "'");
        const std::string path = childPath(path_, h.name);
        // A compound header without a matching subgroup gets an empty handle, which find() and
        // list() treat as having no properties.
        auto g = std::make_shared<Hid>();
        if (linkExists(group_->get(), h.name))
            *g = openGroup(group_->get(), h.name, "property '" + path + "'");
        return std::make_shared<Hdf5CompoundReader>(s_, std::move(g), h, path, depth_ + 1);
    }
    // Scalar and array readers take this compound's group, since their samples live on it; no HDF5
    // call is made here, so no lock is taken.
    std::shared_ptr<ScalarReader> scalar(const PropertyHeader& h) const override
    {
        return std::make_shared<Hdf5ScalarReader>(s_, group_, h, childPath(path_, h.name));
    }
    std::shared_ptr<ArrayReader> array(const PropertyHeader& h) const override
    {
        return std::make_shared<Hdf5ArrayReader>(s_, group_, h, childPath(path_, h.name));
    }

private:
    // The names of all sub-properties, in the order the file lists them; once, on first need.
    void list() const
    {
        // Marking an absent group as listed makes later calls return at once with names_ empty.
        if (listed_ || !group_->valid()) {
            listed_ = true;
            return;
        }
        std::vector<std::string> names;
        hsize_t idx = 0;
        // Creation-order iteration fails when the file did not track attribute creation order,
        // which triggers the name-order fallback.
        if (H5Aiterate2(group_->get(), H5_INDEX_CRT_ORDER, H5_ITER_INC, &idx, collectInfoNames, &names) < 0) {
            // Without a creation-order index fall back to name order; lookups are by name anyway.
            names.clear();
            idx = 0;
            if (H5Aiterate2(group_->get(), H5_INDEX_NAME, H5_ITER_INC, &idx, collectInfoNames, &names) < 0)
                throw Error("cannot list the properties of '" + path_ + "'");
        }
        // A name seen twice makes listing throw, so names_ never holds duplicates.
        NameIndex seen;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!seen.add(names[i], i))
                throw Error("properties of '" + path_ + "': duplicate property name '" + names[i] + "'");
        names_ = std::move(names);
        listed_ = true;
    }

    // The info attribute holds 1 to 5 uint32 words. In word 0, bits 0-1 give the kind (1 scalar, 2
    // array, 3 array marked scalarLike), bits 2-5 the pod code, bits 8-15 the extent, bit 0x40
    // says the last word is the time sampling index, and bit 0x80 selects the form whose changed
    // indices span 1 to numSamples-1. A single word 0 is a compound.
    PropertyHeader parseHeader(const std::string& name) const
    {
        const std::string where = "property '" + childPath(path_, name) + "'";
        Hid attr = openAttribute(group_->get(), name + ".info");
        if (!attr.valid())
            throw Error(where + ": cannot open its info attribute");
        Hid type(H5Aget_type(attr.get()), H5Tclose);
        Hid space(H5Aget_space(attr.get()), H5Sclose);
        const SpaceInfo si = describeSpace(space.get());
        if (!type.valid() || !typeMatchesPod(type.get(), PodType::Uint32) || si.cls != H5S_SIMPLE || si.rank != 1 ||
            si.points < 1 || si.points > 5)
            throw Error(where + ": malformed info attribute");
        const auto c = static_cast<std::size_t>(si.points);
        std::uint32_t v[5] = {0, 0, 0, 0, 0};
        if (H5Aread(attr.get(), H5T_NATIVE_UINT32, v) < 0)
            throw Error(where + ": cannot read its info attribute");

        PropertyHeader h;
        h.name = name;
        h.metaData = readMetaAttribute(group_->get(), name + ".meta", where);
        // Example: word 0x315 alone has kind 1 (scalar), pod code 5 and extent 3; with one word
        // the sample count comes from whether "<name>.smp0" exists.
        if (c == 1 && v[0] == 0) {
            h.type = PropertyType::Compound;
            return h;
        }
        const std::uint32_t kind = v[0] & 0x3;
        if (kind == 0)
            throw Error(where + ": malformed info attribute");
        h.type = kind == 1 ? PropertyType::Scalar : PropertyType::Array;
        h.scalarLike = kind == 3;
        const std::uint32_t pod = (v[0] >> 2) & 0xF;
        if (pod > 13)
            throw Error(where + ": invalid POD type " + std::to_string(pod));
        h.dataType.pod = static_cast<PodType>(pod);
        h.dataType.extent = static_cast<std::uint8_t>((v[0] >> 8) & 0xFF);
        if (h.dataType.extent == 0)
            throw Error(where + ": extent 0");
        std::size_t used = 1;
        // Example: three words {w, 10, 2} with 0x40 set give time sampling 2 and 10 samples; if
        // 0x80 is also set, the changed indices become 1 and 9.
        if ((v[0] & 0x40) && c > 1) {
            h.timeSamplingIndex = v[c - 1];
            used = 2;
        }
        if (c > used) {
            h.numSamples = v[1];
            if (c >= 4) {
                h.firstChangedIndex = v[2];
                h.lastChangedIndex = v[3];
            } else if (v[0] & 0x80) {
                h.firstChangedIndex = 1;
                h.lastChangedIndex = h.numSamples - 1;
            }
        } else {
            const std::string item = name + ".smp0";
            const bool exists = h.type == PropertyType::Scalar ? H5Aexists(group_->get(), item.c_str()) > 0
                                                               : linkExists(group_->get(), item);
            h.numSamples = exists ? 1 : 0;
        }
        // Validated here so timeSampling() on the readers can index the shared list without
        // checks.
        if (h.timeSamplingIndex >= s_->timeSamplings.size())
            throw Error(where + ": time sampling " + std::to_string(h.timeSamplingIndex) + " does not exist");
        const bool noRepeats = (v[0] & 0x80) && c < 4;
        // Keeps first <= last <= numSamples for explicitly stored indices; the 0x80 form skips the
        // check because its indices are derived from numSamples.
        if (!noRepeats && (h.firstChangedIndex > h.numSamples || h.lastChangedIndex > h.numSamples ||
                           h.firstChangedIndex > h.lastChangedIndex))
            throw Error(where + ": changed indices do not fit its sample count");
        return h;
    }

    SharedPtr s_;
    std::shared_ptr<Hid> group_;
    PropertyHeader header_;
    std::string path_;
    std::size_t depth_;
    // Filled lazily under hdf5Mutex(): headers looked up so far (nullptr: no such property; the
    // map's nodes never move, so handed-out pointers stay valid) and the listed names.
    mutable std::unordered_map<std::string, std::unique_ptr<PropertyHeader>> headers_;
    mutable std::vector<std::string> names_;
    mutable bool listed_ = false;
};

// Each object is an HDF5 group; its children are all its links except ".prop", listed in creation
// order in the constructor, with each child's metadata read from its ".prop.meta" attribute. The
// constructor locks and throws on any failure, so a reader never exists with a partial child list.
class Hdf5ObjectReader final : public ObjectReader {
public:
    Hdf5ObjectReader(SharedPtr s, Hid group, ObjectHeader header)
        : s_(std::move(s)), group_(std::move(group)), header_(std::move(header))
    {
        std::lock_guard lock(hdf5Mutex());
        H5O_info_t info;
        if (H5Oget_info2(group_.get(), &info, H5O_INFO_BASIC) < 0)
            throw Error("object '" + header_.fullName + "': cannot query its HDF5 object");
        // The object's address in the file is the same for every link that reaches the same group.
        location_ = static_cast<std::uint64_t>(info.addr);
        listChildren();
    }

    std::size_t numChildren() const override { return children_.size(); }
    const ObjectHeader& childHeader(std::size_t i) const override { return children_[i]; }
    std::optional<std::size_t> findChild(const std::string& name) const override { return index_.find(name); }

    std::shared_ptr<ObjectReader> child(std::size_t i) const override
    {
        std::lock_guard lock(hdf5Mutex());
        // Opens the child group anew on each call; the new reader lists its own children at once.
        Hid g = openGroup(group_.get(), children_[i].name, "object '" + children_[i].fullName + "'");
        return std::make_shared<Hdf5ObjectReader>(s_, std::move(g), children_[i]);
    }

    std::shared_ptr<CompoundReader> properties() const override
    {
        std::lock_guard lock(hdf5Mutex());
        PropertyHeader top;
        top.type = PropertyType::Compound;
        top.metaData = header_.metaData;
        // An object without a ".prop" group gets an empty handle and so a compound with no
        // properties.
        auto g = std::make_shared<Hid>();
        if (linkExists(group_.get(), ".prop"))
            *g = openGroup(group_.get(), ".prop", "properties of '" + header_.fullName + "'");
        return std::make_shared<Hdf5CompoundReader>(s_, std::move(g), std::move(top),
                                                    header_.fullName == "/" ? "" : header_.fullName, 0);
    }

    std::uint64_t location() const override { return location_; }

private:
    void listChildren()
    {
        H5G_info_t info;
        if (H5Gget_info(group_.get(), &info) < 0)
            throw Error("object '" + header_.fullName + "': cannot list its children");
        for (hsize_t i = 0; i < info.nlinks; ++i) {
            // The first call, with no buffer, returns the name's length without the terminator;
            // the second reads into a buffer one byte longer, and the extra byte is trimmed
            // afterwards.
            const ssize_t len =
                H5Lget_name_by_idx(group_.get(), ".", H5_INDEX_CRT_ORDER, H5_ITER_INC, i, nullptr, 0, H5P_DEFAULT);
            // A group without creation-order tracking makes this query fail, so such objects throw
            // here.
            if (len <= 0 || static_cast<std::size_t>(len) > kMaxTextBytes)
                throw Error("object '" + header_.fullName + "': cannot list its children in creation order");
            std::string name(static_cast<std::size_t>(len) + 1, '\0');
            if (H5Lget_name_by_idx(group_.get(), ".", H5_INDEX_CRT_ORDER, H5_ITER_INC, i, name.data(), name.size(),
                                   H5P_DEFAULT) < 0)
                throw Error("object '" + header_.fullName + "': cannot list its children in creation order");
            name.resize(static_cast<std::size_t>(len));
            // ".prop" holds the object's properties, not a child object.
            if (name == ".prop")
                continue;
            ObjectHeader h;
            h.name = name;
            h.fullName = childPath(header_.fullName, name);
            // H5Oopen opens any object kind, so the metadata of a non-group link is read here too;
            // child() later requires a group.
            Hid child(H5Oopen(group_.get(), name.c_str(), H5P_DEFAULT), H5Oclose);
            if (!child.valid())
                throw Error("object '" + h.fullName + "' cannot be opened");
            h.metaData = readMetaAttribute(child.get(), ".prop.meta", "object '" + h.fullName + "'");
            if (!index_.add(name, children_.size()))
                throw Error("object '" + header_.fullName + "': duplicate child name '" + name + "'");
            children_.push_back(std::move(h));
        }
    }

    SharedPtr s_;
    Hid group_;
    ObjectHeader header_;
    std::uint64_t location_ = 0;
    std::vector<ObjectHeader> children_;
    NameIndex index_;
};

// Holds the shared state and the top object reader built by openHdf5Archive and returns them
// unchanged.
class Hdf5ArchiveReader final : public ArchiveReader {
public:
    Hdf5ArchiveReader(SharedPtr s, std::shared_ptr<ObjectReader> top, ObjectHeader topHeader)
        : s_(std::move(s)), top_(std::move(top)), topHeader_(std::move(topHeader))
    {
    }
    CoreType coreType() const override { return CoreType::Hdf5; }
    const std::string& name() const override { return s_->name; }
    const ObjectHeader& topHeader() const override { return topHeader_; }
    std::shared_ptr<ObjectReader> top() const override { return top_; }
    const std::vector<TimeSampling>& timeSamplings() const override { return s_->timeSamplings; }

private:
    SharedPtr s_;
    std::shared_ptr<ObjectReader> top_;
    ObjectHeader topHeader_;
};

// Returns false only when the attribute is absent and throws when it exists with the wrong type or
// shape; a scalar or a one-element one-dimensional space is accepted, and `out` must hold one
// value of `pod`.
bool readScalarAttribute(hid_t loc, const std::string& name, PodType pod, void* out)
{
    Hid attr = openAttribute(loc, name);
    if (!attr.valid())
        return false;
    Hid type(H5Aget_type(attr.get()), H5Tclose);
    Hid space(H5Aget_space(attr.get()), H5Sclose);
    const SpaceInfo si = describeSpace(space.get());
    const bool oneValue = si.cls == H5S_SCALAR || (si.cls == H5S_SIMPLE && si.points == 1);
    if (!type.valid() || !typeMatchesPod(type.get(), pod) || !oneValue)
        throw Error("attribute '" + name + "' has an unexpected type or shape");
    if (H5Aread(attr.get(), nativeType(pod, name), out) < 0)
        throw Error("cannot read attribute '" + name + "'");
    return true;
}

// Any float class is accepted because the read converts into native double; n < 1 rejects empty
// and failed queries, and kMaxArrayValues caps the allocation.
std::vector<double> readTimes(hid_t loc, const std::string& name)
{
    Hid attr = openAttribute(loc, name);
    if (!attr.valid())
        throw Error("time sampling attribute '" + name + "' is missing");
    Hid type(H5Aget_type(attr.get()), H5Tclose);
    Hid space(H5Aget_space(attr.get()), H5Sclose);
    const SpaceInfo si = describeSpace(space.get());
    hssize_t n = si.cls == H5S_SCALAR ? 1 : si.points;
    if (!type.valid() || H5Tget_class(type.get()) != H5T_FLOAT || (si.cls != H5S_SCALAR && si.cls != H5S_SIMPLE) ||
        n < 1 || static_cast<hsize_t>(n) > kMaxArrayValues)
        throw Error("time sampling attribute '" + name + "' has an unexpected type or shape");
    std::vector<double> times(static_cast<std::size_t>(n));
    if (H5Aread(attr.get(), H5T_NATIVE_DOUBLE, times.data()) < 0)
        throw Error("cannot read time sampling attribute '" + name + "'");
    return times;
}

// Sampling k is stored as root attributes "k.tspc" (samples per cycle), "k.ttpc" (time per cycle)
// and "k.time" (the times); the scan stops at the first k with neither of the first two. Example:
// if only samplings 1 and 2 exist, the result has 3 entries.
std::vector<TimeSampling> readTimeSamplings(hid_t root)
{
    std::vector<TimeSampling> out(1); // sampling 0 is implicit
    for (std::uint32_t k = 1;; ++k) {
        const std::string prefix = std::to_string(k);
        std::uint32_t perCycle = 0;
        double timePerCycle = 1.0;
        const bool hasSpc = readScalarAttribute(root, prefix + ".tspc", PodType::Uint32, &perCycle);
        const bool hasTpc = readScalarAttribute(root, prefix + ".ttpc", PodType::Float64, &timePerCycle);
        if (!hasSpc && !hasTpc)
            break;
        std::vector<double> times = readTimes(root, prefix + ".time");
        if (hasSpc) {
            if (perCycle == 0)
                throw Error("time sampling " + prefix + " has 0 samples per cycle");
            // The value 0xFFFFFFFF marks an acyclic sampling and takes acyclicTimePerCycle(); one
            // sample per cycle forces a time per cycle of 1.0.
            if (perCycle == 0xFFFFFFFFu)
                timePerCycle = acyclicTimePerCycle();
            else if (perCycle == 1)
                timePerCycle = 1.0;
        }
        // A cyclic sampling must store exactly perCycle times, or 1 when only "ttpc" is present;
        // acyclic samplings may store any count. Example: perCycle 3 with 2 stored times throws.
        if (timePerCycle != acyclicTimePerCycle() && times.size() != (hasSpc ? perCycle : 1u))
            throw Error("time sampling " + prefix + " stores " + std::to_string(times.size()) + " times");
        out.emplace_back(timePerCycle, std::move(times));
    }
    return out;
}

} // namespace

// Returns null rather than throwing for any failure. The file is opened from shared->image, not
// from the caller's `image`, so the bytes HDF5 reads stay alive as long as any reader holds the
// shared state.
std::shared_ptr<ArchiveReader> openHdf5Archive(const FileImage& image, const std::string& name)
{
    // Called before the lock is taken; its own once-only body takes the lock itself.
    silenceHdf5Errors();
    std::lock_guard lock(hdf5Mutex());
    try {
        auto shared = std::make_shared<Hdf5Shared>();
        shared->image = image;
        shared->name = name;
        shared->file = openHdf5FileImage(shared->image);
        if (!shared->file.valid())
            return nullptr;
        hsize_t fileSize = 0;
        // If the size query fails, fileSize stays 0 and neither branch applies, leaving the 64 MiB
        // default.
        if (H5Fget_filesize(shared->file.get(), &fileSize) >= 0 && fileSize < kMaxArrayBytesLimit / 64)
            shared->arrayBytesLimit = std::max(kMinArrayBytesLimit, fileSize * 64);
        else if (fileSize >= kMaxArrayBytesLimit / 64)
            shared->arrayBytesLimit = kMaxArrayBytesLimit;
        Hid root(H5Gopen2(shared->file.get(), "/", H5P_DEFAULT), H5Gclose);
        if (!root.valid())
            return nullptr;
        std::int32_t version = 0;
        // A missing attribute or a version other than -8 gives null rather than an error.
        if (!readScalarAttribute(root.get(), "abc_version", PodType::Int32, &version) || version != -8)
            return nullptr;
        shared->timeSamplings = readTimeSamplings(root.get());
        Hid top = openGroup(root.get(), "ABC", "top object");
        ObjectHeader topHeader;
        topHeader.name = "ABC";
        topHeader.fullName = "/";
        topHeader.metaData = readMetaAttribute(top.get(), ".prop.meta", "top object");
        SharedPtr s = shared;
        auto topReader = std::make_shared<Hdf5ObjectReader>(s, std::move(top), topHeader);
        topReader->properties(); // a damaged top object makes the whole archive unreadable
        return std::make_shared<Hdf5ArchiveReader>(s, std::move(topReader), std::move(topHeader));
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace abcread::detail
