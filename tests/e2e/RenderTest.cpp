/*
 * Runs the render action end to end through the BundleTest fixture. Each instance gets a flat
 * mid-grey Source and an Output of the same format, renders at a chosen time, and then the code
 * checks the status, that every fetched image was released, the plug-in's captured debug log and
 * the output pixels. Parameterised suites sweep pixel formats, Source/Output mismatches, UV modes
 * for texture fetching and frame-rate menu choices. Single tests cover the timeline rate, the gap
 * line between renders, the no-camera message on the CPU road and the fallback camera.
 */
#include "BundleFixture.h"

#include "ofx/c/OfxApi.h"

#include <cmath>
#include <cstdio>

namespace e2e {
namespace {

// A scene without a camera, used to reach the 'camera not found' message and the fallback camera.
const std::string kNoCameraScene = kDataDir + "/alembic/no_camera.abc";

class RenderAction : public BundleTest {
protected:
    // Source and Output share depth, components and size, so the plug-in sees a matching pair. The
    // 0.5 grey fill is the value the wireframe and message tests treat as untouched, and options
    // (such as a timeline rate) go straight to makeInstance.
    std::unique_ptr<ofxhost::Instance> instanceWith(ofxhost::BitDepth depth, ofxhost::Components components, int width,
                                                    int height, ofxhost::InstanceOptions options = {})
    {
        auto instance = makeInstance(kFilter, options);
        ofxhost::ImagePtr source = ofxhost::makeImage(depth, components, width, height);
        source->fill({0.5f, 0.5f, 0.5f, 1.0f});
        instance->connect("Source", source);
        instance->setOutput(ofxhost::makeImage(depth, components, width, height));
        return instance;
    }

