// FBX loader rules that the fixtures do not reach: thresholds of the unit rules, the field-of-view
// fall-backs, instancing, the row normalisation, and damaged files failing cleanly.

#include "LogCapture.h"

#include "scene/FbxLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Also holds quad_plane.fbx, the real file that the damage test below cuts and overwrites.
const fs::path kFbxDir = fs::path(VELMAR_TEST_DATA_DIR) / "fbx";

// The generated files live in one directory per process, removed when the test binary exits.
struct ScratchDirectory {
    // Named by process id, so test binaries running side by side use different directories.
    fs::path dir = fs::temp_directory_path() / ("velmar_fbx_edge_" + std::to_string(::getpid()));
    ~ScratchDirectory()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

fs::path scratchFile(const std::string& name)
{
    // A function-local static is built on the first call and destroyed at program exit, which
    // removes every generated file. create_directories runs on each call and does nothing once the
    // directory exists.
    static ScratchDirectory scratch;
    fs::create_directories(scratch.dir);
    return scratch.dir / name;
}

std::string writeFile(const std::string& name, const std::string& text)
{
    const fs::path path = scratchFile(name);
    // Binary mode writes the text byte for byte, with no newline translation.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// Accepts the message with or without its trailing newline.
bool logged(const std::string& line)
{
    for (const std::string& m : scenetest::loggedMessages())
        if (m == line + "\n" || m == line)
            return true;
    return false;
}

// A small ASCII scene: one camera and one quad mesh, each under its own node with the given uniform
// scale; cm units (unit_meters 0.01).
struct SceneText {
    // Written as a uniform Lcl Scaling on the camera node. The unit rule logs the first column's
    // scale of the node-to-world matrix, which this value sets.
    double cameraScale = 1.0;
    double meshScale = 1.0;
    // By default the camera has only a focal length of 50; the FOV tests replace this whole
    // string.
    std::string cameraProps = "P: \"FocalLength\", \"Number\", \"\", \"A\",50\n";
    // Raw text placed just before the closing brace of Objects, and of Connections, to add nodes
    // and links.
    std::string extraObjects;
    std::string extraConnections;
};

// Builds two scene parts. Camera model 1000 sits at (100, 200, 300) with attribute 2000. Mesh
// model 4000 holds quad geometry 3000. Both models are linked to the root 0. The polygon list
// 0,1,2,-4 ends the polygon with a negative index (-4 stands for vertex 3), so the quad is one
// four-sided polygon that comes out as six vertices.
std::string sceneText(const SceneText& s)
{
    auto scale = [](double v) {
        return "P: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\"," + std::to_string(v) + "," + std::to_string(v) + "," +
               std::to_string(v) + "\n";
    };
    return "; FBX 7.4.0 project file\n"
           "FBXHeaderExtension:  {\n FBXHeaderVersion: 1003\n FBXVersion: 7400\n}\n"
           "GlobalSettings:  {\n Version: 1000\n Properties70:  {\n"
           "  P: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1\n }\n}\n"
           "Objects:  {\n"
           " Model: 1000, \"Model::Cam\", \"Camera\" {\n  Properties70:  {\n"
           "   P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",100,200,300\n   " +
           scale(s.cameraScale) +
           "  }\n }\n"
           " NodeAttribute: 2000, \"NodeAttribute::Cam\", \"Camera\" {\n  Properties70:  {\n   " +
           s.cameraProps +
           "  }\n }\n"
           " Geometry: 3000, \"Geometry::Quad\", \"Mesh\" {\n"
           "  Vertices: *12 {\n   a: 0,0,0,1,0,0,1,1,0,0,1,0\n  }\n"
           "  PolygonVertexIndex: *4 {\n   a: 0,1,2,-4\n  }\n }\n"
           " Model: 4000, \"Model::Quad\", \"Mesh\" {\n  Properties70:  {\n   " +
           scale(s.meshScale) + "  }\n }\n" + s.extraObjects +
           "}\n"
           "Connections:  {\n"
           " C: \"OO\",1000,0\n C: \"OO\",2000,1000\n C: \"OO\",4000,0\n C: \"OO\",3000,4000\n" +
           s.extraConnections + "}\n";
}

struct UnitCase {
    const char* name;
    double scale;
    // True when the scale is strictly above ten; the log label is chosen from it.
    bool centimetreBranch; // camera takes the axis change and the unit factor
    // Factor applied to mesh positions: 0.01 in the centimetre branch, 1 otherwise.
    double meshUnitFactor;
};

void PrintTo(const UnitCase& c, std::ostream* os)
{
    *os << c.name;
}

class FbxUnitRuleTest : public testing::TestWithParam<UnitCase> {};

// The same scale goes on both nodes, so one case checks the camera branch and the mesh factor
// together.
TEST_P(FbxUnitRuleTest, ThresholdIsStrictlyAboveTen)
{
    const UnitCase& c = GetParam();
    SceneText s;
    s.cameraScale = c.scale;
    s.meshScale = c.scale;
    const std::string path = writeFile(std::string(c.name) + ".fbx", sceneText(s));

    SceneCamera camera;
    scenetest::clearLog();
    ASSERT_TRUE(loadFbxCamera(path, camera, 0.0));
    const char* label = c.centimetreBranch ? "cm (Blender-style)" : "meters (C4D-style)";
    // %.1f prints the scale as the loader's log line does; 10.5 prints as "10.5".
    EXPECT_TRUE(logged(scenetest::format("[OFX] FBX Camera node_to_world col0 scale: %.1f -> %s", c.scale, label)));
    if (c.centimetreBranch) {
        // Rows (Z, Y, -X) normalised; translation to metres.
        EXPECT_FLOAT_EQ(camera.worldMatrix.m[0][2], 1.0f);
        EXPECT_FLOAT_EQ(camera.worldMatrix.m[2][0], -1.0f);
        EXPECT_FLOAT_EQ(camera.position.x, 1.0f);
        EXPECT_FLOAT_EQ(camera.position.z, 3.0f);
    } else {
        // Axes kept (only made unit length) and the translation left in file units.
        EXPECT_FLOAT_EQ(camera.worldMatrix.m[0][0], 1.0f);
        EXPECT_FLOAT_EQ(camera.worldMatrix.m[2][2], 1.0f);
        EXPECT_FLOAT_EQ(camera.position.x, 100.0f);
        EXPECT_FLOAT_EQ(camera.position.z, 300.0f);
    }
    // The translation is stored in row 3 of the world matrix and equals the position.
    EXPECT_EQ(camera.worldMatrix.m[3][0], camera.position.x);

    SceneMesh mesh;
    ASSERT_TRUE(loadFbxMeshes(path, mesh, 0.0, 0));
    ASSERT_EQ(mesh.vertices.size(), 6u);
    // Corner 2 of the quad is (1, 1, 0): scaled by the node, then by the unit factor.
    float maxX = 0.0f;
    for (const SceneVertex& v : mesh.vertices)
        maxX = std::max(maxX, v.position.x);
    // The largest x comes from corner (1, 1, 0) after node scale and unit factor. AboveTen gives
    // 10.5 × 0.01 = 0.105; ExactlyTen gives 10 × 1 = 10.
    EXPECT_FLOAT_EQ(maxX, static_cast<float>(c.scale * c.meshUnitFactor));
}

// ExactlyTen and AboveTen sit on either side of the threshold, so a >= comparison would fail the
// ExactlyTen case.
INSTANTIATE_TEST_SUITE_P(Scales, FbxUnitRuleTest,
                         testing::Values(UnitCase{"ExactlyTen", 10.0, false, 1.0},
                                         UnitCase{"AboveTen", 10.5, true, 0.01}, UnitCase{"Hundred", 100.0, true, 0.01},
                                         UnitCase{"ScaleTwo", 2.0, false, 1.0}),
                         [](const testing::TestParamInfo<UnitCase>& info) { return std::string(info.param.name); });

// Expected camera fov for the given camera property text.
struct FovCase {
    const char* name;
    std::string props;
    float fov;
};

void PrintTo(const FovCase& c, std::ostream* os)
{
    *os << c.name;
}

class FbxFovRuleTest : public testing::TestWithParam<FovCase> {};

TEST_P(FbxFovRuleTest, FieldOfViewFallbacks)
{
    SceneText s;
    s.cameraProps = GetParam().props;
    const std::string path = writeFile(std::string(GetParam().name) + ".fbx", sceneText(s));
    SceneCamera camera;
    ASSERT_TRUE(loadFbxCamera(path, camera, 0.0));
    EXPECT_FLOAT_EQ(camera.fov, GetParam().fov);
}

// Film width 36 mm in inches; the library's field of view is 0 in horizontal mode with FieldOfView 0.
const std::string kHorizontalZero = "P: \"ApertureMode\", \"enum\", \"\", \"\",1\n"
                                    "P: \"FieldOfView\", \"FieldOfView\", \"\", \"A\",0\n"
                                    "P: \"FilmWidth\", \"double\", \"Number\", \"\",1.4173228346456692\n";

// Three cases. NoFocalLength falls back to 45. FocalFifty derives the value from a 36 mm width and
// focal length 50: 2·atan(18 / 50) ≈ 39.6 degrees. LibraryValue takes the 62.5 stored in the file.
// Each expected value is negated, which is what the loader returns for these ApertureMode 1
// cameras.
INSTANTIATE_TEST_SUITE_P(
    Rules, FbxFovRuleTest,
    testing::Values(FovCase{"NoFocalLength", kHorizontalZero, -45.0f},
                    FovCase{"FocalFifty", kHorizontalZero + "P: \"FocalLength\", \"Number\", \"\", \"A\",50\n",
                            -(2.0f * std::atan(36.0f * 0.5f / 50.0f) * 180.0f / 3.1415927f)},
                    FovCase{"LibraryValue",
                            "P: \"ApertureMode\", \"enum\", \"\", \"\",1\nP: \"FieldOfView\", \"FieldOfView\", \"\", "
                            "\"A\",62.5\n",
                            -62.5f}),
    [](const testing::TestParamInfo<FovCase>& info) { return std::string(info.param.name); });

// Geometry 3000 is linked to both models. The model linked first places it, so every vertex takes
// z = 7 from model 5000, even though model 4000 is declared first.
TEST(FbxLoaderEdgeTest, MeshInstancedTwiceIsAddedOncePlacedByItsFirstNode)
{
    SceneText s;
    s.extraObjects = " Model: 5000, \"Model::Second\", \"Mesh\" {\n  Properties70:  {\n"
                     "   P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",0,0,7\n  }\n }\n";
    // The second node is created after the first but its link comes first: it is the first instance.
    s.extraConnections = " C: \"OO\",5000,0\n";
    std::string text = sceneText(s);
    const std::string firstLink = " C: \"OO\",3000,4000\n";
    // Putting the 5000 link just before the 4000 link makes it the first in Connections.
    text.replace(text.find(firstLink), firstLink.size(), " C: \"OO\",3000,5000\n" + firstLink);
    const std::string path = writeFile("twice.fbx", text);
    SceneMesh mesh;
    ASSERT_TRUE(loadFbxMeshes(path, mesh, 0.0, 0));
    // Six vertices, not twelve: the second instance adds nothing.
    ASSERT_EQ(mesh.vertices.size(), 6u);
    for (const SceneVertex& v : mesh.vertices)
        EXPECT_FLOAT_EQ(v.position.z, 7.0f);
}

