#pragma once

// Meshes made up for the renderer's tests and benchmarks.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "scene/SceneTypes.h"

namespace rendertest {

// A regular grid of about `triangles` triangles filling a W x H frame under an orthographic camera
// at z = 100 (world (x, y, 0) on pixel (x + W/2, y + H/2)), rows of quads from the bottom up.
inline SceneMesh gridMesh(int width, int height, int triangles)
{
    const int quads = std::max(1, triangles / 2);
    const int cols = std::max(1, int(std::lround(std::sqrt(double(quads) * width / height))));
    const int rows = std::max(1, quads / cols);
    SceneMesh mesh;
    mesh.vertices.reserve(size_t(cols + 1) * size_t(rows + 1));
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c)
            mesh.vertices.emplace_back(Vec3(float(c) * width / cols - width / 2.0f + 0.25f,
                                            float(r) * height / rows - height / 2.0f + 0.25f, 0.0f));
    mesh.triangles.reserve(size_t(rows) * size_t(cols) * 2);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int i = r * (cols + 1) + c;
            mesh.triangles.emplace_back(i, i + 1, i + cols + 2);
            mesh.triangles.emplace_back(i, i + cols + 2, i + cols + 1);
        }
    mesh.isLoaded = true;
    return mesh;
}

// A deterministic jumble of triangles around a camera at z = 100: some in view, some crossing the
// frame edges, some behind the camera; every 17th has index -1 and every other 13th an index one
// past the last vertex. With UVs, they spread a little beyond [0, 1].
inline SceneMesh scatteredMesh(int triangles, std::uint32_t seed, bool withUV)
{
    SceneMesh mesh;
    std::uint32_t state = seed;
    auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    for (int i = 0; i < triangles * 3; ++i) {
        const Vec3 position(next() * 300.0f - 150.0f, next() * 200.0f - 100.0f, next() * 260.0f - 200.0f);
        if (withUV)
            mesh.vertices.emplace_back(position, Vec2(next() * 1.2f - 0.1f, next() * 1.2f - 0.1f));
        else
            mesh.vertices.emplace_back(position);
    }
    for (int i = 0; i < triangles; ++i) {
        const int last = i % 17 == 0 ? -1 : i % 13 == 0 ? 3 * triangles : 3 * i + 2;
        mesh.triangles.emplace_back(3 * i, 3 * i + 1, last);
    }
    mesh.isLoaded = true;
    return mesh;
}

// Triangles about 10^6 px wide under the orthographic camera at z = 100, one after another at world
// y from -100 to 99 (k % 200 - 100): the edge from (-500000, y) to (500000, y + 1) runs almost level
// across any frame whose rows hold y, the other two pass far beyond it.
inline SceneMesh longEdgeMesh(int triangles)
{
    SceneMesh mesh;
    mesh.vertices.reserve(size_t(3) * size_t(triangles));
    for (int k = 0; k < triangles; ++k) {
        const float y = float(k % 200) - 100.0f;
        mesh.vertices.emplace_back(Vec3(-500000.0f, y, 0.0f));
        mesh.vertices.emplace_back(Vec3(500000.0f, y + 1.0f, 0.0f));
        mesh.vertices.emplace_back(Vec3(0.0f, y + 500000.0f, 0.0f));
        mesh.triangles.emplace_back(3 * k, 3 * k + 1, 3 * k + 2);
    }
    mesh.isLoaded = true;
    return mesh;
}

} // namespace rendertest
