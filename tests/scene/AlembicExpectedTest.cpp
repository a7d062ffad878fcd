// Every fixture, time and geometry index listed in the expected-result index: both loaders must
// reproduce what the real library produced, value for value, and log what the results imply.

#include "FixturePaths.h"
#include "LogCapture.h"

#include "scene/AlembicCameraLoader.h"
#include "scene/AlembicMeshLoader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using nlohmann::json;
using scenetest::countMessage;
using scenetest::countPrefix;
using scenetest::format;

namespace {

// Each field comes from one row of index.json. The time goes to both loaders, and the geometry
// index goes only to the mesh loader.
struct ExpectedCase {
    std::string fixture;
    double time = 0.0;
    // The label is kept as text for the test name, so no double has to be formatted.
    std::string timeLabel;
    int geometryIndex = 0;
    std::string expectedFile;
};

// nlohmann::json::parse throws on malformed text. A damaged expected file therefore stops the test
// with an exception.
json readJson(const std::string& path)
{
    std::ifstream in(path);
    return json::parse(in);
}

// This runs while tests are being registered, before any test starts. When the index is absent,
// the list is empty and the suite gets no instances. at() throws if an entry lacks a field.
std::vector<ExpectedCase> listedCases()
{
    std::vector<ExpectedCase> cases;
    const std::string indexPath = scenetest::alembicExpected("index.json");
    if (indexPath.empty())
        return cases;
    for (const json& entry : readJson(indexPath)) {
        ExpectedCase c;
        c.fixture = entry.at("fixture").get<std::string>();
        c.time = entry.at("time").get<double>();
        c.timeLabel = entry.at("timeLabel").get<std::string>();
        c.geometryIndex = entry.at("geometryIndex").get<int>();
        c.expectedFile = entry.at("expected").get<std::string>();
        cases.push_back(c);
    }
    return cases;
}

// Example: fixture camera_anim.abc, label 1.5, index 0, at position 3 gives
// camera_anim_t1_5_gi0_3. The trailing position keeps names unique when two rows share fixture,
// label and index. A name without a dot is kept whole, because rfind returns npos.
std::string caseName(const testing::TestParamInfo<ExpectedCase>& info)
{
    std::string name = info.param.fixture.substr(0, info.param.fixture.rfind('.')) + "_t" + info.param.timeLabel +
                       "_gi" + std::to_string(info.param.geometryIndex);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name + "_" + std::to_string(info.index);
}

// Values were computed in double and rounded once to float, so they should agree to the last bit or
// nearly; a small absolute floor absorbs cancellation noise around zero.
bool close(double actual, double expected, double scale = 0.0)
{
    const double tolerance = 1e-6 * std::max({std::fabs(expected), std::fabs(actual), scale});
    return std::fabs(actual - expected) <= std::max(tolerance, 1e-9);
}

// EXPECT_PRED2 calls its predicate with exactly two arguments, which close, with its defaulted
// third parameter, cannot be passed as.
bool closeValue(double actual, double expected)
{
    return close(actual, expected);
}

// On failure the predicate assertion prints both values. The label is streamed after them.
#define EXPECT_CLOSE(actual, expected, what) EXPECT_PRED2(closeValue, actual, expected) << what

// Each expected vertex is [x, y, z, u, v, hasUV]. The normal is not in the file: every loaded
// vertex must carry (0, 0, 1).
void expectVertex(const SceneVertex& v, const json& e, const std::string& what)
{
    EXPECT_CLOSE(v.position.x, e[0].get<double>(), what << " px");
    EXPECT_CLOSE(v.position.y, e[1].get<double>(), what << " py");
    EXPECT_CLOSE(v.position.z, e[2].get<double>(), what << " pz");
    EXPECT_CLOSE(v.uv.x, e[3].get<double>(), what << " u");
    EXPECT_CLOSE(v.uv.y, e[4].get<double>(), what << " v");
    EXPECT_EQ(v.hasUV ? 1 : 0, e[5].get<int>()) << what << " hasUV";
    EXPECT_EQ(v.normal.x, 0.0f) << what;
    EXPECT_EQ(v.normal.y, 0.0f) << what;
    EXPECT_EQ(v.normal.z, 1.0f) << what;
}

void expectTriangle(const SceneTriangle& t, const json& e, const std::string& what)
{
    EXPECT_EQ(t.i0, e[0].get<int>()) << what;
    EXPECT_EQ(t.i1, e[1].get<int>()) << what;
    EXPECT_EQ(t.i2, e[2].get<int>()) << what;
}

// The aggregate checks used for meshes too big to list in full.
void expectSums(const SceneMesh& mesh, const json& sums)
{
    double px = 0, py = 0, pz = 0, u = 0, v = 0, absPosition = 0, weightedPosition = 0, weightedUV = 0;
    long long hasUVCount = 0;
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const SceneVertex& vert = mesh.vertices[i];
        const double w = static_cast<double>(i % 1000 + 1);
        px += vert.position.x;
        py += vert.position.y;
        pz += vert.position.z;
        u += vert.uv.x;
        v += vert.uv.y;
        absPosition += std::fabs(vert.position.x) + std::fabs(vert.position.y) + std::fabs(vert.position.z);
        hasUVCount += vert.hasUV ? 1 : 0;
        // The cast to double makes each weighted term accumulate in double rather than float.
        weightedPosition += w * (static_cast<double>(vert.position.x) + 2.0 * vert.position.y + 3.0 * vert.position.z);
        weightedUV += w * (static_cast<double>(vert.uv.x) + 2.0 * vert.uv.y);
    }
    std::int64_t i0 = 0, i1 = 0, i2 = 0, weightedIndices = 0;
    for (std::size_t j = 0; j < mesh.triangles.size(); ++j) {
        const SceneTriangle& t = mesh.triangles[j];
        const std::int64_t w = static_cast<std::int64_t>(j % 1000 + 1);
        i0 += t.i0;
        i1 += t.i1;
        i2 += t.i2;
        // Products reach 6000 times an index, so 64-bit sums keep large meshes from overflowing
        // int.
        weightedIndices += w * (std::int64_t{t.i0} + 2 * std::int64_t{t.i1} + 3 * std::int64_t{t.i2});
    }
    // The sum of absolute positions is the scale for the signed sums. The weighted sum uses 1000
    // times it, since weights reach 1000.
    const double positionScale = sums.at("absPosition").get<double>();
    EXPECT_TRUE(close(px, sums.at("px").get<double>(), positionScale)) << px;
    EXPECT_TRUE(close(py, sums.at("py").get<double>(), positionScale)) << py;
    EXPECT_TRUE(close(pz, sums.at("pz").get<double>(), positionScale)) << pz;
    EXPECT_TRUE(close(absPosition, positionScale));
    EXPECT_TRUE(close(u, sums.at("u").get<double>()));
    EXPECT_TRUE(close(v, sums.at("v").get<double>()));
    EXPECT_TRUE(close(weightedPosition, sums.at("weightedPosition").get<double>(), 1000.0 * positionScale));
    EXPECT_TRUE(close(weightedUV, sums.at("weightedUV").get<double>()));
    EXPECT_EQ(hasUVCount, sums.at("hasUVCount").get<long long>());
    EXPECT_EQ(i0, sums.at("i0").get<std::int64_t>());
    EXPECT_EQ(i1, sums.at("i1").get<std::int64_t>());
    EXPECT_EQ(i2, sums.at("i2").get<std::int64_t>());
    EXPECT_EQ(weightedIndices, sums.at("weightedIndices").get<std::int64_t>());
}

