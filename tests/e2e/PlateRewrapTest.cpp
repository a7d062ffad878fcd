// UV Rewrap of the shot's texture against real plates of the same shot rendered by an independent
// renderer (see the plates' README): through the bundle and our host, the rewrap must give back the
// plate's ground exactly and the box without its per-face tint.

#include "BundleFixture.h"

#include "Raster.h"
#include "UnwrapAgainstPlate.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

namespace e2e {
namespace {

const std::string kPlates = kDataDir + "/plates";
const std::string kShot = kDataDir + "/fbx/demo_shot.fbx";

float linearToSrgb(float v)
{
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

// Which flat part of the texture a uv lies in: cell column and row, and the cell quarter; -1 on or near
// a cell boundary (8 texels) or midline (4 texels), or in the quarter that holds the cell's label.
long flatZone(float u, float v)
{
    const float tx = u * 2400.0f;
    const float ty = (1.0f - v) * 2400.0f; // from the top of the PNG
    if (!(tx >= 0.0f && tx < 2400.0f && ty >= 0.0f && ty < 2400.0f))
        return -1;
    const int i = int(tx / 200.0f);
    const int j = int(ty / 200.0f);
    const float lx = tx - 200.0f * i;
    const float ly = ty - 200.0f * j;
    constexpr float kMargin = 2.0f;
    auto nearLine = [&](float l) {
        return l < 4.0f + kMargin || l > 196.0f - kMargin || std::fabs(l - 100.0f) < 2.0f + kMargin;
    };
    if (nearLine(lx) || nearLine(ly))
        return -1;
    const int qx = lx >= 100.0f;
    const int qy = ly >= 100.0f;
    if (qx == 0 && qy == 0)
        return -1;
    return ((long(j) * 12 + i) * 2 + qy) * 2 + qx;
}

// Linear tint of each box face by its object-id code.
const std::map<int, std::array<float, 3>> kBoxTint = {
    {40, {0.75f, 0.75f, 0.5f}},       {70, {0.75f, 0.75f, 1.0f}},       {100, {0.8355f, 0.5151f, 0.75f}},
    {130, {0.9849f, 0.8355f, 0.75f}}, {160, {0.6645f, 0.9849f, 0.75f}}, {190, {0.5151f, 0.6645f, 0.75f}}};

struct Measure {
    int pixels = 0;
    double worst = 0.0; // 8-bit levels
    int worstX = 0, worstY = 0;
    int aboveOne = 0;

    // One channel's error e at (x, y); channel 0 also counts towards aboveOne.
    void add(double e, int x, int y, int ch)
    {
        if (e > worst) {
            worst = e;
            worstX = x;
            worstY = y;
        }
        if (ch == 0 && e > 1.0)
            ++aboveOne;
    }
};

class PlateRewrap : public BundleTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(kPlates + "/texture_grid.png")) << "no plates at " << kPlates;
        BundleTest::SetUp();
    }

    ofxhost::ImagePtr rewrap(int frame, bool withTexture = true, int geometryIndex = 0)
    {
        auto instance = makeInstance(kGeneral);
        instance->connect("Source", plates::toHostImage(velmartool::readImageFile(plateFile("plate", frame, "png"), 4),
                                                        ofxhost::Components::RGBA));
        if (withTexture)
            instance->connect("UVTexture",
                              plates::toHostImage(velmartool::readImageFile(kPlates + "/texture_grid.png", 4),
                                                  ofxhost::Components::RGB));
        instance->setOutput(ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 960, 540));
        instance->setParam("alembicFile", kShot);
        instance->setParam("uvMode", 2);
        instance->setParam("geometryIndex", geometryIndex);
        instance->setParam("frameOffset", 0.0);
        ofxhost::RenderRequest request;
        request.time = frame;
        const ofxhost::RenderResult result = instance->render(request);
        EXPECT_TRUE(result.ok());
        return instance->output();
    }

    static std::string plateFile(const char* kind, int frame, const char* ext)
    {
        return plates::frameFile(kPlates, kind, frame, ext);
    }
};

