/*
 * End-to-end checks that the loaded plug-in describes itself to a host as expected: effect-wide
 * properties, the log lines its describe step writes, the clips of each context, each parameter's
 * type, labels, hint, ranges and flags, the choice options, the page layout, the about text and a
 * fresh instance's defaults. Every test gets a newly loaded bundle from BundleTest. Description
 * adds lookups that throw when a clip or parameter is missing, so a missing name fails the test
 * instead of dereferencing null. The tables run through gtest's value-parameterised suites. Many
 * checks use wasWritten to tell a property the plug-in set apart from one left at the standard's
 * default.
 */
#include "BundleFixture.h"

#include "ofx/c/OfxApi.h"

#include <optional>
#include <vector>

namespace e2e {
namespace {

using Strings = std::vector<std::string>;

class Description : public BundleTest {
protected:
    // The properties of the effect descriptor itself, as opposed to its per-context descriptions.
    ofxhost::PropertySet& effectProps() { return plugin_->descriptor().properties(); }

    // Asks for the description in the given context and finds the clip there. A missing clip
    // throws, and gtest reports that as a failure of the running test.
    ofxhost::Clip& clipOf(const std::string& context, const std::string& name)
    {
        ofxhost::Clip* clip = plugin_->describeInContext(context).findClip(name);
        if (!clip)
            throw std::runtime_error("no clip " + name + " in " + context);
        return *clip;
    }

