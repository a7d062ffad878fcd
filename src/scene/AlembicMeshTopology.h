#pragma once

// Turning one polygon-mesh sample (points, faces, optional UVs) into world-space vertices and
// triangles appended to a SceneMesh. Kept apart from the archive walk so the face rules can be
// exercised on plain arrays; nothing here trusts the arrays to be consistent with each other.

#include "scene/SceneTypes.h"

#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>

#include <cstddef>
#include <cstdint>
#include <span>

// One mesh sample viewed in place. uvIndices is what an indexed UV read yields (identity indices
// when the file stores the values unindexed).
struct AlembicMeshArrays {
    std::span<const Imath::V3f> positions;
    std::span<const int32_t> faceIndices;
    std::span<const int32_t> faceCounts;
    std::span<const Imath::V2f> uvValues;
    std::span<const uint32_t> uvIndices;
};

// Bounds of every vertex position appended, in append order, seeded with the first (so they match a
// pass over the finished vertex list, without reading it again).
struct VertexBounds {
    Vec3 min;
    Vec3 max;
    bool empty = true;

    void add(const Vec3& p);
};

// The point widened to double, multiplied as a row vector by the matrix, divided by w, rounded.
Vec3 alembicWorldPosition(const Imath::V3f& point, const Imath::M44d& world);

// One vertex per accepted corner of every triangle and quad; FaceVertex lines for the first five.
// Returns the number of vertices appended.
std::size_t appendFaceVaryingMesh(const AlembicMeshArrays& arrays, const Imath::M44d& world, SceneMesh& mesh,
                                  VertexBounds& bounds);

// One vertex per stored point with the UV its index names, then the faces. logVertices asks for the
// per-vertex lines of the first five points.
void appendPerVertexMesh(const AlembicMeshArrays& arrays, const Imath::M44d& world, SceneMesh& mesh,
                         VertexBounds& bounds, bool logVertices);

// One vertex per stored point without UV, then the faces.
void appendPositionsOnlyMesh(const AlembicMeshArrays& arrays, const Imath::M44d& world, SceneMesh& mesh,
                             VertexBounds& bounds, bool logVertices);

// Triangles of the faces for the two roads that keep one vertex per point. Vertex `base + p` is point
// p. A face whose corners run past the face-index array or name a point outside [0, pointCount) is
// skipped, so every emitted index lies inside the vertices of this mesh.
void appendPointFaces(std::span<const int32_t> faceCounts, std::span<const int32_t> faceIndices, std::size_t pointCount,
                      int base, SceneMesh& mesh);