// The counts are ASSERTed so the loops below never index past the loaded arrays. Only a leading
// part may be listed; when complete is false, the sums check the rest.
void expectMesh(const SceneMesh& mesh, bool result, const json& e, const std::string& path)
{
    EXPECT_EQ(result, e.at("result").get<bool>());
    EXPECT_EQ(mesh.isLoaded, e.at("isLoaded").get<bool>());
    EXPECT_EQ(mesh.sourcePath, path);
    ASSERT_EQ(mesh.vertices.size(), e.at("vertexCount").get<std::size_t>());
    ASSERT_EQ(mesh.triangles.size(), e.at("triangleCount").get<std::size_t>());
    const json& vertices = e.at("vertices");
    const json& triangles = e.at("triangles");
    for (std::size_t i = 0; i < vertices.size(); ++i)
        expectVertex(mesh.vertices[i], vertices[i], "vertex " + std::to_string(i));
    for (std::size_t i = 0; i < triangles.size(); ++i)
        expectTriangle(mesh.triangles[i], triangles[i], "triangle " + std::to_string(i));
    if (!e.at("complete").get<bool>())
        expectSums(mesh, e.at("sums"));
    for (const SceneTriangle& t : mesh.triangles)
        for (int index : {t.i0, t.i1, t.i2})
            ASSERT_TRUE(index >= 0 && static_cast<std::size_t>(index) < mesh.vertices.size());
}

