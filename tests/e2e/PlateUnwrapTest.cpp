// UV Unwrap through the bundle against plates rendered by an independent renderer from the same FBX
// shot: unwrapping a plate with the ground alone must give back the ground's texture wherever the
// camera sees the ground.

#include "BundleFixture.h"

#include "Raster.h"
#include "UnwrapAgainstPlate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace e2e {
namespace {

constexpr int kPlateWidth = 960;
constexpr int kPlateHeight = 540;
constexpr int kGroundCode = 255; // object id of the ground in objid_NNNN.png

std::string frameFile(int frame, const char* stem, const char* ext)
{
    return plates::frameFile(kDataDir + "/plates", stem, frame, ext);
}

// One plate frame per test.
class PlateTest : public BundleTest, public ::testing::WithParamInterface<int> {
protected:
    // The unwrap of the plate with one mesh, as large as the plate; null when the render fails.
    ofxhost::ImagePtr unwrapPlate(const velmartool::Raster& plate, int frame, int geometryIndex, int faceCulling)
    {
        auto instance = makeInstance();
        instance->connect("Source", plates::toHostImage(plate, ofxhost::Components::RGBA));
        instance->setOutput(
            ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, kPlateWidth, kPlateHeight));
        instance->setParam("alembicFile", kDataDir + "/fbx/demo_shot.fbx");
        instance->setParam("uvMode", 1);
        instance->setParam("geometryIndex", geometryIndex);
        instance->setParam("faceCulling", faceCulling);
        instance->setParam("frameOffset", 0.0); // the plates' scene frame is the host frame
        ofxhost::RenderRequest request;
        request.time = frame;
        if (!instance->render(request).ok())
            return nullptr;
        return instance->output();
    }
};

using PlateUnwrap = PlateTest;
using PlateUnwrapSurface = PlateTest;

TEST_P(PlateUnwrap, GivesBackTheGroundTextureWhereTheGroundIsSeen)
{
    const int frame = GetParam();
    const std::string plateFile = frameFile(frame, "plate", "png");
    ASSERT_TRUE(std::filesystem::exists(plateFile)) << plateFile << " is missing from the test data";
    const velmartool::Raster plate = velmartool::readImageFile(plateFile, 4);
    const velmartool::Raster uv = velmartool::readImageFile(frameFile(frame, "uv", "exr"), 4);
    const velmartool::Raster id = velmartool::readImageFile(frameFile(frame, "objid", "png"), 4);
    const velmartool::Raster texture = velmartool::readImageFile(kDataDir + "/plates/texture_grid.png", 4);
    ASSERT_EQ(plate.width, kPlateWidth);
    ASSERT_EQ(plate.height, kPlateHeight);

    // The plate (16-bit sRGB values, as read) is the Source; the unwrap is as large as the plate.
    const ofxhost::ImagePtr unwrap = unwrapPlate(plate, frame, 1, 0);
    ASSERT_TRUE(unwrap) << "the render failed";
    const ofxhost::Image& out = *unwrap;

    auto code = [&](int x, int y) { return int(std::lround(id.at(x, y)[0] * 255.0f)); };
    auto texel = [&](int x, int y) {
        const float* t = texture.at(std::clamp(x, 0, texture.width - 1), std::clamp(y, 0, texture.height - 1));
        return std::array<int, 3>{int(std::lround(t[0] * 255)), int(std::lround(t[1] * 255)),
                                  int(std::lround(t[2] * 255))};
    };
    // Largest channel difference in 8-bit levels.
    auto levels = [](const std::array<float, 4>& got, const std::array<double, 3>& want) {
        double e = 0.0;
        for (int c = 0; c < 3; ++c)
            e = std::max(e, std::abs(double(got[c]) * 255.0 - want[c]));
        return e;
    };

    // Every plate pixel whose centre sees the ground, with ground all around it (no box or sky edge
    // near) and away from the frame's edge, names through the uv pass the texture coordinate it
    // shows; the unwrap's pixel at that coordinate is measured
    // - against the texture, where the texture is flat over everything the pixel's value can come from
    //   (the plate pixels the filters reach, measured in texels through the uv pass, plus the unwrap
    //   pixel's own size): cell interiors, away from cell lines, midlines and letters;
    // - against the plate pixel itself everywhere, lines included: there both are blends, and the
    //   statistics show whether the camera puts the texture where the plate has it.
    constexpr int kReach = 3;
    constexpr int kBorder = 12;
    const double outTexelsU = double(texture.width) / kPlateWidth;
    const double outTexelsV = double(texture.height) / kPlateHeight;
    int ground = 0;
    int flatCompared = 0;
    double flatMax = 0.0;
    std::vector<double> everywhere;
    for (int y = kBorder; y < kPlateHeight - kBorder; ++y)
        for (int x = kBorder; x < kPlateWidth - kBorder; ++x) {
            if (code(x, y) != kGroundCode)
                continue;
            ++ground;
            const float u = uv.at(x, y)[0];
            const float v = uv.at(x, y)[1];
            bool groundAround = true;
            double reachU = 0.0, reachV = 0.0;
            for (int dy = -kReach; dy <= kReach && groundAround; ++dy)
                for (int dx = -kReach; dx <= kReach && groundAround; ++dx) {
                    groundAround = code(x + dx, y + dy) == kGroundCode;
                    reachU = std::max(reachU, std::abs(double(uv.at(x + dx, y + dy)[0]) - u) * texture.width);
                    reachV = std::max(reachV, std::abs(double(uv.at(x + dx, y + dy)[1]) - v) * texture.height);
                }
            if (!groundAround)
                continue;
            const int ox = std::min(int(u * kPlateWidth), kPlateWidth - 1);
            const int oy = std::min(int(v * kPlateHeight), kPlateHeight - 1);
            const std::array<float, 4> got = out.pixel(ox, oy);
            const float* seen = plate.at(x, y);
            everywhere.push_back(levels(got, {seen[0] * 255.0, seen[1] * 255.0, seen[2] * 255.0}));

            const int tx = int(u * float(texture.width));
            const int ty = int(v * float(texture.height));
            const int rx = int(std::ceil(reachU + outTexelsU)) + 1;
            const int ry = int(std::ceil(reachV + outTexelsV)) + 1;
            const std::array<int, 3> want = texel(tx, ty);
            bool flat = true;
            for (int j = ty - ry; j <= ty + ry && flat; ++j)
                for (int i = tx - rx; i <= tx + rx && flat; ++i)
                    flat = texel(i, j) == want;
            if (!flat)
                continue;
            ++flatCompared;
            flatMax = std::max(flatMax, levels(got, {double(want[0]), double(want[1]), double(want[2])}));
            ASSERT_NEAR(got[3], 1.0f, 1e-3f) << "alpha at " << ox << "," << oy;
        }
    ASSERT_FALSE(everywhere.empty());
    std::sort(everywhere.begin(), everywhere.end());
    double sum = 0.0;
    for (double e : everywhere)
        sum += e;
    const double mean = sum / double(everywhere.size());
    const double p90 = everywhere[everywhere.size() * 9 / 10];
    std::printf("frame %d: %d ground pixels; texture in cell interiors: %d compared, max %.3f levels; "
                "plate everywhere: %zu compared, mean %.2f, 90th percentile %.2f levels\n",
                frame, ground, flatCompared, flatMax, everywhere.size(), mean, p90);
    // Measured on frames 1, 13, 50 and 100: at most 1.05 levels in cell interiors (frame 100, where the
    // flat window above falls just short of a far line's anti-aliasing in the plate; the next test
    // compares every pixel exactly); everywhere a mean of 5.4 to 5.8 and a 90th percentile of 14 to 17
    // levels, the unwrap pixel's own size against the plate pixel's. A camera a quarter of a frame late
    // already gives 1.7 levels in the interiors and a mean of 12, a 90th percentile of 40.
    EXPECT_GT(flatCompared, ground / 4);
    EXPECT_LE(flatMax, 1.5);
    EXPECT_LE(mean, 7.0);
    EXPECT_LE(p90, 20.0);
}


