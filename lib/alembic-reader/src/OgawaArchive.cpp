/*
 * Reads archives in the Ogawa layout. openOgawaArchive checks the root group's six children, reads
 * the time samplings and indexed metadata, and gathers them with the file in one OgawaShared that
 * every reader holds through a shared pointer. An object reader parses the child headers kept in
 * its group's last child and builds child object readers on demand; properties() gives a compound
 * reader over group child 0. A compound reader parses property headers from its own last child and
 * hands out scalar, array and nested compound readers for property i at group child i. Damage
 * found while opening yields nullptr; damage found later throws Error.
 */
#include "Bytes.h"
#include "OgawaFile.h"
#include "Readers.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace abcread::detail {

namespace {

// Archive-wide data every Ogawa reader needs; shared, immutable after open.
struct OgawaShared {
    // Held by every reader through the shared pointer, so the file object lives as long as any
    // reader of this archive.
    std::shared_ptr<OgawaFile> file;
    std::string name;
    // Indexed by PropertyHeader::timeSamplingIndex, which parsePropertyHeaders checks against this
    // size.
    std::vector<TimeSampling> timeSamplings;
    std::vector<MetaData> indexedMetaData; // entry 0 is the empty metadata

    // Which compound property is stored where: like objects, a compound reachable under two paths
    // would make walks over nested compounds exponential. Guarded by compoundsMutex.
    mutable std::mutex compoundsMutex;
    // Maps a group position to the path that first claimed it.
    mutable std::unordered_map<std::uint64_t, std::string> compoundOwners;

