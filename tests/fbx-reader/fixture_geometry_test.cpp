// Mesh positions and UVs per face corner, placed and triangulated the way the loader does it,
// against the vertices the reference produced for each fixture.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fbxr/fbxr.h"
#include "fixture_files.h"

namespace {

using nlohmann::json;

// Floats throughout, since the reference vertices are compared at float precision. uv stays (0, 0)
// when hasUV is false, so those corners add nothing to the UV sums below.
struct LoadedVertex {
    float p[3];
    float uv[2];
    bool hasUV;
};

// All meshes in list order, as world-space triangle corners.
std::vector<LoadedVertex> triangleCorners(const fbxr::Scene& scene)
{
    std::vector<LoadedVertex> out;
    for (const fbxr::Mesh& mesh : scene.meshes) {
        // A mesh with no instance is placed with a default-constructed Matrix; otherwise the first
        // instance's geometryToWorld is used.
        const fbxr::Matrix g = mesh.instances.empty() ? fbxr::Matrix{} : scene.nodes[mesh.instances[0]].geometryToWorld;
        const fbxr::Vec3& x = g.cols[0];
        // sx is the length of the X column, which is the scale the matrix applies along X.
        const float sx = std::sqrt(static_cast<float>(x.x * x.x + x.y * x.y + x.z * x.z));
        // When that scale exceeds 10, positions are also multiplied by unitMeters. For example, sx
        // 100 with unitMeters 0.01 scales positions down by 100 again.
        const double k = sx > 10.0f ? scene.settings.unitMeters : 1.0;
        // Sized for the largest face (three corners per triangle) and reused for every face, so
        // triangulateFace never needs more room.
        std::vector<std::uint32_t> indices(3 * mesh.maxFaceTriangles);
        for (const fbxr::Face& face : mesh.faces) {
            // Faces with fewer than three indices, such as points or lines, produce no triangles
            // and add no corners.
            if (face.numIndices < 3)
                continue;
            // Returns the triangle count n and writes 3n face-corner indices into the buffer,
            // which index the mesh's per-corner index arrays.
            const std::uint32_t n = fbxr::triangulateFace(indices, mesh, face);
            for (std::uint32_t c = 0; c < 3 * n; ++c) {
                const std::uint32_t corner = indices[c];
                const fbxr::Vec3 p =
                    fbxr::transformPosition(g, mesh.vertexPosition.values[mesh.vertexPosition.indices[corner]]);
                LoadedVertex v{{static_cast<float>(p.x * k), static_cast<float>(p.y * k), static_cast<float>(p.z * k)},
                               {0.0f, 0.0f},
                               mesh.vertexUv.exists};
                if (v.hasUV) {
                    // UVs have their own per-corner index array, so one corner can share a
                    // position with another but not its UV.
                    const fbxr::Vec2& uv = mesh.vertexUv.values[mesh.vertexUv.indices[corner]];
                    v.uv[0] = static_cast<float>(uv.x);
                    v.uv[1] = static_cast<float>(uv.y);
                }
                out.push_back(v);
            }
        }
    }
    return out;
}

// Float counterpart of the relative check, at 1e-6 of max(1, |expected|).
void expectClose(float expected, float actual, const std::string& what)
{
    EXPECT_LE(std::abs(expected - actual), 1e-6f * std::max(1.0f, std::abs(expected))) << what;
}

class FixtureGeometry : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureGeometry, CornersMatchTheReferenceVertices)
{
    const std::string file = GetParam();
    const json expected = fbxtest::expectedResult(file);
    ASSERT_FALSE(expected.is_null());
    const json& mesh = expected["loadFbxMeshes"]["mesh"];

    fbxr::Error error;
    const auto scene = fbxr::loadFile(fbxtest::fixturePath(file), error);
    ASSERT_TRUE(scene) << error.detail;
    const std::vector<LoadedVertex> corners = triangleCorners(*scene);
    // The reference counts triangle corners without merging duplicates, so its vertexCount must
    // equal the number of corners built above.
    ASSERT_EQ(mesh["vertexCount"].get<std::size_t>(), corners.size());

    // Complete outputs list every vertex; long ones list the first 20 and the last.
    const json& vertices = mesh["vertices"];
    // Each check pairs a corner index with a reference vertex laid out as x, y, z, u, v, hasUV.
    std::vector<std::pair<std::size_t, json>> checks;
    for (std::size_t k = 0; k < vertices.size(); ++k)
        checks.emplace_back(k, vertices[k]);
    // An incomplete listing holds only the leading vertices, so the last corner is checked against
    // the separately stored lastVertex.
    if (!mesh["complete"].get<bool>())
        checks.emplace_back(corners.size() - 1, mesh["lastVertex"]);
    for (const auto& [index, v] : checks) {
        const LoadedVertex& got = corners[index];
        const std::string what = file + " vertex " + std::to_string(index);
        for (int c = 0; c < 3; ++c)
            expectClose(v[c].get<float>(), got.p[c], what + " position");
        // UVs are compared exactly, unlike positions, because they are copied without arithmetic
        // before the float conversion.
        EXPECT_EQ(v[5].get<bool>(), got.hasUV) << what;
        EXPECT_EQ(v[3].get<float>(), got.uv[0]) << what << " u";
        EXPECT_EQ(v[4].get<float>(), got.uv[1]) << what << " v";
    }
    // UV sums cover every vertex, including those the listing leaves out.
    double su = 0.0, sv = 0.0;
    std::size_t withUv = 0;
    for (const LoadedVertex& v : corners) {
        su += v.uv[0];
        sv += v.uv[1];
        withUv += v.hasUV ? 1 : 0;
    }
    const json& sums = mesh["sums"];
    EXPECT_EQ(sums["verticesWithUV"].get<std::size_t>(), withUv);
    EXPECT_NEAR(sums["uv"][0].get<double>(), su, 1e-9 * std::max(1.0, std::abs(su)));
    EXPECT_NEAR(sums["uv"][1].get<double>(), sv, 1e-9 * std::max(1.0, std::abs(sv)));
}

INSTANTIATE_TEST_SUITE_P(MeshFixtures, FixtureGeometry,
                         ::testing::Values("quad_plane.fbx", "no_uv_mesh.fbx", "ngon_mesh.fbx", "three_meshes.fbx",
                                           "camera_sensor.fbx", "scale_units.fbx", "no_camera.fbx", "no_faces.fbx",
                                           "demo_shot.fbx", "edited_unconnected.fbx", "edited_geometric_transform.fbx",
                                           "assimp_huesitos.fbx", "assimp_spider.fbx", "assimp_box_ascii_zup.FBX"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Non-alphanumeric characters become '_'; for example,
                             // "quad_plane.fbx" becomes quad_plane_fbx.
                             std::string name;
                             for (char c : info.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

} // namespace
