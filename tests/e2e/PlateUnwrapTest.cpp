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
constexpr int kGroundCode = 255;  // object id of the ground in objid_NNNN.png

std::string plateDir(int frame)
{
    // Frame 13 (an interpolated camera key) ships with the tests; the others are read from the shared
    // fixtures when present.
    if (frame == 13)
        return kDataDir + "/plates";
    return std::string(VELMAR_SHARED_DIR) + "/fixtures/plates";
}

std::string frameFile(int frame, const char* stem, const char* ext)
{
    char name[64];
    std::snprintf(name, sizeof name, "/%s_%04d.%s", stem, frame, ext);
    return plateDir(frame) + name;
}

class PlateUnwrap : public BundleTest, public ::testing::WithParamInterface<int> {};

TEST_P(PlateUnwrap, GivesBackTheGroundTextureWhereTheGroundIsSeen)
{
    const int frame = GetParam();
    const std::string plateFile = frameFile(frame, "plate", "png");
    if (!std::filesystem::exists(plateFile))
        GTEST_SKIP() << plateFile << " is not present";
    const velmartool::Raster plate = velmartool::readImageFile(plateFile, 4);
    const velmartool::Raster uv = velmartool::readImageFile(frameFile(frame, "uv", "exr"), 4);
    const velmartool::Raster id = velmartool::readImageFile(frameFile(frame, "objid", "png"), 4);
    const velmartool::Raster texture = velmartool::readImageFile(kDataDir + "/plates/texture_grid.png", 4);
    ASSERT_EQ(plate.width, kPlateWidth);
    ASSERT_EQ(plate.height, kPlateHeight);

    // The plate (16-bit sRGB values, as read) is the Source; the unwrap is as large as the plate.
    auto instance = makeInstance();
    ofxhost::ImagePtr source =
        ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, kPlateWidth, kPlateHeight);
    for (int y = 0; y < kPlateHeight; ++y)
        for (int x = 0; x < kPlateWidth; ++x) {
            const float* p = plate.at(x, y);
            source->setPixel(x, y, {p[0], p[1], p[2], p[3]});
        }
    instance->connect("Source", source);
    instance->setOutput(
        ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, kPlateWidth, kPlateHeight));
    instance->setParam("alembicFile", kDataDir + "/fbx/demo_shot.fbx");
    instance->setParam("uvMode", 1);
    instance->setParam("geometryIndex", 1);
    instance->setParam("frameOffset", 0.0);  // the plates' scene frame is the host frame
    ofxhost::RenderRequest request;
    request.time = frame;
    ASSERT_TRUE(instance->render(request).ok());
    const ofxhost::Image& out = *instance->output();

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
    // The frame's edge is kept clear because the unwrap interpolates screen positions linearly across
    // a UV triangle: near the camera, where ground triangles are large on screen, a pixel just inside
    // the frame can sample just outside it and stay cleared.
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
    // Measured on frames 1, 13, 50 and 100: at most 0.23 levels in cell interiors; everywhere a mean of
    // 5.4 to 5.9 and a 90th percentile of 13 to 17 levels. A camera a quarter of a frame late already
    // gives 1.7 levels in the interiors and a mean of 12, a 90th percentile of 40.
    EXPECT_GT(flatCompared, ground / 4);
    EXPECT_LE(flatMax, 0.5);
    EXPECT_LE(mean, 7.0);
    EXPECT_LE(p90, 20.0);
}

class PlateUnwrapSurface : public BundleTest, public ::testing::WithParamInterface<int> {
protected:
// The unwrap of the plate with one mesh, as large as the plate.
ofxhost::ImagePtr unwrapPlate(const velmartool::Raster& plate, int frame, int geometryIndex,
                              int faceCulling)
{
    auto instance = makeInstance();
    ofxhost::ImagePtr source =
        ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, kPlateWidth, kPlateHeight);
    for (int y = 0; y < kPlateHeight; ++y)
        for (int x = 0; x < kPlateWidth; ++x) {
            const float* p = plate.at(x, y);
            source->setPixel(x, y, {p[0], p[1], p[2], p[3]});
        }
    instance->connect("Source", source);
    instance->setOutput(
        ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, kPlateWidth, kPlateHeight));
    instance->setParam("alembicFile", kDataDir + "/fbx/demo_shot.fbx");
    instance->setParam("uvMode", 1);
    instance->setParam("geometryIndex", geometryIndex);
    instance->setParam("faceCulling", faceCulling);
    instance->setParam("frameOffset", 0.0);
    ofxhost::RenderRequest request;
    request.time = frame;
    EXPECT_TRUE(instance->render(request).ok());
    return instance->output();
}
};

TEST_P(PlateUnwrapSurface, MEASURE)
{
    const int frame = GetParam();
    const std::string plateFile = frameFile(frame, "plate", "png");
    if (!std::filesystem::exists(plateFile))
        GTEST_SKIP() << plateFile << " is not present";
    const velmartool::Raster plate = velmartool::readImageFile(plateFile, 4);
    const velmartool::Raster uv = velmartool::readImageFile(frameFile(frame, "uv", "exr"), 4);
    const velmartool::Raster id = velmartool::readImageFile(frameFile(frame, "objid", "png"), 4);
    struct Case { int geometry; int culling; std::vector<int> codes; };
    for (const Case& c : {Case{1, 0, {255}}, Case{2, 1, {40, 70, 100, 130, 160, 190}}, Case{2, 2, {40, 70, 100, 130, 160, 190}}}) {
        const ofxhost::ImagePtr out = unwrapPlate(plate, frame, c.geometry, c.culling);
        for (int code : c.codes) {
            plates::LevelErrors all, nearCam;
            plates::forEachUnwrapPixelSeen(plate, uv, id, code, kPlateWidth, kPlateHeight, 0,
                [&](int ox, int oy, const std::array<double, 3>& want, int, int py) {
                    const double e = plates::levelsOff(out->pixel(ox, oy), want);
                    all.add(e);
                    if (py < kPlateHeight / 4)
                        nearCam.add(e);
                });
            if (all.count() == 0)
                continue;
            std::printf("frame %d geom %d cull %d code %d: n %d mean %.2f p50 %.2f p90 %.2f p99 %.2f max %.1f | bottom quarter n %d mean %.2f p99 %.2f max %.1f\n",
                        frame, c.geometry, c.culling, code, all.count(), all.mean(), all.quantile(0.5), all.quantile(0.9),
                        all.quantile(0.99), all.worst(), nearCam.count(), nearCam.mean(), nearCam.quantile(0.99), nearCam.worst());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, PlateUnwrapSurface, ::testing::Values(1, 13, 25, 50, 75, 100));

INSTANTIATE_TEST_SUITE_P(Frames, PlateUnwrap, ::testing::Values(1, 13, 50, 100),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Frame" + std::to_string(info.param);
                         });

} // namespace
} // namespace e2e
