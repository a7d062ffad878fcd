#pragma once

// Explicit little-endian decoding and a bounds-checked cursor over a payload, so parsing is
// independent of the host's byte order and never reads outside the bytes it was given.

#include "abcread/Error.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace abcread::detail {

inline std::uint16_t loadU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t loadU32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

inline std::uint64_t loadU64(const std::uint8_t* p)
{
    return std::uint64_t{loadU32(p)} | (std::uint64_t{loadU32(p + 4)} << 32);
}

inline double loadF64(const std::uint8_t* p)
{
    return std::bit_cast<double>(loadU64(p));
}

// Turns little-endian PODs of podBytes each, already copied to dst, into host order.
inline void littleEndianToHost([[maybe_unused]] void* dst, [[maybe_unused]] std::size_t bytes,
                               [[maybe_unused]] std::size_t podBytes)
{
    if constexpr (std::endian::native == std::endian::big) {
        if (podBytes > 1) {
            auto* d = static_cast<std::uint8_t*>(dst);
            for (std::size_t i = 0; i + podBytes <= bytes; i += podBytes)
                for (std::size_t a = 0, b = podBytes - 1; a < b; ++a, --b)
                    std::swap(d[i + a], d[i + b]);
        }
    }
}

// Reads fields from a payload of known size; every read is checked first and a short payload
// throws Error naming the file offset.
class ByteCursor {
public:
    ByteCursor(const std::uint8_t* data, std::uint64_t size, std::uint64_t fileOffset, std::string what)
        : data_(data), size_(size), fileOffset_(fileOffset), what_(std::move(what))
    {
    }

    std::uint64_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ >= size_; }
    std::uint64_t position() const { return pos_; }

    const std::uint8_t* take(std::uint64_t n, const char* field)
    {
        if (n > remaining())
            fail(field);
        const std::uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    std::uint8_t u8(const char* field) { return *take(1, field); }
    std::uint32_t u32(const char* field) { return loadU32(take(4, field)); }
    double f64(const char* field) { return loadF64(take(8, field)); }
    // An unsigned field of 1, 2 or 4 bytes.
    std::uint32_t sized(unsigned width, const char* field)
    {
        switch (width) {
        case 1: return u8(field);
        case 2: return loadU16(take(2, field));
        default: return u32(field);
        }
    }
    std::string_view text(std::uint64_t n, const char* field)
    {
        return {reinterpret_cast<const char*>(take(n, field)), static_cast<std::size_t>(n)};
    }

    [[noreturn]] void fail(const char* field) const
    {
        throw Error(what_ + ": " + field + " runs past the end of the block at file offset " +
                    std::to_string(fileOffset_ + pos_));
    }

private:
    const std::uint8_t* data_;
    std::uint64_t size_;
    std::uint64_t pos_ = 0;
    std::uint64_t fileOffset_;
    std::string what_;
};

} // namespace abcread::detail
