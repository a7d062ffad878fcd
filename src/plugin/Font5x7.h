#pragma once

#include <cstddef>

// A 5x7 bitmap font for the printable characters from ' ' (32) to 'z' (122), seven row bytes per
// glyph, top row first. In each row byte bit 4 is the leftmost column and bit 0 the rightmost.
inline constexpr int kFont5x7FirstChar = 32;
inline constexpr int kFont5x7LastChar = 122;
inline constexpr int kFont5x7Rows = 7;
inline constexpr int kFont5x7Columns = 5;
inline constexpr std::size_t kFont5x7Size = (kFont5x7LastChar - kFont5x7FirstChar + 1) * kFont5x7Rows;

extern const unsigned char kFont5x7[kFont5x7Size];
