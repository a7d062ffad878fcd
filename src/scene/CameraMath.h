#pragma once

// Stateless camera math shared by every renderer (single precision, row-vector convention).

#include "scene/SceneTypes.h"

// Symmetric perspective projection for a vertical field of view in degrees (clamped to [0.01, 170]),
// transposed for row vectors: clip w = -z, so points in front of the camera (z < 0) get w > 0.
Matrix4 createPerspectiveMatrix(float fovDeg, float aspect, float zNear, float zFar);

// World-to-camera matrix: transposed 3x3 block and the camera position projected on each axis.
// Exactly the inverse of cameraWorld only when its axis rows are orthonormal (no scale is removed).
Matrix4 createViewMatrix(const Matrix4& cameraWorld);

// (p, 1) * m with the perspective divide when |w| > 1e-7; undivided otherwise.
Vec3 transformPoint(const Matrix4& m, const Vec3& p);
