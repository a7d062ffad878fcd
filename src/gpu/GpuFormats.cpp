/*
 * Converts a scene mesh into the GPU layout. Each vertex is copied to a 32-byte record in mesh
 * order. Each triangle's three indices are then appended, but only if all three lie inside the
 * vertex list.
 */
#include "gpu/GpuFormats.h"

GpuGeometry buildGpuGeometry(const SceneMesh& mesh)
{
    GpuGeometry g;
    const std::size_t n = mesh.vertices.size();
    g.vertices.resize(n, GpuVertex{});
    for (std::size_t i = 0; i < n; ++i) {
        const SceneVertex& sv = mesh.vertices[i];
        GpuVertex& r = g.vertices[i];
        r.px = sv.position.x;
        r.py = sv.position.y;
        r.pz = sv.position.z;
        r.u = sv.uv.x;
        r.v = sv.uv.y;
    }
    g.indices.reserve(mesh.triangles.size() * 3);
    // With n = 4, the indices -1 and 4 are rejected, while 0 to 3 are kept.
    const auto inRange = [n](std::int32_t i) { return i >= 0 && static_cast<std::size_t>(i) < n; };
    for (const SceneTriangle& t : mesh.triangles) {
        if (!inRange(t.i0) || !inRange(t.i1) || !inRange(t.i2)) {
            ++g.droppedTriangles;
            continue;
        }
        g.indices.push_back(t.i0);
        g.indices.push_back(t.i1);
        g.indices.push_back(t.i2);
    }
    return g;
}