    // Claiming the same position again under the same path is allowed, so one compound can be
    // opened twice. A group at 4096 claimed by '/a/.geom' and later by '/b/.geom' throws.
    void claimCompound(std::uint64_t position, const std::string& path) const
    {
        if (position == 0)
            return; // the empty group is shared by design
        std::lock_guard lock(compoundsMutex);
        auto [it, inserted] = compoundOwners.try_emplace(position, path);
        if (!inserted && it->second != path)
            throw Error("compound properties '" + it->second + "' and '" + path + "' share one stored group");
    }
};

using SharedPtr = std::shared_ptr<const OgawaShared>;

// The root's path "/" and the root properties' path "" both give "/name"; any other parent gives
// "parent/name".
std::string childPath(const std::string& parent, const std::string& name)
{
    return parent == "/" ? "/" + name : parent + "/" + name;
}

const MetaData& indexedMetaData(const OgawaShared& s, std::uint32_t index, const std::string& where)
{
    // Index 0 always exists because it is the empty metadata, so only an index past the parsed
    // table fails.
    if (index >= s.indexedMetaData.size())
        throw Error(where + ": metadata index " + std::to_string(index) + " beyond the archive's table of " +
                    std::to_string(s.indexedMetaData.size()) + " entries");
    return s.indexedMetaData[index];
}

// Stored sample holding logical sample `index` (only changed samples are stored).
std::uint64_t storedSample(const PropertyHeader& h, std::int64_t index)
{
    // Stored sample 0 holds the value before firstChangedIndex, and a constant property (first and
    // last both 0) always uses it. Example with first 2 and last 5: logical 0 and 1 give stored 0,
    // 2 gives 1, 4 gives 3, and 5 or later give 4.
    const auto i = static_cast<std::uint64_t>(index);
    const std::uint64_t first = h.firstChangedIndex;
    const std::uint64_t last = h.lastChangedIndex;
    if (i < first || (first == 0 && last == 0))
        return 0;
    if (i >= last)
        return last - first + 1;
    return i - first + 1;
}

std::vector<PropertyHeader> parsePropertyHeaders(const OgawaShared& s, const OgawaFile::Data& block,
                                                 const std::string& path, NameIndex& index)
{
    std::vector<PropertyHeader> headers;
    const std::vector<std::uint8_t> bytes = s.file->payload(block);
    ByteCursor c(bytes.data(), bytes.size(), block.position + 8, "property headers of '" + path + "'");
    while (!c.atEnd()) {
        PropertyHeader h;
        // Info word: bits 0-1 kind, 2-3 the width of the counts that follow, 4-7 POD type, bit 8
        // time sampling index stored, bit 9 changed indices stored, bit 11 changed indices both 0,
        // 12-19 extent, 20-27 metadata index.
        const std::uint32_t info = c.u32("info word");
        const std::uint32_t kind = info & 0x3;
        const std::uint32_t hint = (info >> 2) & 0x3;
        if (hint == 3)
            throw Error("property headers of '" + path + "': invalid size hint");
        // Hints 0, 1 and 2 give counts of 1, 2 and 4 bytes; hint 3 was refused just above.
        const unsigned width = hint == 0 ? 1 : hint == 1 ? 2 : 4;
        const std::uint32_t metaIndex = (info >> 20) & 0xFF;
        if (kind == 0) {
            h.type = PropertyType::Compound;
        } else {
            h.type = kind == 1 ? PropertyType::Scalar : PropertyType::Array;
            // Kind 3 is read as an array whose samples are flagged scalar-like.
            h.scalarLike = kind == 3;
            const std::uint32_t pod = (info >> 4) & 0xF;
            if (pod > 13)
                throw Error("property headers of '" + path + "': invalid POD type " + std::to_string(pod));
            h.dataType.pod = static_cast<PodType>(pod);
            h.dataType.extent = static_cast<std::uint8_t>((info >> 12) & 0xFF);
            if (h.dataType.extent == 0)
                throw Error("property headers of '" + path + "': extent 0");
            h.numSamples = c.sized(width, "sample count");
            if (info & 0x200) {
                h.firstChangedIndex = c.sized(width, "first changed index");
                h.lastChangedIndex = c.sized(width, "last changed index");
                if (h.firstChangedIndex > h.lastChangedIndex || h.lastChangedIndex > h.numSamples)
                    throw Error("property headers of '" + path + "': changed indices " +
                                std::to_string(h.firstChangedIndex) + ".." + std::to_string(h.lastChangedIndex) +
                                " do not fit " + std::to_string(h.numSamples) + " samples");
            } else if (info & 0x800) {
                h.firstChangedIndex = 0;
                h.lastChangedIndex = 0;
            } else {
                // Neither flag is set, so every sample after the first is stored. With 3 samples,
                // first is 1 and last is 2, and logical i maps to stored i.
                h.firstChangedIndex = 1;
                h.lastChangedIndex = h.numSamples - 1; // wraps for 0 samples, which are never read
            }
            if (info & 0x100)
                h.timeSamplingIndex = c.sized(width, "time sampling index");
            // This check runs whether or not the index was stored, so the header's default index
            // must also exist in the table.
            if (h.timeSamplingIndex >= s.timeSamplings.size())
                throw Error("property headers of '" + path + "': time sampling " + std::to_string(h.timeSamplingIndex) +
                            " does not exist");
        }
        const std::uint32_t nameLength = c.sized(width, "name length");
        if (nameLength == 0)
            throw Error("property headers of '" + path + "': empty property name");
        h.name = std::string(c.text(nameLength, "property name"));
        // 255 marks metadata stored inline after the name. Any other index refers to the archive's
        // table, which is why that table stops at 254 entries.
        if (metaIndex == 255) {
            const std::uint32_t metaLength = c.sized(width, "metadata length");
            h.metaData = MetaData::parse(c.text(metaLength, "metadata"));
        } else {
            h.metaData = indexedMetaData(s, metaIndex, "property '" + childPath(path, h.name) + "'");
        }
        // The index maps a name to its position in headers, which is also the group child that
        // holds the property's data.
        if (!index.add(h.name, headers.size()))
            throw Error("property headers of '" + path + "': duplicate property name '" + h.name + "'");
        headers.push_back(std::move(h));
    }
    return headers;
}

class OgawaScalarReader final : public ScalarReader {
public:
    OgawaScalarReader(SharedPtr s, OgawaFile::Group g, PropertyHeader h, std::string path)
        : s_(std::move(s)), group_(g), header_(std::move(h)), path_(std::move(path))
    {
    }
    const PropertyHeader& header() const override { return header_; }
    const TimeSampling& timeSampling() const override { return s_->timeSamplings[header_.timeSamplingIndex]; }
    const std::string& path() const override { return path_; }

    void read(std::int64_t index, void* dst, std::size_t bytes) const override
    {
        const OgawaFile::Data d = block(index);
        // A scalar sample is a 16-byte key followed by exactly the value. For example, a 24-byte
        // read needs a 40-byte block.
        if (d.size != 16 + bytes)
            throw Error("sample " + std::to_string(index) + " of '" + path_ + "' has " + std::to_string(d.size) +
                        " bytes, expected " + std::to_string(16 + bytes) + " (at file offset " +
                        std::to_string(d.position) + ")");
        s_->file->copyPayload(d, 16, dst, bytes);
        littleEndianToHost(dst, bytes, podSize(header_.dataType.pod));
    }

