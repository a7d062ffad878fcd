#pragma once

// The file as a tree of named nodes with values, the common form of binary and ASCII FBX.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fbxr {

// A scalar as the file stores it: integer and real views of the same value.
struct Number {
    std::int64_t i = 0;
    double d = 0.0;
};

Number numberFromInt(std::int64_t value);
// Integer view truncates toward zero and saturates at the 64-bit limits (NaN gives 0).
Number numberFromReal(double value);

struct Value {
    enum class Kind { Number, String, Array };
    Kind kind = Kind::Number;
    Number number;                 // Kind::Number
    std::string text;              // Kind::String (bytes, may hold 0x00)
    std::vector<Number> array;     // Kind::Array
    bool arrayOfFloats = false;    // a binary 'f' array: every element is an exact single
};

struct TreeNode {
    std::string name;
    std::vector<Value> values;
    std::vector<TreeNode> children;
    std::uint64_t offset = 0;      // where the node starts in the file (byte offset, or line for ASCII)

    const TreeNode* child(std::string_view childName) const;

    // Typed views of values[index]; nothing when absent or of another kind.
    std::optional<std::int64_t> intValue(std::size_t index) const;
    std::optional<double> realValue(std::size_t index) const;
    std::optional<std::string_view> stringValue(std::size_t index) const;

    // The node's array value (both parsers gather an array node's scalars into one), if any.
    const std::vector<Number>* arrayValue() const;
};

struct Tree {
    std::uint32_t version = 0;
    bool ascii = false;
    std::vector<TreeNode> top;

    const TreeNode* find(std::string_view name) const;
};

// Decides which nodes hold arrays (by node name and its parent's name). Array nodes keep all their
// values; other nodes keep their first few scalars.
bool isArrayNode(std::string_view parentName, std::string_view name);

// Non-array nodes keep at most this many values.
inline constexpr std::size_t kMaxScalarValues = 8;
// Nesting limit: a node at this depth or deeper fails the load.
inline constexpr int kMaxDepth = 32;
// Decoded array limits (elements of 16 bytes each), so no file value can request an unbounded
// allocation: 512 MiB for one array, 1 GiB for all arrays of a file.
inline constexpr std::uint64_t kMaxArrayElements = std::uint64_t(1) << 25;
inline constexpr std::uint64_t kMaxTotalArrayElements = std::uint64_t(1) << 26;

}  // namespace fbxr
