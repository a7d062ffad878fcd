/*
 * Reads a binary FBX file into a Tree of named nodes, each holding its values and child nodes.
 * parse reads the header's endianness byte and version, which fix the byte order of every later
 * read and whether record header fields are 4 or 8 bytes wide, then reads top-level records until
 * a null record. parseNode recurses into children, parseValues decodes each typed value, and
 * parseArray checks an array's sizes and limits before the decode helpers copy or inflate it into
 * typed storage. Every read is bounded by an explicit limit, and the first failure is written to
 * the shared Error with its byte offset and the names of the nodes open at that point.
 */
#include "BinaryParser.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <type_traits>

#include "Inflate.h"
#include "ParseError.h"

namespace fbxr {
namespace {

constexpr char kMagic[] = "Kaydara FBX Binary  \0\x1a"; // 22 bytes with the terminator pair
constexpr std::size_t kMagicSize = 22;

// Cursor over the file with every read checked against an end position.
class BinaryParser {
public:
    // The bytes are viewed as unsigned char so each one widens to 0..255 when integers are
    // assembled; error is held by reference and written only through fail.
    BinaryParser(std::span<const std::byte> data, Error& error)
        : data_(reinterpret_cast<const unsigned char*>(data.data())), size_(data.size()), error_(error)
    {
    }

    bool parse(Tree& tree);

private:
    // Always returns false so call sites can write return fail(...); a short read inside
    // Objects/Geometry gives a message like "Truncated file at byte 1234 (Objects/Geometry)".
    bool fail(const std::string& what, std::uint64_t offset)
    {
        error_ = makeError(what + " at byte " + std::to_string(offset) + context(), offset);
        return false;
    }
    bool truncated(std::uint64_t offset) { return fail("Truncated file", offset); }

    // Joins the open node names outermost first, so Objects then Geometry gives "
    // (Objects/Geometry)"; at top level, with path_ empty, it returns an empty string.
    std::string context() const
    {
        std::string path;
        for (const std::string* n : path_) {
            path += path.empty() ? " (" : "/";
            path += *n;
        }
        if (!path.empty())
            path += ")";
        return path;
    }

    // Does no bounds check, so callers must have checked that the bytes fit. Big-endian shifts
    // each new byte in at the bottom, little-endian puts byte k at bit 8k: the bytes 01 02 give
    // 0x0102 and 0x0201 respectively.
    std::uint64_t loadUnsigned(std::uint64_t pos, int bytes) const
    {
        std::uint64_t v = 0;
        for (int k = 0; k < bytes; ++k) {
            const std::uint64_t byte = data_[pos + static_cast<std::uint64_t>(k)];
            if (bigEndian_)
                v = (v << 8) | byte;
            else
                v |= byte << (8 * k);
        }
        return v;
    }

    // Reads an unsigned integer of `bytes` bytes at pos if it ends at or before limit.
    bool readUnsigned(std::uint64_t& pos, std::uint64_t limit, int bytes, std::uint64_t& out)
    {
        // Written as a subtraction rather than pos + bytes > limit so the sum cannot wrap; testing
        // pos > limit first keeps limit - pos from underflowing.
        if (pos > limit || limit - pos < static_cast<std::uint64_t>(bytes))
            return truncated(pos);
        out = loadUnsigned(pos, bytes);
        pos += static_cast<std::uint64_t>(bytes);
        return true;
    }

    bool parseNode(std::uint64_t& pos, TreeNode& node, bool& isNull, int depth, const std::string& parentName);
    bool parseValues(std::uint64_t pos, std::uint64_t end, std::uint64_t count, TreeNode& node, bool arrayNode);
    bool parseArray(std::uint64_t& pos, std::uint64_t end, char code, bool keep, const std::string& name, Value& out);
    template <typename T>
    bool decodeArray(std::span<const unsigned char> payload, bool compressed, std::size_t count, NumberArray& out);
    template <typename Point>
    bool decodePoints(std::span<const unsigned char> payload, bool compressed, std::size_t count, NumberArray& out);
    template <typename Vector>
    bool decodeInto(std::span<const unsigned char> payload, bool compressed, std::size_t scalars,
                    std::size_t scalarSize, Vector& values);
    bool decodeByteArray(std::span<const unsigned char> payload, bool compressed, std::size_t count, bool booleans,
                         NumberArray& out);

