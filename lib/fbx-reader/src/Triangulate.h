#pragma once
// Splitting one polygon into triangles the way the reference reader does: triangles as they are,
// quads along the shorter diagonal unless that folds the quad, larger polygons by ear clipping in the
// polygon's plane with the output ordered by tip corner.
#include "TransformTypes.h"

#include <cstdint>
#include <span>
#include <vector>

namespace fbxr {

// Reusable scratch space so triangulating many faces allocates only while faces keep growing.
struct TriangulationScratch {
    std::vector<double> px, py;        // projected corners
    std::vector<std::uint8_t> reflex;  // corner is reflex in the original polygon
    std::vector<std::uint32_t> reflexList;
    std::vector<std::uint32_t> prev, next;
    std::vector<std::uint32_t> tipPrev, tipNext; // remembered triangle per tip corner
    std::vector<std::uint8_t> hasTip;
};

// Writes the triangles of a polygon whose corner positions are `corners` as local corner indices
// (three per triangle) plus `base`, into `out` (which must hold 3 * (n - 2) entries).
// Returns the number of triangles written: n - 2, or 0 when n < 3 or `out` is too small.
std::uint32_t triangulatePolygon(std::span<const Vec3d> corners, std::uint32_t base, std::span<std::uint32_t> out,
                                 TriangulationScratch& scratch);

std::uint32_t triangulatePolygon(std::span<const Vec3d> corners, std::uint32_t base, std::span<std::uint32_t> out);

} // namespace fbxr
