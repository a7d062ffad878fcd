// Camera derivation: film size, aperture and field of view by aperture mode, gate fit and aspect mode.
#include "CameraDerive.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

// Only props is set, so every derived field starts from fbxr::Camera's defaults before
// deriveCamera fills it.
fbxr::Camera derive(const fbxr::CameraProps& props)
{
    fbxr::Camera camera;
    camera.props = props;
    fbxr::deriveCamera(camera);
    return camera;
}

struct FovCase {
    const char* name;
    fbxr::CameraProps props;
    double fovX;
};

// Film sizes are in inches (mm / 25.4). Aspect width and height default to 0, which the aspect
// cases treat as missing.
fbxr::CameraProps props(int apertureMode, int gateFit, double focal, std::optional<double> fw, std::optional<double> fh,
                        double aspectW = 0.0, double aspectH = 0.0, int aspectMode = 0)
{
    fbxr::CameraProps p;
    p.apertureMode = apertureMode;
    p.gateFit = gateFit;
    p.focalLength = focal;
    p.filmWidth = fw;
    p.filmHeight = fh;
    p.aspectWidth = aspectW;
    p.aspectHeight = aspectH;
    p.aspectRatioMode = aspectMode;
    return p;
}

class FovTest : public ::testing::TestWithParam<FovCase> {};

TEST_P(FovTest, HorizontalFieldOfView)
{
    EXPECT_DOUBLE_EQ(derive(GetParam().props).fieldOfViewDeg.x, GetParam().fovX);
}

INSTANTIATE_TEST_SUITE_P(
    Checked, FovTest,
    ::testing::Values(FovCase{"NoPropertiesVerticalModeZero", fbxr::CameraProps{}, 0.0},
                      FovCase{"FocalModeZeroFocalIsHalfTurn", props(3, 0, 0.0, 36.0 / 25.4, std::nullopt), 180.0},
                      FovCase{"BlenderDefault", props(3, 2, 35.0, 32.0 / 25.4, 18.0 / 25.4, 1920, 1080, 2),
                              49.13434268539892},
                      FovCase{"MayaFillGate", props(3, 3, 35.0, 1.41732, 0.94488, 960, 540), 54.432129950129273},
                      FovCase{"FocalModeNoGate", props(3, 0, 50.0, 1.0, 0.5), 28.503482802686072}),
    [](const ::testing::TestParamInfo<FovCase>& info) { return std::string(info.param.name); });

TEST(CameraTest, DefaultsWithoutAnyProperty)
{
    const fbxr::Camera c = derive(fbxr::CameraProps{});
    EXPECT_EQ(c.filmSizeInch.x, 1.0);
    EXPECT_EQ(c.filmSizeInch.y, 1.0);
    EXPECT_EQ(c.aspectRatio, 1.0);
    EXPECT_EQ(c.focalLengthMm, 0.0);
}

TEST(CameraTest, ApertureFormatSuppliesFilmAndAnamorphicSqueeze)
{
    fbxr::CameraProps p;
    // Format 7 supplies 0.864 x 0.732 inch film and squeeze 2, and the derived film height comes
    // out multiplied by that squeeze.
    p.apertureFormat = 7;
    const fbxr::Camera c = derive(p);
    EXPECT_DOUBLE_EQ(c.filmSizeInch.x, 0.864);
    EXPECT_DOUBLE_EQ(c.filmSizeInch.y, 0.732 * 2.0);
    EXPECT_EQ(c.squeezeRatio, 2.0);
    // Film properties present on the object win over the format.
    p.filmWidth = 1.5;
    // An explicit squeeze of 1 removes the doubling, leaving the format's height 0.732.
    p.filmSqueezeRatio = 1.0;
    const fbxr::Camera d = derive(p);
    EXPECT_EQ(d.filmSizeInch.x, 1.5);
    EXPECT_DOUBLE_EQ(d.filmSizeInch.y, 0.732);
}

TEST(CameraTest, OutOfRangeEnumerationsUseDefaults)
{
    // Aperture mode 9, gate fit 17 and format 42 are all outside their enumerations.
    fbxr::CameraProps p = props(9, 17, 50.0, 1.0, 1.0);
    p.fieldOfView = 40.0;
    p.apertureFormat = 42;
    const fbxr::Camera c = derive(p);
    // Vertical mode: the field of view is the vertical one; aspect 1 makes the horizontal equal.
    EXPECT_DOUBLE_EQ(c.fieldOfViewDeg.y, 40.0);
    EXPECT_NEAR(c.fieldOfViewDeg.x, 40.0, 1e-12);
}

struct AspectCase {
    const char* name;
    int aspectMode;
    double ax, ay;
    double resX, resY;
};

class AspectModeTest : public ::testing::TestWithParam<AspectCase> {};

TEST_P(AspectModeTest, Resolution)
{
    const AspectCase& a = GetParam();
    const fbxr::Camera c = derive(props(3, 0, 35.0, 1.0, 0.5, a.ax, a.ay, a.aspectMode));
    EXPECT_DOUBLE_EQ(c.resolution.x, a.resX);
    EXPECT_DOUBLE_EQ(c.resolution.y, a.resY);
    // aspectRatio must equal the derived resolution's width over height.
    EXPECT_DOUBLE_EQ(c.aspectRatio, a.resX / a.resY);
}

