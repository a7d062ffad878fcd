#include "render/Wireframe.h"

#include "log/DebugLog.h"
#include "scene/CameraMath.h"

void logWireframeStart(const WireframeInputs& in) {
    const CameraProjectionBase& o = in.object;
    DebugLog("[OFX] Starting wireframe rendering: %d triangles, %d vertices\n", int(o.mesh.triangles.size()),
             int(o.mesh.vertices.size()));
    DebugLog("[OFX] Camera vFOV: %.2f deg, Position: (%.2f, %.2f, %.2f)\n", o.fov, o.cameraPosition.x,
             o.cameraPosition.y, o.cameraPosition.z);
    DebugLog("[OFX] Render window: %d,%d to %d,%d\n", in.band.x1, in.band.y1, in.band.x2, in.band.y2);
    DebugLog("[OFX] View matrix:\n");
    for (const auto& row : in.view.m)
        DebugLog("[OFX]   [%.6f, %.6f, %.6f, %.6f]\n", row[0], row[1], row[2], row[3]);
}

void logWireframeSummary(int drawn, int skipped) {
    DebugLog("[OFX] Wireframe rendering: %d triangles rendered, %d skipped\n", drawn, skipped);
    if (drawn == 0) {
        DebugLog("[OFX] WARNING: No triangles visible!\n");
        DebugLog("[OFX]   - Check camera position/rotation or geometry index setting\n");
    }
}

ProjectedVertices projectWireframeVertices(const WireframeInputs& in) {
    const CameraProjectionBase& o = in.object;
    const std::vector<SceneVertex>& vertices = o.mesh.vertices;
    const size_t n = vertices.size();

    ProjectedVertices out;
    out.screen.assign(n, Vec2());
    out.visible.assign(n, false);

    // The offset follows the scene camera's axes unless the camera is of the Orvane kind.
    Vec3 offset = o.vertexOffset;
    if (o.hasCameraTransform && !o.isOrvane) {
        const auto& c = o.cameraWorldMatrix.m;
        const Vec3 d = o.vertexOffset;
        offset = Vec3(d.x * c[0][0] + d.y * c[1][0] + d.z * c[2][0], d.x * c[0][1] + d.y * c[1][1] + d.z * c[2][1],
                      d.x * c[0][2] + d.y * c[1][2] + d.z * c[2][2]);
    }

    const Float4x4 view = toFloat4x4(in.view);
    const Float4x4 projection = toFloat4x4(in.projection);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (size_t i = 0; i < n; ++i) {
        const Vec3& pos = vertices[i].position;
        const Vec3 q(pos.x * o.vertexScale.x + offset.x, pos.y * o.vertexScale.y + offset.y,
                     pos.z * o.vertexScale.z + offset.z);
        Float3 v;
        Float2 screen;
        const bool visible = projectVertexToPixel(view, projection, toFloat3(q), in.width, in.height, &v, &screen);
        const Vec2 s = toVec2(screen);
        out.screen[i] = s;
        if (!visible) {
            ++out.hiddenCount;
            continue;
        }
        out.visible[i] = true;
        ++out.visibleCount;
        minX = std::min(minX, s.x);
        maxX = std::max(maxX, s.x);
        minY = std::min(minY, s.y);
        maxY = std::max(maxY, s.y);
        if (i < 5)
            DebugLog("[OFX] Vtx %zu: world(%.2f,%.2f,%.2f) view(%.4f,%.4f,%.4f) screen(%.1f,%.1f)\n", i, q.x, q.y, q.z,
                     v.x, v.y, v.z, s.x, s.y);
    }
    DebugLog("[OFX] Vertex stats: %d visible, %d behind camera\n", out.visibleCount, out.hiddenCount);
    DebugLog("[OFX] Screen bounds: X[%.1f..%.1f] Y[%.1f..%.1f] (viewport 0..%d x 0..%d)\n", minX, maxX, minY, maxY,
             in.width, in.height);
    return out;
}