    // Only the time is set; every other RenderRequest field keeps its default-initialised value.
    static ofxhost::RenderRequest at(double time)
    {
        ofxhost::RenderRequest request;
        request.time = time;
        return request;
    }
};

// One supported output format: name becomes the test-name suffix, and formatLine is the exact log
// line the plug-in must write once for it.
struct FormatCase {
    const char* name;
    ofxhost::BitDepth depth;
    ofxhost::Components components;
    const char* formatLine;
};

class RenderFormat : public RenderAction, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(RenderFormat, EachSupportedPixelTypeRendersAndIsNamed)
{
    const FormatCase c = GetParam();
    auto instance = instanceWith(c.depth, c.components, 96, 54);
    // Capture starts after the instance is built, so only lines written during render are counted.
    ofxhost::LogCapture log;
    const ofxhost::RenderResult result = instance->render(at(1.0));
    EXPECT_EQ(result.status, kOfxStatOK);
    EXPECT_EQ(result.unreleasedImages, 0);
    const std::string text = log.debugText();
    EXPECT_EQ(countOf(text, c.formatLine), 1) << text;
    // The benchmark total is logged once for a render that goes through; the Half test below
    // expects none when the format is refused.
    EXPECT_EQ(countOf(text, "[Bench] render() TOTAL: "), 1);
}

TEST_P(RenderFormat, TheChosenProcessorDrawsTheWireframeAtFullScale)
{
    const FormatCase c = GetParam();
    auto instance = instanceWith(c.depth, c.components, 192, 108);
    instance->setParam("alembicFile", kDataDir + "/alembic/demo_scene.abc");
    // At frame 20 the demo scene draws edges; ok() must hold before any pixel is inspected.
    ASSERT_TRUE(instance->render(at(20.0)).ok());
    // Edges are green on four channels and full value on one; everything else keeps the grey source.
    const ofxhost::Image& out = *instance->output();
    // An Alpha output is read through p[0] only, so there an edge is the single channel at exactly
    // 1.
    const bool rgba = c.components == ofxhost::Components::RGBA;
    int edgePixels = 0;
    int otherPixels = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const std::array<float, 4> p = out.pixel(x, y);
            // Each pixel is either an edge or the grey source within 0.01 of 0.5. Anything else,
            // such as a blended or scaled edge, counts in otherPixels, which must stay 0.
            const bool edge = rgba ? (p[0] == 0.0f && p[1] == 1.0f && p[2] == 0.0f) : p[0] == 1.0f;
            const bool grey = std::abs(p[0] - 0.5f) < 0.01f;
            edgePixels += edge;
            otherPixels += !edge && !grey;
        }
    // More than 50 edge pixels in a 192x108 frame shows the wireframe was really drawn.
    EXPECT_GT(edgePixels, 50);
    EXPECT_EQ(otherPixels, 0);
}

// The lambda names each instance after FormatCase::name, so a failure reads as, for example,
// Formats/RenderFormat.EachSupportedPixelTypeRendersAndIsNamed/ByteRGBA.
INSTANTIATE_TEST_SUITE_P(
    Formats, RenderFormat,
    ::testing::Values(FormatCase{"ByteRGBA", ofxhost::BitDepth::Byte, ofxhost::Components::RGBA,
                                 "[OFX] Pixel format: RGBA UByte (depth=1, components=1)\n"},
                      FormatCase{"ShortRGBA", ofxhost::BitDepth::Short, ofxhost::Components::RGBA,
                                 "[OFX] Pixel format: RGBA UShort (depth=2, components=1)\n"},
                      FormatCase{"FloatRGBA", ofxhost::BitDepth::Float, ofxhost::Components::RGBA,
                                 "[OFX] Pixel format: RGBA Float (depth=4, components=1)\n"},
                      FormatCase{"ByteAlpha", ofxhost::BitDepth::Byte, ofxhost::Components::Alpha,
                                 "[OFX] Pixel format: Alpha UByte (depth=1, components=3)\n"},
                      FormatCase{"ShortAlpha", ofxhost::BitDepth::Short, ofxhost::Components::Alpha,
                                 "[OFX] Pixel format: Alpha UShort (depth=2, components=3)\n"},
                      FormatCase{"FloatAlpha", ofxhost::BitDepth::Float, ofxhost::Components::Alpha,
                                 "[OFX] Pixel format: Alpha Float (depth=4, components=3)\n"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(RenderAction, HalfFloatIsUnsupportedAndLogsNoTotal)
{
    // Half depth is refused before anything is fetched. The format line still appears, naming the
    // depth Unknown, but no total and no FetchImages line follow, and nothing is left unreleased.
    auto instance = instanceWith(ofxhost::BitDepth::Half, ofxhost::Components::RGBA, 32, 16);
    ofxhost::LogCapture log;
    const ofxhost::RenderResult result = instance->render(at(0.0));
    EXPECT_EQ(result.status, kOfxStatErrUnsupported);
    EXPECT_EQ(result.unreleasedImages, 0);
    const std::string text = log.debugText();
    EXPECT_EQ(countOf(text, "[OFX] Pixel format: RGBA Unknown (depth=3, components=1)\n"), 1) << text;
    EXPECT_EQ(countOf(text, "render() TOTAL"), 0);
    EXPECT_EQ(countOf(text, "FetchImages"), 0) << "nothing is fetched for an unsupported depth";
}

// A Source that differs from the Float RGBA output in depth alone or in components alone; either
// difference must fail the render.
struct MismatchCase {
    const char* name;
    ofxhost::BitDepth sourceDepth;
    ofxhost::Components sourceComponents;
};

class RenderMismatch : public RenderAction, public ::testing::WithParamInterface<MismatchCase> {};

TEST_P(RenderMismatch, SourceUnlikeOutputFailsAndReleasesEveryImage)
{
    const MismatchCase c = GetParam();
    // makeInstance() without arguments, with the clips wired by hand so that Source can differ
    // from Output.
    auto instance = makeInstance();
    instance->connect("Source", ofxhost::makeImage(c.sourceDepth, c.sourceComponents, 40, 20));
    // A Matte is connected too, so unreleasedImages == 0 also covers that clip if it was fetched
    // before the failure.
    instance->connect("Matte", ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::Alpha, 40, 20));
    instance->setOutput(ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 40, 20));
    ofxhost::LogCapture log;
    const ofxhost::RenderResult result = instance->render(at(0.0));
    EXPECT_EQ(result.status, kOfxStatFailed);
    EXPECT_EQ(result.unreleasedImages, 0);
    EXPECT_EQ(countOf(log.debugText(), "render() TOTAL"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Mismatches, RenderMismatch,
    ::testing::Values(MismatchCase{"ByteSource", ofxhost::BitDepth::Byte, ofxhost::Components::RGBA},
                      MismatchCase{"AlphaSource", ofxhost::BitDepth::Float, ofxhost::Components::Alpha}),
    [](const ::testing::TestParamInfo<MismatchCase>& info) { return std::string(info.param.name); });

// PrintToString turns result.fetched into text, so countOf can find the clip name followed by '@'
// exactly once.
TEST_F(RenderAction, AConnectedMatteIsFetchedAndReported)
{
    auto instance = instanceWith(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 40, 20);
    instance->connect("Matte", ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::Alpha, 40, 20));
    ofxhost::LogCapture log;
    const ofxhost::RenderResult result = instance->render(at(0.0));
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(countOf(log.debugText(), "[OFX] Matte input connected: 40x20, 1 components\n"), 1) << log.debugText();
    EXPECT_EQ(countOf(::testing::PrintToString(result.fetched), "Matte@"), 1);
}

// uvMode 0, 1 and 2 are the modes named in the instance names below (Wireframe, Unwrap, Rewrap);
// fetched says whether UVTexture must appear in result.fetched.
struct TextureCase {
    const char* name;
    int uvMode;
    bool connected;
    bool fetched;
};

class TextureFetch : public RenderAction, public ::testing::WithParamInterface<TextureCase> {};

TEST_P(TextureFetch, TheTextureIsFetchedOnlyForRewrapWhenConnected)
{
    const TextureCase c = GetParam();
    auto instance = instanceWith(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 40, 20);
    instance->setParam("uvMode", c.uvMode);
    if (c.connected)
        instance->connect("UVTexture", ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 40, 20));
    ofxhost::LogCapture log;
    const ofxhost::RenderResult result = instance->render(at(0.0));
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(countOf(::testing::PrintToString(result.fetched), "UVTexture@"), c.fetched ? 1 : 0);
    // No case may log a failed texture fetch: a disconnected clip under Rewrap is simply not
    // fetched.
    EXPECT_EQ(countOf(log.debugText(), "UV texture clip connected but couldn't fetch image"), 0);
    EXPECT_EQ(result.unreleasedImages, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, TextureFetch,
                         ::testing::Values(TextureCase{"WireframeConnected", 0, true, false},
                                           TextureCase{"UnwrapConnected", 1, true, false},
                                           TextureCase{"RewrapConnected", 2, true, true},
                                           TextureCase{"RewrapDisconnected", 2, false, false}),
                         [](const ::testing::TestParamInfo<TextureCase>& info) {
                             return std::string(info.param.name);
                         });

// choice is the frameRate menu index; rate is the fps text the plug-in must print with three
// decimals.
struct RateCase {
    int choice;
    const char* rate;
};

class FrameRateChoice : public RenderAction, public ::testing::WithParamInterface<RateCase> {};

TEST_P(FrameRateChoice, OverrideUsesTheTableRate)
{
    const RateCase c = GetParam();
    auto instance = instanceWith(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 16, 16);
    instance->setParam("frameRateOverride", true);
    instance->setParam("frameRate", c.choice);
    ofxhost::LogCapture log;
    EXPECT_TRUE(instance->render(at(0.0)).ok());
    // 160 bytes hold the fixed text plus the rate and the index, and snprintf truncates rather
    // than writes past the buffer.
    char expected[160];
    std::snprintf(expected, sizeof expected, "[OFX] Frame Rate Override ON: Using manual fps=%s (choice index=%d)\n",
                  c.rate, c.choice);
    EXPECT_EQ(countOf(log.debugText(), expected), 1) << log.debugText();
}

// Indices 10 and -1 lie outside the table and both give 24.000, the same as index 1; 3 and 4 share
// 29.970, and 7 and 8 share 59.940.
INSTANTIATE_TEST_SUITE_P(Rates, FrameRateChoice,
                         ::testing::Values(RateCase{0, "23.976"}, RateCase{1, "24.000"}, RateCase{2, "25.000"},
                                           RateCase{3, "29.970"}, RateCase{4, "29.970"}, RateCase{5, "30.000"},
                                           RateCase{6, "50.000"}, RateCase{7, "59.940"}, RateCase{8, "59.940"},
                                           RateCase{9, "60.000"}, RateCase{10, "24.000"}, RateCase{-1, "24.000"}));

TEST_F(RenderAction, WithoutOverrideTheTimelineRateSetsTheSceneTime)
{
    ofxhost::InstanceOptions options;
    // The host's timeline rate, which applies because frameRateOverride stays off.
    options.frameRate = 25.0;
    auto instance = instanceWith(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 16, 16, options);
    ofxhost::LogCapture log;
    EXPECT_TRUE(instance->render(at(10.0)).ok());
    const std::string text = log.debugText();
    EXPECT_EQ(countOf(text, "[OFX] Frame Rate Override OFF: Using timeline fps=25.000\n"), 1) << text;
    // Worked numbers: args.time 10 plus frameOffset 1 gives frame 11, and at 25 fps that is 11 /
    // 25 = 0.440 seconds of Alembic time.
    EXPECT_EQ(countOf(text, "[OFX] Time calculation: args.time=10.000, frameOffset=1.000, adjustedTime=11.000, "
                            "fps=25.000\n"),
              1);
    EXPECT_EQ(countOf(text, "[OFX] Alembic time will be: 0.440 seconds (frame 11.000 / fps 25.000)\n"), 1);
    // No file is set, so the plug-in warns about the empty path but never draws the
    // camera-not-found message.
    EXPECT_EQ(countOf(text, "[OFX] Alembic file path: '' (length=0)\n"), 1);
    EXPECT_EQ(countOf(text, "[OFX] WARNING: No Alembic file specified! Set the 'Alembic File' parameter.\n"), 1);
    EXPECT_EQ(countOf(text, "Drawing 'camera not found'"), 0);
}

TEST_F(RenderAction, TheHostGapLineStartsWithTheSecondRender)
{
    auto instance = instanceWith(ofxhost::BitDepth::Byte, ofxhost::Components::RGBA, 16, 16);
    {
        // The first render has no earlier call to measure from, so the gap line shows up only from
        // the second render on; each LogCapture scope holds the lines of one render.
        ofxhost::LogCapture log;
        EXPECT_TRUE(instance->render(at(0.0)).ok());
        EXPECT_EQ(countOf(log.debugText(), "[Bench] HostGap (between render calls): "), 0);
    }
    ofxhost::LogCapture log;
    EXPECT_TRUE(instance->render(at(1.0)).ok());
    EXPECT_EQ(countOf(log.debugText(), "[Bench] HostGap (between render calls): "), 1);
}

// The whole five-line block is counted as one string, so every line must appear, together and in
// this order.
const char* const kCpuWarning = "[OFX] WARNING: Host did not enable ANY GPU rendering - using CPU fallback\n"
                                "[OFX] This could mean:\n"
                                "[OFX]   1. Host doesn't support GPU rendering\n"
                                "[OFX]   2. GPU rendering is disabled in host preferences\n"
                                "[OFX]   3. Plugin's GPU support wasn't recognized by host\n";
const char* const kDrawingLine = "[OFX] Drawing 'camera not found' message on screen\n";

TEST_F(RenderAction, SceneWithoutCameraDrawsTheMessageOnTheCpuRoad)
{
    // 1920x1080 so that the message box coordinates checked below apply.
    auto instance = instanceWith(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 1920, 1080);
    instance->setParam("alembicFile", kNoCameraScene);
    ofxhost::LogCapture log;
    EXPECT_TRUE(instance->render(at(0.0)).ok());
    const std::string text = log.debugText();
    EXPECT_EQ(countOf(text, kCpuWarning), 1) << text;
    EXPECT_EQ(countOf(text, kDrawingLine), 1);

    // The box of the full-frame message spans columns 394..1525 and rows 486..593; the first letter's
    // top-left dot is at (434, 550).
    const ofxhost::Image& out = *instance->output();
    // Inside the box but off the letters, the grey source is darkened to 0.5 * 0.3 = 0.15.
    EXPECT_FLOAT_EQ(out.pixel(400, 490)[0], 0.5f * 0.3f);
    // The letter's dot is written at 1.0 in channel 0 and, by the next check, in alpha too.
    EXPECT_FLOAT_EQ(out.pixel(434, 550)[0], 1.0f);
    EXPECT_FLOAT_EQ(out.pixel(434, 550)[3], 1.0f);
    // Column 393 lies one left of the box, so the source value 0.5 is unchanged there.
    EXPECT_FLOAT_EQ(out.pixel(393, 490)[0], 0.5f);
}

TEST_F(RenderAction, AGpuRequestSkipsTheCpuWarningAndTheMessage)
{
    auto instance = instanceWith(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 1920, 1080);
    instance->setParam("alembicFile", kNoCameraScene);
    ofxhost::RenderRequest request = at(0.0);
    // With CUDA requested, neither the CPU warning nor the message may appear. render's status is
    // not checked, only the log and that the letter dot at (434, 550) was not drawn.
    request.cuda = true;
    ofxhost::LogCapture log;
    instance->render(request);
    const std::string text = log.debugText();
    EXPECT_EQ(countOf(text, "[OFX] Host requests CUDA: YES\n"), 1) << text;
    EXPECT_EQ(countOf(text, "Host did not enable ANY GPU rendering"), 0);
    EXPECT_EQ(countOf(text, kDrawingLine), 0);
    EXPECT_NE(instance->output()->pixel(434, 550)[0], 1.0f);
}

TEST_F(RenderAction, TheFallbackCameraIgnoresPosZ)
{
    auto instance = instanceWith(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 160, 90);
    instance->setParam("alembicFile", kNoCameraScene);
    instance->setParam("posY", 0.25);
    EXPECT_TRUE(instance->render(at(0.0)).ok());
    // The bytes are copied into a vector so the first frame survives the second render.
    const std::vector<std::uint8_t> first = instance->output()->storage();
    instance->setParam("posZ", -750.0);
    // A fresh output, so equal bytes must come from the second render and not from pixels left
    // over from the first.
    instance->setOutput(ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 160, 90));
    EXPECT_TRUE(instance->render(at(0.0)).ok());
    // posY stays the same across both renders and only posZ changes, so byte equality shows posZ
    // had no effect.
    EXPECT_EQ(instance->output()->storage(), first);
}

} // namespace
} // namespace e2e
