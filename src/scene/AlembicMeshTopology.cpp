/*
 * Turns the arrays of one mesh sample into SceneMesh vertices and triangles. Every point is placed
 * with alembicWorldPosition, and each appended vertex is fed to VertexBounds, so the caller gets
 * bounds without a second pass. The face-varying road creates one vertex per accepted face corner
 * and carries that corner's UV. The per-vertex and positions-only roads create one vertex per
 * point and share appendPointFaces for their triangles. Only triangles and quads become triangles,
 * every index is checked against its array before it is read, and all vertices get the same +z
 * normal.
 */
#include "scene/AlembicMeshTopology.h"

#include "log/DebugLog.h"

#include <algorithm>
#include <vector>

namespace {

// Cursors are signed and wide: a face count may be negative or huge in a damaged file, and the
// cursor follows it; every array access below tests the cursor against both ends first.
using Cursor = std::int64_t;

// Negative cursors are rejected before the cast, so the unsigned compare never sees a wrapped
// value.
bool inside(Cursor cursor, std::size_t size)
{
    return cursor >= 0 && static_cast<std::uint64_t>(cursor) < size;
}

// A corner whose index slot or value index is out of range gets a default Vec2 instead of losing
// the vertex.
Vec2 uvAt(const AlembicMeshArrays& arrays, Cursor indexPosition)
{
    if (!inside(indexPosition, arrays.uvIndices.size()))
        return Vec2();
    const std::uint32_t valueIndex = arrays.uvIndices[static_cast<std::size_t>(indexPosition)];
    if (valueIndex >= arrays.uvValues.size())
        return Vec2();
    const Imath::V2f& uv = arrays.uvValues[valueIndex];
    return Vec2(uv.x, uv.y);
}

// Every point of the sample in world space, computed once: face-varying corners name the same
// points several times.
std::vector<Vec3> worldPositions(std::span<const Imath::V3f> points, const Imath::M44d& world)
{
    std::vector<Vec3> result;
    result.reserve(points.size());
    for (const Imath::V3f& p : points)
        result.push_back(alembicWorldPosition(p, world));
    return result;
}

const Vec3 kLoaderNormal(0.0f, 0.0f, 1.0f);

} // namespace

// The first point seeds both min and max. After that each axis widens on its own, so min.x and
// min.y may come from different points.
void VertexBounds::add(const Vec3& p)
{
    if (empty) {
        min = p;
        max = p;
        empty = false;
        return;
    }
    min.x = std::min(min.x, p.x);
    min.y = std::min(min.y, p.y);
    min.z = std::min(min.z, p.z);
    max.x = std::max(max.x, p.x);
    max.y = std::max(max.y, p.y);
    max.z = std::max(max.z, p.z);
}

Vec3 alembicWorldPosition(const Imath::V3f& point, const Imath::M44d& world)
{
    const Imath::V3d wide(point.x, point.y, point.z);
    Imath::V3d out;
    world.multVecMatrix(wide, out);
    return Vec3(static_cast<float>(out.x), static_cast<float>(out.y), static_cast<float>(out.z));
}

std::size_t appendFaceVaryingMesh(const AlembicMeshArrays& arrays, const Imath::M44d& world, SceneMesh& mesh,
                                  VertexBounds& bounds)
{
    DebugLog("[OFX] Processing face-varying UVs...\n");
    const std::vector<Vec3> positions = worldPositions(arrays.positions, world);
    const std::size_t pointCount = positions.size();
    const std::size_t indexCount = arrays.faceIndices.size();

    mesh.vertices.reserve(mesh.vertices.size() + indexCount);
    mesh.triangles.reserve(mesh.triangles.size() + 2 * arrays.faceCounts.size());

    // Indices count on from the vertices already in the mesh, so a second mesh's triangles point
    // past the first mesh's vertices.
    const int base = static_cast<int>(mesh.vertices.size());
    Cursor cursor = 0;
    int created = 0;
    for (const std::int32_t n : arrays.faceCounts) {
        // Other counts, including zero and negative ones, add no vertex but still move the cursor
        // by n, so later faces stay aligned with the index array.
        if (n != 3 && n != 4) {
            cursor += n;
            continue;
        }
        int recorded[4];
        int recordedCount = 0;
        // A rejected corner still advances the cursor; a quad with one rejected corner keeps three
        // recorded vertices and yields one triangle from them.
        for (int corner = 0; corner < n; ++corner, ++cursor) {
            if (!inside(cursor, indexCount))
                continue;
            const std::int32_t p = arrays.faceIndices[static_cast<std::size_t>(cursor)];
            if (p < 0 || static_cast<std::size_t>(p) >= pointCount)
                continue;
            const Vec3& position = positions[static_cast<std::size_t>(p)];
            const Vec2 uv = uvAt(arrays, cursor);
            mesh.vertices.emplace_back(position, kLoaderNormal, uv);
            bounds.add(position);
            recorded[recordedCount++] = base + created;
            ++created;
            if (created <= 5)
                DebugLog("[OFX]   FaceVertex %d: pos(%.2f,%.2f,%.2f) uv(%.3f,%.3f)\n", created - 1, position.x,
                         position.y, position.z, uv.x, uv.y);
        }
        // Quads split along the diagonal from corner 0 into (0,1,2) and (0,2,3). Fewer than three
        // accepted corners leave their vertices in the list without a triangle.
        if (recordedCount >= 3)
            mesh.triangles.emplace_back(recorded[0], recorded[1], recorded[2]);
        if (recordedCount == 4)
            mesh.triangles.emplace_back(recorded[0], recorded[2], recorded[3]);
    }
    return static_cast<std::size_t>(created);
}

