// Render windows and tiles: a host that renders the region a viewer shows, or the frame in pieces, must
// get the pixels of the whole-frame render there, in every mode and pixel type. Each case renders the
// whole frame, then windows into fresh Outputs (whole images, and tile-sized images cut to the window
// and to the regions of interest the plug-in asks for), and compares pixel for pixel.

#include "BundleFixture.h"

#include "ofx/c/OfxApi.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace e2e {
namespace {

using ofxhost::BitDepth;
using ofxhost::Components;

constexpr int kWidth = 96;
constexpr int kHeight = 54;
constexpr std::array<float, 4> kUntouched{0.125f, 0.25f, 0.375f, 0.5f};

struct ModeCase {
    const char* name;
    const char* scene; // under tests/data/alembic
    int uvMode;
    bool texture, matte;
};


const struct {
    const char* name;
    BitDepth depth;
    Components components;
} kFormats[] = {
    {"byte RGBA", BitDepth::Byte, Components::RGBA},     {"short RGBA", BitDepth::Short, Components::RGBA},
    {"float RGBA", BitDepth::Float, Components::RGBA},   {"byte Alpha", BitDepth::Byte, Components::Alpha},
    {"short Alpha", BitDepth::Short, Components::Alpha}, {"float Alpha", BitDepth::Float, Components::Alpha},
};

// The lower part, a centred block, a thin column and one pixel: windows off row 0 and off column 0,
// touching frame edges and none.
const OfxRectI kWindows[] = {{0, 18, kWidth, kHeight}, {12, 9, 84, 45}, {70, 3, 73, 50}, {47, 26, 48, 27}};

class RenderWindow : public BundleTest, public ::testing::WithParamInterface<ModeCase> {
protected:
    std::unique_ptr<ofxhost::Instance> instanceFor(const ModeCase& mode, BitDepth depth, Components components)
    {
        auto instance = makeInstance();
        source = ofxhost::makeImage(depth, components, kWidth, kHeight);
        source->fillPattern(1);
        instance->connect("Source", source);
        if (mode.texture) {
            // A texture of another size than the frame, so its region is not the window's.
            auto texture = ofxhost::makeImage(depth, components, 40, 30);
            texture->fillPattern(2);
            instance->connect("UVTexture", texture);
        }
        if (mode.matte) {
            auto matte = ofxhost::makeImage(depth, Components::Alpha, 64, 32);
            matte->fillPattern(3);
            instance->connect("Matte", matte);
        }
        instance->setParam("alembicFile", kDataDir + "/alembic/" + mode.scene);
        instance->setParam("uvMode", mode.uvMode);
        return instance;
    }

    // kUntouched as an image of the format holds it.
    static std::array<float, 4> untouchedAs(BitDepth depth, Components components)
    {
        auto one = ofxhost::makeImage(depth, components, 1, 1);
        one->fill(kUntouched);
        return one->pixel(0, 0);
    }

    // Renders into a fresh Output filled with kUntouched.
    static ofxhost::ImagePtr render(ofxhost::Instance& instance, BitDepth depth, Components components,
                                    std::optional<OfxRectI> window, bool tiled)
    {
        auto out = ofxhost::makeImage(depth, components, kWidth, kHeight);
        out->fill(kUntouched);
        instance.setOutput(out);
        ofxhost::RenderRequest request;
        request.time = 20.0;
        request.window = window;
        request.tiled = tiled;
        const ofxhost::RenderResult result = instance.render(request);
        EXPECT_EQ(result.status, kOfxStatOK);
        EXPECT_EQ(result.unreleasedImages, 0);
        return out;
    }

    ofxhost::ImagePtr source;
};

TEST_P(RenderWindow, EveryWindowAndTileShowsThePixelsOfTheWholeFrame)
{
    const ModeCase& mode = GetParam();
    {
        for (const auto& format : kFormats) {
            SCOPED_TRACE(std::string(mode.name) + ", " + format.name);
            auto instance = instanceFor(mode, format.depth, format.components);
            ofxhost::LogCapture log; // the plug-in's log stays out of the test output
            const ofxhost::ImagePtr whole = render(*instance, format.depth, format.components, std::nullopt, false);
            // The frame is not left as it was: the case draws something to compare.
            int drawn = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    drawn += whole->pixel(x, y) != source->pixel(x, y);
            EXPECT_GT(drawn, 20);
            const std::array<float, 4> untouched = untouchedAs(format.depth, format.components);
            for (bool tiled : {false, true}) {
                for (const OfxRectI& w : kWindows) {
                    SCOPED_TRACE(::testing::Message() << (tiled ? "tiled " : "") << "window (" << w.x1 << ", " << w.y1
                                                      << ")-(" << w.x2 << ", " << w.y2 << ")");
                    const ofxhost::ImagePtr part = render(*instance, format.depth, format.components, w, tiled);
                    int differing = 0, outsideWritten = 0;
                    for (int y = 0; y < kHeight; ++y)
                        for (int x = 0; x < kWidth; ++x) {
                            const bool inside = x >= w.x1 && x < w.x2 && y >= w.y1 && y < w.y2;
                            if (inside)
                                differing += part->pixel(x, y) != whole->pixel(x, y);
                            else
                                outsideWritten += part->pixel(x, y) != untouched;
                        }
                    EXPECT_EQ(differing, 0);
                    EXPECT_EQ(outsideWritten, 0);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderWindow,
                         ::testing::Values(ModeCase{"Wireframe", "demo_scene.abc", 0, false, false},
                                           ModeCase{"Unwrap", "demo_scene.abc", 1, false, false},
                                           ModeCase{"RewrapWithTheInternalUnwrap", "demo_scene.abc", 2, false, false},
                                           ModeCase{"RewrapWithATextureAndAMatte", "demo_scene.abc", 2, true, true},
                                           ModeCase{"NoCameraMessage", "no_camera.abc", 0, false, false}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
