// Every FBX fixture at every listed time and geometry index: both loaders must give what the
// reference library gave, value for value and log line for log line.

#include "LogCapture.h"

#include "scene/FbxLoader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// VELMAR_TEST_DATA_DIR must be defined when this file is compiled. Fixture files sit directly
// under this folder, and their reference results sit under its expected/ subfolder.
const fs::path kFbxDir = fs::path(VELMAR_TEST_DATA_DIR) / "fbx";

// One parameter per reference JSON. The fixture path, time and geometry index are not stored here;
// SetUp reads them from inside that JSON.
struct FbxCase {
    std::string expectedFile; // file name inside expected/
};

// Lets gtest print a case by its file name instead of as a byte dump of the struct.
void PrintTo(const FbxCase& c, std::ostream* os)
{
    *os << c.expectedFile;
}

std::vector<FbxCase> expectedCases()
{
    std::vector<FbxCase> cases;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kFbxDir / "expected", ec))
        if (entry.path().extension() == ".json")
            cases.push_back({entry.path().filename().string()});
    std::sort(cases.begin(), cases.end(),
              [](const FbxCase& a, const FbxCase& b) { return a.expectedFile < b.expectedFile; });
    return cases;
}

// Drops the last five characters (the ".json" extension) and turns every other non-alphanumeric
// character into '_', since gtest parameter names allow only letters, digits and underscores. For
// example, "camera_animated.fbx@t=1.0@gi=0.json" becomes "camera_animated_fbx_t_1_0_gi_0".
std::string caseName(const testing::TestParamInfo<FbxCase>& info)
{
    std::string name = info.param.expectedFile.substr(0, info.param.expectedFile.size() - 5);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

// Floats within 1e-5 relative; an absolute floor for values that should be zero.
void expectClose(double actual, double expected, const std::string& what)
{
    // The tolerance is relative to the larger of the two magnitudes, with a 1e-6 floor. Expected
    // 100 and got 100.0005 allows 1e-3 and passes; expected 0 allows only 1e-6.
    const double tolerance = std::max(1e-5 * std::max(std::fabs(expected), std::fabs(actual)), 1e-6);
    EXPECT_LE(std::fabs(actual - expected), tolerance) << what << ": got " << actual << ", want " << expected;
}

// Captured messages carry a trailing newline and the JSON lines do not, so one trailing '\n' is
// stripped before comparing.
std::vector<std::string> capturedLines()
{
    std::vector<std::string> lines;
    for (std::string m : scenetest::loggedMessages()) {
        if (!m.empty() && m.back() == '\n')
            m.pop_back();
        lines.push_back(m);
    }
    return lines;
}

// The whole log must match in content and in order; containing the expected lines is not enough.
void expectLog(const json& expected, const std::string& loader)
{
    const std::vector<std::string> got = capturedLines();
    const std::vector<std::string> want = expected.get<std::vector<std::string>>();
    EXPECT_EQ(got, want) << loader << " log differs";
}

// Each expected vertex is the array [px, py, pz, u, v, hasUV]. The five floats go through
// expectClose, and the flag must match exactly.
void expectVertex(const SceneVertex& v, const json& e, const std::string& what)
{
    expectClose(v.position.x, e[0], what + " px");
    expectClose(v.position.y, e[1], what + " py");
    expectClose(v.position.z, e[2], what + " pz");
    expectClose(v.uv.x, e[3], what + " u");
    expectClose(v.uv.y, e[4], what + " v");
    EXPECT_EQ(v.hasUV, e[5].get<bool>()) << what << " hasUV";
}

void expectTriangle(const SceneTriangle& t, const json& e, const std::string& what)
{
    EXPECT_EQ(t.i0, e[0].get<int>()) << what;
    EXPECT_EQ(t.i1, e[1].get<int>()) << what;
    EXPECT_EQ(t.i2, e[2].get<int>()) << what;
}

// Checks the mesh through aggregates as well as through the listed elements. The plain sums catch
// wrong values. The weighted sums give element i the weight i + 1, so swapping two vertices or two
// triangles changes them even when the plain sums still agree.
void expectSums(const SceneMesh& mesh, const json& sums)
{
    double px = 0, py = 0, pz = 0, su = 0, sv = 0, weighted = 0, weightedTri = 0;
    int withUV = 0;
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const SceneVertex& v = mesh.vertices[i];
        const double p[3] = {v.position.x, v.position.y, v.position.z};
        px += p[0];
        py += p[1];
        pz += p[2];
        su += v.uv.x;
        sv += v.uv.y;
        withUV += v.hasUV ? 1 : 0;
        weighted += static_cast<double>(i + 1) * (p[0] + 2 * p[1] + 3 * p[2] + 5 * double(v.uv.x) + 7 * double(v.uv.y));
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
        const SceneTriangle& t = mesh.triangles[i];
        // Built only from whole numbers, so this sum is compared exactly below rather than with a
        // tolerance.
        weightedTri += static_cast<double>(i + 1) * (t.i0 + 2.0 * t.i1 + 3.0 * t.i2);
    }
    // Sums over thousands of values: scale the tolerance by the summed magnitude, not the result.
    const double scale = std::max(1.0, static_cast<double>(mesh.vertices.size()));
    // The bound never drops below the vertex count times 1e-5. With 1000 vertices, any sum may
    // differ by 1e-2, because rounding in each of the thousand terms adds up.
    auto sumClose = [&](double got, const json& want, const char* what) {
        const double w = want.get<double>();
        EXPECT_LE(std::fabs(got - w), 1e-5 * std::max({std::fabs(w), std::fabs(got), scale})) << what;
    };
    sumClose(px, sums["position"][0], "sum px");
    sumClose(py, sums["position"][1], "sum py");
    sumClose(pz, sums["position"][2], "sum pz");
    sumClose(su, sums["uv"][0], "sum u");
    sumClose(sv, sums["uv"][1], "sum v");
    EXPECT_EQ(withUV, sums["verticesWithUV"].get<int>());
    sumClose(weighted, sums["weightedVertexSum"], "weighted vertex sum");
    EXPECT_EQ(weightedTri, sums["weightedTriangleSum"].get<double>());
    // With no vertices, lo and hi stay at plus and minus infinity. So bounds are checked only for
    // a non-empty mesh, and only when the reference recorded them.
    if (!mesh.vertices.empty() && sums.contains("boundsMin") && !sums["boundsMin"].is_null()) {
        for (int a = 0; a < 3; ++a) {
            expectClose(lo[a], sums["boundsMin"][a], "bounds min");
            expectClose(hi[a], sums["boundsMax"][a], "bounds max");
        }
    }
}