// The quad has no UV or normal layer, so every vertex keeps a zero UV, hasUV false and a zero
// normal.
TEST(FbxLoaderEdgeTest, MeshWithoutUVsGivesNoTextureCoordinates)
{
    const std::string path = writeFile("plain.fbx", sceneText(SceneText{}));
    SceneMesh mesh;
    ASSERT_TRUE(loadFbxMeshes(path, mesh, 0.0, 0));
    for (const SceneVertex& v : mesh.vertices) {
        EXPECT_FALSE(v.hasUV);
        EXPECT_EQ(v.uv.x, 0.0f);
        EXPECT_EQ(v.uv.y, 0.0f);
        EXPECT_EQ(v.normal.x, 0.0f);
    }
}

TEST(FbxLoaderEdgeTest, NormalizeRotationRowsScalesEachRowAlone)
{
    // Row lengths are 5, 1e-7 and √8. The first row becomes (0.6, 0.8, 0) and the third (0, 1/√2,
    // 1/√2); the middle row is left as it is.
    double rows[3][3] = {{3, 4, 0}, {1e-7, 0, 0}, {0, 2, 2}};
    normalizeRotationRows(rows);
    EXPECT_DOUBLE_EQ(rows[0][0], 0.6);
    EXPECT_DOUBLE_EQ(rows[0][1], 0.8);
    EXPECT_EQ(rows[1][0], 1e-7); // too short to normalise: unchanged
    EXPECT_DOUBLE_EQ(rows[2][1], std::sqrt(0.5));
    // Rows are not made orthogonal to each other.
    double skew[3][3] = {{1, 0, 0}, {1, 1, 0}, {0, 0, 5}};
    normalizeRotationRows(skew);
    EXPECT_DOUBLE_EQ(skew[1][0], std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(skew[2][2], 1.0);
}

std::vector<char> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Gives an empty vector when the file cannot be opened, which leads to the skip below.
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Damaged copies of a real file: cut short anywhere, or with bytes overwritten. Each load either
// succeeds (the damage hit plain data) or fails with the loader's failure line, output untouched.
TEST(FbxLoaderEdgeTest, DamagedCopiesOfARealFileFailCleanly)
{
    const std::vector<char> original = readBytes(kFbxDir / "quad_plane.fbx");
    if (original.empty())
        GTEST_SKIP() << "quad_plane.fbx missing";

    // The first seven copies are truncations at fixed and proportional lengths. The rest are the
    // whole file with four bytes set to 0xFF at evenly spaced offsets, about forty copies.
    std::vector<std::vector<char>> damaged;
    for (std::size_t cut : {std::size_t{1}, std::size_t{26}, std::size_t{27}, std::size_t{100}, original.size() / 3,
                            original.size() / 2, original.size() - 200})
        damaged.emplace_back(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(cut));
    // For example, a 4000-byte file gives step 100 and offsets 27, 127, 227 and so on, while at +
    // 4 stays below the size.
    const std::size_t step = original.size() / 40;
    for (std::size_t at = 27; at + 4 < original.size(); at += step) {
        std::vector<char> copy = original;
        for (int k = 0; k < 4; ++k)
            copy[at + k] = static_cast<char>(0xFF);
        damaged.push_back(std::move(copy));
    }

    int truncatedFailures = 0;
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE("damaged copy " + std::to_string(i));
        const fs::path path = scratchFile("damaged_" + std::to_string(i) + ".fbx");
        // Each copy gets its own file name, which stays until the scratch directory is removed at
        // exit.
        std::ofstream(path, std::ios::binary).write(damaged[i].data(), static_cast<std::streamsize>(damaged[i].size()));

        SceneMesh mesh;
        SceneCamera camera;
        scenetest::clearLog();
        const bool meshOk = loadFbxMeshes(path.string(), mesh, 0.5, 0);
        const bool cameraOk = loadFbxCamera(path.string(), camera, 0.5);
        // Both loaders read the same damaged bytes, so both must fail or neither.
        EXPECT_EQ(meshOk, cameraOk);
        if (!meshOk) {
            // On failure the log holds exactly one failure line per loader and nothing else.
            // Outputs stay at their defaults: mesh unloaded and empty, camera invalid, fov 45.
            EXPECT_EQ(scenetest::loggedMessages().size(), 2u);
            for (const std::string& m : scenetest::loggedMessages())
                EXPECT_EQ(m.rfind("[OFX] Failed to load FBX file: ", 0), 0u) << m;
            EXPECT_FALSE(mesh.isLoaded);
            EXPECT_TRUE(mesh.vertices.empty());
            EXPECT_FALSE(camera.isValid);
            EXPECT_EQ(camera.fov, 45.0f);
        }
        // Indices 0 to 6 are the seven truncated copies pushed first.
        if (i < 7)
            truncatedFailures += meshOk ? 0 : 1;
    }
    // Every cut-short copy misses the end-of-file record.
    EXPECT_EQ(truncatedFailures, 7);
}

} // namespace