    std::vector<std::string> readStrings(std::int64_t index) const override
    {
        if (header_.dataType.pod != PodType::String)
            throw Error("'" + path_ + "': only narrow strings are supported");
        const OgawaFile::Data d = block(index);
        std::vector<std::string> out;
        // A block of 1 to 15 bytes lacks a whole key. An empty block, or one holding just the key,
        // gives extent empty strings.
        if (d.size > 0 && d.size < 16)
            throw Error("sample " + std::to_string(index) + " of '" + path_ + "' is shorter than its key");
        const std::vector<std::uint8_t> bytes = s_->file->payload(d);
        const char* p = d.size > 16 ? reinterpret_cast<const char*>(bytes.data() + 16) : nullptr;
        std::uint64_t left = d.size > 16 ? d.size - 16 : 0;
        // Strings follow the key, each ended by a NUL. The last one may lack its NUL and takes the
        // rest, and strings past the end come out empty. Extent 2 over "ab\0c" gives "ab" and "c".
        for (unsigned e = 0; e < header_.dataType.extent; ++e) {
            std::uint64_t len = 0;
            while (len < left && p[len] != '\0')
                ++len;
            out.emplace_back(p ? std::string(p, static_cast<std::size_t>(len)) : std::string());
            const std::uint64_t used = len < left ? len + 1 : len;
            p = p ? p + used : p;
            left -= used;
        }
        return out;
    }

private:
    OgawaFile::Data block(std::int64_t index) const
    {
        const std::uint64_t k = storedSample(header_, index);
        // Each stored sample is one group child, so k must be below the child count.
        if (k >= group_.count)
            throw Error("sample " + std::to_string(index) + " of '" + path_ + "' is missing from the file");
        return s_->file->data(group_.child(k), "sample " + std::to_string(index) + " of '" + path_ + "'");
    }

    SharedPtr s_;
    OgawaFile::Group group_;
    PropertyHeader header_;
    std::string path_;
};

class OgawaArrayReader final : public ArrayReader {
public:
    OgawaArrayReader(SharedPtr s, OgawaFile::Group g, PropertyHeader h, std::string path)
        : s_(std::move(s)), group_(g), header_(std::move(h)), path_(std::move(path))
    {
    }
    const PropertyHeader& header() const override { return header_; }
    const TimeSampling& timeSampling() const override { return s_->timeSamplings[header_.timeSamplingIndex]; }
    const std::string& path() const override { return path_; }

    std::size_t count(std::int64_t index) const override
    {
        const OgawaFile::Data d = block(index);
        // An empty block is a sample with no elements, not damage.
        if (d.size == 0)
            return 0;
        const std::size_t elem = header_.dataType.elementSize();
        if (d.size < 16 || (d.size - 16) % elem != 0)
            throw Error("sample " + std::to_string(index) + " of '" + path_ + "' has " + std::to_string(d.size) +
                        " bytes, not a key plus whole elements of " + std::to_string(elem) + " bytes (at file offset " +
                        std::to_string(d.position) + ")");
        // With 12-byte elements, a 136-byte block holds (136 - 16) / 12 = 10.
        return static_cast<std::size_t>((d.size - 16) / elem);
    }

    void read(std::int64_t index, void* dst, std::size_t bytes) const override
    {
        const OgawaFile::Data d = block(index);
        // The caller's byte count must match the stored data exactly. An empty block fails this
        // check, so read only serves samples with elements.
        if (d.size < 16 || d.size - 16 != bytes)
            throw Error("sample " + std::to_string(index) + " of '" + path_ + "' does not hold " +
                        std::to_string(bytes) + " bytes");
        s_->file->copyPayload(d, 16, dst, bytes);
        littleEndianToHost(dst, bytes, podSize(header_.dataType.pod));
    }

private:
    OgawaFile::Data block(std::int64_t index) const
    {
        // Stored sample k sits at children 2k (data) and 2k+1 (dimensions), so 5 children hold
        // samples 0 and 1 only.
        const std::uint64_t k = storedSample(header_, index);
        // Each stored sample is a data block and a dimensions block.
        if (k >= group_.count / 2)
            throw Error("sample " + std::to_string(index) + " of '" + path_ + "' is missing from the file");
        const std::string what = "sample " + std::to_string(index) + " of '" + path_ + "'";
        // The dimensions child is fetched only so that OgawaFile::data checks it; its contents are
        // not used.
        s_->file->data(group_.child(2 * k + 1), what + " (dimensions)");
        return s_->file->data(group_.child(2 * k), what);
    }

