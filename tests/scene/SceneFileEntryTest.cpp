// The scene-file entry: frame to time, the extension rule, the lock around the loaders, and what it
// writes into the render object.

#include "FixturePaths.h"
#include "LogCapture.h"
#include "ProcessorHarness.h"

#include "render/CameraProjectionBase.h"
#include "scene/SceneFileEntry.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using scenetest::countMessage;
using scenetest::countPrefix;
using scenetest::format;

namespace {

// The cases fix the rule: the extension runs from the last dot in the whole path, even when that
// dot lies in a directory name, so "/shots/my.fbx/scene" gives ".fbx/scene" and is not FBX. The
// text is lower-cased but not trimmed, so a trailing space stops "scene.fbx " from counting as
// FBX. A bare trailing dot gives ".", and no dot gives "". Only an extension equal to ".fbx" marks
// an FBX file.
TEST(SceneFileExtension, TextFromTheLastDotLowerCased)
{
    struct Case {
        const char* path;
        const char* extension;
        bool fbx;
    };
    const Case cases[] = {
        {"/shots/a/scene.abc", ".abc", false},
        {"/shots/a/SCENE.FBX", ".fbx", true},
        {"/shots/a/scene.Fbx", ".fbx", true},
        {"/shots/a/scene.fbx.abc", ".abc", false},
        {"/shots/a/scene.abc.fbx", ".fbx", true},
        {"/shots/a/scene", "", false},
        {"/shots/my.files/scene", ".files/scene", false},
        {"/shots/my.fbx/scene", ".fbx/scene", false},
        {"scene.fbx ", ".fbx ", false},
        {"scene.", ".", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sceneFileExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(isFbxSceneFile(c.path), c.fbx) << c.path;
    }
}

// The values the render set-up writes before it loads the scene.
void configureLikeTheShell(CameraProjectionBase& p, int geometryIndex)
{
    // Later tests read fov 30 and position (1.5, -2.5, -1000) back as the shell's camera when the
    // scene supplies none. The last three values are overwritten by a scene camera, as the camera
    // test shows.
    p.setCameraParams(true, 30.0f, 1.5f, -2.5f, -1000.0f, 0.0f, 0.0f, 0.0f);
    p.setGeometryIndex(geometryIndex);
}

TEST(SetAlembicFile, EmptyPathMarksMeshNotLoadedAndTouchesNoCameraField)
{
    scenetest::ProcessorHarness harness;
    CameraProjectionBase& p = harness.processor();
    configureLikeTheShell(p, 0);
    // The vertex, load flag and rotation are filled in by hand so the checks below can tell which
    // fields an empty path clears and which it leaves alone.
    p.mesh.vertices.emplace_back(Vec3(1, 2, 3));
    p.mesh.isLoaded = true;
    p.cameraRotation = Vec3(4, 5, 6);
    scenetest::clearLog();

    // With no path, only the path and the load flag change. The mesh lists, the camera fields and
    // the not-found state stay as they were, and exactly one log line is written.
    p.setAlembicFile("", 10.0, 24.0);

    EXPECT_EQ(p.alembicFilePath, "");
    EXPECT_FALSE(p.mesh.isLoaded);
    EXPECT_EQ(p.mesh.vertices.size(), 1u); // the lists are left as they are
    EXPECT_FALSE(p.isCameraNotFound());
    EXPECT_FALSE(p.hasCameraTransform);
    EXPECT_EQ(p.fov, 30.0f);
    EXPECT_EQ(p.cameraRotation.x, 4.0f);
    EXPECT_EQ(scenetest::loggedMessages(), std::vector<std::string>{"[OFX] No scene file specified\n"});
}

TEST(SetAlembicFile, FrameRateBecomesSecondsWithTwentyFourAsFallback)
{
    struct Case {
        double frame;
        double fps;
        double usedFps;
        double time;
    };
    // The time is frame / fps, and an fps of zero or below falls back to 24. For example, 12 at
    // fps 0 becomes 12 / 24 = 0.5 s, and 37.5 at 25 gives 1.5 s. A negative frame gives a negative
    // time: -24 / 24 = -1 s.
    const Case cases[] = {{48.0, 24.0, 24.0, 2.0},
                          {12.0, 0.0, 24.0, 0.5},
                          {12.0, -5.0, 24.0, 0.5},
                          {-24.0, 24.0, 24.0, -1.0},
                          {37.5, 25.0, 25.0, 1.5}};
    const std::string path = scenetest::alembicFixture("camera_static.abc");
    ASSERT_FALSE(path.empty());
    for (const Case& c : cases) {
        scenetest::ProcessorHarness harness;
        configureLikeTheShell(harness.processor(), 0);
        scenetest::clearLog();
        harness.processor().setAlembicFile(path, c.frame, c.fps);
        // The expected line is built with the fps actually used, not the one passed in. This shows
        // that the fallback has already happened by the time the input line is logged.
        EXPECT_EQ(countMessage(
                      format("[OFX]   Input: frame=%.3f, fps=%.3f -> time=%.6f seconds\n", c.frame, c.usedFps, c.time)),
                  1)
            << c.frame << " @ " << c.fps;
        EXPECT_EQ(countMessage(format("[OFX] Loading mesh from: %s at time %.3f\n", path.c_str(), c.time)), 1);
    }
}

TEST(SetAlembicFile, CameraIsCopiedIntoTheRenderObject)
{
    const std::string path = scenetest::alembicFixture("camera_static.abc");
    ASSERT_FALSE(path.empty());
    scenetest::ProcessorHarness harness;
    CameraProjectionBase& p = harness.processor();
    configureLikeTheShell(p, 0);
    // The rotation is set to 7, 8, 9 before the load, so the zero rotation checked below can only
    // come from the scene's camera.
    p.setCameraParams(true, 30.0f, 1.5f, -2.5f, -1000.0f, 7.0f, 8.0f, 9.0f);
    scenetest::clearLog();

    p.setAlembicFile(path, 0.0, 24.0);

    EXPECT_EQ(p.alembicFilePath, path);
    // 35 mm lens on a 36 mm film back: horizontal angle 54.4322 degrees, stored positive and flagged.
    EXPECT_NEAR(p.fov, 54.4322243f, 1e-4f);
    EXPECT_TRUE(p.fovIsHorizontal);
    // Position, apertures, film offsets and focal length all come from the fixture's camera. None
    // of them come from the shell values written just above.
    EXPECT_FLOAT_EQ(p.cameraPosition.x, 1.5f);
    EXPECT_FLOAT_EQ(p.cameraPosition.y, 2.0f);
    EXPECT_FLOAT_EQ(p.cameraPosition.z, 10.0f);
    EXPECT_EQ(p.cameraRotation.x, 0.0f);
    EXPECT_EQ(p.cameraRotation.y, 0.0f);
    EXPECT_EQ(p.cameraRotation.z, 0.0f);
    EXPECT_FLOAT_EQ(p.horizontalAperture, 36.0f);
    EXPECT_FLOAT_EQ(p.verticalAperture, 24.0f);
    EXPECT_FLOAT_EQ(p.sceneFilmOffsetH, 1.0f);
    EXPECT_FLOAT_EQ(p.sceneFilmOffsetV, -2.0f);
    EXPECT_FLOAT_EQ(p.focalLength, 35.0f);
    EXPECT_FLOAT_EQ(p.cameraWorldMatrix.m[0][0], 0.866025388f);
    EXPECT_FLOAT_EQ(p.cameraWorldMatrix.m[2][1], 0.173648179f);
    EXPECT_FLOAT_EQ(p.cameraWorldMatrix.m[3][2], 10.0f);
    EXPECT_TRUE(p.hasCameraTransform);
    EXPECT_FALSE(p.isOrvane);
    EXPECT_FALSE(p.isCameraNotFound());
    EXPECT_TRUE(p.mesh.isLoaded);
    EXPECT_EQ(p.mesh.vertices.size(), 16u);
    EXPECT_EQ(p.mesh.triangles.size(), 8u);

    // Each log line is counted with an exact match, so a step that logs twice or not at all fails
    // here.
    EXPECT_EQ(countMessage(format("[OFX] Loading scene file: %s\n", path.c_str())), 1);
    EXPECT_EQ(countPrefix("[Bench]   MeshLoad: "), 1);
    EXPECT_EQ(countPrefix("[Bench]   CameraLoad: "), 1);
    EXPECT_EQ(countMessage("[OFX] File extension detected: '.abc'\n"), 1);
    EXPECT_EQ(countMessage("[OFX] Mesh loaded: 16 vertices, 8 triangles\n"), 1);
    EXPECT_EQ(countMessage("[OFX]   First vertex: pos=(-1.673,-1.484,-5.000) uv=(0.000,0.000) hasUV=1\n"), 1);
    EXPECT_EQ(countMessage("[OFX]   First triangle: 0, 1, 2\n"), 1);
    EXPECT_EQ(countMessage("[OFX] Camera loaded from scene file\n"), 1);
    EXPECT_EQ(countMessage("[OFX] Camera: Pos=(1.50,2.00,10.00) FOV=54.4°\n"), 1);
    EXPECT_EQ(countMessage("[OFX] Film back: 36.0mm x 24.0mm (aspect 1.500)\n"), 1);
    EXPECT_EQ(countMessage("[OFX] Orvane camera mode: NO\n"), 1);

    // The timing lines print milliseconds with three decimals.
    for (const std::string& m : scenetest::loggedMessages()) {
        // An rfind at position 0 is a starts-with test, as in countPrefix.
        if (m.rfind("[Bench]   MeshLoad: ", 0) == 0) {
            EXPECT_NE(m.find(" ms (16 verts, 8 tris)\n"), std::string::npos) << m;
        }
    }
}

// The fixture holds a mesh but no camera. The shell's fov and position survive, and no transform
// or horizontal-fov flag is set. The aperture and focal length still read 36 and 35 without any
// camera in the file.
TEST(SetAlembicFile, SceneWithoutCameraKeepsTheShellsCamera)
{
    const std::string path = scenetest::alembicFixture("no_camera.abc");
    ASSERT_FALSE(path.empty());
    scenetest::ProcessorHarness harness;
    CameraProjectionBase& p = harness.processor();
    configureLikeTheShell(p, 0);
    scenetest::clearLog();

    p.setAlembicFile(path, 0.0, 24.0);

    EXPECT_TRUE(p.isCameraNotFound());
    EXPECT_FALSE(p.hasCameraTransform);
    EXPECT_FALSE(p.isOrvane);
    EXPECT_FALSE(p.fovIsHorizontal);
    EXPECT_EQ(p.fov, 30.0f);
    EXPECT_EQ(p.cameraPosition.x, 1.5f);
    EXPECT_EQ(p.cameraPosition.y, -2.5f);
    EXPECT_EQ(p.cameraPosition.z, -1000.0f);
    EXPECT_EQ(p.horizontalAperture, 36.0f);
    EXPECT_EQ(p.focalLength, 35.0f);
    EXPECT_TRUE(p.mesh.isLoaded);
    EXPECT_EQ(p.mesh.triangles.size(), 1u);
    EXPECT_EQ(countMessage("[OFX] No camera found, using manual FOV/Position controls\n"), 1);
    EXPECT_EQ(countMessage("[OFX] Camera loaded from scene file\n"), 0);
}

// A camera recognised as Orvane sets isOrvane along with the camera transform, and the log says
// YES.
TEST(SetAlembicFile, OrvaneCameraIsCarriedOver)
{
    const std::string path = scenetest::alembicFixture("orvane_chain.abc");
    ASSERT_FALSE(path.empty());
    scenetest::ProcessorHarness harness;
    CameraProjectionBase& p = harness.processor();
    configureLikeTheShell(p, 0);
    scenetest::clearLog();
    p.setAlembicFile(path, 0.0, 24.0);
    EXPECT_TRUE(p.isOrvane);
    EXPECT_TRUE(p.hasCameraTransform);
    EXPECT_EQ(countMessage("[OFX] Orvane camera mode: YES\n"), 1);
}

// The reader is chosen by the extension alone: the same FBX file loads under ".FBX" and is refused as
// an archive under ".fbx.abc". Only the Alembic road prints timing lines.
TEST(SetAlembicFile, ExtensionChoosesTheReader)
{
    // The FBX fixture is looked up only in the test data, not in the build's copy. When it is
    // absent, the test is skipped rather than failed.
    const std::string fbx = std::string(VELMAR_TEST_DATA_DIR) + "/fbx/quad_plane.fbx";
    if (!std::filesystem::is_regular_file(fbx))
        GTEST_SKIP() << "no FBX fixture";
    const scenetest::ScratchDirectory scratch("extension_road");
    const std::string& dir = scratch.path();
    struct Case {
        const char* name;
        bool fbxRoad;
    };
    // All three files hold the same bytes. Only "scene.FBX" goes to the FBX reader; the other two
    // go to the Alembic reader, which logs the archive type, fails to load the mesh and finds no
    // camera.
    for (const Case& c : {Case{"scene.FBX", true}, Case{"scene.fbx.abc", false}, Case{"scene", false}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        std::filesystem::copy_file(fbx, path, std::filesystem::copy_options::overwrite_existing);
        scenetest::ProcessorHarness harness;
        CameraProjectionBase& p = harness.processor();
        configureLikeTheShell(p, 0);
        scenetest::clearLog();
        p.setAlembicFile(path, 0.0, 24.0);
        // The timing line, the "Loading mesh from" line and the archive-type line appear only on
        // the Alembic road. So counts of 0 or 1 tell which reader ran.
        EXPECT_EQ(countPrefix("[Bench]   MeshLoad: "), c.fbxRoad ? 0 : 1);
        EXPECT_EQ(countPrefix("[OFX] Loading mesh from: "), c.fbxRoad ? 0 : 1);
        EXPECT_EQ(countMessage("[OFX] Archive core type: 3 (0=HDF5, 1=Ogawa)\n"), c.fbxRoad ? 0 : 1);
        EXPECT_EQ(p.mesh.isLoaded, c.fbxRoad);
        if (!c.fbxRoad) {
            EXPECT_EQ(countMessage("[OFX] Failed to load mesh\n"), 1);
            EXPECT_TRUE(p.isCameraNotFound());
        }
    }
}

// The scratch directory is created empty, so gone.abc never exists. Both loaders fail, and each
// logs its own failure.
TEST(SetAlembicFile, MissingFileReportsBothFailures)
{
    const scenetest::ScratchDirectory scratch("missing_entry");
    const std::string path = scratch.file("gone.abc");
    scenetest::ProcessorHarness harness;
    CameraProjectionBase& p = harness.processor();
    configureLikeTheShell(p, 0);
    scenetest::clearLog();
    p.setAlembicFile(path, 0.0, 24.0);
    EXPECT_EQ(countMessage("[OFX] Failed to load mesh\n"), 1);
    EXPECT_EQ(countMessage("[OFX] No camera found, using manual FOV/Position controls\n"), 1);
    EXPECT_TRUE(p.isCameraNotFound());
    EXPECT_FALSE(p.mesh.isLoaded);
}

TEST(SetAlembicFile, GeometryIndexChoosesTheMesh)
{
    const std::string path = scenetest::alembicFixture("meshes_mixed.abc");
    ASSERT_FALSE(path.empty());
    struct Case {
        int geometryIndex;
        std::size_t vertices;
        bool loaded;
    };
    // All meshes merged hold 100 vertices; the second mesh 6; index 20 is past the 19 meshes.
    for (const Case& c : {Case{0, 100, true}, Case{-3, 100, true}, Case{2, 6, true}, Case{20, 0, false}}) {
        scenetest::ProcessorHarness harness;
        configureLikeTheShell(harness.processor(), c.geometryIndex);
        harness.processor().setAlembicFile(path, 0.0, 24.0);
        EXPECT_EQ(harness.processor().mesh.vertices.size(), c.vertices) << c.geometryIndex;
        EXPECT_EQ(harness.processor().mesh.isLoaded, c.loaded) << c.geometryIndex;
    }
}

// A mesh whose sample holds no points loads as an empty, loaded mesh: no first-vertex or first-triangle
// line follows the count.
TEST(SetAlembicFile, LoadedButEmptyMeshLogsOnlyTheCount)
{
    const std::string path = scenetest::alembicFixture("meshes_mixed.abc");
    ASSERT_FALSE(path.empty());
    scenetest::ProcessorHarness harness;
    CameraProjectionBase& p = harness.processor();
    // Index 15 selects the mesh in this fixture whose sample holds no points.
    configureLikeTheShell(p, 15);
    scenetest::clearLog();
    p.setAlembicFile(path, 0.0, 24.0);
    EXPECT_TRUE(p.mesh.isLoaded);
    EXPECT_TRUE(p.mesh.vertices.empty());
    EXPECT_EQ(countMessage("[OFX] Mesh loaded: 0 vertices, 0 triangles\n"), 1);
    EXPECT_EQ(countPrefix("[OFX]   First vertex: "), 0);
    EXPECT_EQ(countPrefix("[OFX]   First triangle: "), 0);
    // The loop counts the timing lines as well as checking their text, so a missing or doubled
    // timing line fails. The zero counts also appear in the text.
    int timingLines = 0;
    for (const std::string& m : scenetest::loggedMessages()) {
        if (m.rfind("[Bench]   MeshLoad: ", 0) == 0) {
            ++timingLines;
            EXPECT_NE(m.find(" ms (0 verts, 0 tris)\n"), std::string::npos) << m;
        }
    }
    EXPECT_EQ(timingLines, 1);
}

// Frame 48 at 24 fps is 2 s, the last sample of the animated camera.
TEST(SetAlembicFile, AnimatedCameraAtTheFramesTime)
{
    const std::string path = scenetest::alembicFixture("camera_anim.abc");
    const std::string expectedPath = scenetest::alembicExpected("camera_anim@t=2@gi=0.json");
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(expectedPath.empty());
    std::ifstream in(expectedPath);
    const nlohmann::json expected = nlohmann::json::parse(in);
    scenetest::ProcessorHarness harness;
    CameraProjectionBase& p = harness.processor();
    configureLikeTheShell(p, 0);
    p.setAlembicFile(path, 48.0, 24.0);
    const nlohmann::json& position = expected.at("camera").at("position");
    EXPECT_FLOAT_EQ(p.cameraPosition.x, position[0].get<float>());
    EXPECT_FLOAT_EQ(p.cameraPosition.y, position[1].get<float>());
    EXPECT_FLOAT_EQ(p.cameraPosition.z, position[2].get<float>());
    EXPECT_FLOAT_EQ(p.focalLength, expected.at("camera").at("focalLength").get<float>());
    // The expected file records the fov with the opposite sign to the one the render object holds
    // for this camera.
    EXPECT_FLOAT_EQ(p.fov, -expected.at("camera").at("fov").get<float>());
}

// While another thread holds the scene lock, a load waits before its first loader runs (the pause only
// gives the loading thread a chance to go wrong; nothing here depends on its length).
TEST(SceneLoadMutex, LoadersRunOnlyUnderTheLock)
{
    const std::string path = scenetest::alembicFixture("camera_static.abc");
    ASSERT_FALSE(path.empty());
    scenetest::clearLog();
    std::atomic<bool> done{false};
    // The lock is taken before the thread starts, so the loader's call must block on
    // sceneLoadMutex before any loader logs.
    std::unique_lock<std::mutex> held(sceneLoadMutex);
    std::thread loader([&] {
        scenetest::ProcessorHarness harness;
        configureLikeTheShell(harness.processor(), 0);
        harness.processor().setAlembicFile(path, 0.0, 24.0);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done.load());
    // No "Loading mesh from" line yet shows that the wait comes before the first loader, not just
    // before the end of the call.
    EXPECT_EQ(countPrefix("[OFX] Loading mesh from: "), 0);
    // The lock must be released before join. Otherwise join would wait for a thread that is itself
    // waiting for this lock.
    held.unlock();
    loader.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(countPrefix("[OFX] Loading mesh from: "), 1);
    // Released again after the load.
    EXPECT_TRUE(sceneLoadMutex.try_lock());
    sceneLoadMutex.unlock();
}

// Render objects of several instances load at once; each gets the whole, same scene.
TEST(SceneLoadMutex, ConcurrentLoadsGiveIdenticalResults)
{
    const std::string path = scenetest::alembicFixture("demo_scene.abc");
    ASSERT_FALSE(path.empty());
    // Six threads each load three times with their own harness. Each thread writes only its own
    // slot, so the vectors are read without a lock, and only after every thread has joined.
    constexpr int kThreads = 6;
    std::vector<std::size_t> vertexCounts(kThreads);
    std::vector<float> cameraX(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                scenetest::ProcessorHarness harness;
                configureLikeTheShell(harness.processor(), 0);
                harness.processor().setAlembicFile(path, 12.0, 24.0);
                vertexCounts[t] = harness.processor().mesh.vertices.size();
                cameraX[t] = harness.processor().cameraPosition.x;
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t) {
        // At frame 12 every thread must see all 145 vertices. The camera x is compared exactly
        // with thread 0's value, so any difference between concurrent loads shows.
        EXPECT_EQ(vertexCounts[t], 145u);
        EXPECT_EQ(cameraX[t], cameraX[0]);
    }
}

} // namespace
