#pragma once

// ASCII FBX: a lexer for its tokens and a parser for its node grammar, giving the same tree as the
// binary parser.

#include <cstddef>
#include <span>

#include "NodeTree.h"
#include "fbxr/fbxr.h"

namespace fbxr {

// Parses the whole text into tree (tree.version from the header comment, FBXHeaderExtension, or 7400).
// On failure returns false and sets error.
bool parseAscii(std::span<const std::byte> data, Tree& tree, Error& error);

} // namespace fbxr