// The reference matrix is stored row by row as 16 numbers, so element [r][c] sits at 4r + c. For
// example, [2][1] is at 9.
void expectCamera(const SceneCamera& camera, bool result, const json& e)
{
    EXPECT_EQ(result, e.at("result").get<bool>());
    EXPECT_CLOSE(camera.focalLength, e.at("focalLength").get<double>(), "focalLength");
    EXPECT_CLOSE(camera.horizontalAperture, e.at("horizontalAperture").get<double>(), "horizontalAperture");
    EXPECT_CLOSE(camera.verticalAperture, e.at("verticalAperture").get<double>(), "verticalAperture");
    EXPECT_CLOSE(camera.horizontalFilmOffset, e.at("horizontalFilmOffset").get<double>(), "horizontalFilmOffset");
    EXPECT_CLOSE(camera.verticalFilmOffset, e.at("verticalFilmOffset").get<double>(), "verticalFilmOffset");
    EXPECT_CLOSE(camera.fov, e.at("fov").get<double>(), "fov");
    const json& world = e.at("worldMatrix");
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_CLOSE(camera.worldMatrix.m[r][c], world[4 * r + c].get<double>(),
                         "worldMatrix[" << r << "][" << c << "]");
    const json& position = e.at("position");
    EXPECT_CLOSE(camera.position.x, position[0].get<double>(), "position.x");
    EXPECT_CLOSE(camera.position.y, position[1].get<double>(), "position.y");
    EXPECT_CLOSE(camera.position.z, position[2].get<double>(), "position.z");
    EXPECT_EQ(camera.isOrvane, e.at("isOrvane").get<bool>());
    EXPECT_EQ(camera.isValid, e.at("isValid").get<bool>());
}

// A key counts as null when it is missing or holds JSON null. Both mean the loader reached no such
// value.
bool isNull(const json& object, const char* key)
{
    return !object.contains(key) || object.at(key).is_null();
}

// Log checks stop at the first stage the reference marks as failed: unreadable file, unopened
// archive, or failed load. Later lines are expected only after the earlier stage succeeded.
void expectCameraLog(const std::string& path, double time, const json& expected, const SceneCamera& camera)
{
    const json& info = expected.at("cameraInfo");
    // %.3f matches the loader's own formatting, so a time of 0.5 appears as 0.500.
    EXPECT_EQ(countMessage(format("[OFX] Loading camera from: %s at time %.3f\n", path.c_str(), time)), 1);
    if (!info.at("readable").get<bool>())
        return;
    EXPECT_EQ(countMessage("[OFX] File exists and is readable\n"), 1);
    EXPECT_EQ(
        countMessage(format("[OFX] Archive core type: %d (0=HDF5, 1=Ogawa)\n", expected.at("coreType").get<int>())), 1);
    const bool archiveValid = info.at("archiveValid").get<bool>();
    EXPECT_EQ(countMessage("[OFX] Failed to open archive - Alembic library cannot read this file format\n"),
              archiveValid ? 0 : 1);
    if (!archiveValid)
        return;
    const bool hasError = !isNull(info, "error");
    EXPECT_EQ(countPrefix("[OFX] Error loading camera: "), hasError ? 1 : 0);
    // The no-camera line is expected only when no camera path was found and no error occurred,
    // because an error line takes its place.
    EXPECT_EQ(countMessage("[OFX] No camera found in archive\n"), isNull(info, "cameraPath") && !hasError ? 1 : 0);
    if (!expected.at("camera").at("result").get<bool>())
        return;
    const bool orvane = expected.at("camera").at("isOrvane").get<bool>();
    EXPECT_EQ(countMessage("[OFX] Detected Orvane camera hierarchy!\n"), orvane ? 1 : 0);
    EXPECT_EQ(countMessage("[OFX] Standard camera hierarchy\n"), orvane ? 0 : 1);
    // The position line is formatted from the loaded camera rather than the reference, so it
    // checks that the log agrees with the returned result.
    EXPECT_EQ(countMessage(format("[OFX] Camera position: (%.2f, %.2f, %.2f)\n", camera.position.x, camera.position.y,
                                  camera.position.z)),
              1);
}