// Each test gets the parsed reference JSON plus the three loader inputs it names: fixture file,
// time and geometry index.
class FbxExpectedTest : public testing::TestWithParam<FbxCase> {
protected:
    void SetUp() override
    {
        // Fixture names inside the JSON are relative to the fbx folder.
        std::ifstream in(kFbxDir / "expected" / GetParam().expectedFile);
        expected = json::parse(in);
        fixturePath = (kFbxDir / expected["fixture"].get<std::string>()).string();
        time = expected["time"].get<double>();
        geometryIndex = expected["geometryIndex"].get<int>();
    }

    json expected;
    std::string fixturePath;
    double time = 0.0;
    int geometryIndex = 0;
};

void expectMesh(const json& want, bool result, const SceneMesh& mesh, const std::string& path)
{
    // An ASSERT inside a helper returns only from the helper. On a mismatch the remaining mesh
    // checks are skipped, but the calling test body continues.
    ASSERT_EQ(result, want["result"].get<bool>());
    const json& m = want["mesh"];
    EXPECT_EQ(mesh.isLoaded, m["isLoaded"].get<bool>());
    // The reference ran on the bare file name; a loaded mesh remembers the path it was given.
    EXPECT_EQ(mesh.sourcePath, result ? path : std::string());
    // Counts are asserted before any indexing, so the loops below stay inside the mesh's vectors.
    // The JSON may list fewer vertices and triangles than these counts.
    ASSERT_EQ(mesh.vertices.size(), m["vertexCount"].get<std::size_t>());
    ASSERT_EQ(mesh.triangles.size(), m["triangleCount"].get<std::size_t>());
    const json& vertices = m["vertices"];
    for (std::size_t i = 0; i < vertices.size(); ++i)
        expectVertex(mesh.vertices[i], vertices[i], "vertex " + std::to_string(i));
    const json& triangles = m["triangles"];
    for (std::size_t i = 0; i < triangles.size(); ++i)
        expectTriangle(mesh.triangles[i], triangles[i], "triangle " + std::to_string(i));
    // lastVertex and lastTriangle check the end of the arrays, however many leading elements are
    // listed.
    if (m.contains("lastVertex") && !mesh.vertices.empty()) {
        expectVertex(mesh.vertices.back(), m["lastVertex"], "last vertex");
        expectTriangle(mesh.triangles.back(), m["lastTriangle"], "last triangle");
    }
    if (m.contains("sums"))
        expectSums(mesh, m["sums"]);
}