    SharedPtr s_;
    OgawaFile::Group group_;
    PropertyHeader header_;
    std::string path_;
};

class OgawaCompoundReader final : public CompoundReader {
public:
    OgawaCompoundReader(SharedPtr s, OgawaFile::Group g, PropertyHeader h, std::string path, std::size_t depth)
        : s_(std::move(s)), group_(g), header_(std::move(h)), path_(std::move(path)), depth_(depth)
    {
        // With no children, or a last child that is a group, the compound lists no properties.
        if (group_.count > 0) {
            const std::uint64_t last = group_.child(group_.count - 1);
            if (OgawaFile::isData(last))
                headers_ = parsePropertyHeaders(*s_, s_->file->data(last, "property headers of '" + path_ + "'"), path_,
                                                index_);
        }
    }
    const PropertyHeader& header() const override { return header_; }
    const std::string& path() const override { return path_; }
    std::size_t numProperties() const override { return headers_.size(); }
    const PropertyHeader& propertyHeader(std::size_t i) const override { return headers_[i]; }
    const PropertyHeader* find(const std::string& name) const override
    {
        const auto i = index_.find(name);
        return i ? &headers_[*i] : nullptr;
    }

    std::shared_ptr<CompoundReader> compound(const PropertyHeader& h) const override
    {
        // Depth is 0 at an object's top compound, so nested levels 1 through kMaxDepth can be
        // opened below it.
        if (depth_ + 1 > kMaxDepth)
            throw Error("compound properties nested deeper than " + std::to_string(kMaxDepth) + " levels at '" + path_ +
                        "'");
        const std::string path = childPath(path_, h.name);
        const OgawaFile::Group g = childGroup(h);
        // The claim is made before the reader is built, so a second path to the same group fails
        // before its headers are parsed.
        s_->claimCompound(g.position, path);
        return std::make_shared<OgawaCompoundReader>(s_, g, h, path, depth_ + 1);
    }
    std::shared_ptr<ScalarReader> scalar(const PropertyHeader& h) const override
    {
        return std::make_shared<OgawaScalarReader>(s_, childGroup(h), h, childPath(path_, h.name));
    }
    std::shared_ptr<ArrayReader> array(const PropertyHeader& h) const override
    {
        return std::make_shared<OgawaArrayReader>(s_, childGroup(h), h, childPath(path_, h.name));
    }

private:
    // Property i is stored at group child i.
    OgawaFile::Group childGroup(const PropertyHeader& h) const
    {
        const std::string what = "property '" + childPath(path_, h.name) + "'";
        // The name is looked up in this compound's own index, so a header from another compound is
        // refused unless this one lists the same name.
        const auto found = index_.find(h.name);
        if (!found)
            throw Error(what + " is not listed in its compound");
        const std::size_t i = *found;
        if (i >= group_.count)
            throw Error(what + " is missing from the file");
        return s_->file->group(group_.child(i), group_.position, what);
    }

    SharedPtr s_;
    OgawaFile::Group group_;
    PropertyHeader header_;
    std::string path_;
    std::size_t depth_;
    std::vector<PropertyHeader> headers_;
    NameIndex index_;
};

class OgawaObjectReader final : public ObjectReader {
public:
    OgawaObjectReader(SharedPtr s, OgawaFile::Group g, ObjectHeader header)
        : s_(std::move(s)), group_(g), header_(std::move(header))
    {
        // The last child, when it is data, holds the child headers; otherwise the object has no
        // children.
        if (group_.count > 0) {
            const std::uint64_t last = group_.child(group_.count - 1);
            if (OgawaFile::isData(last))
                parseChildHeaders(s_->file->data(last, "child headers of '" + header_.fullName + "'"));
        }
    }

    std::size_t numChildren() const override { return children_.size(); }
    const ObjectHeader& childHeader(std::size_t i) const override { return children_[i]; }
    std::optional<std::size_t> findChild(const std::string& name) const override { return index_.find(name); }