// The mesh log is checked in stages too: archive opened, meshes counted, geometry index in range,
// then per-mesh and summary lines.
void expectMeshLog(const std::string& path, double time, const json& expected)
{
    const json& info = expected.at("meshInfo");
    EXPECT_EQ(countMessage(format("[OFX] Loading mesh from: %s at time %.3f\n", path.c_str(), time)), 1);
    if (!info.at("archiveValid").get<bool>())
        return;
    const bool hasError = !isNull(info, "error");
    EXPECT_EQ(countPrefix("[OFX] Error loading Alembic mesh: "), hasError ? 1 : 0);
    const int meshCount = info.at("meshCount").get<int>();
    if (meshCount == 0) {
        EXPECT_EQ(countMessage("[OFX] No meshes found in Alembic file\n"), hasError ? 0 : 1);
        return;
    }
    EXPECT_EQ(countMessage(format("[OFX] Found %d mesh(es) in Alembic file\n", meshCount)), 1);
    const int gi = expected.at("geometryIndex").get<int>();
    // Exactly one line starting with Geometry index appears when the index is out of range, and
    // none otherwise.
    EXPECT_EQ(countPrefix("[OFX] Geometry index "), info.at("geometryIndexOutOfRange").get<bool>() ? 1 : 0);
    if (info.at("geometryIndexOutOfRange").get<bool>()) {
        EXPECT_EQ(countMessage(format("[OFX] Geometry index %d out of range (max %d)\n", gi, meshCount)), 1);
        return;
    }

    // Each processed mesh logs one line for its road, and each boolean comparison adds 0 or 1 to
    // that road's count. Unprocessed meshes log nothing and are skipped.
    int faceVarying = 0, perVertex = 0, positionsOnly = 0, noPositions = 0, stripping = 0;
    for (const json& m : info.at("meshes")) {
        if (!m.at("processed").get<bool>())
            continue;
        const std::string road = m.at("road").get<std::string>();
        faceVarying += road == "face-varying";
        perVertex += road == "per-vertex";
        positionsOnly += road == "positions-only";
        noPositions += road == "skipped-no-positions";
        for (const json& x : m.at("xforms"))
            stripping += x.at("strippingLogged").get<bool>() ? 1 : 0;
    }
    EXPECT_EQ(countMessage("[OFX] Processing face-varying UVs...\n"), faceVarying);
    EXPECT_EQ(countMessage("[OFX] Processing per-vertex UVs...\n"), perVertex);
    EXPECT_EQ(countMessage("[OFX] No UVs found, loading positions only...\n"), positionsOnly);
    EXPECT_EQ(countPrefix("[OFX] No vertex positions found in mesh "), noPositions);
    EXPECT_EQ(countPrefix("[OFX] Xform '"), stripping);

    // The hierarchy, scale warning and extracted-scale lines appear only when the reference
    // records a first mesh. Each then appears once.
    const bool firstMesh = !isNull(info, "firstMesh");
    EXPECT_EQ(countMessage("[OFX] Mesh hierarchy:\n"), firstMesh ? 1 : 0);
    const bool warning = firstMesh && info.at("firstMesh").at("nonUniformWarning").get<bool>();
    EXPECT_EQ(countMessage("[OFX] WARNING: Non-uniform scale detected! This may cause distortion.\n"), warning ? 1 : 0);
    if (firstMesh) {
        const json& scales = info.at("firstMesh").at("extractedScales");
        EXPECT_EQ(countMessage(format("[OFX] Extracted scales: X=%.3f, Y=%.3f, Z=%.3f\n", scales[0].get<double>(),
                                      scales[1].get<double>(), scales[2].get<double>())),
                  1);
    }
    const json& expectedMesh = expected.at("mesh");
    const json& vertices = expectedMesh.at("vertices");
    // The box is rebuilt from the listed positions, read as float, only when the list is complete.
    // Otherwise the printed bounds could not be known. Both the exact line and the prefix must
    // appear once, so no second box line slips in.
    if (expectedMesh.at("result").get<bool>() && expectedMesh.at("complete").get<bool>()) {
        int boxLines = 0;
        if (!vertices.empty()) {
            float lo[3], hi[3];
            for (int a = 0; a < 3; ++a)
                lo[a] = hi[a] = vertices[0][a].get<float>();
            for (const json& v : vertices)
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min(lo[a], v[a].get<float>());
                    hi[a] = std::max(hi[a], v[a].get<float>());
                }
            boxLines = countMessage(format("[OFX] Geometry bounding box: X=[%.3f,%.3f] Y=[%.3f,%.3f] Z=[%.3f,%.3f]\n",
                                           lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]));
        }
        EXPECT_EQ(boxLines, vertices.empty() ? 0 : 1);
        EXPECT_EQ(countPrefix("[OFX] Geometry bounding box: "), vertices.empty() ? 0 : 1);
    }
    // The success line carries totals taken from the reference counts, not from the loaded mesh.
    if (expected.at("mesh").at("result").get<bool>()) {
        EXPECT_EQ(countMessage(format("[OFX] Successfully loaded ALL meshes: %d total vertices, %d total triangles\n",
                                      expected.at("mesh").at("vertexCount").get<int>(),
                                      expected.at("mesh").at("triangleCount").get<int>())),
                  1);
    }
}

