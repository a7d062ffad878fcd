#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace abcread::detail {

// The SHA-256 digest of a file's bytes: what a screening verdict is remembered by. A digest that no one
// can steer, so that a damaged file cannot be made to pass for a screened one by its key (a fast hash
// can be inverted block by block).
using ContentDigest = std::array<std::uint8_t, 32>;

// SHA-256 of `size` bytes at `data`: Nettle's where the build has it (Linux), else sha256Portable.
ContentDigest contentDigest(const std::uint8_t* data, std::size_t size);

// A plain C++ SHA-256 (FIPS 180-4) for builds without Nettle (the MinGW cross build has none).
ContentDigest sha256Portable(const std::uint8_t* data, std::size_t size);

} // namespace abcread::detail
