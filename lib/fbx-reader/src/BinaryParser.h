#pragma once

// Binary FBX: the 27-byte header, node records (13-byte headers below version 7500, 25-byte from
// 7500), scalar, string and array values (raw or zlib-compressed), little- or big-endian.

#include <cstddef>
#include <span>

#include "NodeTree.h"
#include "fbxr/fbxr.h"

namespace fbxr {

inline constexpr std::size_t kBinaryHeaderSize = 27;

// True when data starts with the binary FBX magic.
bool hasBinaryMagic(std::span<const std::byte> data);

// Parses the whole file into tree. On failure returns false and sets error.
bool parseBinary(std::span<const std::byte> data, Tree& tree, Error& error);

} // namespace fbxr
