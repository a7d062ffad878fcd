#pragma once

// The three launch shapes and the buffer sizes shared by the CUDA and OpenCL launchers, as plain sizes.

#include <cstddef>

// Image shape: 16 x 16 groups covering the destination; global sizes rounded up to whole groups.
struct ImageShape {
    std::size_t globalX, globalY;
    std::size_t groupsX, groupsY;
    static constexpr std::size_t kLocal = 16;
};
ImageShape imageShape(int width, int height);

// Triangle shape: one work-item per triangle in 1-D groups of min(triangles, 256) (1 when there are
// none); the global size is the triangle count rounded up to whole groups (0 for no triangles).
struct TriangleShape {
    std::size_t local;
    std::size_t global;
    std::size_t groups;
};
TriangleShape triangleShape(int numTriangles);

// Group-per-triangle shape: one group of 256 lanes per triangle.
constexpr std::size_t kRewrapGroupSize = 256;

// Bytes of count elements of `each` bytes; 0 when count is not positive.
std::size_t bytesOf(int count, std::size_t each);

// Bytes of the UV Rewrap depth buffer, one 32-bit key per destination pixel (0 for a size that is not
// positive). Computed in 64 bits: a large frame's buffer does not fit the int arithmetic.
std::size_t depthBufferBytes(int width, int height);
