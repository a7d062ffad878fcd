#pragma once

// The forms in which the GPU entry points hand a mesh to the launchers: one 32-byte record per vertex
// and a flat array of three 32-bit indices per triangle (images are packed float RGBA rows, matrices
// sixteen row-major floats).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/SceneTypes.h"

// Position and UV of one vertex, padded to 32 bytes as the kernels' Vertex.
struct GpuVertex {
    float px, py, pz, _pad0;
    float u, v, _pad1, _pad2;
};
static_assert(sizeof(GpuVertex) == 32, "the kernels read 32-byte vertex records");

// One layout, named for each back end.
using CudaVertex = GpuVertex;
using OpenCLVertex = GpuVertex;

struct GpuGeometry {
    std::vector<GpuVertex> vertices;  // one per mesh vertex, in mesh order
    std::vector<int> indices;         // 3 per kept triangle
    std::size_t droppedTriangles = 0; // triangles with an index outside the vertex list
};

// Records in mesh order (hasUV is not carried: a vertex without UVs keeps the stored (0, 0)); the
// triangles' indices copied unchanged, except that a triangle with an index outside [0, vertex count)
// is left out, so no kernel reads past the per-vertex arrays.
GpuGeometry buildGpuGeometry(const SceneMesh& mesh);
