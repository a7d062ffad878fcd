/*
 * Drives single plugin actions through the host and checks what each returns or logs: the lines
 * written on creation and destruction, creation in each context, the identity answer, the region
 * of definition, the regions of interest per UV mode and clip set, and the log line per parameter
 * change. Each test makes its own instance, and each LogCapture is made before the action whose
 * output it should hold.
 */
#include "BundleFixture.h"

#include "ofx/c/OfxApi.h"

#include <map>

namespace e2e {
namespace {

class InstanceActions : public BundleTest {
protected:
    // Float RGBA image with a fixed pattern seed, so every test that connects it sees the same
    // pixels.
    static ofxhost::ImagePtr sourceImage(int width, int height)
    {
        ofxhost::ImagePtr image =
            ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, width, height);
        image->fillPattern(7);
        return image;
    }
};

TEST_F(InstanceActions, CreationAndDestructionAreLogged)
{
    // Made before the instance so that the constructor's lines are captured too.
    ofxhost::LogCapture log;
    auto instance = makeInstance();
    ASSERT_TRUE(instance->created());
    const std::string created = log.debugText();
    EXPECT_EQ(created, "[OFX] === BasicExamplePluginFactory::createInstance called ===\n"
                       "[OFX] === Velmar Plugin Constructor Called ===\n"
                       "[OFX] Plugin initialized successfully\n");
    instance.reset();
    // Destruction must add exactly one line after the creation text, with nothing in between.
    EXPECT_EQ(log.debugText(), created + "[OFX] === Velmar Plugin Destructor Called ===\n");
}

TEST_F(InstanceActions, EveryContextBuildsAnInstanceWithoutAGpuSwitch)
{
    for (const char* context : {kFilter, kGeneral, kPaint}) {
        auto instance = makeInstance(context);
        EXPECT_EQ(instance->createStatus(), kOfxStatOK) << context;
        // The instance looks up an optional "gpuEnable" switch; the host has none and creation still succeeds.
        EXPECT_FALSE(instance->hasParam("gpuEnable")) << context;
    }
}

TEST_F(InstanceActions, ProjectionOffMakesTheSourceTheIdentity)
{
    auto instance = makeInstance();
    instance->connect("Source", sourceImage(64, 32));
    const OfxRectI window{0, 0, 64, 32};
    std::string clip;
    // Starts at -1 so the check below shows the action wrote the time rather than leaving it.
    double time = -1.0;

    instance->setParam("enableProjection", false);
    EXPECT_EQ(instance->isIdentity(7.5, window, {1.0, 1.0}, clip, time), kOfxStatOK);
    EXPECT_EQ(clip, "Source");
    EXPECT_DOUBLE_EQ(time, 7.5);

    instance->setParam("enableProjection", true);
    // Cleared so a Source left over from the first call is not mistaken for a reply. With
    // projection on, only the default-reply status is checked.
    clip.clear();
    EXPECT_EQ(instance->isIdentity(7.5, window, {1.0, 1.0}, clip, time), kOfxStatReplyDefault);
}

TEST_F(InstanceActions, RegionOfDefinitionIsTheSources)
{
    auto instance = makeInstance();
    // A source with a non-zero origin, so a region of definition built from the origin or the size
    // alone would not match.
    ofxhost::ImagePtr source = std::make_shared<ofxhost::Image>(ofxhost::BitDepth::Float, ofxhost::Components::RGBA,
                                                                OfxRectI{-16, 8, 304, 248});
    instance->connect("Source", source);
    for (const char* scene : {"", "demo_scene.abc"}) {
        // An empty name gives an empty path. The demo scene checks that loading a scene leaves the
        // region unchanged.
        instance->setParam("alembicFile", std::string(*scene ? kDataDir + "/alembic/" + scene : ""));
        OfxRectD rod{};
        EXPECT_EQ(instance->regionOfDefinition(3.0, {1.0, 1.0}, rod), kOfxStatOK);
        EXPECT_DOUBLE_EQ(rod.x1, -16.0);
        EXPECT_DOUBLE_EQ(rod.y1, 8.0);
        EXPECT_DOUBLE_EQ(rod.x2, 304.0);
        EXPECT_DOUBLE_EQ(rod.y2, 248.0);
    }
}

// Wireframe reads the Source under the window; UV Unwrap and the internal unwrap read the whole plate,
// UV Rewrap the whole texture and the whole matte (sampled in texture space), whatever the window.
TEST_F(InstanceActions, RegionsOfInterestFollowWhatEachModeReads)
{
    // None means the clip must be absent from the reply, Window means it gets the requested
    // region, and Whole means it gets the clip's full bounds.
    enum Ask { None, Window, Whole };
    const struct {
        const char* name;
        int uvMode;
        bool projection, texture, matte;
        Ask source, uvTexture, matteAsk;
    } cases[] = {
        {"wireframe", 0, true, true, false, Window, None, None},
        {"wireframe with matte", 0, true, false, true, Window, None, Window},
        {"unwrap", 1, true, true, true, Whole, None, Window},
        {"rewrap without texture", 2, true, false, false, Whole, None, None},
        {"rewrap with texture", 2, true, true, false, Window, Whole, None},
        {"rewrap with texture and matte", 2, true, true, true, Window, Whole, Whole},
        {"projection off", 1, false, true, true, Window, None, Window},
    };
    // Differs from every whole bound below, so Window and Whole answers can be told apart.
    const OfxRectD roi{5.0, 6.0, 70.0, 40.0};
    // These must match the sizes of the images connected in the loop: 100 by 50, 64 by 32 and 80
    // by 40.
    const std::map<std::string, OfxRectD> wholes{{"Source", {0, 0, 100, 50}},
                                                 {"UVTexture", {0, 0, 64, 32}},
                                                 {"Matte", {0, 0, 80, 40}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto instance = makeInstance();
        instance->connect("Source", sourceImage(100, 50));
        if (c.texture)
            instance->connect("UVTexture", sourceImage(64, 32));
        if (c.matte)
            instance->connect("Matte",
                              ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::Alpha, 80, 40));
        instance->setParam("uvMode", c.uvMode);
        instance->setParam("enableProjection", c.projection);
        std::map<std::string, OfxRectD> rois;
        ASSERT_EQ(instance->regionsOfInterest(0.0, {1.0, 1.0}, roi, rois), kOfxStatOK);
        // Each clip is checked against the case's expectation, including clips left unconnected.
        for (const auto& [clip, ask] :
             {std::pair{"Source", c.source}, std::pair{"UVTexture", c.uvTexture}, std::pair{"Matte", c.matteAsk}}) {
            SCOPED_TRACE(clip);
            // A clip with no request must have no entry at all, not an empty rectangle.
            ASSERT_EQ(rois.count(clip), ask == None ? 0u : 1u);
            if (ask == None)
                continue;
            const OfxRectD want = ask == Window ? roi : wholes.at(clip);
            const OfxRectD got = rois.at(clip);
            EXPECT_EQ(got.x1, want.x1);
            EXPECT_EQ(got.y1, want.y1);
            EXPECT_EQ(got.x2, want.x2);
            EXPECT_EQ(got.y2, want.y2);
        }
    }
}

TEST_F(InstanceActions, PaintContextAsksForTheBrushClip)
{
    // In the paint context the reply must include the Brush clip as well as Source.
    auto instance = makeInstance(kPaint);
    instance->connect("Source", sourceImage(40, 30));
    instance->connect("Brush", ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::Alpha, 40, 30));
    std::map<std::string, OfxRectD> rois;
    EXPECT_EQ(instance->regionsOfInterest(0.0, {1.0, 1.0}, OfxRectD{0, 0, 40, 30}, rois), kOfxStatOK);
    EXPECT_EQ(rois.count("Brush"), 1u);
    EXPECT_EQ(rois.count("Source"), 1u);
}

TEST_F(InstanceActions, EveryParameterChangeLogsOneLineWithItsName)
{
    auto instance = makeInstance();
    for (const char* name : {"enableProjection", "fov", "posZ", "alembicFile", "uvMode", "frameRate", "aboutText"}) {
        ofxhost::LogCapture log;
        // Each name gets exactly one line naming it, whatever the parameter's type.
        instance->notifyParamChanged(name, 2.0);
        EXPECT_EQ(log.debugText(), std::string("[OFX] changedParam called: ") + name + "\n");
    }
    ofxhost::LogCapture log;
    // A clip change is not logged at all.
    instance->notifyClipChanged("Source", 2.0);
    EXPECT_EQ(log.debugText(), "");
}

} // namespace
} // namespace e2e