class AlembicExpected : public testing::TestWithParam<ExpectedCase> {};

// The mesh loader runs first and then the camera loader. The log is cleared before each so every
// count sees only one loader.
TEST_P(AlembicExpected, LoadersReproduceTheReferenceResults)
{
    const ExpectedCase& c = GetParam();
    const std::string path = scenetest::alembicFixture(c.fixture);
    const std::string expectedPath = scenetest::alembicExpected(c.expectedFile);
    ASSERT_FALSE(path.empty()) << c.fixture << " is missing from the test data";
    ASSERT_FALSE(expectedPath.empty()) << c.expectedFile << " is missing from the test data";
    const json expected = readJson(expectedPath);

    scenetest::clearLog();
    SceneMesh mesh;
    const bool meshResult = loadAlembicMeshes(path, mesh, c.time, c.geometryIndex);
    {
        SCOPED_TRACE("mesh");
        expectMesh(mesh, meshResult, expected.at("mesh"), path);
        expectMeshLog(path, c.time, expected);
    }

    scenetest::clearLog();
    SceneCamera camera;
    const bool cameraResult = loadAlembicCamera(path, camera, c.time);
    {
        SCOPED_TRACE("camera");
        expectCamera(camera, cameraResult, expected.at("camera"));
        expectCameraLog(path, c.time, expected, camera);
    }
}

// listedCases is called at registration, so the cases follow whatever index.json lists when the
// binary starts.
INSTANTIATE_TEST_SUITE_P(Fixtures, AlembicExpected, testing::ValuesIn(listedCases()), caseName);
// With no index file the suite has no instances. This line keeps googletest from reporting that as
// a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AlembicExpected);

} // namespace
