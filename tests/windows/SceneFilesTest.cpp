// Scene files through the Windows bundle: Ogawa archives and FBX files are read (with Windows file
// access), HDF5 archives are refused by name, and none of them fails the render.
#include "BundleFixture.h"

#include <cctype>
#include <ostream>
#include <string>

namespace e2e {
namespace {

struct SceneCase {
    const char* file;
    bool refusedAsHdf5;
    const char* cameraLine; // a line that shows the camera was read, or null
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
    if (c.cameraLine) {
        EXPECT_EQ(countOf(debug, c.cameraLine), 1) << debug;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WindowsSceneFiles,
                         ::testing::Values(SceneCase{"alembic/camera_static_hdf5.abc", true, nullptr},
                                           SceneCase{"alembic/meshes_mixed_hdf5.abc", true, nullptr},
                                           SceneCase{"alembic/camera_static.abc", false, "[OFX] Standard camera hierarchy\n"},
                                           SceneCase{"alembic/not_alembic.abc", false, nullptr},
                                           SceneCase{"fbx/quad_plane.fbx", false, nullptr}),
                         [](const ::testing::TestParamInfo<SceneCase>& info) {
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace
} // namespace e2e
