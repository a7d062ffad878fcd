/*
 * Drives the test plug-in through the host, in process, one conversation per test: load and
 * describe, describe in a context, create and destroy instances, render, identity, regions of
 * interest and definition, parameter changes, and the image, property, timeline, progress and
 * memory suites. The fixture builds a fresh in-process `PluginBinary` and a `Plugin` on the shared
 * `Host` for every test. The plug-in reports what it saw through `testPluginRecord()`, which tests
 * read after the action under test. Images are connected to clips before `render`, and `render`
 * returns a `RenderResult` holding the status, the clips fetched and the images left unreleased.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "TestPlugin.h"
#include "ofxhost/Host.h"
#include "ofxhost/Instance.h"
#include "ofxhost/LogCapture.h"
#include "ofxhost/Plugin.h"

namespace {

using namespace ofxhost;

// The filter context has only Source and Output; the general context adds Matte.
constexpr const char* kFilter = "OfxImageEffectContextFilter";
constexpr const char* kGeneral = "OfxImageEffectContextGeneral";

// Only `time` is set; every other request field keeps its default.
RenderRequest atTime(double time)
{
    RenderRequest r;
    r.time = time;
    return r;
}

// `window` is in pixel coordinates; every other request field keeps its default.
RenderRequest inWindow(OfxRectI window)
{
    RenderRequest r;
    r.window = window;
    return r;
}

class ConversationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Built from entry-point functions rather than a shared library, so no bundle on disk is
        // needed.
        binary = PluginBinary::inProcess(testPluginCount, testPluginGet);
        plugin = std::make_unique<Plugin>(host, *binary);
        // Failing here stops the test and prints both the load status and the describe status.
        ASSERT_TRUE(plugin->ready()) << plugin->loadStatus() << " " << plugin->describeStatus();
    }

    // Members are destroyed in reverse order of declaration, so `plugin` goes before the `binary`
    // and `host` it was built from.
    Host host;
    std::unique_ptr<PluginBinary> binary;
    std::unique_ptr<Plugin> plugin;
};

TEST_F(ConversationTest, LoadAndDescribeReadBackWhatThePluginDeclared)
{
    EXPECT_EQ(plugin->identifier(), "org.velmar.test.invert");
    Effect& d = plugin->descriptor();
    EXPECT_EQ(d.properties().string("OfxImageEffectPluginPropGrouping"), "Velmar Tests");
    EXPECT_EQ(d.properties().strings("OfxImageEffectPropSupportedContexts"),
              (std::vector<std::string>{kFilter, kGeneral}));
    EXPECT_EQ(d.properties().string("OfxImageEffectPropOpenCLRenderSupported"), "true");
    // A value of 0 means the plug-in does its own threading, which the thread-pool render test
    // depends on.
    EXPECT_EQ(d.properties().intValue("OfxImageEffectPluginPropHostFrameThreading"), 0);

    // Returns a reference kept per context, which the last check of this test compares by address.
    Effect& general = plugin->describeInContext(kGeneral);
    std::vector<std::string> clips;
    for (const auto& c : general.clips())
        clips.push_back(c->name());
    EXPECT_EQ(clips, (std::vector<std::string>{"Source", "Output", "Matte"}));
    std::vector<std::string> params;
    for (const auto& p : general.params().params())
        params.push_back(p->name());
    EXPECT_EQ(params, (std::vector<std::string>{"gain", "enabled", "label", "mode", "tint", "rodWidth", "Controls"}));
    // A choice parameter; its options come back in declaration order.
    Param* mode = general.params().find("mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->properties().strings("OfxParamPropChoiceOption"), (std::vector<std::string>{"Invert", "Copy"}));
    // Describing a context again gives the same descriptor without a second action.
    EXPECT_EQ(&plugin->describeInContext(kGeneral), &general);
}

TEST_F(ConversationTest, MissingMandatorySuiteFailsTheLoad)
{
    HostOptions options;
    // Withholding one suite the plug-in requires makes its load action fail with
    // missing-host-feature. `createInstance` then throws instead of calling into a plug-in that
    // never loaded.
    options.withheldSuites = {"OfxMultiThreadSuite"};
    Host poor(options);
    Plugin p(poor, *binary);
    EXPECT_EQ(p.loadStatus(), kOfxStatErrMissingHostFeature);
    EXPECT_FALSE(p.ready());
    EXPECT_THROW(p.createInstance(kFilter), std::runtime_error);
}

TEST_F(ConversationTest, InstanceStartsWithDefaultsAndRefusesUnknownNames)
{
    auto inst = plugin->createInstance(kFilter);
    // The plug-in asked for a parameter and a clip that it never declared; these flags record that
    // the host refused both.
    EXPECT_TRUE(testPluginRecord().unknownParamRefused);
    EXPECT_TRUE(testPluginRecord().unknownClipRefused);
    EXPECT_EQ(testPluginRecord().instancesAlive, 1);
    EXPECT_DOUBLE_EQ(inst->doubleParam("gain"), 1.0);
    EXPECT_TRUE(inst->boolParam("enabled"));
    EXPECT_EQ(inst->stringParam("label"), "none");
    EXPECT_EQ(inst->param("tint").doubles(), (std::vector<double>{1.0, 0.5, 0.25}));
    EXPECT_EQ(inst->effect().properties().string("OfxImageEffectPropContext"), kFilter);
    EXPECT_EQ(inst->clip("Source").properties().intValue("OfxImageClipPropConnected"), 0);
    EXPECT_THROW(inst->setParam("noSuchParam", 1.0), std::invalid_argument);
    // The type must match the parameter, so a string for a double throws.
    EXPECT_THROW(inst->setParam("gain", std::string("text")), std::invalid_argument);
    EXPECT_THROW(inst->clip("Matte"), std::invalid_argument); // filter context has no matte
    // Destroying the instance runs the plug-in's destroy action, which is seen as the live count
    // falling back to 0.
    inst.reset();
    EXPECT_EQ(testPluginRecord().instancesAlive, 0);
}

TEST_F(ConversationTest, RendersEveryPixelTypeItSupportsThroughTheThreadPool)
{
    struct Case {
        BitDepth depth;
        Components components;
    };
    // Four depth and component pairs, each rendered on a new instance with its own source.
    for (Case c : {Case{BitDepth::Float, Components::RGBA}, Case{BitDepth::Byte, Components::RGBA},
                   Case{BitDepth::Float, Components::Alpha}, Case{BitDepth::Byte, Components::Alpha}}) {
        SCOPED_TRACE(std::string(bitDepthName(c.depth)) + " " + componentsName(c.components));
        auto inst = plugin->createInstance(kFilter);
        // Odd width and height, with a pattern fill, so every pixel has a distinct value to check.
        auto src = std::make_shared<Image>(c.depth, c.components, OfxRectI{0, 0, 33, 21});
        src->fillPattern(7);
        inst->connect("Source", src);
        inst->setParam("gain", 0.5);
        // Cleared so the single-message check below sees only this render's log.
        host.clearMessages();
        RenderResult r = inst->render(atTime(3.0));
        ASSERT_TRUE(r.ok()) << r.status;
        EXPECT_TRUE(r.renderCalled);
        EXPECT_EQ(r.unreleasedImages, 0);
        // Each fetched image is recorded as clip@time in fetch order; the plug-in fetches Output
        // before Source.
        EXPECT_EQ(r.fetched, (std::vector<std::string>{"Output@3", "Source@3"}));
        ImagePtr out = inst->output();
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->depth(), c.depth);
        EXPECT_EQ(out->components(), c.components);
        EXPECT_EQ(out->width(), 33);
        // Byte output is quantised to 1/255 steps, so one step of error is allowed; float is
        // nearly exact.
        const float tol = c.depth == BitDepth::Byte ? 1.0f / 255 : 1e-6f;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 33; ++x) {
                auto s = src->pixel(x, y);
                auto o = out->pixel(x, y);
                for (int k = 0; k < componentCount(c.components); ++k)
                    ASSERT_NEAR(o[static_cast<size_t>(k)], 0.5f * (1.0f - s[static_cast<size_t>(k)]), tol)
                        << x << "," << y << " channel " << k;
            }
        const auto& rec = testPluginRecord();
        // The plug-in splits the work into one band per CPU the multithread suite reports, and
        // every band it spawned must have run.
        EXPECT_EQ(static_cast<unsigned>(rec.bandsRun), rec.lastNumCPUs);
        EXPECT_EQ(rec.spawnedBands, rec.bandsRun);
        const auto messages = host.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].type, "OfxMessageLog");
        EXPECT_EQ(messages[0].text, "rendered " + std::to_string(rec.bandsRun) + " bands at 3.0");
        // The log message carries the instance's own effect handle.
        EXPECT_EQ(messages[0].effect, static_cast<void*>(inst->handle()));
    }
}

TEST_F(ConversationTest, RenderWindowLimitsWhatIsWritten)
{
    auto inst = plugin->createInstance(kFilter);
    auto src = makeImage(BitDepth::Float, Components::RGBA, 16, 16);
    src->fill({0.0f, 0.0f, 0.0f, 0.0f});
    inst->connect("Source", src);
    // The window {4,4,8,6} covers x from 4 to 7 and y from 4 to 5. Inside it, the zero source
    // inverts to 1 at gain 1. Column 3 and row 6 lie outside it and keep the output's initial
    // zero.
    RenderResult r = inst->render(inWindow(OfxRectI{4, 4, 8, 6}));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(inst->output()->pixel(4, 4)[0], 1.0f);
    EXPECT_EQ(inst->output()->pixel(7, 5)[3], 1.0f);
    EXPECT_EQ(inst->output()->pixel(3, 4)[0], 0.0f);
    EXPECT_EQ(inst->output()->pixel(4, 6)[0], 0.0f);
}

TEST_F(ConversationTest, OutputFollowsThePluginsRegionOfDefinition)
{
    auto inst = plugin->createInstance(kFilter);
    inst->connect("Source", makeImage(BitDepth::Float, Components::RGBA, 64, 64));
    // `regionWidth` is the script name of the `rodWidth` parameter, so both names reach the same
    // value.
    inst->setParam("regionWidth", 12.0); // by its script name
    EXPECT_DOUBLE_EQ(inst->doubleParam("rodWidth"), 12.0);
    RenderRequest half;
    half.renderScale = {0.5, 0.5};
    RenderResult r = inst->render(half);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.regionOfDefinitionStatus, kOfxStatOK);
    // The plug-in's region of definition is 12 canonical units wide. At render scale 0.5 that
    // becomes 12 × 0.5 = 6 pixels.
    EXPECT_EQ(inst->output()->width(), 6); // canonical 12 at half resolution
    EXPECT_EQ(inst->output()->height(), 6);
}

TEST_F(ConversationTest, AbsurdRegionsAndScalesAreRefusedWithoutAllocating)
{
    auto inst = plugin->createInstance(kFilter);
    inst->connect("Source", makeImage(BitDepth::Float, Components::RGBA, 8, 8));
    struct Case {
        double rodWidth;
        OfxPointD scale;
    };
    // Each case has either a region width that is huge, infinite or negative, or a render scale
    // with a zero, negative or NaN component.
    const Case cases[] = {
        {1e30, {1.0, 1.0}}, {std::numeric_limits<double>::infinity(), {1.0, 1.0}},
        {-5.0, {1.0, 1.0}}, {0.0, {0.0, 1.0}},
        {0.0, {1.0, -1.0}}, {0.0, {std::numeric_limits<double>::quiet_NaN(), 1.0}},
    };
    for (const Case& c : cases) {
        inst->setParam("rodWidth", c.rodWidth);
        RenderRequest r;
        r.renderScale = c.scale;
        RenderResult result = inst->render(r);
        EXPECT_EQ(result.status, kOfxStatErrValue) << c.rodWidth << " " << c.scale.x << "," << c.scale.y;
        // The host refuses the request before the render action runs.
        EXPECT_FALSE(result.renderCalled);
    }
}

TEST_F(ConversationTest, IdentityAnswerCopiesTheSourceWithoutRendering)
{
    auto inst = plugin->createInstance(kFilter);
    auto src = makeImage(BitDepth::Byte, Components::RGBA, 8, 8);
    src->fillPattern(3);
    inst->connect("Source", src);
    // With `enabled` false, the plug-in answers its identity action with Source at the same time.
    // The host copies Source into the output instead of rendering.
    inst->setParam("enabled", false);
    RenderResult r = inst->render(atTime(5.0));
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.identity);
    EXPECT_EQ(r.identityClip, "Source");
    EXPECT_DOUBLE_EQ(r.identityTime, 5.0);
    EXPECT_FALSE(r.renderCalled);
    EXPECT_EQ(inst->output()->pixel(6, 2), src->pixel(6, 2));
}

TEST_F(ConversationTest, RegionsOfInterestListOnlyWhatThePluginSet)
{
    auto inst = plugin->createInstance(kGeneral);
    auto src = makeImage(BitDepth::Float, Components::RGBA, 10, 6);
    inst->connect("Source", src);
    // Matte is connected too, but the plug-in sets a region of interest only for Source, so the
    // map holds one entry.
    inst->connect("Matte", makeImage(BitDepth::Float, Components::Alpha, 10, 6));
    RenderResult r = inst->render(inWindow(OfxRectI{2, 1, 6, 5}));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.regionsOfInterest.size(), 1u);
    const OfxRectD roi = r.regionsOfInterest.at("Source");
    // At scale 1, the region of interest equals the render window {2,1,6,5}.
    EXPECT_DOUBLE_EQ(roi.x1, 2.0);
    EXPECT_DOUBLE_EQ(roi.y2, 5.0);
    // No RoD answer from the plug-in: the host default is the Source's.
    EXPECT_EQ(r.regionOfDefinitionStatus, kOfxStatReplyDefault);
    // The default region comes from the 10×6 Source, so x2 is 10.
    EXPECT_DOUBLE_EQ(r.regionOfDefinition.x2, 10.0);
}

TEST_F(ConversationTest, MismatchedImagesAndMissingSourceFailTheRender)
{
    auto inst = plugin->createInstance(kFilter);
    inst->connect("Source", makeImage(BitDepth::Byte, Components::RGBA, 4, 4));
    // A byte source with a float output is a format mismatch. The render fails, but every fetched
    // image is still released.
    inst->setOutputFormat(BitDepth::Float, Components::RGBA);
    RenderResult r = inst->render();
    EXPECT_EQ(r.status, kOfxStatErrImageFormat);
    EXPECT_EQ(r.unreleasedImages, 0);
    EXPECT_EQ(inst->clip("Output").properties().string("OfxImageEffectPropPixelDepth"), "OfxBitDepthFloat");

    // Disconnecting resets the clip's pixel depth to None, and a render without Source fails.
    inst->disconnect("Source");
    EXPECT_EQ(inst->clip("Source").properties().string("OfxImageEffectPropPixelDepth"), "OfxBitDepthNone");
    r = inst->render();
    EXPECT_EQ(r.status, kOfxStatFailed);
    EXPECT_EQ(r.unreleasedImages, 0);
}

TEST_F(ConversationTest, ImagesPerTimeAreDeliveredAtTheirTimeOnly)
{
    auto inst = plugin->createInstance(kFilter);
    auto a = makeImage(BitDepth::Float, Components::Alpha, 2, 2);
    a->fill({0.25f, 0, 0, 0});
    // `connectAt` binds the image only at time 1.0. At gain 1, 0.25 inverts to 0.75. At time 2.0
    // Source has no image, so the render fails.
    inst->connectAt("Source", 1.0, a);
    inst->setOutput(makeImage(BitDepth::Float, Components::Alpha, 2, 2));
    EXPECT_TRUE(inst->render(atTime(1.0)).ok());
    EXPECT_FLOAT_EQ(inst->output()->pixel(1, 1)[0], 0.75f);
    EXPECT_EQ(inst->render(atTime(2.0)).status, kOfxStatFailed);
}

TEST_F(ConversationTest, ParameterChangesReachThePlugin)
{
    auto inst = plugin->createInstance(kFilter);
    inst->setParam("label", "hello");
    // The plug-in records the call and the parameter name, but gives the default reply. The value
    // set before the call is kept.
    EXPECT_EQ(inst->notifyParamChanged("label"), kOfxStatReplyDefault);
    EXPECT_EQ(testPluginRecord().changedCalls, 1);
    EXPECT_STREQ(testPluginRecord().lastChangedName, "label");
    EXPECT_EQ(inst->stringParam("label"), "hello");
}

TEST_F(ConversationTest, AbortFlagIsVisibleThroughTheSuite)
{
    auto inst = plugin->createInstance(kFilter);
    auto* suite = static_cast<const OfxImageEffectSuiteV1*>(host.fetchSuite("OfxImageEffectSuite", 1));
    EXPECT_EQ(suite->abort(inst->handle()), 0);
    // The flag is read per instance through the suite's `abort`.
    inst->setAbort(true);
    EXPECT_EQ(suite->abort(inst->handle()), 1);
    int local = 0;
    // A handle that is no instance reads as not aborted rather than being dereferenced as one.
    EXPECT_EQ(suite->abort(reinterpret_cast<OfxImageEffectHandle>(&local)), 0);
}

TEST_F(ConversationTest, UnloadThenReloadFetchesThePluginAgain)
{
    EXPECT_EQ(plugin->unload(), kOfxStatOK);
    EXPECT_EQ(testPluginRecord().unloads, 1);
    EXPECT_FALSE(plugin->loaded());
    // Once unloaded, actions are refused with a bad-handle status rather than sent to the plug-in.
    EXPECT_EQ(plugin->callAction("OfxActionDescribe", nullptr, nullptr, nullptr), kOfxStatErrBadHandle);
    plugin->reload();
    EXPECT_TRUE(plugin->ready());
    EXPECT_EQ(testPluginRecord().loads, 1);
    auto inst = plugin->createInstance(kFilter);
    EXPECT_TRUE(inst->created());
}

TEST_F(ConversationTest, UnreleasedImagesAreCountedAndDieWithTheirInstance)
{
    auto* suite = static_cast<const OfxImageEffectSuiteV1*>(host.fetchSuite("OfxImageEffectSuite", 1));
    auto* props = static_cast<const OfxPropertySuiteV1*>(host.fetchSuite("OfxPropertySuite", 1));
    auto inst = plugin->createInstance(kFilter);
    inst->connect("Source", makeImage(BitDepth::Short, Components::RGBA, 6, 4));
    OfxImageClipHandle clip = nullptr;
    ASSERT_EQ(suite->clipGetHandle(inst->handle(), "Source", &clip, nullptr), kOfxStatOK);
    OfxPropertySetHandle a = nullptr, b = nullptr;
    // Each `clipGetImage` adds one to the effect's count of outstanding images and returns its own
    // property-set handle.
    ASSERT_EQ(suite->clipGetImage(clip, 0.0, nullptr, &a), kOfxStatOK);
    ASSERT_EQ(suite->clipGetImage(clip, 0.0, nullptr, &b), kOfxStatOK);
    EXPECT_NE(a, b); // a new handle per fetch
    int rowBytes = 0;
    char* depth = nullptr;
    EXPECT_EQ(props->propGetInt(a, "OfxImagePropRowBytes", 0, &rowBytes), kOfxStatOK);
    // Short RGBA takes 4 channels × 2 bytes = 8 bytes per pixel, so a 6-pixel row is 48 bytes.
    EXPECT_EQ(rowBytes, 6 * 8);
    EXPECT_EQ(props->propGetString(a, "OfxImageEffectPropPixelDepth", 0, &depth), kOfxStatOK);
    EXPECT_STREQ(depth, "OfxBitDepthShort");
    EXPECT_EQ(inst->effect().outstandingImages.load(), 2);
    EXPECT_EQ(suite->clipReleaseImage(a), kOfxStatOK);
    EXPECT_EQ(suite->clipReleaseImage(a), kOfxStatErrBadHandle); // released twice
    // Destroying the instance drops its unreleased images. After that, `b` is refused both for
    // release and for property reads.
    inst.reset();                                                // `b` was never released
    EXPECT_EQ(suite->clipReleaseImage(b), kOfxStatErrBadHandle);
    EXPECT_EQ(props->propGetInt(b, "OfxImagePropRowBytes", 0, &rowBytes), kOfxStatErrBadHandle);
}

TEST_F(ConversationTest, ClipRegionOfDefinitionIsInCanonicalCoordinates)
{
    auto* suite = static_cast<const OfxImageEffectSuiteV1*>(host.fetchSuite("OfxImageEffectSuite", 1));
    auto inst = plugin->createInstance(kFilter);
    struct Case {
        OfxRectI pixels;
        double par;
        OfxPointD scale;
        OfxRectD canonical;
    };
    // Canonical coordinates are pixel coordinates divided by render scale, and x is also
    // multiplied by pixel aspect ratio. Row 2: 10 / 0.5 = 20 and 70 / 0.5 = 140. Row 4: −4 × 0.5 /
    // 0.5 = −4 and 8 / 0.25 = 32.
    const Case cases[] = {
        {{0, 0, 100, 50}, 1.0, {1.0, 1.0}, {0, 0, 100, 50}},
        {{10, 20, 110, 70}, 1.0, {0.5, 0.5}, {20, 40, 220, 140}}, // half-resolution pixels
        {{0, 0, 100, 50}, 2.0, {1.0, 1.0}, {0, 0, 200, 50}},      // wide pixels widen x only
        {{-4, 0, 4, 8}, 0.5, {0.5, 0.25}, {-4, 0, 4, 32}},
    };
    for (const Case& c : cases) {
        auto image = std::make_shared<Image>(BitDepth::Float, Components::RGBA, c.pixels);
        image->pixelAspectRatio = c.par;
        image->renderScale = c.scale;
        // Reconnecting replaces the previous case's image on the same clip.
        inst->connect("Source", image);
        OfxImageClipHandle clip = nullptr;
        ASSERT_EQ(suite->clipGetHandle(inst->handle(), "Source", &clip, nullptr), kOfxStatOK);
        OfxRectD rod{};
        ASSERT_EQ(suite->clipGetRegionOfDefinition(clip, 0.0, &rod), kOfxStatOK);
        EXPECT_DOUBLE_EQ(rod.x1, c.canonical.x1);
        EXPECT_DOUBLE_EQ(rod.y1, c.canonical.y1);
        EXPECT_DOUBLE_EQ(rod.x2, c.canonical.x2);
        EXPECT_DOUBLE_EQ(rod.y2, c.canonical.y2);
    }
    inst->disconnect("Source");
    OfxImageClipHandle clip = nullptr;
    suite->clipGetHandle(inst->handle(), "Source", &clip, nullptr);
    OfxRectD rod{};
    // A disconnected clip has no region of definition, so the call fails.
    EXPECT_EQ(suite->clipGetRegionOfDefinition(clip, 0.0, &rod), kOfxStatFailed);
}

TEST_F(ConversationTest, ParameterValuesBelongToTheirInstance)
{
    auto a = plugin->createInstance(kFilter);
    auto b = plugin->createInstance(kFilter);
    auto src = makeImage(BitDepth::Float, Components::Alpha, 3, 3);
    // Both instances share one zero source. Their outputs are 0.25 × (1 − 0) = 0.25 and 2.0 × 1 =
    // 2.0, which also shows float output is not clamped to 1.
    src->fill({0.0f, 0, 0, 0});
    a->connect("Source", src);
    b->connect("Source", src);
    a->setParam("gain", 0.25);
    b->setParam("gain", 2.0);
    ASSERT_TRUE(a->render().ok());
    ASSERT_TRUE(b->render().ok());
    EXPECT_FLOAT_EQ(a->output()->pixel(1, 1)[0], 0.25f);
    EXPECT_FLOAT_EQ(b->output()->pixel(1, 1)[0], 2.0f);
    // Each instance renders into an image of its own.
    EXPECT_NE(a->output(), b->output());
}

TEST_F(ConversationTest, TimelineAndProgressSuitesAnswerForTheInstance)
{
    InstanceOptions options;
    options.frameRange = {10.0, 40.0};
    options.frameRate = 25.0;
    auto inst = plugin->createInstance(kFilter, options);
    EXPECT_DOUBLE_EQ(inst->effect().properties().doubleValue("OfxImageEffectPropFrameRate"), 25.0);
    EXPECT_DOUBLE_EQ(inst->clip("Source").properties().doubleValue("OfxImageEffectPropFrameRate"), 25.0);
    auto* timeline = static_cast<const OfxTimeLineSuiteV1*>(host.fetchSuite("OfxTimeLineSuite", 1));
    double t = -1, first = 0, last = 0;
    ASSERT_EQ(timeline->getTime(inst->handle(), &t), kOfxStatOK);
    // Before any render, the current time is the start of the frame range.
    EXPECT_DOUBLE_EQ(t, 10.0);
    inst->connect("Source", makeImage(BitDepth::Float, Components::RGBA, 2, 2));
    RenderRequest r;
    r.time = 17.0;
    inst->render(r);
    // A render moves the instance's current time to the request's time.
    timeline->getTime(inst->handle(), &t);
    EXPECT_DOUBLE_EQ(t, 17.0);
    ASSERT_EQ(timeline->getTimeBounds(inst->handle(), &first, &last), kOfxStatOK);
    EXPECT_DOUBLE_EQ(first, 10.0);
    EXPECT_DOUBLE_EQ(last, 40.0);
    int local = 0;
    // Any pointer that is not an instance handle is refused.
    EXPECT_EQ(timeline->getTime(&local, &t), kOfxStatErrBadHandle);

    auto* progress = static_cast<const OfxProgressSuiteV2*>(host.fetchSuite("OfxProgressSuite", 2));
    ASSERT_EQ(progress->progressStart(inst->handle(), "Loading", "id"), kOfxStatOK);
    EXPECT_EQ(progress->progressUpdate(inst->handle(), 0.5), kOfxStatOK);
    // Once cancelled, `progressUpdate` answers ReplyNo, but the update is still recorded.
    host.setProgressCancelled(true);
    EXPECT_EQ(progress->progressUpdate(inst->handle(), 0.75), kOfxStatReplyNo);
    EXPECT_EQ(progress->progressEnd(inst->handle()), kOfxStatOK);
    const auto records = host.progress();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].label, "Loading");
    EXPECT_EQ(records[0].updates, (std::vector<double>{0.5, 0.75}));
    EXPECT_TRUE(records[0].ended);
}

TEST_F(ConversationTest, ImageSuiteRefusesBadHandlesAndCountsMemoryLocks)
{
    auto* suite = static_cast<const OfxImageEffectSuiteV1*>(host.fetchSuite("OfxImageEffectSuite", 1));
    int local = 0;
    auto badClip = reinterpret_cast<OfxImageClipHandle>(&local);
    OfxPropertySetHandle props = nullptr;
    EXPECT_EQ(suite->clipGetImage(badClip, 0.0, nullptr, &props), kOfxStatErrBadHandle);
    EXPECT_EQ(suite->clipReleaseImage(reinterpret_cast<OfxPropertySetHandle>(&local)), kOfxStatErrBadHandle);
    OfxRectD rod{};
    EXPECT_EQ(suite->clipGetRegionOfDefinition(badClip, 0.0, &rod), kOfxStatErrBadHandle);

    OfxImageMemoryHandle mem = nullptr;
    // The instance handle may be null for memory allocation.
    ASSERT_EQ(suite->imageMemoryAlloc(nullptr, 64, &mem), kOfxStatOK);
    void* p1 = nullptr;
    void* p2 = nullptr;
    ASSERT_EQ(suite->imageMemoryLock(mem, &p1), kOfxStatOK);
    // Locking twice returns the same pointer, which is 16-byte aligned.
    ASSERT_EQ(suite->imageMemoryLock(mem, &p2), kOfxStatOK);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p1) % 16, 0u);
    EXPECT_EQ(suite->imageMemoryUnlock(mem), kOfxStatOK);
    // After the free, the handle is gone, so a later lock is refused.
    EXPECT_EQ(suite->imageMemoryFree(mem), kOfxStatOK); // frees even while locked
    EXPECT_EQ(suite->imageMemoryLock(mem, &p1), kOfxStatErrBadHandle);
}

TEST_F(ConversationTest, InstancesAreCreatedAndDestroyedSafelyFromSeveralThreads)
{
    // Each thread starts with a context not described yet, so describe-in-context races too.
    constexpr int kThreads = 4;
    // Four threads run 40 rounds each, alternating between the filter and general contexts, and
    // each instance is destroyed at the end of its round.
    constexpr int kRounds = 40;
    // Failures are counted atomically and checked after the join, so every thread's result is
    // reported from the test thread.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                try {
                    auto instance = plugin->createInstance((t + round) % 2 ? kFilter : kGeneral);
                    if (!instance->created() || plugin->liveInstances() < 1)
                        failures++;
                } catch (const std::exception&) {
                    failures++;
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(plugin->liveInstances(), 0);
    // The plug-in counts its instances without a lock of its own: only serialised actions keep it right.
    EXPECT_EQ(testPluginRecord().instancesAlive, 0);
    // Only one descriptor per context may exist after the race, so describing again returns the
    // stored one.
    EXPECT_EQ(&plugin->describeInContext(kFilter), plugin->contextDescriptor(kFilter));
}

} // namespace