TEST_F(PlateRewrap, TheTextureGivesBackTheGroundAndTheUntintedBox)
{
    for (int frame : {1, 13, 50}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const ofxhost::ImagePtr out = rewrap(frame);
        const velmartool::Raster plate = velmartool::readImageFile(plateFile("plate", frame, "png"), 4);
        const velmartool::Raster linear = velmartool::readImageFile(plateFile("plate", frame, "exr"), 4);
        const velmartool::Raster uv = velmartool::readImageFile(plateFile("uv", frame, "exr"), 4);
        const velmartool::Raster id = velmartool::readImageFile(plateFile("objid", frame, "png"), 4);
        auto code = [&](int x, int y) { return int(std::lround(id.at(x, y)[0] * 255.0f)); };

        Measure ground, box;
        for (int y = 2; y < 538; ++y)
            for (int x = 2; x < 958; ++x) {
                const int c = code(x, y);
                const long zone = flatZone(uv.at(x, y)[0], uv.at(x, y)[1]);
                if (c == 0 || zone < 0)
                    continue;
                bool flat = true; // the whole 5 x 5 neighbourhood sees the same surface and flat zone
                for (int dy = -2; dy <= 2 && flat; ++dy)
                    for (int dx = -2; dx <= 2 && flat; ++dx)
                        flat = code(x + dx, y + dy) == c &&
                               flatZone(uv.at(x + dx, y + dy)[0], uv.at(x + dx, y + dy)[1]) == zone;
                if (!flat)
                    continue;
                const std::array<float, 4> got = out->pixel(x, y);
                Measure& m = c == 255 ? ground : box;
                for (int ch = 0; ch < 3; ++ch) {
                    float expected = plate.at(x, y)[ch];
                    if (c != 255) {
                        const auto tint = kBoxTint.find(c);
                        ASSERT_NE(tint, kBoxTint.end()) << "object id " << c;
                        expected = linearToSrgb(linear.at(x, y)[ch] / tint->second[size_t(ch)]);
                    }
                    m.add(std::fabs(double(got[size_t(ch)]) - expected) * 255.0, x, y, ch);
                }
                ++m.pixels;
                EXPECT_EQ(got[3], 1.0f) << "an RGB texture gives full alpha";
            }
        std::printf("[ plates ] frame %d: ground %d px, worst %.3f levels at %d,%d (%d above 1); box %d px, worst %.3f "
                    "levels at %d,%d (%d above 1)\n",
                    frame, ground.pixels, ground.worst, ground.worstX, ground.worstY, ground.aboveOne, box.pixels,
                    box.worst, box.worstX, box.worstY, box.aboveOne);
        EXPECT_GT(ground.pixels, 20000);
        EXPECT_GT(box.pixels, 200);
        // Measured: 0.004 levels on the ground, 0.005 on the box (the box through the tint division of
        // the linear plate). Screen-linear texture coordinates put the box hundreds of levels off.
        EXPECT_LE(ground.worst, 0.1);
        EXPECT_LE(box.worst, 0.1);
    }
}

// Without a texture the rewrap projects the internal unwrap of the plate back onto the geometry: the
// plate comes back wherever the camera sees the ground away from texture detail. Ground only: the box
// faces reuse the whole UV square, and the unwrap lays out later triangles over earlier ones.
TEST_F(PlateRewrap, WithoutTextureThePlateComesBack)
{
    const int frame = 13;
    const ofxhost::ImagePtr out = rewrap(frame, false, 1);
    const velmartool::Raster plate = velmartool::readImageFile(plateFile("plate", frame, "png"), 4);
    const velmartool::Raster uv = velmartool::readImageFile(plateFile("uv", frame, "exr"), 4);
    const velmartool::Raster id = velmartool::readImageFile(plateFile("objid", frame, "png"), 4);
    Measure ground;
    constexpr int kR = 3;
    for (int y = kR; y < 540 - kR; ++y)
        for (int x = kR; x < 960 - kR; ++x) {
            const long zone = flatZone(uv.at(x, y)[0], uv.at(x, y)[1]);
            if (zone < 0 || std::lround(id.at(x, y)[0] * 255.0f) != 255)
                continue;
            bool flat = true;
            for (int dy = -kR; dy <= kR && flat; ++dy)
                for (int dx = -kR; dx <= kR && flat; ++dx)
                    flat = std::lround(id.at(x + dx, y + dy)[0] * 255.0f) == 255 &&
                           flatZone(uv.at(x + dx, y + dy)[0], uv.at(x + dx, y + dy)[1]) == zone;
            if (!flat)
                continue;
            const std::array<float, 4> got = out->pixel(x, y);
            for (int ch = 0; ch < 3; ++ch) {
                ground.add(std::fabs(double(got[size_t(ch)]) - plate.at(x, y)[ch]) * 255.0, x, y, ch);
            }
            ++ground.pixels;
            EXPECT_EQ(got[3], 1.0f);
        }
    std::printf("[ plates ] frame %d without texture: ground %d px, worst %.3f levels at %d,%d (%d above 1)\n", frame,
                ground.pixels, ground.worst, ground.worstX, ground.worstY, ground.aboveOne);
    EXPECT_GT(ground.pixels, 20000);
    // Measured 0.35 levels (the plate's own 16-bit values vary a little inside a flat cell); the
    // unwrap with screen positions interpolated linearly in UV space misses by tens of levels.
    EXPECT_LE(ground.worst, 0.5);
}

// The same plate render with one band and with eight gives the same image.
TEST_F(PlateRewrap, OneBandAndEightBandsAgree)
{
    std::vector<ofxhost::ImagePtr> images;
    for (unsigned cpus : {1u, 8u}) {
        ofxhost::HostOptions options;
        options.numCPUs = cpus;
        start(options);
        images.push_back(rewrap(13));
    }
    const ofxhost::Image& a = *images[0];
    const ofxhost::Image& b = *images[1];
    for (int y = 0; y < 540; ++y)
        ASSERT_EQ(std::memcmp(a.pixelAddress(0, y), b.pixelAddress(0, y), 960 * 4 * sizeof(float)), 0) << "row " << y;
}

} // namespace
} // namespace e2e
