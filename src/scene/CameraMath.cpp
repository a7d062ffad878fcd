/*
 * Builds projection and view matrices and transforms points with the scene's row-vector Matrix4,
 * using the shared arithmetic for the divided point transform.
 */
#include "scene/CameraMath.h"

#include <cmath>

Matrix4 createPerspectiveMatrix(float fovDeg, float aspect, float zNear, float zFar)
{
    float clamped = fovDeg;
    if (clamped < 0.01f)
        clamped = 0.01f;
    else if (clamped > 170.0f)
        clamped = 170.0f;

    // f is the cotangent of half the angle: a 90-degree field gives f = 1, so x is scaled by 1 /
    // aspect alone.
    const float f = 1.0f / tanf(clamped * 3.1415927f / 180.0f * 0.5f);

    Matrix4 r;
    for (auto& row : r.m)
        for (float& v : row)
            v = 0.0f;
    r.m[0][0] = f / aspect;
    r.m[1][1] = f;
    r.m[2][2] = -(zNear + zFar) / (zFar - zNear);
    r.m[2][3] = -1.0f;
    r.m[3][2] = -(2.0f * zFar * zNear) / (zFar - zNear);
    return r;
}

Matrix4 createViewMatrix(const Matrix4& cameraWorld)
{
    const auto& w = cameraWorld.m;
    const float tx = w[3][0];
    const float ty = w[3][1];
    const float tz = w[3][2];

    Matrix4 v;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            v.m[i][j] = w[j][i];
    v.m[0][3] = 0.0f;
    v.m[1][3] = 0.0f;
    v.m[2][3] = 0.0f;
    v.m[3][3] = 1.0f;
    // The translation row is minus the camera position dotted with each axis row, so the camera
    // position maps to the origin.
    for (int j = 0; j < 3; ++j)
        v.m[3][j] = -(tx * w[j][0] + ty * w[j][1] + tz * w[j][2]);
    return v;
}

Vec3 transformPoint(const Matrix4& m, const Vec3& p)
{
    return toVec3(transformPointDivided(toFloat4x4(m), toFloat3(p)));
}