    std::shared_ptr<ObjectReader> child(std::size_t i) const override
    {
        const std::string what = "object '" + children_[i].fullName + "'";
        // Child i is group child i + 1; the headers block (data) is last and refused by group().
        if (i + 1 >= group_.count)
            throw Error(what + " is missing from the file");
        const std::uint64_t word = group_.child(i + 1);
        // A zero word is reported as a missing child rather than passed to group().
        if (word == 0)
            throw Error(what + " is missing from the file");
        return std::make_shared<OgawaObjectReader>(s_, s_->file->group(word, group_.position, what), children_[i]);
    }

    std::shared_ptr<CompoundReader> properties() const override
    {
        PropertyHeader top;
        top.type = PropertyType::Compound;
        top.metaData = header_.metaData;
        OgawaFile::Group g;
        // An object with no children gets a default-constructed group for its properties.
        if (group_.count > 0)
            g = s_->file->group(group_.child(0), group_.position, "properties of '" + header_.fullName + "'");
        // The root passes an empty path so that its properties are named "/name", not "//name".
        return std::make_shared<OgawaCompoundReader>(s_, g, std::move(top),
                                                     header_.fullName == "/" ? "" : header_.fullName, 0);
    }

    // The group's file position identifies the stored object, whatever path reached it.
    std::uint64_t location() const override { return group_.position; }

private:
    void parseChildHeaders(const OgawaFile::Data& block)
    {
        if (block.size <= 32)
            return; // only the two digests: no children
        const std::string what = "child headers of '" + header_.fullName + "'";
        const std::vector<std::uint8_t> bytes = s_->file->payload(block);
        // The cursor stops 32 bytes short of the end, so the two trailing digests are never read
        // as records.
        ByteCursor c(bytes.data(), bytes.size() - 32, block.position + 8, what);
        while (!c.atEnd()) {
            ObjectHeader h;
            // Each record is a u32 name length, the name, a u8 metadata index, and then a u32
            // metadata length and the text when that index is 255.
            const std::uint32_t nameLength = c.u32("name length");
            if (nameLength == 0)
                throw Error(what + ": empty object name");
            h.name = std::string(c.text(nameLength, "object name"));
            const std::uint8_t metaIndex = c.u8("metadata index");
            if (metaIndex == 255) {
                const std::uint32_t metaLength = c.u32("metadata length");
                h.metaData = MetaData::parse(c.text(metaLength, "metadata"));
            } else {
                h.metaData = indexedMetaData(*s_, metaIndex, "object '" + childPath(header_.fullName, h.name) + "'");
            }
            h.fullName = childPath(header_.fullName, h.name);
            if (!index_.add(h.name, children_.size()))
                throw Error(what + ": duplicate child name '" + h.name + "'");
            children_.push_back(std::move(h));
        }
    }

