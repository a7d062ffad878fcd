// Scene files through the Windows bundle: Ogawa archives, HDF5 archives (screened by the program in
// the bundle) and FBX files are read with Windows file access, and none of them fails the render. A
// bundle without its screening program refuses HDF5 archives and says why.
#include "BundleFixture.h"

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <windows.h>

namespace e2e {
namespace {

struct SceneCase {
    const char* file;
    std::vector<std::string> lines; // lines that show what was read (or not), each logged once
};

void PrintTo(const SceneCase& c, std::ostream* os)
{
    *os << c.file;
}

class WindowsSceneFiles : public BundleTest, public ::testing::WithParamInterface<SceneCase> {};

// What a build without HDF5 says.
constexpr const char* kNotSupported = "HDF5 Alembic archives are not supported by this build";

TEST_P(WindowsSceneFiles, ReadOrRefuseWithoutFailingTheRender)
{
    const SceneCase& c = GetParam();
    auto instance = makeInstance();
    ofxhost::ImagePtr source = ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 64, 36);
    source->fill({0.5f, 0.5f, 0.5f, 1.0f});
    instance->connect("Source", source);
    instance->setOutput(ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 64, 36));
    instance->setParam("alembicFile", kDataDir + "/" + c.file);

    ofxhost::LogCapture log;
    ofxhost::RenderRequest request;
    EXPECT_TRUE(instance->render(request).ok());
    const std::string debug = log.debugText();
    const std::string err = log.stop();
    EXPECT_EQ(countOf(debug, kNotSupported), 0) << debug;
    for (const std::string& line : c.lines) {
        EXPECT_EQ(countOf(debug, line), 1) << line << debug;
        // The same lines reach the debug output and standard error.
        EXPECT_EQ(countOf(err, line), 1) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, WindowsSceneFiles,
    ::testing::Values(
        SceneCase{"alembic/camera_static_hdf5.abc",
                  {"[OFX] Archive core type: 0 (0=HDF5, 1=Ogawa)\n", "[OFX] Standard camera hierarchy\n",
                   "[OFX] Camera loaded from scene file\n"}},
        // Counts from the fixture's expected results (tests/data/alembic/expected).
        SceneCase{"alembic/meshes_mixed_hdf5.abc",
                  {"[OFX] Archive core type: 0 (0=HDF5, 1=Ogawa)\n", "[OFX] Found 19 mesh(es) in Alembic file\n",
                   "[OFX] Mesh loaded: 100 vertices, 39 triangles\n", "[OFX] Camera loaded from scene file\n"}},
        SceneCase{"alembic/camera_static.abc", {"[OFX] Standard camera hierarchy\n"}},
        SceneCase{"alembic/not_alembic.abc",
                  {"[OFX] Failed to load mesh\n", "[OFX] No camera found, using manual FOV/Position controls\n"}},
        SceneCase{"fbx/quad_plane.fbx",
                  {"[OFX] FBX mesh loaded: 6 vertices, 2 triangles\n", "[OFX] FBX Camera pos: (0.00, 3.00, 6.00)\n",
                   "[OFX] Camera loaded from scene file\n"}}),
    [](const ::testing::TestParamInfo<SceneCase>& info) {
        std::string name = info.param.file;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// A copy of the bundle without its screening program: HDF5 archives are refused, never read in the
// host, with log lines that say why, and the render still succeeds.
TEST(WindowsScreeningProgram, MissingProgramRefusesHdf5ArchivesAndSaysWhy)
{
    namespace fs = std::filesystem;
    const fs::path copy =
        fs::temp_directory_path() / ("velmar-bundle-" + std::to_string(GetCurrentProcessId())) / "Velmar.ofx.bundle";
    fs::remove_all(copy.parent_path());
    fs::create_directories(copy.parent_path());
    fs::copy(kBundlePath, copy, fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(copy / "Contents" / "Win64" / "abcread-screen.exe"));
    {
        ofxhost::Host host;
        auto binary = ofxhost::PluginBinary::open(copy.string());
        ofxhost::Plugin plugin(host, *binary, 0);
        ASSERT_TRUE(plugin.ready());
        auto instance = plugin.createInstance(kFilter, {});
        ofxhost::ImagePtr source = ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 64, 36);
        source->fill({0.5f, 0.5f, 0.5f, 1.0f});
        instance->connect("Source", source);
        instance->setOutput(ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 64, 36));
        const std::string scene = kDataDir + "/alembic/camera_static_hdf5.abc";
        instance->setParam("alembicFile", scene);

        ofxhost::LogCapture log;
        ofxhost::RenderRequest request;
        EXPECT_TRUE(instance->render(request).ok());
        const std::string debug = log.debugText();
        log.stop();
        EXPECT_EQ(countOf(debug, "[OFX] WARNING: HDF5 screening program not found at "), 1) << debug;
        EXPECT_EQ(countOf(debug, "abcread-screen.exe; HDF5 files will be refused\n"), 1) << debug;
        EXPECT_GE(countOf(debug, scene + ": not read, because it could not be screened first (cannot start the HDF5 "
                                         "screening program "),
                  1)
            << debug;
        EXPECT_EQ(countOf(debug, "[OFX] No camera found, using manual FOV/Position controls\n"), 1) << debug;
        EXPECT_EQ(countOf(debug, "[OFX] Camera loaded from scene file\n"), 0) << debug;
    }
    std::error_code ec;
    fs::remove_all(copy.parent_path(), ec);
}

} // namespace
} // namespace e2e