void expectCamera(const json& want, bool result, const SceneCamera& camera)
{
    ASSERT_EQ(result, want["result"].get<bool>());
    const json& c = want["camera"];
    expectClose(camera.position.x, c["position"][0], "position x");
    expectClose(camera.position.y, c["position"][1], "position y");
    expectClose(camera.position.z, c["position"][2], "position z");
    expectClose(camera.rotation.x, c["rotation"][0], "rotation x");
    expectClose(camera.focalLength, c["focalLength"], "focal length");
    expectClose(camera.horizontalAperture, c["horizontalAperture"], "horizontal aperture");
    expectClose(camera.verticalAperture, c["verticalAperture"], "vertical aperture");
    expectClose(camera.horizontalFilmOffset, c["horizontalFilmOffset"], "horizontal film offset");
    expectClose(camera.verticalFilmOffset, c["verticalFilmOffset"], "vertical film offset");
    expectClose(camera.fov, c["fov"], "fov");
    // The 16 reference values are the matrix in row-major order: entry i is m[i / 4][i % 4], so
    // entry 12 is m[3][0].
    for (int i = 0; i < 16; ++i)
        expectClose(camera.worldMatrix.m[i / 4][i % 4], c["worldMatrix"][i], "worldMatrix " + std::to_string(i));
    EXPECT_EQ(camera.isValid, c["isValid"].get<bool>());
    EXPECT_EQ(camera.isOrvane, c["isOrvane"].get<bool>());
}

// clearLog runs right before the load, so the captured log holds only that loader's lines.
TEST_P(FbxExpectedTest, MeshLoaderMatchesReference)
{
    SceneMesh mesh;
    scenetest::clearLog();
    const bool result = loadFbxMeshes(fixturePath, mesh, time, geometryIndex);
    expectLog(expected["loadFbxMeshes"]["log"], "loadFbxMeshes");
    expectMesh(expected["loadFbxMeshes"], result, mesh, fixturePath);
}

TEST_P(FbxExpectedTest, CameraLoaderMatchesReference)
{
    SceneCamera camera;
    scenetest::clearLog();
    const bool result = loadFbxCamera(fixturePath, camera, time);
    expectLog(expected["loadFbxCamera"]["log"], "loadFbxCamera");
    expectCamera(expected["loadFbxCamera"], result, camera);
}

// Both loaders on one parse, as a render runs them: the file is gone before either runs, so neither
// reads it again, and each still logs and returns what it gives alone.
TEST_P(FbxExpectedTest, OneParseServesBothLoaders)
{
    // The copy's name includes the process id, so test processes running at the same time do not
    // overwrite each other's copy.
    const fs::path copy = fs::temp_directory_path() / ("velmar_fbx_one_parse_" + std::to_string(::getpid()) + "_" +
                                                       fs::path(fixturePath).filename().string());
    std::error_code ec;
    // A missing fixture is not copied. The scene file is then built from a path that does not
    // exist, and the reference result must still come out.
    if (fs::exists(fixturePath, ec))
        fs::copy_file(fixturePath, copy, fs::copy_options::overwrite_existing);
    // The file is parsed here, once. Removing the copy right after shows that both loaders work
    // from the parsed data and never reopen the file.
    const FbxSceneFile file(copy.string(), time);
    fs::remove(copy, ec);

    SceneMesh mesh;
    scenetest::clearLog();
    const bool meshResult = loadFbxMeshes(file, mesh, geometryIndex);
    expectLog(expected["loadFbxMeshes"]["log"], "loadFbxMeshes");
    // The mesh must remember the copy's path as its source, not the original fixture path.
    expectMesh(expected["loadFbxMeshes"], meshResult, mesh, copy.string());

    SceneCamera camera;
    scenetest::clearLog();
    const bool cameraResult = loadFbxCamera(file, camera);
    expectLog(expected["loadFbxCamera"]["log"], "loadFbxCamera");
    expectCamera(expected["loadFbxCamera"], cameraResult, camera);
}

// The allow macro keeps an empty or missing expected folder from being reported as an error for a
// suite with no instances.
INSTANTIATE_TEST_SUITE_P(Fixtures, FbxExpectedTest, testing::ValuesIn(expectedCases()), caseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FbxExpectedTest);

} // namespace
