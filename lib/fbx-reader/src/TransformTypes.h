#pragma once
// Plain double-precision types of the FBX transform model: vectors, unit quaternions and affine
// 3 x 4 matrices stored as rows (columns 0..2 are the x, y, z axes, column 3 the translation).

namespace fbxr {

struct Vec3d {
    double x = 0.0, y = 0.0, z = 0.0;
};

struct Quatd {
    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
};

struct Affine34 {
    // m[row][col]; a point p maps to m * (p, 1).
    double m[3][4] = {{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}};

    Vec3d column(int c) const { return {m[0][c], m[1][c], m[2][c]}; }
};

// A decomposed transform: scale first, then rotation, then translation.
struct TransformTRS {
    Vec3d translation;
    Quatd rotation;
    Vec3d scale{1.0, 1.0, 1.0};
};

} // namespace fbxr
