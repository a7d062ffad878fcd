#pragma once
// Splitting one polygon into triangles the way the reference reader does: triangles as they are,
// quads along the shorter diagonal unless that folds the quad, larger polygons by ear clipping in the
// polygon's plane with the output ordered by tip corner.
#include "fbxr/fbxr.h"

#include <cstdint>
#include <span>
#include <vector>

namespace fbxr {

// Scratch space reused between faces so that triangulating a mesh allocates only while faces grow.
struct TriangulationScratch {
    std::vector<Vec3> corners;
    std::vector<double> px, py;            // corners projected into the polygon's plane
    std::vector<std::uint32_t> reflexList; // corners reflex in the original polygon
    std::vector<std::uint32_t> prev, next; // the ring of corners not yet cut
    std::vector<std::uint32_t> tipPrev, tipNext;
    std::vector<std::uint8_t> hasTip; // corner is the tip of a remembered triangle
};

// Writes the triangles of a polygon with corner positions `corners` as local corner indices plus
// `base`, three per triangle, into `out`. Returns n - 2, or 0 when n < 3 or `out` holds fewer than
// 3 * (n - 2) entries.
std::uint32_t triangulatePolygon(std::span<const Vec3> corners, std::uint32_t base, std::span<std::uint32_t> out,
                                 TriangulationScratch& scratch);

} // namespace fbxr