void appendPointFaces(std::span<const int32_t> faceCounts, std::span<const int32_t> faceIndices, std::size_t pointCount,
                      int base, SceneMesh& mesh)
{
    mesh.triangles.reserve(mesh.triangles.size() + 2 * faceCounts.size());
    Cursor cursor = 0;
    // A face is taken whole or not at all: one bad corner drops every triangle of that face,
    // unlike the face-varying road.
    for (const std::int32_t n : faceCounts) {
        if (n == 3 || n == 4) {
            int corners[4];
            bool usable = true;
            for (int k = 0; k < n && usable; ++k) {
                const Cursor at = cursor + k;
                if (!inside(at, faceIndices.size())) {
                    usable = false;
                    break;
                }
                const std::int32_t p = faceIndices[static_cast<std::size_t>(at)];
                usable = p >= 0 && static_cast<std::size_t>(p) < pointCount;
                corners[k] = base + p;
            }
            if (usable) {
                mesh.triangles.emplace_back(corners[0], corners[1], corners[2]);
                if (n == 4)
                    mesh.triangles.emplace_back(corners[0], corners[2], corners[3]);
            }
        }
        // Advanced by n for every face, skipped or not, so each face starts where the previous
        // count ends.
        cursor += n;
    }
}

void appendPerVertexMesh(const AlembicMeshArrays& arrays, const Imath::M44d& world, SceneMesh& mesh,
                         VertexBounds& bounds, bool logVertices)
{
    DebugLog("[OFX] Processing per-vertex UVs...\n");
    const int base = static_cast<int>(mesh.vertices.size());
    mesh.vertices.reserve(mesh.vertices.size() + arrays.positions.size());
    for (std::size_t k = 0; k < arrays.positions.size(); ++k) {
        const Vec3 position = alembicWorldPosition(arrays.positions[k], world);
        // The cursor into uvIndices is the point number, so point k takes uvValues[uvIndices[k]].
        const Vec2 uv = uvAt(arrays, static_cast<Cursor>(k));
        mesh.vertices.emplace_back(position, kLoaderNormal, uv);
        bounds.add(position);
        if (logVertices && k < 5)
            DebugLog("[OFX]   Vertex %d: pos(%.2f,%.2f,%.2f) uv(%.3f,%.3f)\n", static_cast<int>(k), position.x,
                     position.y, position.z, uv.x, uv.y);
    }
    appendPointFaces(arrays.faceCounts, arrays.faceIndices, arrays.positions.size(), base, mesh);
}

void appendPositionsOnlyMesh(const AlembicMeshArrays& arrays, const Imath::M44d& world, SceneMesh& mesh,
                             VertexBounds& bounds, bool logVertices)
{
    DebugLog("[OFX] No UVs found, loading positions only...\n");
    const int base = static_cast<int>(mesh.vertices.size());
    mesh.vertices.reserve(mesh.vertices.size() + arrays.positions.size());
    for (std::size_t k = 0; k < arrays.positions.size(); ++k) {
        const Imath::V3f& stored = arrays.positions[k];
        const Vec3 position = alembicWorldPosition(stored, world);
        mesh.vertices.emplace_back(position, kLoaderNormal);
        bounds.add(position);
        // These lines show the stored coordinates before the world matrix is applied, unlike the
        // per-vertex road, which logs world positions.
        if (logVertices && k < 5)
            DebugLog("[OFX]   Vertex %d: (%.2f, %.2f, %.2f)\n", static_cast<int>(k), stored.x, stored.y, stored.z);
    }
    appendPointFaces(arrays.faceCounts, arrays.faceIndices, arrays.positions.size(), base, mesh);
}
