// The FBX road of the scene-file entry: an animated FBX shot read at a frame, the whole log in order,
// and the camera copied into the render object.

#include "LogCapture.h"
#include "ProcessorHarness.h"

#include "render/CameraProjectionBase.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Holds the FBX fixtures, with their reference JSON under expected/.
const fs::path kFbxDir = fs::path(VELMAR_TEST_DATA_DIR) / "fbx";

// Reads one reference JSON from expected/, written for the same fixture at the same time and
// geometry index.
nlohmann::json expectedAt(const std::string& file)
{
    std::ifstream in(kFbxDir / "expected" / file);
    return nlohmann::json::parse(in);
}

// Reference log lines lack the newline that captured messages carry, so one is appended to each.
std::vector<std::string> withNewlines(const nlohmann::json& lines)
{
    std::vector<std::string> out;
    for (const auto& l : lines)
        out.push_back(l.get<std::string>() + "\n");
    return out;
}

// Frame 24 at 24 fps is one second: the reference results at t = 1.0 apply.
TEST(FbxSceneEntry, AnimatedShotAtAFrame)
{
    const fs::path file = kFbxDir / "camera_animated.fbx";
    if (!fs::is_regular_file(file))
        GTEST_SKIP() << "no FBX fixture";
    const nlohmann::json expected = expectedAt("camera_animated.fbx@t=1.0@gi=0.json");
    const nlohmann::json& cam = expected["loadFbxCamera"]["camera"];

    scenetest::ProcessorHarness harness;
    CameraProjectionBase& p = harness.processor();
    p.setGeometryIndex(0);
    scenetest::clearLog();
    // The scene-file entry also serves FBX. Frame 24 at 24 fps gives time 1.0, which matches the
    // reference file chosen above.
    p.setAlembicFile(file.string(), 24.0, 24.0);

    // The mesh loader's lines, then the camera loader's, then the entry's own; no timing lines.
    std::vector<std::string> want{"[OFX] Loading scene file: " + file.string() + "\n",
                                  "[OFX]   Input: frame=24.000, fps=24.000 -> time=1.000000 seconds\n"};
    for (const auto& l : withNewlines(expected["loadFbxMeshes"]["log"]))
        want.push_back(l);
    for (const auto& l : withNewlines(expected["loadFbxCamera"]["log"]))
        want.push_back(l);
    want.push_back("[OFX] File extension detected: '.fbx'\n");
    const std::vector<std::string> got = scenetest::loggedMessages();
    // Only the leading lines must match, exactly and in order. Lines logged after the extension
    // line are allowed.
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
    // No benchmark lines may appear anywhere in the log.
    EXPECT_EQ(scenetest::countPrefix("[Bench]"), 0);
    EXPECT_EQ(scenetest::countMessage("[OFX] Camera loaded from scene file\n"), 1);

    EXPECT_TRUE(p.mesh.isLoaded);
    EXPECT_EQ(p.mesh.vertices.size(), expected["loadFbxMeshes"]["mesh"]["vertexCount"].get<std::size_t>());
    EXPECT_TRUE(p.hasCameraTransform);
    EXPECT_FALSE(p.isCameraNotFound());
    EXPECT_TRUE(p.fovIsHorizontal);
    // The entry stores the loader's fov negated, with fovIsHorizontal set, so the reference value
    // is negated back here.
    EXPECT_FLOAT_EQ(p.fov, -cam["fov"].get<float>());
    EXPECT_FLOAT_EQ(p.focalLength, cam["focalLength"].get<float>());
    EXPECT_FLOAT_EQ(p.cameraPosition.x, cam["position"][0].get<float>());
    EXPECT_FLOAT_EQ(p.cameraPosition.y, cam["position"][1].get<float>());
    EXPECT_FLOAT_EQ(p.cameraPosition.z, cam["position"][2].get<float>());
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(p.cameraWorldMatrix.m[i / 4][i % 4], cam["worldMatrix"][i].get<float>(), 1e-6) << i;
}

// The file fails to parse, so the entry must fall back to manual camera controls and leave no mesh
// loaded.
TEST(FbxSceneEntry, UnreadableFbxTakesTheNoCameraRoad)
{
    const fs::path file = kFbxDir / "truncated.fbx";
    if (!fs::is_regular_file(file))
        GTEST_SKIP() << "no FBX fixture";
    scenetest::ProcessorHarness harness;
    CameraProjectionBase& p = harness.processor();
    scenetest::clearLog();
    p.setAlembicFile(file.string(), 1.0, 24.0);
    // Two failure lines are expected: one from the mesh loader and one from the camera loader.
    // After them come the entry's own mesh and camera lines, once each.
    EXPECT_EQ(scenetest::countPrefix("[OFX] Failed to load FBX file: "), 2);
    EXPECT_EQ(scenetest::countMessage("[OFX] Failed to load mesh\n"), 1);
    EXPECT_EQ(scenetest::countMessage("[OFX] No camera found, using manual FOV/Position controls\n"), 1);
    EXPECT_FALSE(p.mesh.isLoaded);
    EXPECT_TRUE(p.isCameraNotFound());
    EXPECT_FALSE(p.hasCameraTransform);
}

} // namespace
