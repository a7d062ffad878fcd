#pragma once

// Stateless camera math shared by every renderer (single precision, row-vector convention).

#include "math/RenderMath.h"
#include "scene/SceneTypes.h"

// Symmetric perspective projection for a vertical field of view in degrees (clamped to [0.01, 170]),
// transposed for row vectors: clip w = -z, so points in front of the camera (z < 0) get w > 0.
Matrix4 createPerspectiveMatrix(float fovDeg, float aspect, float zNear, float zFar);

// World-to-camera matrix: transposed 3x3 block and the camera position projected on each axis.
// Exactly the inverse of cameraWorld only when its axis rows are orthonormal (no scale is removed).
Matrix4 createViewMatrix(const Matrix4& cameraWorld);

// (p, 1) * m with the perspective divide when |w| > 1e-7; undivided otherwise.
Vec3 transformPoint(const Matrix4& m, const Vec3& p);

// (d, 0) * m: a direction turned by the upper 3 x 3 block of m, without its translation.
inline Vec3 transformDirection(const Matrix4& m, const Vec3& d)
{
    const auto& c = m.m;
    return Vec3(d.x * c[0][0] + d.y * c[1][0] + d.z * c[2][0], d.x * c[0][1] + d.y * c[1][1] + d.z * c[2][1],
                d.x * c[0][2] + d.y * c[1][2] + d.z * c[2][2]);
}

// The scene's value types as the shared arithmetic's plain structs (same layout, same values).
inline void copyMatrixElements(const float (&from)[4][4], float (&to)[4][4])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            to[i][j] = from[i][j];
}
inline Float4x4 toFloat4x4(const Matrix4& m)
{
    Float4x4 r;
    copyMatrixElements(m.m, r.m);
    return r;
}
inline Matrix4 toMatrix4(const Float4x4& m)
{
    Matrix4 r;
    copyMatrixElements(m.m, r.m);
    return r;
}
inline Float3 toFloat3(const Vec3& v)
{
    return makeFloat3(v.x, v.y, v.z);
}
inline Vec3 toVec3(const Float3& v)
{
    return Vec3(v.x, v.y, v.z);
}
inline Vec2 toVec2(const Float2& v)
{
    return Vec2(v.x, v.y);
}
inline Float2 toFloat2(const Vec2& v)
{
    return makeFloat2(v.x, v.y);
}