    SharedPtr s_;
    OgawaFile::Group group_;
    ObjectHeader header_;
    std::vector<ObjectHeader> children_;
    NameIndex index_;
};

class OgawaArchiveReader final : public ArchiveReader {
public:
    OgawaArchiveReader(SharedPtr s, OgawaFile::Group topGroup, ObjectHeader topHeader)
        : s_(std::move(s)), topGroup_(topGroup), topHeader_(std::move(topHeader))
    {
        // Built here so that the top object's child headers are parsed during open, where any
        // exception is turned into nullptr.
        top_ = std::make_shared<OgawaObjectReader>(s_, topGroup_, topHeader_);
        top_->properties(); // a damaged top object makes the whole archive unreadable
    }
    CoreType coreType() const override { return CoreType::Ogawa; }
    const std::string& name() const override { return s_->name; }
    const ObjectHeader& topHeader() const override { return topHeader_; }
    std::shared_ptr<ObjectReader> top() const override { return top_; }
    const std::vector<TimeSampling>& timeSamplings() const override { return s_->timeSamplings; }

private:
    SharedPtr s_;
    OgawaFile::Group topGroup_;
    ObjectHeader topHeader_;
    std::shared_ptr<ObjectReader> top_;
};

std::int32_t readVersionBlock(const OgawaFile& f, const OgawaFile::Data& d)
{
    // A block of any other size reads as -1, which both version checks refuse.
    if (d.size != 4)
        return -1;
    std::uint8_t b[4];
    f.copyPayload(d, 0, b, 4);
    return static_cast<std::int32_t>(loadU32(b));
}

std::vector<TimeSampling> parseTimeSamplings(const OgawaFile& f, const OgawaFile::Data& d)
{
    std::vector<TimeSampling> out;
    const std::vector<std::uint8_t> bytes = f.payload(d);
    ByteCursor c(bytes.data(), bytes.size(), d.position + 8, "time samplings");
    while (!c.atEnd()) {
        if (c.remaining() < 16)
            c.fail("time sampling record");
        // Each record is a u32 max sample (read and dropped), an f64 time per cycle, a u32 count
        // n, and then n f64 times; 16 bytes is the smallest record.
        c.u32("max sample");
        const double timePerCycle = c.f64("time per cycle");
        const std::uint32_t n = c.u32("stored time count");
        if (n == 0)
            throw Error("time sampling " + std::to_string(out.size()) + " has no stored times");
        // Checked before allocating, so a damaged count cannot ask for more times than the
        // remaining bytes could hold. With 24 bytes left, n can be at most 3.
        if (n > c.remaining() / 8)
            c.fail("stored times");
        std::vector<double> times(n);
        for (auto& t : times)
            t = c.f64("stored time");
        out.emplace_back(timePerCycle, std::move(times));
    }
    return out;
}

std::vector<MetaData> parseIndexedMetaData(const OgawaFile& f, const OgawaFile::Data& d)
{
    if (d.size > 65536)
        throw Error("indexed metadata table larger than 65536 bytes");
    // Entry 0 is made here, not read, so index 0 needs nothing in the file.
    std::vector<MetaData> out(1); // index 0: the empty metadata
    const std::vector<std::uint8_t> bytes = f.payload(d);
    ByteCursor c(bytes.data(), bytes.size(), d.position + 8, "indexed metadata");
    while (!c.atEnd()) {
        const std::uint8_t length = c.u8("metadata length");
        out.push_back(MetaData::parse(c.text(length, "metadata")));
        // The limit is 254 entries plus entry 0, since index 255 marks inline metadata in the
        // headers.
        if (out.size() > 255)
            throw Error("indexed metadata table with more than 254 entries");
    }
    return out;
}

} // namespace

std::shared_ptr<ArchiveReader> openOgawaArchive(const std::string& path)
{
    try {
        auto shared = std::make_shared<OgawaShared>();
        // A null file from OgawaFile::open ends the attempt with nullptr, the same as a file of
        // some other kind.
        shared->file = OgawaFile::open(path);
        if (!shared->file)
            return nullptr;
        shared->name = path;
        const OgawaFile& f = *shared->file;
        if (f.rootWord() < 16)
            return nullptr;
        const OgawaFile::Group root = f.group(f.rootWord(), 0, "root group");
        // Root children: 0 archive version, 1 library version, 2 top object group, 3 archive
        // metadata, 4 time samplings, 5 indexed metadata. Any further children are not used.
        if (root.count < 6)
            return nullptr;
        const bool kindsOk = OgawaFile::isData(root.child(0)) && OgawaFile::isData(root.child(1)) &&
                             !OgawaFile::isData(root.child(2)) && OgawaFile::isData(root.child(3)) &&
                             OgawaFile::isData(root.child(4)) && OgawaFile::isData(root.child(5));
        if (!kindsOk)
            return nullptr;
        // The archive version must be 0 and the library version at least 9999. Anything else,
        // including a version block of the wrong size, is not an archive this reader takes.
        if (readVersionBlock(f, f.data(root.child(0), "archive version")) != 0)
            return nullptr;
        if (readVersionBlock(f, f.data(root.child(1), "library version")) < 9999)
            return nullptr;
        const std::vector<std::uint8_t> archiveMeta = f.payload(f.data(root.child(3), "archive metadata"));
        shared->timeSamplings = parseTimeSamplings(f, f.data(root.child(4), "time samplings"));
        shared->indexedMetaData = parseIndexedMetaData(f, f.data(root.child(5), "indexed metadata"));

        ObjectHeader top;
        top.name = "ABC";
        top.fullName = "/";
        // The archive metadata becomes the top object's metadata.
        top.metaData =
            MetaData::parse(std::string_view(reinterpret_cast<const char*>(archiveMeta.data()), archiveMeta.size()));
        const OgawaFile::Group topGroup = f.group(root.child(2), root.position, "top object");
        // Made only after the tables are filled, because the constructor parses the top's child
        // and property headers, which look up metadata and time sampling indices in shared.
        return std::make_shared<OgawaArchiveReader>(std::move(shared), topGroup, std::move(top));
    } catch (const std::exception&) {
        return nullptr; // anything wrong at the archive level: not an Ogawa archive we can read
    }
}

} // namespace abcread::detail