// The film is 1 x 0.5 inch, ratio 2. Fixed width 640 with ratio 0.75 gives height 480, and fixed
// height 400 with ratio 1.5 gives width 600. A height of 300 with no width yields 600, and a width
// of 800 with a negative height yields 400. With both missing, the film size 1 x 0.5 becomes the
// resolution.
INSTANTIATE_TEST_SUITE_P(Modes, AspectModeTest,
                         ::testing::Values(AspectCase{"FixedResolution", 2, 1920, 1080, 1920, 1080},
                                           AspectCase{"FixedWidth", 3, 640, 0.75, 640, 480},
                                           AspectCase{"FixedHeight", 4, 1.5, 400, 600, 400},
                                           // A missing width follows the film ratio of the height.
                                           AspectCase{"MissingWidth", 0, 0, 300, 600, 300},
                                           AspectCase{"MissingHeight", 0, 800, -1, 800, 400},
                                           AspectCase{"BothMissing", 0, 0, 0, 1.0, 0.5}),
                         [](const ::testing::TestParamInfo<AspectCase>& info) { return std::string(info.param.name); });

TEST(CameraTest, VerticalGateFitWidensTheAperture)
{
    // Film 1 x 0.5 inch with a 3:1 resolution under gate fit 1: the aperture keeps the film height
    // 0.5 and widens to 0.5 * 3 = 1.5.
    const fbxr::Camera c = derive(props(3, 1, 35.0, 1.0, 0.5, 3, 1, 1));
    EXPECT_DOUBLE_EQ(c.apertureSizeInch.x, 1.5);
    EXPECT_DOUBLE_EQ(c.apertureSizeInch.y, 0.5);
    const fbxr::Camera over = derive(props(3, 4, 35.0, 1.0, 0.5, 3, 1, 1)); // overscan: wider image -> vertical
    EXPECT_DOUBLE_EQ(over.apertureSizeInch.x, 1.5);
}

// Every distinct camera of the fixtures, as the reference library derived it: rebuild its raw
// properties from the facts and derive the rest again.
TEST(CameraTest, FixtureCamerasDeriveTheReferenceValues)
{
    const std::filesystem::path dir = std::filesystem::path(VELMAR_TEST_DATA_DIR) / "fbx" / "expected";
    // Without the fixture folder the test is skipped rather than failed.
    if (!std::filesystem::exists(dir))
        GTEST_SKIP() << "no fixtures at " << dir;
    std::set<std::string> seen;
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path());
        const nlohmann::json doc = nlohmann::json::parse(in);
        const nlohmann::json& f = doc["loadFbxCamera"]["facts"];
        // Fixtures with a missing or null aperture mode carry no camera to check.
        if (!f.contains("apertureMode") || f["apertureMode"].is_null())
            continue;
        // The facts' JSON text is the dedupe key, so identical cameras across fixtures are checked
        // once.
        if (!seen.insert(f.dump()).second)
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const int mode = f["apertureMode"];
        const double squeeze = f["squeezeRatio"];
        // The facts hold the film height after squeeze, so it is divided by the squeeze to recover
        // the raw property; deriving multiplies it back.
        fbxr::CameraProps p = props(mode, f["gateFit"], f["focalLengthMm"], f["filmSizeInch"][0].get<double>(),
                                    f["filmSizeInch"][1].get<double>() / squeeze, f["resolution"][0],
                                    f["resolution"][1], f["aspectMode"]);
        p.filmSqueezeRatio = squeeze;
        p.apertureFormat = f["apertureFormat"];
        // Each mode gets its field-of-view input from the matching fact: mode 1 the horizontal
        // angle, mode 2 the vertical, mode 0 both.
        if (mode == 1)
            p.fieldOfView = f["fieldOfViewDeg"][0];
        if (mode == 2)
            p.fieldOfView = f["fieldOfViewDeg"][1];
        if (mode == 0) {
            p.fieldOfViewX = f["fieldOfViewDeg"][0];
            p.fieldOfViewY = f["fieldOfViewDeg"][1];
        }
        const fbxr::Camera c = derive(p);
        EXPECT_DOUBLE_EQ(c.fieldOfViewDeg.x, f["fieldOfViewDeg"][0].get<double>());
        EXPECT_DOUBLE_EQ(c.fieldOfViewDeg.y, f["fieldOfViewDeg"][1].get<double>());
        EXPECT_DOUBLE_EQ(c.filmSizeInch.y, f["filmSizeInch"][1].get<double>());
        EXPECT_DOUBLE_EQ(c.aspectRatio, f["aspectRatio"].get<double>());
        EXPECT_DOUBLE_EQ(c.apertureSizeInch.x, f["apertureSizeInch"][0].get<double>());
        EXPECT_DOUBLE_EQ(c.apertureSizeInch.y, f["apertureSizeInch"][1].get<double>());
        ++checked;
    }
    // Fails when no fixture had camera facts, so the test cannot pass without checking anything.
    EXPECT_GT(checked, 0);
}

} // namespace
