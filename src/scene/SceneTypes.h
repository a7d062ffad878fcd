#pragma once

// Plain value types in which a scene file reaches the renderers. All coordinates and film values are
// single-precision; film values and focal length are in millimetres, angles in degrees.
// Matrices use the row-vector convention: p' = (p.x, p.y, p.z, 1) * M; rows 0..2 are the local x, y, z
// axes in the parent frame, row 3 is the translation. The camera looks down its local -z axis.

#include <string>
#include <vector>

struct Vec2 {
    float x;
    float y;

    Vec2() : x(0.0f), y(0.0f) {}
    Vec2(float xIn, float yIn) : x(xIn), y(yIn) {}
};

struct Vec3 {
    float x;
    float y;
    float z;

    Vec3() : x(0.0f), y(0.0f), z(0.0f) {}
    Vec3(float xIn, float yIn, float zIn) : x(xIn), y(yIn), z(zIn) {}
};

// Row-major: m[r][c]; the sixteen floats lie in memory row by row (the order GPU launchers receive).
struct Matrix4 {
    float m[4][4];

    Matrix4()
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[r][c] = (r == c) ? 1.0f : 0.0f;
    }
};

struct SceneVertex {
    Vec3 position; // world space, after the loader's transform
    Vec3 normal;   // carried, never read by a renderer
    Vec2 uv;       // as stored in the scene file (v not flipped)
    bool hasUV;

    SceneVertex(const Vec3& p) : position(p), normal(), uv(), hasUV(false) {}
    SceneVertex(const Vec3& p, const Vec3& n) : position(p), normal(n), uv(), hasUV(false) {}
    SceneVertex(const Vec3& p, const Vec2& t) : position(p), normal(), uv(t), hasUV(true) {}
    SceneVertex(const Vec3& p, const Vec3& n, const Vec2& t) : position(p), normal(n), uv(t), hasUV(true) {}
};

// Corner indices into SceneMesh::vertices, in the loader's order (the order decides face culling).
struct SceneTriangle {
    int i0;
    int i1;
    int i2;

    SceneTriangle(int a, int b, int c) : i0(a), i1(b), i2(c) {}
};

struct SceneMesh {
    std::vector<SceneVertex> vertices;
    std::vector<SceneTriangle> triangles;
    bool isLoaded = false;  // a loader succeeded; every render mode tests it before drawing
    std::string sourcePath; // informational only

    SceneMesh() = default;
};

struct SceneCamera {
    Vec3 position{0.0f, 0.0f, 100.0f}; // loaders set it to row 3 of worldMatrix
    Vec3 rotation{0.0f, 0.0f, 0.0f};   // unused
    float focalLength = 35.0f;         // mm
    float horizontalAperture = 36.0f;  // mm
    float verticalAperture = 24.0f;    // mm
    float horizontalFilmOffset = 0.0f; // mm
    float verticalFilmOffset = 0.0f;   // mm
    // Degrees; a negative value -h means a horizontal field of view of h, a positive one a vertical one.
    float fov = 45.0f;
    Matrix4 worldMatrix;   // camera-to-world
    bool isValid = false;  // a loader found and filled a camera
    bool isOrvane = false; // camera under the Orvane tracker's object chain

    SceneCamera() = default;
};
