// Every fixture loads (or fails) the way the reference library did, per the expected JSON facts.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fbxr/fbxr.h"
#include "fixture_files.h"

namespace {

using fbxtest::expectedResult;
using fbxtest::fixturePath;
using nlohmann::json;

// Relative closeness for doubles computed by a different but equivalent route.
void expectNear(double expected, double actual, const std::string& what, double tolerance = 1e-9)
{
    // For example, an expected 1000 allows a difference of 1e-6 at the default tolerance, while
    // anything below 1 allows 1e-9.
    const double scale = std::max(1.0, std::abs(expected));
    EXPECT_LE(std::abs(expected - actual), tolerance * scale)
        << what << ": expected " << expected << ", got " << actual;
}

// ASSERT_EQ here returns only from this helper, so a malformed matrix records a failure and the
// calling test goes on.
void expectMatrix(const json& expected, const fbxr::Matrix& m, const std::string& what)
{
    ASSERT_EQ(expected.size(), 4u) << what;
    for (int c = 0; c < 4; ++c) {
        expectNear(expected[c][0].get<double>(), m.cols[c].x, what);
        expectNear(expected[c][1].get<double>(), m.cols[c].y, what);
        expectNear(expected[c][2].get<double>(), m.cols[c].z, what);
    }
}

// The expected JSON stores axes as integer codes, so the enum is compared through its underlying
// value.
int axisCode(fbxr::CoordinateAxis a)
{
    return static_cast<int>(a);
}

// Only fixtures the reference library loaded successfully; files that fail to load are covered by
// the error tests below.
std::vector<std::string> loadableFixtures()
{
    return {"quad_plane.fbx",
            "no_uv_mesh.fbx",
            "ngon_mesh.fbx",
            "three_meshes.fbx",
            "camera_animated.fbx",
            "camera_sensor.fbx",
            "scale_blender_default.fbx",
            "scale_units.fbx",
            "scale_all.fbx",
            "camera_scaled_units.fbx",
            "no_camera.fbx",
            "no_mesh.fbx",
            "no_faces.fbx",
            "demo_shot.fbx",
            "edited_unconnected.fbx",
            "edited_fov_zero.fbx",
            "edited_fov_horizontal.fbx",
            "edited_geometric_transform.fbx",
            "assimp_huesitos.fbx",
            "assimp_spider.fbx",
            "assimp_box_ascii_zup.FBX"};
}

class FixtureLoad : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureLoad, SceneFactsMatchTheReference)
{
    const std::string file = GetParam();
    const json expected = expectedResult(file);
    ASSERT_FALSE(expected.is_null()) << "no expected result for " << file;
    const json& meshFacts = expected["loadFbxMeshes"]["facts"];
    const json& cameraFacts = expected["loadFbxCamera"]["facts"];

    fbxr::Error error;
    const auto scene = fbxr::loadFile(fixturePath(file), error);
    ASSERT_TRUE(scene) << error.description << ": " << error.detail;
    // A successful load must also leave the error unset, not just return a scene.
    EXPECT_FALSE(error.failed());

    const fbxr::SceneSettings& s = scene->settings;
    EXPECT_EQ(meshFacts["axes"]["right"].get<int>(), axisCode(s.axes.right));
    EXPECT_EQ(meshFacts["axes"]["up"].get<int>(), axisCode(s.axes.up));
    EXPECT_EQ(meshFacts["axes"]["front"].get<int>(), axisCode(s.axes.front));
    // Unit and frame-rate settings are compared exactly, since they are read rather than computed;
    // times and matrices use the tolerance.
    EXPECT_EQ(meshFacts["unitMeters"].get<double>(), s.unitMeters);
    EXPECT_EQ(meshFacts["originalAxisUp"].get<int>(), axisCode(s.originalAxisUp));
    EXPECT_EQ(meshFacts["originalUnitMeters"].get<double>(), s.originalUnitMeters);
    EXPECT_EQ(meshFacts["framesPerSecond"].get<double>(), s.framesPerSecond);

    // The default animation is the first stack; it is always present.
    ASSERT_TRUE(scene->anim.has_value());
    const json& stacks = meshFacts["animStacks"];
    // Stack counts must agree before names are compared in order.
    ASSERT_EQ(stacks.size(), scene->animStacks.size());
    for (std::size_t k = 0; k < stacks.size(); ++k)
        EXPECT_EQ(stacks[k].get<std::string>(), scene->animStacks[k].name);
    expectNear(meshFacts["animTimeBegin"].get<double>(), scene->anim->timeBegin, "anim begin");
    expectNear(meshFacts["animTimeEnd"].get<double>(), scene->anim->timeEnd, "anim end");

