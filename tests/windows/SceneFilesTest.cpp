// Scene files through the Windows bundle: Ogawa archives and FBX files are read (with Windows file
// access), HDF5 archives are refused by name, and none of them fails the render.
#include "BundleFixture.h"

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {
namespace {

struct SceneCase {
    const char* file;
    bool refusedAsHdf5;
    std::vector<std::string> lines; // lines that show what was read (or not), each logged once
};

void PrintTo(const SceneCase& c, std::ostream* os)
{
    *os << c.file;
}

class WindowsSceneFiles : public BundleTest, public ::testing::WithParamInterface<SceneCase> {};

constexpr const char* kRefusal =
    "[OFX] ERROR: HDF5 Alembic archives are not supported by this build; export the scene as Ogawa\n";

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
    // The same lines reach the debug output and standard error.
    EXPECT_EQ(countOf(debug, kRefusal), c.refusedAsHdf5 ? 1 : 0) << debug;
    EXPECT_EQ(countOf(err, kRefusal), c.refusedAsHdf5 ? 1 : 0);
    if (c.refusedAsHdf5) {
        EXPECT_EQ(countOf(debug, "[OFX] Archive core type: 0 (0=HDF5, 1=Ogawa)\n"), 1);
    }
    for (const std::string& line : c.lines) {
        EXPECT_EQ(countOf(debug, line), 1) << line << debug;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, WindowsSceneFiles,
    ::testing::Values(
        SceneCase{"alembic/camera_static_hdf5.abc", true, {}}, SceneCase{"alembic/meshes_mixed_hdf5.abc", true, {}},
        SceneCase{"alembic/camera_static.abc", false, {"[OFX] Standard camera hierarchy\n"}},
        SceneCase{"alembic/not_alembic.abc",
                  false,
                  {"[OFX] Failed to load mesh\n", "[OFX] No camera found, using manual FOV/Position controls\n"}},
        SceneCase{"fbx/quad_plane.fbx",
                  false,
                  {"[OFX] FBX mesh loaded: 6 vertices, 2 triangles\n", "[OFX] FBX Camera pos: (0.00, 3.00, 6.00)\n",
                   "[OFX] Camera loaded from scene file\n"}}),
    [](const ::testing::TestParamInfo<SceneCase>& info) {
        std::string name = info.param.file;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
} // namespace e2e
