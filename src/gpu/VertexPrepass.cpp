/*
 * Runs the launchers' per-vertex projection on the host. Each vertex is scaled and offset, then
 * taken through the view matrix. It is hidden when at or behind the camera plane (unless
 * isOrvane), projected, and placed in destination pixels or the source unit square.
 * projectGpuVertices runs projectGpuVertex over every vertex into parallel arrays.
 * logUnwrapVisibility reads those arrays back and re-projects a few vertices for detail.
 */
#include "gpu/VertexPrepass.h"

#include <cstring>

#include "gpu/GpuLog.h"
#include "math/RenderMath.h"

namespace {
// Copies sixteen row-major floats as they lie, so the caller must pass at least sixteen.
Float4x4 matrixFrom(const float* sixteen)
{
    Float4x4 m;
    std::memcpy(m.m, sixteen, sizeof m.m);
    return m;
}
} // namespace

// The argument order differs from the field order: the destination size comes first here but fills
// the last two fields.
PrepassInputs makePrepassInputs(int dstWidth, int dstHeight, const float* view, const float* projection, float scaleX,
                                float scaleY, float scaleZ, float offsetX, float offsetY, float offsetZ,
                                const GpuVertex* vertices, int numVertices, bool isOrvane)
{
    return PrepassInputs{
        view,     projection, {scaleX, scaleY, scaleZ}, {offsetX, offsetY, offsetZ}, vertices, numVertices, isOrvane,
        dstWidth, dstHeight};
}

ProjectedVertex projectGpuVertex(const PrepassInputs& in, int i, PrepassTarget target)
{
    const GpuVertex& v = in.vertices[i];
    const Float3 s = makeFloat3(in.scale[0] * v.px + in.offset[0], in.scale[1] * v.py + in.offset[1],
                                in.scale[2] * v.pz + in.offset[2]);
    const Float4 e = transformPoint4(matrixFrom(in.view), s);
    ProjectedVertex out{};
    out.viewZ = e.z;
    // The hidden position is set before any early return, so a vertex behind the camera keeps the
    // parked position and a clipW of 0.
    out.position[0] = out.position[1] = VELMAR_HIDDEN_SCREEN;
    if (!in.isOrvane && isBehindCamera(makeFloat3(e.x, e.y, e.z)))
        return out;
    const Float4 k = transformPoint4(matrixFrom(in.projection), makeFloat3(e.x, e.y, e.z));
    Float2 ndc = makeFloat2(k.x, k.y);
    // The divide uses a 1e-4 threshold, not transformPointDivided's 1e-7. For example, w = 5e-5
    // leaves ndc as the undivided clip x and y.
    if (VELMAR_FABSF(k.w) > 1e-4f)
        ndc = makeFloat2(k.x / k.w, k.y / k.w);
    out.ndcX = ndc.x;
    out.ndcY = ndc.y;
    out.clipW = k.w;
    // A non-finite position would reach the kernels' boxes and line walks; such a vertex is not drawn.
    if (!isFiniteNdc(ndc))
        return out;
    const Float2 p =
        target == PrepassTarget::ScreenPixels ? ndcToPixelYUp(ndc, in.dstWidth, in.dstHeight) : ndcToUnitYDown(ndc);
    out.position[0] = p.x;
    out.position[1] = p.y;
    out.visible = true;
    return out;
}

VertexArrays projectGpuVertices(const PrepassInputs& in, PrepassTarget target)
{
    // A zero or negative count gives empty arrays and no loop.
    const std::size_t n = static_cast<std::size_t>(in.numVertices > 0 ? in.numVertices : 0);
    VertexArrays a;
    a.positions.assign(2 * n, 0.0f);
    a.viewZ.assign(n, 0.0f);
    a.clipW.assign(n, 0.0f);
    a.visible.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const ProjectedVertex p = projectGpuVertex(in, static_cast<int>(i), target);
        // Positions are interleaved, so vertex i has x at 2i and y at 2i + 1.
        a.positions[2 * i] = p.position[0];
        a.positions[2 * i + 1] = p.position[1];
        a.viewZ[i] = p.viewZ;
        a.clipW[i] = p.clipW;
        a.visible[i] = p.visible ? 1 : 0;
    }
    return a;
}

void logUnwrapVisibility(const char* prefix, const PrepassInputs& in, const VertexArrays& arrays,
                         const int* triangleIndices, int numTriangles)
{
    int visible = 0, culled = 0, inBounds = 0, outOfBounds = 0;
    for (int i = 0; i < in.numVertices; ++i) {
        if (!arrays.visible[static_cast<std::size_t>(i)]) {
            ++culled;
            continue;
        }
        ++visible;
        const float u = arrays.positions[2 * static_cast<std::size_t>(i)];
        const float v = arrays.positions[2 * static_cast<std::size_t>(i) + 1];
        // The in-bounds test uses the closed unit square, so u = 1.0 counts as inside.
        if (u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)
            ++inBounds;
        else
            ++outOfBounds;
        // Only indices 0 to 2 get a detail line, and only if they are visible. They are
        // re-projected because the arrays keep neither ndc nor clip w.
        if (i < 3) {
            const ProjectedVertex p = projectGpuVertex(in, i, PrepassTarget::SourceUnit);
            const GpuVertex& r = in.vertices[i];
            GpuLog("%s Vert %d: pos(%.3f,%.3f,%.3f) -> viewZ=%.3f, clip(%.3f,%.3f) w=%.3f, src(%.3f,%.3f)\n", prefix, i,
                   r.px, r.py, r.pz, p.viewZ, p.ndcX, p.ndcY, p.clipW, u, v);
        }
    }
    GpuLog("%s Vertex visibility: %d visible, %d culled (z>=0), %d in-bounds, %d out-of-bounds\n", prefix, visible,
           culled, inBounds, outOfBounds);
    int hiddenTriangles = 0;
    for (int t = 0; t < numTriangles; ++t) {
        const int* idx = triangleIndices + 3 * t;
        // An index outside [0, numVertices) counts as a hidden corner. triangleIndices must hold 3
        // * numTriangles ints.
        const auto shown = [&](int i) {
            return i >= 0 && i < in.numVertices && arrays.visible[static_cast<std::size_t>(i)];
        };
        if (!shown(idx[0]) || !shown(idx[1]) || !shown(idx[2]))
            ++hiddenTriangles;
    }
    GpuLog("%s Triangle visibility: %d/%d culled by z-test\n", prefix, hiddenTriangles, numTriangles);
}