    ASSERT_EQ(meshFacts["meshCount"].get<std::size_t>(), scene->meshes.size());
    for (const json& m : meshFacts["chosenMeshes"]) {
        const std::size_t index = m["index"].get<std::size_t>();
        // Guards the index taken from the JSON before it is used to index meshes.
        ASSERT_LT(index, scene->meshes.size());
        const fbxr::Mesh& mesh = scene->meshes[index];
        const std::string what = file + " mesh " + std::to_string(index);
        EXPECT_EQ(m["name"].get<std::string>(), mesh.name) << what;
        EXPECT_EQ(m["instanceCount"].get<std::size_t>(), mesh.instances.size()) << what;
        // A null node in the reference means the mesh has no instance, so there is no matrix to
        // compare.
        if (m["node"].is_null()) {
            EXPECT_TRUE(mesh.instances.empty()) << what;
        } else {
            ASSERT_FALSE(mesh.instances.empty()) << what;
            const fbxr::Node& node = scene->nodes[mesh.instances[0]];
            EXPECT_EQ(m["node"].get<std::string>(), node.name) << what;
            expectMatrix(m["nodeToWorld"], node.nodeToWorld, what + " node_to_world");
            expectMatrix(m["geometryToWorld"], node.geometryToWorld, what + " geometry_to_world");
        }
        EXPECT_EQ(m["faceCount"].get<std::size_t>(), mesh.faces.size()) << what;
        // vertexCount counts distinct position values, not triangle corners as in the geometry
        // test.
        EXPECT_EQ(m["vertexCount"].get<std::size_t>(), mesh.vertexPosition.values.size()) << what;
        EXPECT_EQ(m["indexCount"].get<std::size_t>(), mesh.numIndices) << what;
        EXPECT_EQ(m["maxFaceTriangles"].get<std::size_t>(), mesh.maxFaceTriangles) << what;
        EXPECT_EQ(m["hasUV"].get<bool>(), mesh.vertexUv.exists) << what;
        // The first raw position is compared exactly, before any transform; a null entry means the
        // mesh has no positions at all.
        if (!m["rawVertex0"].is_null()) {
            ASSERT_FALSE(mesh.vertexPosition.values.empty()) << what;
            const fbxr::Vec3& p = mesh.vertexPosition.values[0];
            EXPECT_EQ(m["rawVertex0"][0].get<double>(), p.x) << what;
            EXPECT_EQ(m["rawVertex0"][1].get<double>(), p.y) << what;
            EXPECT_EQ(m["rawVertex0"][2].get<double>(), p.z) << what;
        } else {
            EXPECT_TRUE(mesh.vertexPosition.values.empty()) << what;
        }
        // Face sizes in order, run-length coded.
        std::vector<std::pair<std::uint32_t, std::size_t>> runs;
        // Consecutive faces of the same size extend the last run. For example, sizes 4, 4, 3 give
        // (4, 2) then (3, 1).
        for (const fbxr::Face& f : mesh.faces) {
            if (!runs.empty() && runs.back().first == f.numIndices)
                ++runs.back().second;
            else
                runs.emplace_back(f.numIndices, 1);
        }
        const json& expectedRuns = m["faceSizeRuns"];
        ASSERT_EQ(expectedRuns.size(), runs.size()) << what;
        for (std::size_t k = 0; k < runs.size(); ++k) {
            EXPECT_EQ(expectedRuns[k][0].get<std::uint32_t>(), runs[k].first) << what;
            EXPECT_EQ(expectedRuns[k][1].get<std::size_t>(), runs[k].second) << what;
        }
    }

