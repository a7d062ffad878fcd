// The real plates of the demo shot (rendered by an independent renderer) through OpenCL: UV Unwrap of
// a plate gives back the texture where the ground is seen, UV Rewrap of the texture gives back the
// plate's ground.

#include "GpuBundleFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "Raster.h"
#include "UnwrapAgainstPlate.h"

namespace gputest {
namespace {

using velmartool::Raster;

const std::string kPlates = kDataDir + "/plates";
const std::string kShot = kDataDir + "/fbx/demo_shot.fbx";
constexpr int kW = 960, kH = 540, kTex = 2400;

std::string plateFile(const char* kind, int frame, const char* ext)
{
    return plates::frameFile(kPlates, kind, frame, ext);
}

ofxhost::ImagePtr hostImage(const Raster& r)
{
    return plates::toHostImage(r, ofxhost::Components::RGBA);
}

int level(float v)
{
    return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Largest channel difference in 8-bit levels.
int levelError(const std::array<float, 4>& a, const float* b)
{
    int e = 0;
    for (int c = 0; c < 3; ++c)
        e = std::max(e, std::abs(level(a[c]) - level(b[c])));
    return e;
}

struct Plates {
    Raster plate, uv, objid, texture;
};

class PlateTest : public GpuBundleTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(kPlates + "/texture_grid.png") && std::filesystem::exists(kShot))
            << "the plates or the demo shot are missing from the test data";
        GpuBundleTest::SetUp();
    }

    static Plates load(int frame)
    {
        return {velmartool::readImageFile(plateFile("plate", frame, "png"), 4),
                velmartool::readImageFile(plateFile("uv", frame, "exr"), 4),
                velmartool::readImageFile(plateFile("objid", frame, "png"), 1),
                velmartool::readImageFile(kPlates + "/texture_grid.png", 4)};
    }

    // One mesh (the ground: geometry index 1) in the given mode through OpenCL at scene frame = host
    // frame, over the plate, with the texture as the UV texture clip in UV Rewrap.
    ofxhost::ImagePtr renderGround(int uvMode, int frame, const Plates& p, int geometryIndex = 1, int faceCulling = 0)
    {
        auto inst = instance();
        inst->setParam("alembicFile", kShot);
        inst->setParam("uvMode", uvMode);
        inst->setParam("geometryIndex", geometryIndex);
        inst->setParam("faceCulling", faceCulling);
        inst->setParam("frameRateOverride", true);
        inst->setParam("frameRate", 1);     // 24 fps
        inst->setParam("frameOffset", 0.0); // host frame N is scene frame N
        inst->connect("Source", hostImage(p.plate));
        if (uvMode == 2)
            inst->connect("UVTexture", hostImage(p.texture));
        const ofxhost::ImagePtr out = renderOpenCL(*inst, frame, kW, kH);
        EXPECT_EQ(lastStatus_, kOfxStatOK);
        return out;
    }

    // Plate pixels whose centre sees the ground with ground all around (no box or sky edge in the
    // filters' reach) and whose uv falls inside one flat area of the texture (no line or letter
    // within `margin` texels): there both renders must hold the texture's colour.
    template <class Visit>
    static void forEachFlatGroundPixel(const Plates& p, int baseMargin, Visit visit)
    {
        for (int y = 3; y < kH - 3; ++y)
            for (int x = 3; x < kW - 3; ++x) {
                bool ground = true;
                for (int dy = -3; dy <= 3 && ground; ++dy)
                    for (int dx = -3; dx <= 3 && ground; ++dx)
                        ground = level(p.objid.at(x + dx, y + dy)[0]) == 255;
                if (!ground)
                    continue;
                const float u = p.uv.at(x, y)[0], v = p.uv.at(x, y)[1];
                // OpenFX row 0 of the texture raster is its bottom row, v = 0.
                const int tx = int(u * kTex), ty = int(v * kTex);
                // A far pixel covers many texels: the flat area must hold the pixel's whole footprint
                // (and the filters' reach of two more pixels) besides the margin.
                float footprint = 0.0f;
                for (const float* n : {p.uv.at(x + 1, y), p.uv.at(x, y + 1)})
                    footprint = std::max({footprint, std::abs(n[0] - u) * kTex, std::abs(n[1] - v) * kTex});
                const int margin = baseMargin + int(std::ceil(3.0f * footprint));
                if (tx - margin < 0 || ty - margin < 0 || tx + margin >= kTex || ty + margin >= kTex)
                    continue;
                const float* centre = p.texture.at(tx, ty);
                bool flat = true;
                for (int dy = -margin; dy <= margin && flat; dy += 2)
                    for (int dx = -margin; dx <= margin && flat; dx += 2) {
                        const float* t = p.texture.at(tx + dx, ty + dy);
                        flat = level(t[0]) == level(centre[0]) && level(t[1]) == level(centre[1]) &&
                               level(t[2]) == level(centre[2]);
                    }
                if (flat)
                    visit(x, y, u, v, centre);
            }
    }
};

