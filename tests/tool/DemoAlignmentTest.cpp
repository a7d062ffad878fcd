// The demo's Wireframe over its plates, checked against the independent renderer's object-id images
// (which surface each pixel centre sees): the box's drawn edges must run along its rendered outline.
#include "ToolRun.h"

#include <OpenImageIO/imageio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace tooltest {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 960;
constexpr int kHeight = 540;
const std::array<int, 6> kPlateFrames = {1, 13, 25, 50, 75, 100};

struct Image8 {
    int channels = 0;
    std::vector<std::uint8_t> values; // top row first, as stored
    std::uint8_t at(int x, int y, int c) const
    {
        return values[(static_cast<std::size_t>(y) * kWidth + x) * channels + c];
    }
};

Image8 read8(const fs::path& path)
{
    Image8 image;
    auto in = OIIO::ImageInput::open(path.string());
    if (!in || in->spec().width != kWidth || in->spec().height != kHeight)
        return image;
    image.channels = in->spec().nchannels;
    image.values.resize(static_cast<std::size_t>(kWidth) * kHeight * image.channels);
    in->read_image(0, 0, 0, image.channels, OIIO::TypeDesc::UINT8, image.values.data());
    return image;
}

std::string frameFile(const char* stem, int frame, const char* ext)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s_%04d.%s", stem, frame, ext);
    return name;
}

// The Wireframe colour: pure green.
bool isGreen(const Image8& image, int x, int y)
{
    return image.at(x, y, 0) == 0 && image.at(x, y, 1) == 255 && image.at(x, y, 2) == 0;
}

// Object-id codes of the box's six faces (ground 255, sky 0).
bool isBox(const Image8& ids, int x, int y)
{
    const int code = ids.at(x, y, 0);
    return code >= 40 && code <= 190 && code % 30 == 10;
}

struct Fit {
    int outline = 0;        // box pixels next to a non-box pixel
    int outlineWithin1 = 0; // ... with a drawn pixel at most 1 px away (8-neighbourhood)
    int outlineBeyond2 = 0; // ... with none within 2 px
    int greenOffBox = 0;    // drawn pixels more than 1 px from any box pixel
};

bool anyWithin(int x, int y, int radius, const auto& test)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = x + dx;
            const int py = y + dy;
            if (px >= 0 && py >= 0 && px < kWidth && py < kHeight && test(px, py))
                return true;
        }
    return false;
}

Fit measure(const Image8& render, const Image8& ids)
{
    Fit fit;
    auto green = [&](int x, int y) { return isGreen(render, x, y); };
    auto box = [&](int x, int y) { return isBox(ids, x, y); };
    for (int y = 1; y + 1 < kHeight; ++y)
        for (int x = 1; x + 1 < kWidth; ++x) {
            if (green(x, y) && !anyWithin(x, y, 1, box))
                ++fit.greenOffBox;
            if (!box(x, y) || (box(x - 1, y) && box(x + 1, y) && box(x, y - 1) && box(x, y + 1)))
                continue;
            ++fit.outline;
            if (anyWithin(x, y, 1, green))
                ++fit.outlineWithin1;
            else if (!anyWithin(x, y, 2, green))
                ++fit.outlineBeyond2;
        }
    return fit;
}

// Renders the demo (its scene, plates and frames) with only the box drawn (geometry index 2).
std::vector<Fit> renderDemoBox(const fs::path& dir, const std::string& frameOffset)
{
    std::vector<Fit> fits;
    const RunResult r = runTool({"render", "--bundle", kBundlePath, "--scene", (kDemoData / "demo_shot.fbx").string(),
                                 "--source", (kDemoData / "demo_shot" / "plate_####.png").string(), "--frames",
                                 "1,13,25,50,75,100", "--set", "frameOffset=" + frameOffset, "--set", "geometryIndex=2",
                                 "--out", dir.string(), "--log", (dir / "velmar.log").string()},
                                dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (int frame : kPlateFrames) {
        const Image8 render = read8(dir / frameFile("velmar", frame, "png"));
        const Image8 ids = read8(kTestData / "plates" / frameFile("objid", frame, "png"));
        EXPECT_EQ(render.channels, 4) << frame;
        EXPECT_EQ(ids.channels, 3) << frame;
        fits.push_back(render.channels == 4 && ids.channels == 3 ? measure(render, ids) : Fit{});
    }
    return fits;
}

using DemoAlignment = ToolTest;

TEST_F(DemoAlignment, PlatesHoldNoWireframeGreen)
{
    for (int frame : kPlateFrames) {
        const Image8 plate = read8(kDemoData / "demo_shot" / frameFile("plate", frame, "png"));
        ASSERT_EQ(plate.channels, 3) << frame;
        int green = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                green += isGreen(plate, x, y);
        EXPECT_EQ(green, 0) << frame;
    }
}

TEST_F(DemoAlignment, BoxEdgesRunAlongTheRenderedOutlineAtEveryPlateFrame)
{
    const std::vector<Fit> fits = renderDemoBox(dir_, "0");
    ASSERT_EQ(fits.size(), kPlateFrames.size());
    for (std::size_t i = 0; i < fits.size(); ++i) {
        const Fit& f = fits[i];
        SCOPED_TRACE("frame " + std::to_string(kPlateFrames[i]));
        ASSERT_GT(f.outline, 500); // the box is well in view
        EXPECT_GE(f.outlineWithin1, f.outline * 98 / 100) << f.outlineWithin1 << " of " << f.outline;
        EXPECT_EQ(f.outlineBeyond2, 0);
        EXPECT_EQ(f.greenOffBox, 0);
    }
}

TEST_F(DemoAlignment, TheEffectsDefaultFrameOffsetVisiblyMissesThePlates)
{
    // Host frame N at scene frame N + 1: the check above must see the difference somewhere.
    const std::vector<Fit> fits = renderDemoBox(dir_, "1");
    int framesOff = 0;
    for (const Fit& f : fits)
        framesOff += f.outlineBeyond2 > 0 || f.greenOffBox > 0;
    EXPECT_GE(framesOff, 3);
}

} // namespace
} // namespace tooltest
