#pragma once

// The bins (tiles) a triangle reaches in a tiled pass: tile columns tx0 to tx1 and rows ty0 to ty1
// (inclusive); empty (tx0 > tx1) when it reaches none.
struct BinSpan {
    int tx0, ty0, tx1, ty1;
};