// Share of the checked pixels within each bound, in 8-bit levels.
struct ErrorCounts {
    int checked = 0;
    int worst = 0;
    std::vector<int> histogram = std::vector<int>(256, 0);
    void add(int e)
    {
        ++checked;
        worst = std::max(worst, e);
        ++histogram[std::min(e, 255)];
    }
    double within(int levels) const
    {
        int n = 0;
        for (int i = 0; i <= levels; ++i)
            n += histogram[i];
        return checked ? double(n) / checked : 0.0;
    }
};

TEST_F(PlateTest, UVUnwrapOfAPlateGivesBackTheTexture)
{
    for (int frame : {13, 50}) {
        SCOPED_TRACE(frame);
        const Plates p = load(frame);
        const ofxhost::ImagePtr out = renderGround(1, frame, p);
        ErrorCounts errors;
        forEachFlatGroundPixel(p, 12, [&](int, int, float u, float v, const float* texel) {
            errors.add(levelError(out->pixel(int(u * kW), int(v * kH)), texel));
        });
        std::printf("[ measure ] frame %d unwrap: %d pixels, <=1 %.4f <=2 %.4f <=8 %.4f worst %d\n", frame,
                    errors.checked, errors.within(1), errors.within(2), errors.within(8), errors.worst);
        ASSERT_GT(errors.checked, 5000);
        // Bicubic resampling of flat plate areas: the texture's levels.
        EXPECT_LE(errors.worst, 1);
    }
}

// Every unwrap pixel shows the plate where the camera sees its surface point (found through the uv
// pass), lines and tints included: on the ground, and on the box's last seen face (the faces share UV
// space; with back faces dropped the last seen one in mesh order, the highest object-id code, wins).
TEST_F(PlateTest, UVUnwrapSeesEachSurfacePointWhereThePlateShowsIt)
{
    for (int frame : {13, 50}) {
        SCOPED_TRACE(frame);
        const Plates p = load(frame);
        int boxFace = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (level(p.objid.at(x, y)[0]) != 255)
                    boxFace = std::max(boxFace, level(p.objid.at(x, y)[0]));
        struct Surface {
            int geometry, culling, code;
        };
        for (const Surface& s : {Surface{1, 0, 255}, Surface{2, 2, boxFace}}) {
            SCOPED_TRACE(s.code);
            const ofxhost::ImagePtr out = renderGround(1, frame, p, s.geometry, s.culling);
            plates::LevelErrors errors;
            plates::forEachUnwrapPixelSeen(p.plate, p.uv, p.objid, s.code, kW, kH, 0,
                                           [&](int ox, int oy, const std::array<double, 3>& want, int, int) {
                                               errors.add(plates::levelsOff(out->pixel(ox, oy), want));
                                           });
            std::printf("[ measure ] frame %d unwrap of code %d: %d pixels, mean %.3f, 99th percentile %.3f, "
                        "worst %.3f levels\n",
                        frame, s.code, errors.count(), errors.mean(), errors.quantile(0.99), errors.worst());
            ASSERT_GT(errors.count(), 500);
            // Screen points interpolated linearly across UV triangles are off by up to 240 levels on the
            // ground and 110 on the box here; the camera one frame late, by up to 240 and 100.
            EXPECT_LE(errors.worst(), 2.0);
            EXPECT_LE(errors.quantile(0.99), 0.25);
        }
    }
}

TEST_F(PlateTest, UVRewrapOfTheTextureGivesBackThePlatesGround)
{
    for (int frame : {13, 50}) {
        SCOPED_TRACE(frame);
        const Plates p = load(frame);
        const ofxhost::ImagePtr out = renderGround(2, frame, p);
        ErrorCounts errors;
        forEachFlatGroundPixel(p, 8, [&](int x, int y, float, float, const float*) {
            errors.add(levelError(out->pixel(x, y), p.plate.at(x, y)));
        });
        std::printf("[ measure ] frame %d rewrap: %d pixels, <=1 %.4f <=2 %.4f <=8 %.4f worst %d\n", frame,
                    errors.checked, errors.within(1), errors.within(2), errors.within(8), errors.worst);
        ASSERT_GT(errors.checked, 20000);
        // Bilinear sampling inside flat texture areas gives the plate's own 8-bit levels.
        EXPECT_LE(errors.worst, 1);
    }
}

} // namespace
} // namespace gputest
