/*
 * Serialises a tree of test nodes into a binary FBX byte stream, with optional fields that
 * overwrite or shift individual header values to produce malformed files. WValue and WNode
 * describe values and records, and the w* helpers build them. BinaryWriter::write emits the file
 * header, then walks the tree depth-first. Each record's header is written with placeholders that
 * are patched once its value and child bytes are known. Version 7500 and above uses 8-byte record
 * fields and a 25-byte null record; older versions use 4 bytes and 13.
 */
#pragma once

// Writes binary FBX files for tests, with hooks to break individual fields.

#include <zlib.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace fbxtest {

// code selects which field is written: i for integer scalars, d for 'F' and 'D', s for 'S' and
// 'R', reals or ints for arrays. The optional fields, when set, replace the computed array length,
// compressed length or payload bytes.
struct WValue {
    char code = 'I';
    std::int64_t i = 0;
    double d = 0.0;
    std::string s;
    std::vector<double> reals;                         // 'f', 'd' arrays
    std::vector<std::int64_t> ints;                    // 'i', 'l', 'b', 'c' arrays
    std::uint32_t encoding = 0;                        // arrays: 0 raw, 1 zlib
    std::optional<std::uint32_t> lengthField;          // replaces ArrayLength
    std::optional<std::uint32_t> compressedField;      // replaces CompressedLength
    std::optional<std::vector<unsigned char>> payload; // replaces the array payload
};

inline WValue wInt(std::int32_t v)
{
    WValue w;
    w.code = 'I';
    w.i = v;
    return w;
}
inline WValue wLong(std::int64_t v)
{
    WValue w;
    w.code = 'L';
    w.i = v;
    return w;
}
inline WValue wDouble(double v)
{
    WValue w;
    w.code = 'D';
    w.d = v;
    return w;
}
inline WValue wString(std::string v)
{
    WValue w;
    w.code = 'S';
    w.s = std::move(v);
    return w;
}
// encoding matters only for array codes; scalar values never write it.
inline WValue wReals(char code, std::vector<double> v, std::uint32_t encoding = 0)
{
    WValue w;
    w.code = code;
    w.reals = std::move(v);
    w.encoding = encoding;
    return w;
}
inline WValue wInts(char code, std::vector<std::int64_t> v, std::uint32_t encoding = 0)
{
    WValue w;
    w.code = code;
    w.ints = std::move(v);
    w.encoding = encoding;
    return w;
}

// numValuesField replaces NumValues outright, while the two deltas shift the computed values, so
// negative deltas make a record claim less than it holds.
struct WNode {
    std::string name;
    std::vector<WValue> values;
    std::vector<WNode> children;
    std::optional<std::uint64_t> numValuesField; // replaces NumValues
    std::int64_t endOffsetDelta = 0;             // added to the true EndOffset
    std::int64_t valuesLengthDelta = 0;          // added to the true ValuesLength (padding when positive)
};

inline WNode wNode(std::string name, std::vector<WValue> values = {}, std::vector<WNode> children = {})
{
    WNode n;
    n.name = std::move(name);
    n.values = std::move(values);
    n.children = std::move(children);
    return n;
}

// Byte order set here applies to record fields and also inside array payloads before compression.
class BinaryWriter {
public:
    BinaryWriter(std::uint32_t version, bool bigEndian = false) : version_(version), big_(bigEndian) {}

    // The whole file; without the closing null record when closeTopLevel is false.
    std::vector<unsigned char> write(const std::vector<WNode>& top, bool closeTopLevel = true)
    {
        // Header: the magic text, 0x00 0x1A, a byte-order flag byte, then the 4-byte version.
        out_.clear();
        for (const char c : std::string("Kaydara FBX Binary  "))
            out_.push_back(static_cast<unsigned char>(c));
        out_.push_back(0x00);
        out_.push_back(0x1A);
        out_.push_back(big_ ? 1 : 0);
        put(version_, 4);
        for (const WNode& n : top)
            node(n);
        if (closeTopLevel)
            nullRecord();
        return out_;
    }

private:
    // From 7500 on, record header fields are 64-bit.
    bool wide() const { return version_ >= 7500; }

    // Writes the low `bytes` bytes of v, most significant first when big-endian; put(7400, 4)
    // little-endian gives E8 1C 00 00.
    void put(std::uint64_t v, int bytes)
    {
        for (int k = 0; k < bytes; ++k) {
            const int shift = big_ ? 8 * (bytes - 1 - k) : 8 * k;
            out_.push_back(static_cast<unsigned char>(v >> shift));
        }
    }
    void putAt(std::size_t at, std::uint64_t v, int bytes)
    {
        for (int k = 0; k < bytes; ++k) {
            const int shift = big_ ? 8 * (bytes - 1 - k) : 8 * k;
            out_[at + static_cast<std::size_t>(k)] = static_cast<unsigned char>(v >> shift);
        }
    }
    // A null record is an all-zero record header: three fields plus the name-length byte, 3*4+1 =
    // 13 or 3*8+1 = 25 bytes.
    void nullRecord() { out_.insert(out_.end(), wide() ? 25 : 13, 0); }

