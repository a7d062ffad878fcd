#pragma once

// The file as a tree of named nodes with values, the common form of binary and ASCII FBX.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "fbxr/fbxr.h"

namespace fbxr {

// A scalar as the file stores it: integer and real views of the same value.
struct Number {
    std::int64_t i = 0;
    double d = 0.0;
};

Number numberFromInt(std::int64_t value);
// Integer view truncates toward zero and saturates at the 64-bit limits (NaN gives 0).
Number numberFromReal(double value);

// The two views of one array element, as a scalar of the same type would give them.
inline double realOf(double v)
{
    return v;
}
inline double realOf(float v)
{
    return static_cast<double>(v);
}
inline double realOf(std::int32_t v)
{
    return static_cast<double>(v);
}
inline double realOf(std::int64_t v)
{
    return static_cast<double>(v);
}
inline double realOf(const Number& n)
{
    return n.d;
}
inline std::int64_t intOf(double v)
{
    return numberFromReal(v).i;
}
inline std::int64_t intOf(float v)
{
    return numberFromReal(static_cast<double>(v)).i;
}
inline std::int64_t intOf(std::int32_t v)
{
    return v;
}
inline std::int64_t intOf(std::int64_t v)
{
    return v;
}
inline std::int64_t intOf(const Number& n)
{
    return n.i;
}

// Leaves the numbers of a new element unset where std::allocator would zero them: a decoded array is
// sized first and then filled by inflating or copying into it, which zeroing would make a second write.
template <typename T>
struct FillLaterAllocator : std::allocator<T> {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = FillLaterAllocator<U>;
    };
    FillLaterAllocator() noexcept = default;
    template <typename U>
    FillLaterAllocator(const FillLaterAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A binary array's elements as decoded from the file.
template <typename T>
using DecodedVector = std::vector<T, FillLaterAllocator<T>>;

// The reals of a vector of points (Vec2 or Vec3) one by one, x, y[, z] of each point in turn: how
// array readers see the positions and UVs of a binary file, which are decoded as points.
template <typename Point>
inline constexpr std::size_t kPointComponents = std::is_same_v<Point, Vec3> ? 3 : 2;

template <typename Point>
class PointReals {
public:
    using value_type = double;
    static constexpr std::size_t kComponents = kPointComponents<Point>;

    explicit PointReals(const std::vector<Point>& points) : points_(&points) {}
    std::size_t size() const { return points_->size() * kComponents; }
    double operator[](std::size_t k) const
    {
        const Point& p = (*points_)[k / kComponents];
        const std::size_t c = k % kComponents;
        if constexpr (kComponents == 3)
            return c == 0 ? p.x : (c == 1 ? p.y : p.z);
        else
            return c == 0 ? p.x : p.y;
    }

    class Iterator {
    public:
        Iterator(const PointReals* reals, std::size_t k) : reals_(reals), k_(k) {}
        double operator*() const { return (*reals_)[k_]; }
        Iterator& operator++()
        {
            ++k_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return k_ != other.k_; }

    private:
        const PointReals* reals_;
        std::size_t k_;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size()); }

private:
    const std::vector<Point>* points_;
};

// An array value. Binary arrays are decoded straight into their element type (a million-vertex mesh
// would otherwise take 16 bytes and a conversion per element); ASCII arrays, and scalars gathered
// into an array, keep both views of each element as Numbers. Readers go through realOf and intOf,
// so every storage gives the values a Number would.
class NumberArray {
public:
    // 32-bit integers are kept as their unsigned bit patterns, read back as int32 (the two may alias),
    // so that an index array can be handed to a mesh as it is, without a copy.
    using Int32Bits = std::vector<std::uint32_t>;
    // A binary file's positions and UVs are decoded as points, the mesh's own layout, so that the mesh
    // can take them over as they are.
    using Storage = std::variant<std::vector<Number>, DecodedVector<double>, DecodedVector<float>, Int32Bits,
                                 DecodedVector<std::int64_t>, std::vector<Vec3>, std::vector<Vec2>>;

    NumberArray() = default;
    template <typename T, typename A>
    explicit NumberArray(std::vector<T, A> values) : storage_(std::move(values))
    {
    }

    // Calls f with a view of the stored elements (a span of Number, double, float, int32_t or int64_t,
    // or the PointReals of points); element loops written once run at the speed of the stored type.
    template <typename F>
    decltype(auto) visit(F&& f) const
    {
        return std::visit(
            [&](const auto& v) -> decltype(auto) {
                using Stored = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<Stored, Int32Bits>)
                    return f(std::span(reinterpret_cast<const std::int32_t*>(v.data()), v.size()));
                else if constexpr (std::is_same_v<Stored, std::vector<Vec3>> ||
                                   std::is_same_v<Stored, std::vector<Vec2>>)
                    return f(PointReals(v));
                else
                    return f(std::span(v));
            },
            storage_);
    }

    std::size_t size() const
    {
        return visit([](auto values) { return values.size(); });
    }
    bool empty() const { return size() == 0; }

    // The stored vector handed over when it is of type V, leaving this array empty; nothing (and the
    // array untouched) otherwise.
    template <typename V>
    std::optional<V> take()
    {
        V* stored = std::get_if<V>(&storage_);
        if (!stored)
            return std::nullopt;
        std::optional<V> out(std::move(*stored));
        storage_ = V();
        return out;
    }

    // Element k, both views; k must be below size().
    Number operator[](std::size_t k) const
    {
        return visit([k](auto values) {
            if constexpr (std::is_same_v<typename decltype(values)::value_type, Number>)
                return values[k];
            else
                return Number{intOf(values[k]), realOf(values[k])};
        });
    }

private:
    Storage storage_;
};

struct Value {
    enum class Kind { Number, String, Array };
    Kind kind = Kind::Number;
    Number number;     // Kind::Number
    std::string text;  // Kind::String (bytes, may hold 0x00)
    NumberArray array; // Kind::Array
};

struct TreeNode {
    std::string name;
    std::vector<Value> values;
    std::vector<TreeNode> children;
    std::uint64_t offset = 0; // where the node starts in the file (byte offset, or line for ASCII)

    const TreeNode* child(std::string_view childName) const;

    // Typed views of values[index]; nothing when absent or of another kind.
    std::optional<std::int64_t> intValue(std::size_t index) const;
    std::optional<double> realValue(std::size_t index) const;
    std::optional<std::string_view> stringValue(std::size_t index) const;

    // The node's array value (both parsers gather an array node's scalars into one), if any.
    const NumberArray* arrayValue() const;
    // Moves the array value out, leaving an empty one; nothing when the node has none.
    std::optional<NumberArray> takeArray();
};

struct Tree {
    std::uint32_t version = 0;
    bool ascii = false;
    std::vector<TreeNode> top;

    const TreeNode* find(std::string_view name) const;
    TreeNode* find(std::string_view name);
};

// Decides which nodes hold arrays (by node name and its parent's name). Array nodes keep all their
// values; other nodes keep their first few scalars.
bool isArrayNode(std::string_view parentName, std::string_view name);

// Non-array nodes keep at most this many values.
inline constexpr std::size_t kMaxScalarValues = 8;
// Nesting limit: a node at this depth or deeper fails the load.
inline constexpr int kMaxDepth = 32;
// Decoded array limits (elements of at most 16 bytes each), so no file value can request an
// unbounded allocation: 512 MiB for one array, 1 GiB for all arrays of a file.
inline constexpr std::uint64_t kMaxArrayElements = std::uint64_t(1) << 25;
inline constexpr std::uint64_t kMaxTotalArrayElements = std::uint64_t(1) << 26;

} // namespace fbxr