    // Counts must match; only the first camera's details are then compared.
    ASSERT_EQ(cameraFacts["cameraCount"].get<std::size_t>(), scene->cameras.size());
    if (scene->cameras.empty())
        return;
    const fbxr::Camera& camera = scene->cameras[0];
    const std::string what = file + " camera";
    EXPECT_EQ(cameraFacts["cameraName"].get<std::string>(), camera.name);
    EXPECT_EQ(cameraFacts["instanceCount"].get<std::size_t>(), camera.instances.size());
    // Camera modes are enums in fbxr and integers in the JSON, so both sides are compared as int.
    EXPECT_EQ(cameraFacts["projectionMode"].get<int>(), camera.props.projectionType);
    EXPECT_EQ(cameraFacts["apertureMode"].get<int>(), camera.props.apertureMode);
    EXPECT_EQ(cameraFacts["gateFit"].get<int>(), camera.props.gateFit);
    EXPECT_EQ(cameraFacts["aspectMode"].get<int>(), camera.props.aspectRatioMode);
    EXPECT_EQ(cameraFacts["apertureFormat"].get<int>(), camera.props.apertureFormat);
    // Derived camera values must match exactly, not just within tolerance.
    EXPECT_EQ(cameraFacts["focalLengthMm"].get<double>(), camera.focalLengthMm);
    EXPECT_EQ(cameraFacts["filmSizeInch"][0].get<double>(), camera.filmSizeInch.x);
    EXPECT_EQ(cameraFacts["filmSizeInch"][1].get<double>(), camera.filmSizeInch.y);
    EXPECT_EQ(cameraFacts["squeezeRatio"].get<double>(), camera.squeezeRatio);
    EXPECT_EQ(cameraFacts["fieldOfViewDeg"][0].get<double>(), camera.fieldOfViewDeg.x);
    EXPECT_EQ(cameraFacts["fieldOfViewDeg"][1].get<double>(), camera.fieldOfViewDeg.y);
    EXPECT_EQ(cameraFacts["hasNode"].get<bool>(), !camera.instances.empty());
    if (!camera.instances.empty()) {
        const fbxr::Node& node = scene->nodes[camera.instances[0]];
        EXPECT_EQ(cameraFacts["node"].get<std::string>(), node.name);
        expectMatrix(cameraFacts["nodeToWorld"], node.nodeToWorld, what + " node_to_world");
    }
}

INSTANTIATE_TEST_SUITE_P(AllFixtures, FixtureLoad, ::testing::ValuesIn(loadableFixtures()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Unreadable files fail with the reference library's description.
TEST(FixtureLoadErrors, UnreadableFilesGiveTheReferenceDescription)
{
    struct Case {
        const char* file;
        fbxr::ErrorType type;
    };
    // Damaged and foreign files both give Unknown, an empty file gives EmptyFile and a missing one
    // FileNotFound. Each must also match the reference's description and numeric type.
    const Case cases[] = {
        {"truncated.fbx", fbxr::ErrorType::Unknown},
        {"not_fbx.fbx", fbxr::ErrorType::Unknown},
        {"empty.fbx", fbxr::ErrorType::EmptyFile},
        {"missing.fbx", fbxr::ErrorType::FileNotFound},
    };
    for (const Case& c : cases) {
        // The expected JSON for missing.fbx sits under expected/, so it is found even though the
        // fixture itself does not exist.
        const json expected = expectedResult(c.file);
        ASSERT_FALSE(expected.is_null()) << c.file;
        const json& facts = expected["loadFbxMeshes"]["facts"];
        fbxr::Error error;
        const auto scene = fbxr::loadFile(fixturePath(c.file), error);
        EXPECT_FALSE(scene) << c.file;
        EXPECT_EQ(facts["loadError"].get<std::string>(), error.description) << c.file;
        EXPECT_EQ(facts["loadErrorType"].get<int>(), static_cast<int>(error.type)) << c.file;
        EXPECT_EQ(c.type, error.type) << c.file;
        EXPECT_FALSE(error.detail.empty()) << c.file;
    }
}

TEST(FixtureLoadErrors, MissingFileNamesThePath)
{
    fbxr::Error error;
    const std::string path = fixturePath("missing.fbx");
    EXPECT_FALSE(fbxr::loadFile(path, error));
    // info must hold the exact path that was passed in, not a normalised one.
    EXPECT_EQ(path, error.info);
}

// A folder named like a scene file is refused as a file that is not there, never read.
TEST(FixtureLoadErrors, DirectoryIsRefusedCleanly)
{
    // create_directories does nothing if the folder already exists, so repeated runs in the same
    // temp directory still work.
    const std::string dir = ::testing::TempDir() + "/folder.fbx";
    std::filesystem::create_directories(dir);
    fbxr::Error error;
    EXPECT_FALSE(fbxr::loadFile(dir, error));
    // The directory must be reported as FileNotFound with its path in info, just as a missing file
    // is.
    EXPECT_EQ(fbxr::ErrorType::FileNotFound, error.type);
    EXPECT_EQ(dir, error.info);
}

} // namespace
