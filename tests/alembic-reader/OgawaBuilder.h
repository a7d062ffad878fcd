/*
 * Builds Ogawa archive bytes by hand. The file opens with 16 reserved bytes, then data blocks (an
 * 8-byte size and a payload) and groups (an 8-byte count and 8-byte child words) are appended in
 * call order. Each call returns the word a parent group uses to name its block. finish() writes
 * the magic and the root group position into the reserved bytes. Helpers build object-header and
 * property-header payloads, and finishArchive() wraps a top object group in the six-child root
 * group a reader expects.
 */
#pragma once

// Writes small Ogawa archives byte by byte, so tests can build exactly the damaged or hostile
// structures a reader must survive.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace abctest {

using Bytes = std::vector<std::uint8_t>;

// Little-endian, low byte first: 0x01020304 appends 04 03 02 01.
inline void putU32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void putU64(Bytes& b, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Copies the double's bit pattern and writes it little-endian, whatever the host byte order.
inline void putF64(Bytes& b, double v)
{
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    putU64(b, u);
}
inline void putText(Bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
}

class OgawaBuilder {
public:
    // The top bit marks a child word as a data block; group words leave it clear.
    static constexpr std::uint64_t kData = 0x8000000000000000ull;

    // The first 16 bytes are reserved for the header that finish() fills in, so the first block
    // starts at offset 16.
    OgawaBuilder() : bytes_(16, 0) {}

    // Returns the child word naming the block.
    std::uint64_t data(const Bytes& payload)
    {
        // An empty payload writes nothing and is named by the bare data bit, which is position 0
        // with the flag set.
        if (payload.empty())
            return kData;
        const std::uint64_t pos = bytes_.size();
        putU64(bytes_, payload.size());
        bytes_.insert(bytes_.end(), payload.begin(), payload.end());
        // Example: a 4-byte payload as the first block lands at 16 (size 8 bytes, then payload),
        // returns 16 | kData, and the next block starts at 28.
        return pos | kData;
    }
    std::uint64_t group(const std::vector<std::uint64_t>& children)
    {
        // An empty group writes nothing and is named by the word 0.
        if (children.empty())
            return 0;
        const std::uint64_t pos = bytes_.size();
        putU64(bytes_, children.size());
        for (std::uint64_t c : children)
            putU64(bytes_, c);
        return pos;
    }
    // Raw bytes at the end of the file (for sizes and counts that lie).
    std::uint64_t raw(const Bytes& b)
    {
        const std::uint64_t pos = bytes_.size();
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return pos;
    }
    // Overwrites child i of an already written group, so that a child can point at a position that
    // was not known when the group was written. Child i sits at groupPos + 8 (past the count) + 8
    // * i.
    void setChild(std::uint64_t groupPos, std::size_t i, std::uint64_t word)
    {
        for (int k = 0; k < 8; ++k)
            bytes_[groupPos + 8 + 8 * i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    // Works on a copy, so the builder is left unchanged and finish() can be called again with
    // another root.
    Bytes finish(std::uint64_t rootGroup)
    {
        Bytes out = bytes_;
        const std::uint8_t header[8] = {'O', 'g', 'a', 'w', 'a', 0xFF, 0x00, 0x01};
        std::memcpy(out.data(), header, 8);
        for (int k = 0; k < 8; ++k)
            out[8 + k] = static_cast<std::uint8_t>(rootGroup >> (8 * k));
        return out;
    }

private:
    Bytes bytes_;
};

struct ChildHeader {
    ChildHeader(std::string n, std::uint8_t index = 0, std::string meta = {})
        : name(std::move(n)), metaIndex(index), inlineMeta(std::move(meta))
    {
    }
    std::string name;
    // With 255, objectHeaders() writes this header's metadata inline; any other value is written
    // as the single index byte.
    std::uint8_t metaIndex; // 255: inline metadata below
    std::string inlineMeta;
};

// An object headers block: entries then the two 16-byte digests.
inline Bytes objectHeaders(const std::vector<ChildHeader>& children)
{
    // Per child: a u32 name length and the name, one index byte, and, only for 255, a u32 length
    // and the inline metadata.
    Bytes b;
    for (const auto& c : children) {
        putU32(b, static_cast<std::uint32_t>(c.name.size()));
        putText(b, c.name);
        b.push_back(c.metaIndex);
        if (c.metaIndex == 255) {
            putU32(b, static_cast<std::uint32_t>(c.inlineMeta.size()));
            putText(b, c.inlineMeta);
        }
    }
    // The 32 zero bytes fill the space of the two 16-byte digests.
    b.insert(b.end(), 32, 0);
    return b;
}

struct PropHeader {
    unsigned kind = 1; // 0 compound, 1 scalar, 2 array
    unsigned pod = 11;
    unsigned extent = 1;
    unsigned numSamples = 1;
    std::string name;
    bool constant = true;
    // Negative leaves the flag clear and writes no index byte.
    int timeSampling = -1; // >= 0 writes an explicit index
    int firstChanged = -1; // >= 0 writes explicit first/last
    int lastChanged = -1;
    unsigned metaIndex = 0;
};

// One property header with one-byte size fields.
inline Bytes propertyHeader(const PropHeader& p)
{
    // Bit layout: kind in the low bits and metaIndex from bit 20. For non-compound kinds, pod goes
    // in bits 4 to 7 (only its low 4 bits are kept) and extent in bits 12 to 19.
    std::uint32_t info = p.kind | (p.metaIndex << 20);
    if (p.kind != 0) {
        info |= (p.pod & 0xF) << 4 | (p.extent & 0xFF) << 12;
        if (p.constant)
            info |= 0x800;
        if (p.timeSampling >= 0)
            info |= 0x100;
        if (p.firstChanged >= 0)
            info |= 0x200;
    }
    Bytes b;
    putU32(b, info);
    // Compound headers stop at the info word and go straight to the name.
    if (p.kind != 0) {
        // Each field is cast to one byte, so only values 0 to 255 are written as given. The order
        // is fixed: sample count, then first/last changed, then the time-sampling index.
        b.push_back(static_cast<std::uint8_t>(p.numSamples));
        if (p.firstChanged >= 0) {
            b.push_back(static_cast<std::uint8_t>(p.firstChanged));
            b.push_back(static_cast<std::uint8_t>(p.lastChanged));
        }
        if (p.timeSampling >= 0)
            b.push_back(static_cast<std::uint8_t>(p.timeSampling));
    }
    // The name length is also a single byte.
    b.push_back(static_cast<std::uint8_t>(p.name.size()));
    putText(b, p.name);
    return b;
}

// The time-samplings block used unless ArchiveParts is given another.
inline Bytes defaultTimeSamplings()
{
    Bytes b;
    putU32(b, 1);
    putF64(b, 1.0);
    putU32(b, 1);
    putF64(b, 0.0);
    return b;
}

// The root group around a top object group, with the usual blocks.
struct ArchiveParts {
    Bytes archiveMeta = {};
    Bytes timeSamplings = defaultTimeSamplings();
    Bytes metaTable = {};
    std::int32_t layoutVersion = 0;
    std::int32_t libraryVersion = 10812;
};

// Root children, in order: layout version, library version, the top object group, archive
// metadata, time samplings and metadata table. Empty archiveMeta and metaTable become bare data
// words through data(). The versions are written as 4-byte little-endian words; a negative value
// keeps its bit pattern.
inline Bytes finishArchive(OgawaBuilder& b, std::uint64_t topGroup, const ArchiveParts& parts = {})
{
    Bytes v0, v1;
    putU32(v0, static_cast<std::uint32_t>(parts.layoutVersion));
    putU32(v1, static_cast<std::uint32_t>(parts.libraryVersion));
    const std::uint64_t w0 = b.data(v0);
    const std::uint64_t w1 = b.data(v1);
    const std::uint64_t w3 = b.data(parts.archiveMeta);
    const std::uint64_t w4 = b.data(parts.timeSamplings);
    const std::uint64_t w5 = b.data(parts.metaTable);
    return b.finish(b.group({w0, w1, topGroup, w3, w4, w5}));
}

} // namespace abctest