    const unsigned char* data_;
    std::uint64_t size_;
    Error& error_;
    // Set once from header byte 22 (nonzero means big-endian); it governs every integer, float and
    // array element read afterwards.
    bool bigEndian_ = false;
    // True from version 7500, when each record's end offset, value count and value length fields
    // are 8 bytes instead of 4.
    bool wide_ = false;
    // Sum of the element counts of all kept arrays in the file, so many medium arrays cannot
    // together pass kMaxTotalArrayElements.
    std::uint64_t totalElements_ = 0;
    // Each entry points at a node's name; it is pushed after the name is set and popped before
    // parseNode returns successfully, ahead of the caller moving that node.
    std::vector<const std::string*> path_; // names of the nodes being parsed, for error context
    // One inflater serves every compressed array in the file.
    Inflater inflater_;
};

bool BinaryParser::parse(Tree& tree)
{
    // A file shorter than the 27-byte header fails as truncated at its own length; passing this
    // test is what keeps the fixed reads below in bounds.
    if (size_ < kBinaryHeaderSize)
        return truncated(size_);
    bigEndian_ = data_[22] != 0;
    std::uint64_t pos = 23;
    std::uint64_t version = 0;
    // The version is the 4-byte integer at offset 23, read in the byte order chosen just above;
    // the size test already guarantees these bytes exist.
    readUnsigned(pos, size_, 4, version);
    tree.version = static_cast<std::uint32_t>(version);
    tree.ascii = false;
    wide_ = version >= 7500;

    pos = kBinaryHeaderSize;
    // Top-level records are passed an empty parent name, which is what isArrayNode sees for them.
    const std::string topName;
    // Only a null record ends the list, so a file without one fails as truncated once the next
    // header read runs off the end.
    for (;;) {
        TreeNode node;
        bool isNull = false;
        if (!parseNode(pos, node, isNull, 0, topName))
            return false;
        if (isNull)
            break;
        tree.top.push_back(std::move(node));
    }
    return true;
}

bool BinaryParser::parseNode(std::uint64_t& pos, TreeNode& node, bool& isNull, int depth, const std::string& parentName)
{
    // start, the record's own offset, becomes node.offset and is where errors about the record as
    // a whole are reported.
    const std::uint64_t start = pos;
    const int fieldBytes = wide_ ? 8 : 4;
    std::uint64_t endOffset = 0, numValues = 0, valuesLength = 0, nameLength = 0;
    if (!readUnsigned(pos, size_, fieldBytes, endOffset) || !readUnsigned(pos, size_, fieldBytes, numValues) ||
        !readUnsigned(pos, size_, fieldBytes, valuesLength) || !readUnsigned(pos, size_, 1, nameLength))
        return false;
    // A record with end offset zero and an empty name is a terminator; it closes the top-level
    // list or a child list and is not added to the tree.
    if (endOffset == 0 && nameLength == 0) {
        isNull = true;
        return true;
    }
    // Depth is checked only after the terminator test, so a null record at depth kMaxDepth is
    // still accepted.
    if (depth >= kMaxDepth)
        return fail("Nesting too deep", start);
    if (size_ - pos < nameLength)
        return truncated(pos);
    node.name.assign(reinterpret_cast<const char*>(data_ + pos), nameLength);
    node.offset = start;
    pos += nameLength;

    // Comparing with the bytes left after the name, rather than adding first, keeps pos +
    // valuesLength on the next line from overflowing.
    if (valuesLength > size_ - pos)
        return truncated(pos);
    const std::uint64_t valuesEnd = pos + valuesLength;
    // endOffset is absolute in the file; it must lie inside the file and not before the values
    // end, which bounds the child loop below.
    if (endOffset > size_)
        return truncated(size_);
    if (endOffset < valuesEnd)
        return fail("Node end before its values end", start);
    if (numValues > 0xFFFFFFFFull)
        return fail("Too many values", start);
    // Every value takes at least two bytes: this bounds the value list by the bytes that exist.
    if (numValues > valuesLength / 2)
        return fail("Value count exceeds value bytes", start);

    // Pushed before the values are parsed so that value errors also name this node.
    path_.push_back(&node.name);
    const bool arrayNode = isArrayNode(parentName, node.name);
    if (!parseValues(pos, valuesEnd, numValues, node, arrayNode))
        return false;
    // parseValues works on a copy of pos, so any bytes left unread inside valuesLength are skipped
    // rather than reported.
    pos = valuesEnd;

    bool endedByNull = false;
    // Children fill the bytes from the end of the values to endOffset. A null child ends the list
    // early, and pos then stays right after that record instead of moving to endOffset.
    while (pos < endOffset) {
        TreeNode childNode;
        bool childNull = false;
        if (!parseNode(pos, childNode, childNull, depth + 1, node.name))
            return false;
        if (childNull) {
            endedByNull = true;
            break;
        }
        node.children.push_back(std::move(childNode));
    }
    // Without a terminator the last child must end exactly at endOffset: with endOffset 500 and
    // children ending at 520, this fails.
    if (!endedByNull && pos != endOffset)
        return fail("Children overrun their node", start);
    path_.pop_back();
    return true;
}

bool BinaryParser::parseValues(std::uint64_t pos, std::uint64_t end, std::uint64_t count, TreeNode& node,
                               bool arrayNode)
{
    // A non-array node reserves at most kMaxScalarValues slots because no more scalars are kept.
    // An array node reserves up to numValues, which the two-bytes-per-value check has already
    // bounded by the real value bytes.
    node.values.reserve(static_cast<std::size_t>(arrayNode ? count : std::min<std::uint64_t>(count, kMaxScalarValues)));
    for (std::uint64_t k = 0; k < count; ++k) {
        if (pos >= end)
            return fail("Values overrun their length", pos);
        const char code = static_cast<char>(data_[pos]);
        const std::uint64_t codePos = pos;
        ++pos;
        // In non-array nodes, scalars past kMaxScalarValues are still read and checked so pos
        // keeps advancing, but they are not stored.
        const bool keepScalar = arrayNode || node.values.size() < kMaxScalarValues;
        Value value;
        std::uint64_t raw = 0;
        switch (code) {
        // These one-byte codes are zero-extended, so they always give 0..255.
        case 'C':
        case 'B':
        case 'Z':
            if (!readUnsigned(pos, end, 1, raw))
                return false;
            value.number = numberFromInt(static_cast<std::int64_t>(raw));
            break;
        // The int16_t cast sign-extends, so raw 0xFFFF gives -1; 'I' and 'L' do the same from 32
        // and 64 bits.
        case 'Y':
            if (!readUnsigned(pos, end, 2, raw))
                return false;
            value.number = numberFromInt(static_cast<std::int16_t>(raw));
            break;
        case 'I':
            if (!readUnsigned(pos, end, 4, raw))
                return false;
            value.number = numberFromInt(static_cast<std::int32_t>(raw));
            break;
        case 'L':
            if (!readUnsigned(pos, end, 8, raw))
                return false;
            value.number = numberFromInt(static_cast<std::int64_t>(raw));
            break;
        // 'F' and 'D' reinterpret the bits that loadUnsigned assembled, so the file's byte order
        // is already handled before the bit_cast.
        case 'F':
            if (!readUnsigned(pos, end, 4, raw))
                return false;
            value.number = numberFromReal(std::bit_cast<float>(static_cast<std::uint32_t>(raw)));
            break;
        case 'D':
            if (!readUnsigned(pos, end, 8, raw))
                return false;
            value.number = numberFromReal(std::bit_cast<double>(raw));
            break;
        case 'S':
        // Both codes take a 4-byte length prefix. The text is skipped when it is not kept, and
        // otherwise copied byte for byte, embedded zeros included.
        case 'R': {
            std::uint64_t length = 0;
            if (!readUnsigned(pos, end, 4, length))
                return false;
            if (length > end - pos)
                return truncated(pos);
            value.kind = Value::Kind::String;
            if (keepScalar)
                value.text.assign(reinterpret_cast<const char*>(data_ + pos), length);
            pos += length;
            break;
        }
        // Arrays do not go through keepScalar. In array nodes each one is pushed here; in other
        // nodes parseArray only checks and skips it, and continue avoids the common push below.
        case 'f':
        case 'd':
        case 'l':
        case 'i':
        case 'b':
        case 'c':
            if (!parseArray(pos, end, code, arrayNode, node.name, value))
                return false;
            if (arrayNode)
                node.values.push_back(std::move(value));
            continue;
        default:
            // Printable ASCII codes are shown in the message and any other byte is shown as '?',
            // so 0x05 gives "Bad value type '?'".
            return fail(std::string("Bad value type '") + (code >= 32 && code < 127 ? std::string(1, code) : "?") + "'",
                        codePos);
        }
        if (keepScalar)
            node.values.push_back(std::move(value));
    }
    // Older writers store arrays as plain scalar values: gather them into one array.
    if (arrayNode && !node.values.empty() && !node.arrayValue()) {
        // Runs when node.arrayValue() finds no array among the values. Only Number values are
        // gathered, so any strings in the list are dropped, and the whole list becomes a single
        // Array value.
        std::vector<Number> numbers;
        for (const Value& v : node.values)
            if (v.kind == Value::Kind::Number)
                numbers.push_back(v.number);
        Value array;
        array.kind = Value::Kind::Array;
        array.array = NumberArray(std::move(numbers));
        node.values.clear();
        node.values.push_back(std::move(array));
    }
    return true;
}

// Bytes per element for an array code; 'b', 'c' and any other code count as one byte, which the
// raw-size check in parseArray depends on.
std::uint64_t elementSize(char code)
{
    switch (code) {
    case 'd':
    case 'l': return 8;
    case 'f':
    case 'i': return 4;
    default: return 1;
    }
}

bool BinaryParser::parseArray(std::uint64_t& pos, std::uint64_t end, char code, bool keep, const std::string& name,
                              Value& out)
{
    // All array errors are reported at headerPos, the start of the 12-byte length, encoding and
    // byte-count header that follows the type code.
    const std::uint64_t headerPos = pos;
    std::uint64_t length = 0, encoding = 0, compressed = 0;
    if (!readUnsigned(pos, end, 4, length) || !readUnsigned(pos, end, 4, encoding) ||
        !readUnsigned(pos, end, 4, compressed))
        return false;
    if (compressed > end - pos)
        return truncated(pos);
    const unsigned char* payload = data_ + pos;
    // The payload is skipped at once, so an array that is never decoded still leaves pos just
    // after its data.
    pos += compressed;
    // length comes from a 4-byte field, so multiplying it by at most 8 cannot overflow 64 bits.
    const std::uint64_t decodedBytes = length * elementSize(code);

    // Raw data must match the decoded size exactly, so 1000 'd' elements need 8000 bytes. Deflated
    // data is only bounded: those 8000 bytes need a byte count of at least 8, since 7*1032+64 =
    // 7288 < 8000 <= 8*1032+64 = 8320.
    if (encoding == 0) {
        if (compressed != decodedBytes)
            return fail("Array length does not match its data", headerPos);
    } else if (encoding == 1) {
        // No DEFLATE stream expands more than about 1032 times.
        if (decodedBytes > compressed * 1032 + 64)
            return fail("Array larger than its compressed data allows", headerPos);
    } else {
        return fail("Bad array encoding", headerPos);
    }
    // Arrays outside array nodes end here. They are size-checked but never inflated, and they do
    // not count toward totalElements_.
    if (!keep)
        return true;

    // Both limits are checked before anything is allocated, one for this array and one for the
    // file as a whole.
    if (length > kMaxArrayElements || totalElements_ + length > kMaxTotalArrayElements)
        return fail("Array too large", headerPos);
    totalElements_ += length;

    out.kind = Value::Kind::Array;
    const std::span<const unsigned char> data(payload, static_cast<std::size_t>(compressed));
    const bool deflated = encoding == 1;
    const auto count = static_cast<std::size_t>(length);
    bool decoded = false;
    // Positions and UVs in double precision are decoded as the points the mesh keeps (array nodes of
    // these names hold nothing else).
    if (code == 'd' && name == "Vertices" && count % 3 == 0)
        return decodePoints<Vec3>(data, deflated, count, out.array) || fail("Bad DEFLATE data", headerPos);
    if (code == 'd' && name == "UV" && count % 2 == 0)
        return decodePoints<Vec2>(data, deflated, count, out.array) || fail("Bad DEFLATE data", headerPos);
    // 'i' elements are kept as their 32-bit patterns. Because parseValues calls this only for the
    // six array codes, the default branch handles only 'b' and 'c'.
    switch (code) {
    case 'd': decoded = decodeArray<double>(data, deflated, count, out.array); break;
    case 'f': decoded = decodeArray<float>(data, deflated, count, out.array); break;
    case 'l': decoded = decodeArray<std::int64_t>(data, deflated, count, out.array); break;
    case 'i': decoded = decodeArray<std::uint32_t>(data, deflated, count, out.array); break;
    default: decoded = decodeByteArray(data, deflated, count, code == 'b', out.array); break;
    }
    // Only the inflate step can fail, so any decode failure is reported as bad DEFLATE data at the
    // array header.
    return decoded || fail("Bad DEFLATE data", headerPos);
}

// Fixed-size elements land in their typed vector directly (inflated straight into it), then are put
// into the machine's byte order when the file's differs.
template <typename Vector>
bool BinaryParser::decodeInto(std::span<const unsigned char> payload, bool compressed, std::size_t scalars,
                              std::size_t scalarSize, Vector& values)
{
    // The caller must size values to hold exactly scalars*scalarSize bytes: count elements, or
    // count/3 or count/2 points of 8-byte components.
    const std::span<unsigned char> bytes(reinterpret_cast<unsigned char*>(values.data()), scalars * scalarSize);
    if (compressed) {
        if (!inflater_.inflateExact(payload, bytes))
            return false;
    } else if (!bytes.empty()) {
        // parseArray has already checked that a raw payload equals this size. The emptiness test
        // skips memcpy when there is nothing to copy, when the vector's data() may be null.
        std::memcpy(bytes.data(), payload.data(), bytes.size());
    }
    // Each scalar is reversed on its own, so points are swapped one component at a time; a
    // big-endian double on a little-endian machine has its 8 bytes flipped in place.
    if (bigEndian_ != (std::endian::native == std::endian::big)) {
        for (std::size_t k = 0; k < bytes.size(); k += scalarSize)
            std::reverse(bytes.data() + k, bytes.data() + k + scalarSize);
    }
    return true;
}

template <typename T>
bool BinaryParser::decodeArray(std::span<const unsigned char> payload, bool compressed, std::size_t count,
                               NumberArray& out)
{
    // 32-bit integers go to the storage a mesh can take over (it is zeroed first; the others are not).
    std::conditional_t<std::is_same_v<T, std::uint32_t>, NumberArray::Int32Bits, DecodedVector<T>> values(count);
    if (!decodeInto(payload, compressed, count, sizeof(T), values))
        return false;
    out = NumberArray(std::move(values));
    return true;
}

// count doubles, two or three to a point; the points' bytes are exactly their doubles in order.
template <typename Point>
bool BinaryParser::decodePoints(std::span<const unsigned char> payload, bool compressed, std::size_t count,
                                NumberArray& out)
{
    static_assert(std::is_standard_layout_v<Point> && std::is_trivially_copyable_v<Point>);
    // Together with the layout assertion this makes a point exactly its doubles back to back,
    // which is what lets decodeInto fill the points as count doubles.
    static_assert(sizeof(Point) == kPointComponents<Point> * sizeof(double));
    std::vector<Point> points(count / kPointComponents<Point>);
    if (!decodeInto(payload, compressed, count, sizeof(double), points))
        return false;
    out = NumberArray(std::move(points));
    return true;
}

// Booleans ('b') read as 0 or 1, bytes ('c') as 0..255.
bool BinaryParser::decodeByteArray(std::span<const unsigned char> payload, bool compressed, std::size_t count,
                                   bool booleans, NumberArray& out)
{
    // Raw byte payloads are read in place, since elementSize makes them exactly count bytes; only
    // deflated ones need this buffer.
    DecodedVector<unsigned char> inflated;
    std::span<const unsigned char> bytes = payload;
    if (compressed) {
        inflated.resize(count);
        if (!inflater_.inflateExact(payload, inflated))
            return false;
        bytes = inflated;
    }
    NumberArray::Int32Bits values(count);
    // Each byte is widened to 32 bits: byte 7 reads as 1 in a 'b' array and as 7 in a 'c' array.
    for (std::size_t k = 0; k < count; ++k)
        values[k] = booleans ? (bytes[k] != 0 ? 1 : 0) : bytes[k];
    out = NumberArray(std::move(values));
    return true;
}

} // namespace

bool hasBinaryMagic(std::span<const std::byte> data)
{
    // Inputs shorter than the magic return false without comparing, so no byte past the end is
    // read.
    return data.size() >= kMagicSize && std::memcmp(data.data(), kMagic, kMagicSize) == 0;
}

bool parseBinary(std::span<const std::byte> data, Tree& tree, Error& error)
{
    // A fresh parser per call means byte order, field width and the array element total never
    // carry over from one file to the next.
    BinaryParser parser(data, error);
    return parser.parse(tree);
}

} // namespace fbxr
