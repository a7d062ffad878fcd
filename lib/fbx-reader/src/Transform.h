#pragma once
// Internal helpers of the transform model shared by the transform and evaluation code.
#include "fbxr/fbxr.h"

namespace fbxr {

// e applied after q.
Quat quatMultiply(const Quat& e, const Quat& q);
Vec3 quatRotate(const Quat& e, const Vec3& v);
Matrix unscaledTransformToMatrix(const Transform& transform);
bool isIdentityTransform(const Transform& transform);

// Element (row r, column c) of an affine matrix stored by columns.
inline double& at(Matrix& m, int r, int c)
{
    return r == 0 ? m.cols[c].x : (r == 1 ? m.cols[c].y : m.cols[c].z);
}
inline double at(const Matrix& m, int r, int c)
{
    return r == 0 ? m.cols[c].x : (r == 1 ? m.cols[c].y : m.cols[c].z);
}

} // namespace fbxr