    void node(const WNode& n)
    {
        const int f = wide() ? 8 : 4;
        const std::size_t start = out_.size();
        // EndOffset placeholder; it is patched once the children are written.
        put(0, f);
        put(n.numValuesField.value_or(n.values.size()), f);
        // ValuesLength placeholder, patched after the values.
        put(0, f);
        // The name length is one byte, so names longer than 255 bytes are not representable.
        out_.push_back(static_cast<unsigned char>(n.name.size()));
        out_.insert(out_.end(), n.name.begin(), n.name.end());
        const std::size_t valuesStart = out_.size();
        for (const WValue& v : n.values)
            value(v);
        // A positive delta pads zero bytes that count in ValuesLength. A negative one writes
        // nothing extra but subtracts from the stored length: 40 value bytes with delta -3 store
        // 37.
        if (n.valuesLengthDelta > 0)
            out_.insert(out_.end(), static_cast<std::size_t>(n.valuesLengthDelta), 0);
        const std::int64_t valuesLength =
            static_cast<std::int64_t>(out_.size() - valuesStart) - (n.valuesLengthDelta > 0 ? 0 : -n.valuesLengthDelta);
        // ValuesLength is the third header field, at start + 2f.
        putAt(start + 2 * static_cast<std::size_t>(f), static_cast<std::uint64_t>(valuesLength), f);
        // A closing null record follows only when there are children; a leaf ends straight after
        // its values.
        if (!n.children.empty()) {
            for (const WNode& c : n.children)
                node(c);
            nullRecord();
        }
        // EndOffset is the absolute position after the record and its children, plus
        // endOffsetDelta.
        putAt(start, static_cast<std::uint64_t>(static_cast<std::int64_t>(out_.size()) + n.endOffsetDelta), f);
    }

    void value(const WValue& v)
    {
        // The type code byte comes first; 'S' and 'R' follow it with a 4-byte length and the raw
        // bytes.
        out_.push_back(static_cast<unsigned char>(v.code));
        switch (v.code) {
        case 'C': put(static_cast<std::uint64_t>(v.i), 1); return;
        case 'Y': put(static_cast<std::uint64_t>(v.i), 2); return;
        case 'I': put(static_cast<std::uint64_t>(v.i), 4); return;
        case 'L': put(static_cast<std::uint64_t>(v.i), 8); return;
        case 'F': put(std::bit_cast<std::uint32_t>(static_cast<float>(v.d)), 4); return;
        case 'D': put(std::bit_cast<std::uint64_t>(v.d), 8); return;
        case 'S':
        case 'R':
            put(v.s.size(), 4);
            out_.insert(out_.end(), v.s.begin(), v.s.end());
            return;
        default: break;
        }
        // Arrays; any other code is written bare (the reader should reject it).
        if (v.code != 'f' && v.code != 'd' && v.code != 'i' && v.code != 'l' && v.code != 'b' && v.code != 'c')
            return;
        std::vector<unsigned char> raw;
        // Element count comes from reals for 'f' and 'd', from ints for the other array codes.
        const std::size_t count = (v.code == 'f' || v.code == 'd') ? v.reals.size() : v.ints.size();
        auto emit = [&](std::uint64_t bits, int bytes) {
            for (int k = 0; k < bytes; ++k) {
                const int shift = big_ ? 8 * (bytes - 1 - k) : 8 * k;
                raw.push_back(static_cast<unsigned char>(bits >> shift));
            }
        };
        for (std::size_t k = 0; k < count; ++k) {
            switch (v.code) {
            case 'f': emit(std::bit_cast<std::uint32_t>(static_cast<float>(v.reals[k])), 4); break;
            case 'd': emit(std::bit_cast<std::uint64_t>(v.reals[k]), 8); break;
            case 'i': emit(static_cast<std::uint64_t>(v.ints[k]), 4); break;
            case 'l': emit(static_cast<std::uint64_t>(v.ints[k]), 8); break;
            // 'b' and 'c' elements are one byte each.
            default: emit(static_cast<std::uint64_t>(v.ints[k]), 1); break;
            }
        }
        // Raw bytes are kept unless encoding is 1, so any other encoding number is written with an
        // uncompressed payload.
        std::vector<unsigned char> payload = raw;
        if (v.encoding == 1) {
            uLongf size = compressBound(static_cast<uLong>(raw.size()));
            payload.resize(size);
            compress(payload.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
            payload.resize(size);
        }
        // An override replaces even the compressed bytes, and CompressedLength follows its size
        // unless compressedField is also set.
        if (v.payload)
            payload = *v.payload;
        // The array header is element count, encoding and payload byte length, each 4 bytes
        // whatever the version.
        put(v.lengthField.value_or(static_cast<std::uint32_t>(count)), 4);
        put(v.encoding, 4);
        put(v.compressedField.value_or(static_cast<std::uint32_t>(payload.size())), 4);
        out_.insert(out_.end(), payload.begin(), payload.end());
    }

    std::uint32_t version_;
    bool big_;
    std::vector<unsigned char> out_;
};

} // namespace fbxtest
