// Animated fixtures evaluated at the reference times: camera values and node matrices against the
// expected results.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "fbxr/fbxr.h"
#include "fixture_files.h"

namespace {

using nlohmann::json;

// Tolerance is relative for large values and absolute for small ones. For example, an expected
// value of 35 allows a difference of 3.5e-8, and one of 0.2 allows 1e-9.
void expectNear(double expected, double actual, const std::string& what)
{
    EXPECT_LE(std::abs(expected - actual), 1e-9 * std::max(1.0, std::abs(expected)))
        << what << ": expected " << expected << ", got " << actual;
}

// The expected JSON matrix is four columns, each of at least three numbers. Only x, y and z of
// each column are compared, matching the Vec3 columns of fbxr::Matrix.
void expectMatrix(const json& expected, const fbxr::Matrix& m, const std::string& what)
{
    for (int c = 0; c < 4; ++c) {
        expectNear(expected[c][0].get<double>(), m.cols[c].x, what);
        expectNear(expected[c][1].get<double>(), m.cols[c].y, what);
        expectNear(expected[c][2].get<double>(), m.cols[c].z, what);
    }
}

// The time stays as text because it is spliced into the expected-result file name. It must be
// spelled exactly as that file is named, so "1.0" and "1" would name different files.
struct TimeCase {
    const char* file;
    const char* time;
};

// Both ways of evaluating a freshly loaded scene: into a copy, and in place. Each replaces scene by
// the evaluated one and returns false (error filled) on failure.
struct Evaluation {
    const char* name;
    bool (*evaluate)(std::unique_ptr<fbxr::Scene>& scene, double time, fbxr::Error& error);
};

// Captureless lambdas convert to the plain function pointer. "copy" replaces scene only on
// success, so after a failure the caller still holds the loaded scene. "in place" changes *scene
// directly.
const Evaluation kEvaluations[] = {
    {"copy",
     [](std::unique_ptr<fbxr::Scene>& scene, double time, fbxr::Error& error) {
         auto evaluated = fbxr::evaluateScene(*scene, *scene->anim, time, error);
         if (!evaluated)
             return false;
         scene = std::move(evaluated);
         return true;
     }},
    {"in place", [](std::unique_ptr<fbxr::Scene>& scene, double time,
                    fbxr::Error& error) { return fbxr::evaluateSceneInPlace(*scene, *scene->anim, time, error); }},
};

class FixtureAnimation : public ::testing::TestWithParam<TimeCase> {};

// Each evaluation mode starts from its own fresh load, because in-place evaluation would otherwise
// leave the previous mode's results in the scene.
TEST_P(FixtureAnimation, EvaluatedSceneMatchesTheReference)
{
    const TimeCase& c = GetParam();
    const json expected = fbxtest::expectedResult(c.file, c.time);
    ASSERT_FALSE(expected.is_null()) << c.file << " @ " << c.time;
    const double time = std::stod(c.time);

    for (const Evaluation& how : kEvaluations) {
        SCOPED_TRACE(how.name);
        fbxr::Error error;
        auto scene = fbxr::loadFile(fbxtest::fixturePath(c.file), error);
        ASSERT_TRUE(scene) << error.detail;
        ASSERT_TRUE(scene->anim);
        // Times at or below zero are not evaluated: the scene is checked exactly as loaded, and
        // the reference's "evaluated" fact must agree. The "-1" and "0" cases take this path.
        const bool evaluated = time > 0.0;
        if (evaluated) {
            ASSERT_TRUE(how.evaluate(scene, time, error)) << error.detail;
        }
        EXPECT_EQ(expected["loadFbxCamera"]["facts"]["evaluated"].get<bool>(), evaluated);
        const std::string at = std::string(c.file) + " @ " + c.time + " (" + how.name + ")";

        // Meshes without an instance are skipped, since there is no node whose matrix could be
        // compared; otherwise only the first instance is checked.
        for (const json& m : expected["loadFbxMeshes"]["facts"]["chosenMeshes"]) {
            const fbxr::Mesh& mesh = scene->meshes[m["index"].get<std::size_t>()];
            if (mesh.instances.empty())
                continue;
            expectMatrix(m["geometryToWorld"], scene->nodes[mesh.instances[0]].geometryToWorld, at + " " + mesh.name);
        }
        const json& cam = expected["loadFbxCamera"]["facts"];
        // A fixture without cameras moves on to the next evaluation mode rather than ending the
        // test.
        if (cam["cameraCount"].get<std::size_t>() == 0)
            continue;
        // Only the first camera is compared, and only the horizontal field of view and the film
        // height.
        const fbxr::Camera& camera = scene->cameras[0];
        expectNear(cam["focalLengthMm"].get<double>(), camera.focalLengthMm, at + " focal length");
        expectNear(cam["fieldOfViewDeg"][0].get<double>(), camera.fieldOfViewDeg.x, at + " field of view");
        expectNear(cam["filmSizeInch"][1].get<double>(), camera.filmSizeInch.y, at + " film height");
        if (!camera.instances.empty())
            expectMatrix(cam["nodeToWorld"], scene->nodes[camera.instances[0]].nodeToWorld, at + " camera node");
    }
}

// The loaders evaluate in place to spare a copy of the meshes: every derived value must be the
// copy's, bit for bit, and the meshes must survive untouched.
TEST_P(FixtureAnimation, InPlaceEvaluationGivesTheCopysValues)
{
    // At non-positive times neither path evaluates anything, so there is nothing to compare.
    const double time = std::stod(GetParam().time);
    if (time <= 0.0)
        GTEST_SKIP() << "static time";
    const std::string path = fbxtest::fixturePath(GetParam().file);
    fbxr::Error error;
    // Two independent loads of the same file: one feeds the copy and stays unevaluated as the mesh
    // baseline, the other is evaluated in place. The shared error reports whichever call failed
    // last.
    const auto loaded = fbxr::loadFile(path, error);
    auto inPlace = fbxr::loadFile(path, error);
    ASSERT_TRUE(loaded && inPlace) << error.detail;
    const auto copy = fbxr::evaluateScene(*loaded, *loaded->anim, time, error);
    ASSERT_TRUE(copy) << error.detail;
    ASSERT_TRUE(fbxr::evaluateSceneInPlace(*inPlace, *inPlace->anim, time, error)) << error.detail;

    // memcmp over the object bytes makes this a bit-for-bit test, so two values that compare equal
    // as numbers but differ in their bits, such as 0.0 and -0.0, count as different.
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // Sizes are compared first, and memcmp is skipped for empty vectors, whose data() may be null.
    auto sameValues = [](const auto& a, const auto& b) {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
    };
    // Nodes are paired by index, so both scenes must have the same count before the loop indexes
    // both.
    ASSERT_EQ(copy->nodes.size(), inPlace->nodes.size());
    for (std::size_t i = 0; i < copy->nodes.size(); ++i) {
        const fbxr::Node& a = copy->nodes[i];
        const fbxr::Node& b = inPlace->nodes[i];
        EXPECT_TRUE(same(a.props, b.props) && same(a.nodeToWorld, b.nodeToWorld) &&
                    same(a.geometryToWorld, b.geometryToWorld) && same(a.unscaledNodeToWorld, b.unscaledNodeToWorld))
            << a.name;
    }
    ASSERT_EQ(copy->cameras.size(), inPlace->cameras.size());
    for (std::size_t i = 0; i < copy->cameras.size(); ++i) {
        const fbxr::Camera& a = copy->cameras[i];
        const fbxr::Camera& b = inPlace->cameras[i];
        EXPECT_TRUE(same(a.focalLengthMm, b.focalLengthMm) && same(a.filmSizeInch, b.filmSizeInch) &&
                    same(a.fieldOfViewDeg, b.fieldOfViewDeg) && same(a.props.focalLength, b.props.focalLength))
            << a.name;
    }
    // Layer weights are derived by evaluation too, so each one is compared by index.
    for (std::size_t i = 0; i < copy->animLayers.size(); ++i)
        EXPECT_EQ(copy->animLayers[i].weight, inPlace->animLayers[i].weight);
    // Meshes are compared against the unevaluated load rather than the copy, which shows that
    // in-place evaluation left vertex data and indices as loaded.
    ASSERT_EQ(loaded->meshes.size(), inPlace->meshes.size());
    for (std::size_t i = 0; i < loaded->meshes.size(); ++i) {
        const fbxr::Mesh& a = loaded->meshes[i];
        const fbxr::Mesh& b = inPlace->meshes[i];
        EXPECT_EQ(a.vertexPosition.values.size(), b.vertexPosition.values.size());
        EXPECT_EQ(a.vertexPosition.indices, b.vertexPosition.indices);
        EXPECT_EQ(a.vertexUv.indices, b.vertexUv.indices);
        EXPECT_TRUE(sameValues(a.vertexPosition.values, b.vertexPosition.values)) << a.name;
        EXPECT_TRUE(sameValues(a.vertexUv.values, b.vertexUv.values)) << a.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Times, FixtureAnimation,
    ::testing::Values(TimeCase{"camera_animated.fbx", "-1"}, TimeCase{"camera_animated.fbx", "0"},
                      TimeCase{"camera_animated.fbx", "0.02"}, TimeCase{"camera_animated.fbx", "0.5"},
                      TimeCase{"camera_animated.fbx", "1.0"}, TimeCase{"camera_animated.fbx", "1.99"},
                      TimeCase{"camera_animated.fbx", "3.0"}, TimeCase{"demo_shot.fbx", "0.5"},
                      TimeCase{"demo_shot.fbx", "1.99"}, TimeCase{"demo_shot.fbx", "3.0"},
                      TimeCase{"assimp_huesitos.fbx", "0.5"}, TimeCase{"assimp_spider.fbx", "0.5"},
                      TimeCase{"assimp_box_ascii_zup.FBX", "1.0"}, TimeCase{"quad_plane.fbx", "0.5"}),
    [](const ::testing::TestParamInfo<TimeCase>& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_'; for example, camera_animated.fbx at 0.5 becomes camera_animated_fbx_at_0_5.
        std::string name = std::string(info.param.file) + "_at_" + info.param.time;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
