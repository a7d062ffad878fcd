#include "BundleFixture.h"

#include "ofx/c/OfxApi.h"

#include <map>

namespace e2e {
namespace {

class InstanceActions : public BundleTest {
protected:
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
    ofxhost::LogCapture log;
    auto instance = makeInstance();
    ASSERT_TRUE(instance->created());
    const std::string created = log.debugText();
    EXPECT_EQ(created, "[OFX] === BasicExamplePluginFactory::createInstance called ===\n"
                       "[OFX] === Velmar Plugin Constructor Called ===\n"
                       "[OFX] Plugin initialized successfully\n");
    instance.reset();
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
    double time = -1.0;

    instance->setParam("enableProjection", false);
    EXPECT_EQ(instance->isIdentity(7.5, window, {1.0, 1.0}, clip, time), kOfxStatOK);
    EXPECT_EQ(clip, "Source");
    EXPECT_DOUBLE_EQ(time, 7.5);

    instance->setParam("enableProjection", true);
    clip.clear();
    EXPECT_EQ(instance->isIdentity(7.5, window, {1.0, 1.0}, clip, time), kOfxStatReplyDefault);
}

TEST_F(InstanceActions, RegionOfDefinitionIsTheSources)
{
    auto instance = makeInstance();
    ofxhost::ImagePtr source = std::make_shared<ofxhost::Image>(ofxhost::BitDepth::Float, ofxhost::Components::RGBA,
                                                                OfxRectI{-16, 8, 304, 248});
    instance->connect("Source", source);
    for (const char* scene : {"", "demo_scene.abc"}) {
        instance->setParam("alembicFile", std::string(*scene ? kDataDir + "/alembic/" + scene : ""));
        OfxRectD rod{};
        EXPECT_EQ(instance->regionOfDefinition(3.0, {1.0, 1.0}, rod), kOfxStatOK);
        EXPECT_DOUBLE_EQ(rod.x1, -16.0);
        EXPECT_DOUBLE_EQ(rod.y1, 8.0);
        EXPECT_DOUBLE_EQ(rod.x2, 304.0);
        EXPECT_DOUBLE_EQ(rod.y2, 248.0);
    }
}

TEST_F(InstanceActions, RegionsOfInterestNameTheSourceAndAConnectedMatteOnly)
{
    auto instance = makeInstance();
    instance->connect("Source", sourceImage(100, 50));
    instance->connect("UVTexture", sourceImage(100, 50));
    instance->setParam("uvMode", 2);
    const OfxRectD roi{5.0, 6.0, 70.0, 40.0};
    auto same = [&](const OfxRectD& r) { return r.x1 == roi.x1 && r.y1 == roi.y1 && r.x2 == roi.x2 && r.y2 == roi.y2; };

    std::map<std::string, OfxRectD> rois;
    EXPECT_EQ(instance->regionsOfInterest(0.0, {1.0, 1.0}, roi, rois), kOfxStatOK);
    ASSERT_EQ(rois.size(), 1u);
    EXPECT_TRUE(same(rois.at("Source")));

    ofxhost::ImagePtr matte = ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::Alpha, 100, 50);
    instance->connect("Matte", matte);
    rois.clear();
    EXPECT_EQ(instance->regionsOfInterest(0.0, {1.0, 1.0}, roi, rois), kOfxStatOK);
    ASSERT_EQ(rois.size(), 2u);
    EXPECT_TRUE(same(rois.at("Source")));
    EXPECT_TRUE(same(rois.at("Matte")));
}

TEST_F(InstanceActions, PaintContextAsksForTheBrushClip)
{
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
        instance->notifyParamChanged(name, 2.0);
        EXPECT_EQ(log.debugText(), std::string("[OFX] changedParam called: ") + name + "\n");
    }
    ofxhost::LogCapture log;
    instance->notifyClipChanged("Source", 2.0);
    EXPECT_EQ(log.debugText(), "");
}

} // namespace
} // namespace e2e