// The box's faces share UV space; with back faces dropped the seen faces overlap there and the last
// one in mesh order wins everywhere it is in view: the seen face with the highest object-id code.
int lastSeenBoxFace(const velmartool::Raster& id)
{
    int code = 0;
    for (int y = 0; y < id.height; ++y)
        for (int x = 0; x < id.width; ++x) {
            const int c = int(std::lround(id.at(x, y)[0] * 255.0f));
            if (c != kGroundCode)
                code = std::max(code, c);
        }
    return code;
}

// Every unwrap pixel must show the plate where the camera sees its surface point, on lines, letters and
// the box's tints too, near the camera and at the frame's edge: a screen point interpolated linearly
// across a UV triangle lands up to several pixels off there (measured: up to 240 levels on the ground,
// 99th percentile 25 to 91 levels in the plate's lower quarter; 53 to 141 levels on the box's faces).
TEST_P(PlateUnwrapSurface, ShowsThePlateWhereTheCameraSeesEachSurfacePoint)
{
    const int frame = GetParam();
    const std::string plateFile = frameFile(frame, "plate", "png");
    ASSERT_TRUE(std::filesystem::exists(plateFile)) << plateFile << " is missing from the test data";
    const velmartool::Raster plate = velmartool::readImageFile(plateFile, 4);
    const velmartool::Raster uv = velmartool::readImageFile(frameFile(frame, "uv", "exr"), 4);
    const velmartool::Raster id = velmartool::readImageFile(frameFile(frame, "objid", "png"), 4);
    struct Surface {
        const char* name;
        int geometry;
        int culling;
        int code;
    };
    for (const Surface& s : {Surface{"ground", 1, 0, kGroundCode}, Surface{"box", 2, 2, lastSeenBoxFace(id)}}) {
        SCOPED_TRACE(s.name);
        const ofxhost::ImagePtr out = unwrapPlate(plate, frame, s.geometry, s.culling);
        ASSERT_TRUE(out) << "the render failed";
        plates::LevelErrors errors;
        plates::forEachUnwrapPixelSeen(plate, uv, id, s.code, kPlateWidth, kPlateHeight, 0,
                                       [&](int ox, int oy, const std::array<double, 3>& want, int, int) {
                                           errors.add(plates::levelsOff(out->pixel(ox, oy), want));
                                       });
        std::printf("frame %d %s (code %d): %d pixels, mean %.3f, 99th percentile %.3f, worst %.3f levels\n", frame,
                    s.name, s.code, errors.count(), errors.mean(), errors.quantile(0.99), errors.worst());
        ASSERT_GT(errors.count(), 500);
        // Measured on frames 1 to 100: at most 1.1 levels on the ground and 0.1 on the box (the
        // local inversion of the uv pass and 16-bit plate values).
        EXPECT_LE(errors.worst(), 2.0);
        EXPECT_LE(errors.quantile(0.99), 0.25);
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, PlateUnwrapSurface, ::testing::Values(1, 13, 25, 50, 75, 100));

INSTANTIATE_TEST_SUITE_P(Frames, PlateUnwrap, ::testing::Values(1, 13, 50, 100),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Frame" + std::to_string(info.param);
                         });

} // namespace
} // namespace e2e
