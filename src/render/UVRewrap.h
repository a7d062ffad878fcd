#pragma once

// The band-independent part of UV Rewrap: every vertex through the camera to output pixels, the
// triangles whose three vertices are visible sorted nearest first, and the internal unwrap when no
// texture is connected. It depends only on the render object and the frame size, not on the band, so
// it is built once per render with the help of every band (or by a band alone); each band then logs
// as if it had done that work itself and rasterises the list into its own rows.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "math/RenderMath.h"

struct RewrapScene {
    static constexpr size_t kVertexChunk = 16384;

    // Per vertex: the screen position in output pixels (y up; hidden vertices at (-9999, -9999)), the
    // view-space z, the clip w (what interpolation across the screen divides by) and whether it is
    // visible. Left uninitialised when made: the vertex pass writes
    // every entry, on many threads rather than one.
    std::unique_ptr<Float2[]> screen;
    std::unique_ptr<float[]> viewZ;
    std::unique_ptr<float[]> clipW;
    std::unique_ptr<unsigned char[]> visible;
    std::vector<int> sortedTriangles;  // triangle indices, nearest mean depth first
    std::int64_t vertexStart = 0;      // when the vertex pass began (steady clock, ns)
    long long vertexMs = 0;            // time of the vertex pass, for the timing lines
    long long sortMs = 0;              // time of the list and its sort
    std::vector<unsigned char> texture;  // the internal unwrap, samples of the processor's type
};