    // Parameters are always looked up in the filter context's description, whichever context the
    // test is about.
    ofxhost::Param& paramOf(const std::string& name)
    {
        ofxhost::Param* param = plugin_->describeInContext(kFilter).params().find(name);
        if (!param)
            throw std::runtime_error("no parameter " + name);
        return *param;
    }
};

// The flag table checks both that each property was written and its value. A value equal to the
// default could otherwise pass without the plug-in ever setting it.
TEST_F(Description, EffectWideDeclarations)
{
    ofxhost::PropertySet& p = effectProps();
    EXPECT_EQ(p.string(kOfxPropLabel), "Velmar");
    EXPECT_EQ(p.string(kOfxPropShortLabel), "Velmar");
    EXPECT_EQ(p.string(kOfxPropLongLabel), "Velmar");
    EXPECT_EQ(p.string(kOfxImageEffectPluginPropGrouping), "Brenmoor");
    EXPECT_EQ(p.strings(kOfxImageEffectPropSupportedContexts),
              (Strings{kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral, kOfxImageEffectContextPaint}));
    EXPECT_EQ(p.strings(kOfxImageEffectPropSupportedPixelDepths),
              (Strings{kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthFloat}));

    struct Flag {
        const char* name;
        int value;
    };
    // Each entry is a property name with the integer the plug-in must have written, where 0 and 1
    // are false and true.
    const Flag flags[] = {
        {kOfxImageEffectPluginPropSingleInstance, 0},     {kOfxImageEffectPluginPropHostFrameThreading, 0},
        {kOfxImageEffectPropSupportsMultiResolution, 1},  {kOfxImageEffectPropSupportsTiles, 1},
        {kOfxImageEffectPropTemporalClipAccess, 0},       {kOfxImageEffectPluginPropFieldRenderTwiceAlways, 0},
        {kOfxImageEffectPropSupportsMultipleClipPARs, 0},
    };
    for (const Flag& f : flags) {
        EXPECT_TRUE(p.wasWritten(f.name)) << f.name;
        EXPECT_EQ(p.intValue(f.name), f.value) << f.name;
    }
    // Left at the standard's defaults.
    EXPECT_FALSE(p.wasWritten(kOfxImageEffectPluginRenderThreadSafety));
    EXPECT_FALSE(p.wasWritten(kOfxImageEffectPropSupportsMultipleClipDepths));

    // OpenCL support is written as the string "true", not as an integer.
    EXPECT_EQ(p.string(kOfxImageEffectPropOpenCLRenderSupported), "true");
    // CUDA only where the bundle holds the kernels (not the Windows bundle): a host told otherwise would
    // send CUDA renders that can only fail.
    const char* cuda = VELMAR_BUNDLE_HAS_CUDA ? "true" : "false";
    // Both CUDA properties follow the build: with no CUDA kernels in the bundle they must read
    // "false".
    EXPECT_EQ(p.string(kOfxImageEffectPropCudaRenderSupported), cuda);
    EXPECT_EQ(p.string(kOfxImageEffectPropCudaStreamSupported), cuda);
    EXPECT_FALSE(p.wasWritten(kOfxImageEffectPropMetalRenderSupported));
    // The overlay entry must be present both as a descriptor property and on the plug-in object.
    EXPECT_NE(p.pointer(kOfxImageEffectPluginPropOverlayInteractV1), nullptr);
    EXPECT_NE(plugin_->overlayEntry(), nullptr);
}

// Reloads the plug-in under a host reporting OpenCL off, CUDA render on and CUDA streams off, so
// that every capability line has a value that differs from its neighbour.
TEST_F(Description, DescribeLogsTheHostsGpuCapabilities)
{
    ofxhost::HostOptions options;
    options.name = "org.example.gpuless";
    options.openCLRender = false;
    options.cudaRender = true;
    options.cudaStream = false;
    // The fixture's own plug-in is dropped first. The capture is then created before start, which
    // loads and describes the plug-in, so the describe lines fall inside the capture.
    stop();
    ofxhost::LogCapture log;
    start(options);
    // The host's capabilities as set above, followed by the build's GPU configuration, whose CUDA
    // line depends on whether the bundle carries CUDA kernels.
    const std::string expected =
        std::string("[OFX] === BasicExamplePluginFactory::describe called ===\n"
                    "[OFX] === HOST GPU CAPABILITIES ===\n"
                    "[OFX] Host: org.example.gpuless\n"
                    "[OFX] Host supports OpenCL: NO\n"
                    "[OFX] Host supports CUDA: YES\n"
                    "[OFX] Host supports CUDA Stream: NO\n"
                    "[OFX] Host supports Metal: NO\n"
                    "[OFX] === END HOST GPU CAPABILITIES ===\n"
                    "[OFX] === GPU SUPPORT CONFIGURATION ===\n"
                    "[OFX] METAL: DISABLED (HAVE_METAL not defined)\n"
                    "[OFX] OPENCL: ENABLED (HAVE_OPENCL=1)\n") +
        std::string(VELMAR_BUNDLE_HAS_CUDA ? "[OFX] CUDA: ENABLED (HAVE_CUDA=1) with stream support\n"
                                           : "[OFX] CUDA: DISABLED (this build has no CUDA kernels)\n") +
        "[OFX] === END GPU SUPPORT CONFIGURATION ===\n";
    // The block must be found exactly once, both in the live debug text and in the text stop
    // returns, so a repeated describe would fail.
    EXPECT_EQ(countOf(log.debugText(), expected), 1) << log.debugText();
    EXPECT_EQ(countOf(log.stop(), expected), 1);
}

// The capture starts after SetUp has loaded and described the plug-in, so only output from
// describeInContext could appear, and there must be none.
TEST_F(Description, DescribeInContextWritesNoLogLine)
{
    ofxhost::LogCapture log;
    plugin_->describeInContext(kGeneral);
    EXPECT_EQ(log.debugText(), "");
}

// One row of the clip table: a context, a clip name, and the supported components in declared
// order. Each optional field is either an expected value or nullopt, meaning the property must be
// left unwritten.
struct ClipCase {
    const char* context;
    const char* name;
    Strings components;
    std::optional<int> optional; // nullopt: left at the default
    // nullopt means IsMask is left unwritten.
    std::optional<int> isMask;
    // Label, short label and long label in that order; nullopt means no label is written.
    std::optional<Strings> labels;
};

class ClipDescription : public Description, public ::testing::WithParamInterface<ClipCase> {};

// Every clip must support tiles. Output is the only clip that must not write TemporalClipAccess;
// every other clip must write it as 0.
TEST_P(ClipDescription, MatchesTheClipTable)
{
    const ClipCase c = GetParam();
    ofxhost::PropertySet& p = clipOf(c.context, c.name).properties();
    EXPECT_EQ(p.strings(kOfxImageEffectPropSupportedComponents), c.components);
    EXPECT_EQ(p.intValue(kOfxImageEffectPropSupportsTiles), 1);
    if (c.optional) {
        EXPECT_EQ(p.intValue(kOfxImageClipPropOptional), *c.optional);
    } else {
        EXPECT_FALSE(p.wasWritten(kOfxImageClipPropOptional));
    }
    if (c.isMask) {
        EXPECT_EQ(p.intValue(kOfxImageClipPropIsMask), *c.isMask);
    } else {
        EXPECT_FALSE(p.wasWritten(kOfxImageClipPropIsMask));
    }
    if (c.labels) {
        EXPECT_EQ((Strings{p.string(kOfxPropLabel), p.string(kOfxPropShortLabel), p.string(kOfxPropLongLabel)}),
                  *c.labels);
    } else {
        EXPECT_FALSE(p.wasWritten(kOfxPropLabel));
    }
    if (std::string(c.name) != "Output") {
        EXPECT_EQ(p.intValue(kOfxImageEffectPropTemporalClipAccess), 0);
    } else {
        EXPECT_FALSE(p.wasWritten(kOfxImageEffectPropTemporalClipAccess));
    }
}

// Component lists are compared as ordered vectors, so these keep the order in which the plug-in
// declares them: RGBA first for images, Alpha first for mattes.
const Strings kRgbaAlpha{kOfxImageComponentRGBA, kOfxImageComponentAlpha};
const Strings kAlphaRgba{kOfxImageComponentAlpha, kOfxImageComponentRGBA};
const Strings kRgbaRgb{kOfxImageComponentRGBA, kOfxImageComponentRGB};
// The same text for all three labels.
const Strings kUvLabels{"UV Texture", "UV Texture", "UV Texture"};
// Only the long label differs.
const Strings kMatteLabels{"Matte", "Matte", "Alpha Matte for Rewrap"};

// Seven rows: the filter context's source, UV texture, matte and output; the general context's
// matte; and the paint context's brush and source. The paint mask is named Brush but carries the
// matte's labels and components.
INSTANTIATE_TEST_SUITE_P(Clips, ClipDescription,
                         ::testing::Values(ClipCase{kFilter, "Source", kRgbaAlpha, std::nullopt, 0, std::nullopt},
                                           ClipCase{kFilter, "UVTexture", kRgbaRgb, 1, 0, kUvLabels},
                                           ClipCase{kFilter, "Matte", kAlphaRgba, 1, 1, kMatteLabels},
                                           ClipCase{kGeneral, "Matte", kAlphaRgba, 1, 1, kMatteLabels},
                                           ClipCase{kPaint, "Brush", kAlphaRgba, 1, 1, kMatteLabels},
                                           ClipCase{kPaint, "Source", kRgbaAlpha, std::nullopt, 0, std::nullopt},
                                           ClipCase{kFilter, "Output", kRgbaAlpha, std::nullopt, std::nullopt,
                                                    std::nullopt}));

// The mask clip is Matte in filter and general and Brush in paint, never both names in one
// context. Paint has four clips in all.
TEST_F(Description, TheMaskClipNameFollowsTheContext)
{
    EXPECT_EQ(plugin_->describeInContext(kPaint).findClip("Matte"), nullptr);
    EXPECT_EQ(plugin_->describeInContext(kFilter).findClip("Brush"), nullptr);
    EXPECT_EQ(plugin_->describeInContext(kGeneral).findClip("Brush"), nullptr);
    EXPECT_EQ(plugin_->describeInContext(kPaint).clips().size(), 4u);
}

// One row of the parameter table. Null, empty or nullopt fields mean either that nothing is
// checked or that the property must be unwritten, as described for each field.
struct ParamCase {
    const char* name;
    // One of the standard's parameter type strings, also used to choose how numbers are read.
    const char* type;
    Strings labels;
    const char* hint; // the parameter's own hint (choices append their options' hints)
    // When true, the script name must be written and equal to the parameter's name; when false, it
    // must be unwritten.
    bool scriptNameSet;
    // Empty means the range is not checked.
    std::optional<std::vector<double>> range;        // min, max
    std::optional<std::vector<double>> displayRange; // min, max
    std::optional<double> increment;
    const char* doubleType; // null: not set
    // When true, the secret flag must be written as 1; when false, it must be unwritten.
    bool secret;
};

class ParamDescription : public Description, public ::testing::WithParamInterface<ParamCase> {};

// Reads a min or max property as doubles whatever its stored type. Double parameters are read as
// doubles, and others are read as ints and widened, so one range field serves both. For example,
// geometryIndex's 0 and 100 come back as 0.0 and 100.0.
std::vector<double> numbers(const ofxhost::PropertySet& p, const char* name, const std::string& type)
{
    if (type == kOfxParamTypeDouble)
        return p.doubles(name);
    std::vector<double> out;
    for (int v : p.ints(name))
        out.push_back(v);
    return out;
}

TEST_P(ParamDescription, MatchesTheParameterTable)
{
    const ParamCase c = GetParam();
    ofxhost::Param& param = paramOf(c.name);
    ofxhost::PropertySet& p = param.properties();
    EXPECT_EQ(param.type(), c.type);
    EXPECT_EQ((Strings{p.string(kOfxPropLabel), p.string(kOfxPropShortLabel), p.string(kOfxPropLongLabel)}), c.labels);
    if (c.hint) {
        // rfind(hint, 0) == 0 makes this a prefix match, because choice parameters append their
        // options' hints after their own.
        EXPECT_EQ(p.string(kOfxParamPropHint).rfind(c.hint, 0), 0u) << p.string(kOfxParamPropHint);
    } else {
        EXPECT_FALSE(p.wasWritten(kOfxParamPropHint));
    }
    EXPECT_EQ(p.wasWritten(kOfxParamPropScriptName), c.scriptNameSet);
    if (c.scriptNameSet) {
        EXPECT_EQ(p.string(kOfxParamPropScriptName), c.name);
    }
    // Only the first element of min and max is compared, which covers these one-dimensional
    // parameters.
    if (c.range) {
        EXPECT_EQ(
            (std::vector<double>{numbers(p, kOfxParamPropMin, c.type)[0], numbers(p, kOfxParamPropMax, c.type)[0]}),
            *c.range);
    }
    if (c.displayRange) {
        EXPECT_EQ((std::vector<double>{numbers(p, kOfxParamPropDisplayMin, c.type)[0],
                                       numbers(p, kOfxParamPropDisplayMax, c.type)[0]}),
                  *c.displayRange);
    }
    if (c.increment) {
        EXPECT_DOUBLE_EQ(p.doubleValue(kOfxParamPropIncrement), *c.increment);
    }
    // A double with no expected type must leave DoubleType unwritten; other parameter types are
    // not checked for it.
    if (c.doubleType) {
        EXPECT_EQ(p.string(kOfxParamPropDoubleType), c.doubleType);
    } else if (std::string(c.type) == kOfxParamTypeDouble) {
        EXPECT_FALSE(p.wasWritten(kOfxParamPropDoubleType));
    }
    EXPECT_EQ(p.wasWritten(kOfxParamPropSecret), c.secret);
    if (c.secret) {
        EXPECT_EQ(p.intValue(kOfxParamPropSecret), 1);
    }
    // Nothing else is chosen for the parameters: these keep the standard's defaults.
    for (const char* untouched :
         {kOfxParamPropAnimates, kOfxParamPropEvaluateOnChange, kOfxParamPropPersistant, kOfxParamPropDigits})
        EXPECT_FALSE(p.wasWritten(untouched)) << untouched;
}

// The -1000..1000 range shared by the positions and the film offsets.
const std::vector<double> kWide{-1000, 1000};

// Rows in page order. Each test is named after its parameter, so names must remain valid gtest
// test names. Only fov and the three positions are secret. The film offsets pair the wide range
// with a -100..100 display range and a 0.1 step. The about text's three labels are empty strings,
// yet still written.
INSTANTIATE_TEST_SUITE_P(
    Params, ParamDescription,
    ::testing::Values(
        ParamCase{"enableProjection",
                  kOfxParamTypeBoolean,
                  {"Enable Projection", "Enable Projection", "Enable Projection"},
                  "Enable or disable camera projection",
                  false,
                  {},
                  {},
                  {},
                  nullptr,
                  false},
        ParamCase{"fov",
                  kOfxParamTypeDouble,
                  {"Fallback FOV", "FOV", "Fallback FOV"},
                  "Fallback camera FOV (used only if no camera in Alembic)",
                  true,
                  std::vector<double>{10, 120},
                  std::vector<double>{10, 120},
                  1.0,
                  kOfxParamDoubleTypeAngle,
                  true},
        ParamCase{"posX",
                  kOfxParamTypeDouble,
                  {"Fallback Pos X", "Pos X", "Fallback Pos X"},
                  "Fallback camera X (used only if no camera in Alembic)",
                  true,
                  kWide,
                  kWide,
                  1.0,
                  kOfxParamDoubleTypePlain,
                  true},
        ParamCase{"posY",
                  kOfxParamTypeDouble,
                  {"Fallback Pos Y", "Pos Y", "Fallback Pos Y"},
                  "Fallback camera Y (used only if no camera in Alembic)",
                  true,
                  kWide,
                  kWide,
                  1.0,
                  kOfxParamDoubleTypePlain,
                  true},
        ParamCase{"posZ",
                  kOfxParamTypeDouble,
                  {"Fallback Pos Z", "Pos Z", "Fallback Pos Z"},
                  "Fallback camera Z (used only if no camera in Alembic)",
                  true,
                  kWide,
                  kWide,
                  1.0,
                  kOfxParamDoubleTypePlain,
                  true},
        ParamCase{"alembicFile",
                  kOfxParamTypeString,
                  {"3D Scene File (.abc)", "Scene File", "3D Scene File"},
                  "Path to Alembic (.abc) file containing 3D geometry and camera",
                  true,
                  {},
                  {},
                  {},
                  nullptr,
                  false},
        ParamCase{"uvMode",
                  kOfxParamTypeChoice,
                  {"UV Mode", "UV Mode", "UV Mode"},
                  "Choose UV rendering mode",
                  true,
                  {},
                  {},
                  {},
                  nullptr,
                  false},
        ParamCase{"geometryIndex",
                  kOfxParamTypeInteger,
                  {"Geometry Index", "Geo Index", "Geo Index"},
                  "Select which geometry to load (0 = All, 1+ = specific). Enabled for Generic/Tarrel, disabled for "
                  "Orvane.",
                  true,
                  std::vector<double>{0, 100},
                  std::vector<double>{0, 100},
                  {},
                  nullptr,
                  false},
        ParamCase{"faceCulling",
                  kOfxParamTypeChoice,
                  {"Face Culling", "Face Culling", "Face Culling"},
                  "Control which faces are rendered based on their orientation",
                  true,
                  {},
                  {},
                  {},
                  nullptr,
                  false},
        ParamCase{"filmOffsetH",
                  kOfxParamTypeDouble,
                  {"Film Offset H", "Film Offset H", "Film Offset H"},
                  "Manual horizontal film offset adjustment in mm. Added to the value from the Alembic camera.",
                  true,
                  kWide,
                  std::vector<double>{-100, 100},
                  0.1,
                  nullptr,
                  false},
        ParamCase{"filmOffsetV",
                  kOfxParamTypeDouble,
                  {"Film Offset V", "Film Offset V", "Film Offset V"},
                  "Manual vertical film offset adjustment in mm. Added to the value from the Alembic camera.",
                  true,
                  kWide,
                  std::vector<double>{-100, 100},
                  0.1,
                  nullptr,
                  false},
        ParamCase{"frameOffset",
                  kOfxParamTypeDouble,
                  {"Frame Offset", "Frame Offset", "Frame Offset"},
                  "Offset Alembic timeline by +/- frames. Auto-set to 1 for Generic/Tarrel, 0 for Orvane.",
                  true,
                  std::vector<double>{-1001, 1001},
                  std::vector<double>{-1001, 1001},
                  1.0,
                  kOfxParamDoubleTypeScale,
                  false},
        ParamCase{"frameRateOverride",
                  kOfxParamTypeBoolean,
                  {"Frame Rate Override", "FPS Override", "Frame Rate Override"},
                  "When enabled, use manual frame rate instead of timeline frame rate for Alembic playback",
                  true,
                  {},
                  {},
                  {},
                  nullptr,
                  false},
        ParamCase{"frameRate",
                  kOfxParamTypeChoice,
                  {"Frame Rate", "Frame Rate", "Frame Rate"},
                  "Manual frame rate for Alembic playback (only used when Frame Rate Override is enabled). "
                  "Drop-frame (DF) and non-drop-frame (NDF) options are provided for NTSC frame rates.",
                  true,
                  {},
                  {},
                  {},
                  nullptr,
                  false},
        ParamCase{
            "aboutGroup", kOfxParamTypeGroup, {"About", "About", "About"}, nullptr, false, {}, {}, {}, nullptr, false},
        ParamCase{"aboutText", kOfxParamTypeString, {"", "", ""}, nullptr, false, {}, {}, {}, nullptr, false}),
    [](const ::testing::TestParamInfo<ParamCase>& info) { return std::string(info.param.name); });

// A choice parameter's options in index order, each paired with its hint at the same index, so
// optionHints needs at least as many entries as options.
struct ChoiceCase {
    const char* name;
    Strings options;
    Strings optionHints;
};

class ChoiceDescription : public Description, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ChoiceDescription, OptionsInIndexOrderWithTheirHints)
{
    const ChoiceCase c = GetParam();
    ofxhost::PropertySet& p = paramOf(c.name).properties();
    EXPECT_EQ(p.strings(kOfxParamPropChoiceOption), c.options);
    // The standard has no per-option hint; each option's hint is carried in the parameter's hint.
    const std::string hint = p.string(kOfxParamPropHint);
    // Each "option: hint" pair must occur somewhere in the combined hint; the order of the pairs
    // within it is not checked.
    for (std::size_t i = 0; i < c.options.size(); ++i)
        EXPECT_NE(hint.find(c.options[i] + ": " + c.optionHints[i]), std::string::npos) << hint;
}

// frameRate has ten options, with drop-frame and non-drop-frame variants listed separately.
INSTANTIATE_TEST_SUITE_P(
    Choices, ChoiceDescription,
    ::testing::Values(ChoiceCase{"uvMode",
                                 {"Wireframe", "UV Unwrap", "UV Rewrap"},
                                 {"Render 3D wireframe overlay on source", "Unwrap 3D to UV space",
                                  "Rewrap UV texture onto 3D geometry"}},
                      ChoiceCase{"faceCulling",
                                 {"Front & Back", "Front Only", "Back Only"},
                                 {"Render all faces (no culling)", "Render only front-facing triangles",
                                  "Render only back-facing triangles"}},
                      ChoiceCase{"frameRate",
                                 {"23.976 fps", "24 fps", "25 fps", "29.97 fps DF", "29.97 fps NDF", "30 fps", "50 fps",
                                  "59.94 fps DF", "59.94 fps NDF", "60 fps"},
                                 {"23.976 fps - Film rate", "24 fps - Film standard", "25 fps - PAL standard",
                                  "29.97 fps Drop-frame - NTSC", "29.97 fps Non-drop-frame - NTSC", "30 fps",
                                  "50 fps - PAL high frame rate", "59.94 fps Drop-frame - NTSC high frame rate",
                                  "59.94 fps Non-drop-frame - NTSC high frame rate", "60 fps - High frame rate"}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// The Controls page is itself a parameter, which is why the set holds seventeen entries for
// sixteen children.
TEST_F(Description, OnePageHoldsEveryParameterInOrder)
{
    ofxhost::ParamSet& params = plugin_->describeInContext(kFilter).params();
    ofxhost::Param* page = params.find("Controls");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->type(), kOfxParamTypePage);
    const Strings children{"enableProjection",
                           "fov",
                           "posX",
                           "posY",
                           "posZ",
                           "alembicFile",
                           "uvMode",
                           "geometryIndex",
                           "faceCulling",
                           "filmOffsetH",
                           "filmOffsetV",
                           "frameOffset",
                           "frameRateOverride",
                           "frameRate",
                           "aboutGroup",
                           "aboutText"};
    // The page's children must list every parameter in exactly this order, which is also the order
    // of the parameter table above.
    EXPECT_EQ(page->properties().strings(kOfxParamPropPageChild), children);
    // Sixteen parameters and the page; no "gpuEnable" switch is described.
    EXPECT_EQ(params.params().size(), 17u);
    EXPECT_EQ(params.find("gpuEnable"), nullptr);
}

TEST_F(Description, TheAboutGroupHoldsTheReadOnlyAboutText)
{
    ofxhost::PropertySet& group = paramOf("aboutGroup").properties();
    // The about group starts closed.
    EXPECT_EQ(group.intValue(kOfxParamPropGroupOpen), 0);

    ofxhost::PropertySet& text = paramOf("aboutText").properties();
    EXPECT_EQ(text.string(kOfxParamPropParent), "aboutGroup");
    // The about text is disabled so it cannot be edited, and is shown as multi-line.
    EXPECT_EQ(text.intValue(kOfxParamPropEnabled), 0);
    EXPECT_EQ(text.string(kOfxParamPropStringMode), kOfxParamStringIsMultiLine);

    // The default must be exactly four lines with no trailing newline: a name-and-version line, a
    // maker line, an empty line, and a line starting "Email Support: ". With no newline at all,
    // first is npos and first + 1 wraps to 0, so second and third are also npos and the ASSERT
    // stops the test before any substr.
    const std::string about = text.string(kOfxParamPropDefault);
    const std::size_t first = about.find('\n');
    const std::size_t second = about.find('\n', first + 1);
    const std::size_t third = about.find('\n', second + 1);
    ASSERT_NE(third, std::string::npos) << about;
    EXPECT_EQ(about.substr(0, first), "Velmar v1.0.1");
    const std::string maker = about.substr(first + 1, second - first - 1);
    // The maker line only has to contain the grouping name and the year; the rest of its wording
    // is free.
    EXPECT_NE(maker.find("Brenmoor"), std::string::npos);
    EXPECT_NE(maker.find("2026"), std::string::npos);
    // An empty third line means the third newline comes straight after the second, for example
    // second 30 and third 31.
    EXPECT_EQ(third, second + 1) << "the third line is empty";
    EXPECT_EQ(about.substr(third + 1).rfind("Email Support: ", 0), 0u);
    EXPECT_EQ(about.find('\n', third + 1), std::string::npos) << "no newline at the end";
}

TEST_F(Description, TheScenePathMustNameAnExistingFile)
{
    ofxhost::PropertySet& p = paramOf("alembicFile").properties();
    // The scene path is a file-path string, and the host is told the file must already exist.
    EXPECT_EQ(p.string(kOfxParamPropStringMode), kOfxParamStringIsFilePath);
    EXPECT_EQ(p.intValue(kOfxParamPropStringFilePathExists), 1);
}

// Defaults read from a fresh filter-context instance. Choice values are indices, so frameRate 1 is
// the second option, 24 fps, and uvMode 0 is Wireframe. The fallback camera starts at z 100 with a
// 45 degree field of view.
TEST_F(Description, AFreshInstanceStartsFromTheDefaults)
{
    auto instance = makeInstance();
    EXPECT_TRUE(instance->boolParam("enableProjection"));
    EXPECT_EQ(instance->intParam("uvMode"), 0);
    EXPECT_EQ(instance->intParam("faceCulling"), 0);
    EXPECT_EQ(instance->intParam("geometryIndex"), 0);
    EXPECT_DOUBLE_EQ(instance->doubleParam("frameOffset"), 1.0);
    EXPECT_FALSE(instance->boolParam("frameRateOverride"));
    EXPECT_EQ(instance->intParam("frameRate"), 1);
    EXPECT_EQ(instance->stringParam("alembicFile"), "");
    EXPECT_DOUBLE_EQ(instance->doubleParam("fov"), 45.0);
    EXPECT_DOUBLE_EQ(instance->doubleParam("posX"), 0.0);
    EXPECT_DOUBLE_EQ(instance->doubleParam("posY"), 0.0);
    EXPECT_DOUBLE_EQ(instance->doubleParam("posZ"), 100.0);
    EXPECT_DOUBLE_EQ(instance->doubleParam("filmOffsetH"), 0.0);
    EXPECT_DOUBLE_EQ(instance->doubleParam("filmOffsetV"), 0.0);
}

} // namespace
} // namespace e2e
