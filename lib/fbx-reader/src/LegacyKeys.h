#pragma once

// FBX 6.x take channels: the flat "Key" list of a channel turned into the key arrays of a curve.

#include <cstdint>
#include <string>
#include <vector>

#include "NodeTree.h"
#include "fbxr/fbxr.h"

namespace fbxr {

// Decodes keyCount keys from key (time in ticks, value, interpolation letter, letter-dependent
// data) into curve's key arrays, one attribute per key. Returns false with a reason when a letter
// is unknown or the list does not end exactly after keyCount keys.
bool decodeLegacyKeys(const NumberArray& key, std::int64_t keyCount, AnimCurve& curve, std::string& reason);

} // namespace fbxr
