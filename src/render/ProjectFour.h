#pragma once

// Four vertices at once through the arithmetic of projectVertexToPixel: the same operations in the
// same order on each lane, so the same bits as four calls (IEEE single precision, no fused
// multiply-add), for a fraction of the cost: the wireframe projects every vertex of the mesh once per
// render. Lanes that skip a divide in the scalar form divide by 1 here, which keeps their value
// exactly, and no lane divides by a value the scalar form would not.

#include "math/RenderMath.h"

namespace project_four {

typedef float Floats __attribute__((vector_size(16)));
typedef int Ints __attribute__((vector_size(16)));

struct Points {
    Floats x, y, z;
};

// The lanes' view points, clip w, screen positions (hidden: (-9999, -9999)) and visibility (-1
// visible, 0 not).
struct Projected {
    Points view;
    Floats clipW;
    Floats screenX, screenY;
    Ints visible;
};

inline Floats absolute(Floats v)
{
    return (Floats)((Ints)v & 0x7fffffff);
}

// (p, 1) * m, as transformPoint4.
inline void transform(const Float4x4& m, const Points& p, Floats& x, Floats& y, Floats& z, Floats& w)
{
    x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
    w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
}

inline Projected projectToPixel(const Float4x4& view, const Float4x4& projection, const Points& world, int width,
                                int height)
{
    const Floats one = {1.0f, 1.0f, 1.0f, 1.0f};
    Projected r;
    Floats x, y, z, w;
    // transformPointDivided
    transform(view, world, x, y, z, w);
    Ints divides = absolute(w) > 1e-7f;
    Floats by = divides ? w : one;
    r.view.x = x / by;
    r.view.y = y / by;
    r.view.z = z / by;
    const Ints behind = r.view.z >= 0.0f;
    // viewToNdc
    transform(projection, r.view, x, y, z, w);
    r.clipW = w;
    divides = absolute(w) > 1e-7f;
    by = divides ? w : one;
    const Floats ndcX = x / by;
    const Floats ndcY = y / by;
    // isFiniteNdc: NaN compares false
    const Floats infinity = {INFINITY, INFINITY, INFINITY, INFINITY};
    const Ints finite = (absolute(ndcX) < infinity) & (absolute(ndcY) < infinity);
    r.visible = ~behind & finite;
    // ndcToPixelYUp
    const Floats hidden = {VELMAR_HIDDEN_SCREEN, VELMAR_HIDDEN_SCREEN, VELMAR_HIDDEN_SCREEN, VELMAR_HIDDEN_SCREEN};
    r.screenX = r.visible ? (ndcX + 1.0f) * 0.5f * (float)width : hidden;
    r.screenY = r.visible ? (ndcY + 1.0f) * 0.5f * (float)height : hidden;
    return r;
}

} // namespace project_four
