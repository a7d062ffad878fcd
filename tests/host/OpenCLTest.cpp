/*
 * Tests OpenCL rendering of the test plug-in. With a device attached, images reach the plug-in as
 * OpenCL buffers on the host's command queue, and the result comes back into the host image.
 * Without a device, a render flagged for OpenCL gets no images at all. Each test builds its own
 * host, in-process plug-in and filter instance.
 */
#include <gtest/gtest.h>

#include "TestPlugin.h"
#include "ofxhost/Host.h"
#include "ofxhost/Instance.h"
#include "ofxhost/OpenCLDevice.h"
#include "ofxhost/Plugin.h"

namespace {

using namespace ofxhost;

// Returns null instead of throwing when no device can be set up, so the test can skip.
std::unique_ptr<OpenCLDevice> makeDevice()
{
    try {
        return std::make_unique<OpenCLDevice>();
    } catch (const std::exception&) {
        return nullptr;
    }
}

TEST(OpenCLTest, ImagesTravelAsBuffersOnTheHostQueueAndComeBack)
{
    auto device = makeDevice();
    if (!device)
        GTEST_SKIP() << "no OpenCL device on this machine";
    Host host;
    auto binary = PluginBinary::inProcess(testPluginCount, testPluginGet);
    Plugin plugin(host, *binary);
    auto inst = plugin.createInstance("OfxImageEffectContextFilter");
    // Padded, top-down source rows: the buffer must still hold packed rows, bottom row first.
    auto src = std::make_shared<Image>(BitDepth::Float, Components::RGBA, OfxRectI{0, 0, 13, 7}, ImageLayout{32, true});
    src->fillPattern(11);
    inst->connect("Source", src);
    device->attach(*inst);

    RenderResult r = inst->render(device->request(2.0));
    ASSERT_TRUE(r.ok()) << r.status;
    EXPECT_EQ(testPluginRecord().openCLRenders, 1);
    EXPECT_TRUE(testPluginRecord().openCLBuffersValid);
    // The plug-in copies the source buffer into the output buffer, so the output must match the
    // source exactly, not inverted.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(inst->output()->pixel(x, y), src->pixel(x, y)) << x << "," << y;

    // Without the flag the same instance renders on the CPU again.
    inst->setParam("mode", 0);
    RenderResult cpu = inst->render();
    ASSERT_TRUE(cpu.ok());
    EXPECT_EQ(testPluginRecord().openCLRenders, 1);
    // Mode 0 takes the inverting path and gain defaults to 1.0, so each channel is 1 minus the
    // source; openCLRenders staying at 1 shows the CPU path ran.
    EXPECT_FLOAT_EQ(inst->output()->pixel(3, 3)[0], 1.0f - src->pixel(3, 3)[0]);
}

TEST(OpenCLTest, FlagWithoutAttachedDeviceDeliversNoImagesInsteadOfHostPointers)
{
    Host host;
    auto binary = PluginBinary::inProcess(testPluginCount, testPluginGet);
    Plugin plugin(host, *binary);
    auto inst = plugin.createInstance("OfxImageEffectContextFilter");
    inst->connect("Source", makeImage(BitDepth::Float, Components::RGBA, 4, 4));
    RenderRequest request;
    request.openCL = true;
    RenderResult r = inst->render(request);
    EXPECT_EQ(r.status, kOfxStatFailed); // the test plug-in fails when it gets no Output image
    EXPECT_EQ(r.unreleasedImages, 0);
    // The plug-in fetches Output first and stops when that fails, so Source is never fetched and
    // no image is left to release.
    EXPECT_EQ(r.fetched, std::vector<std::string>{"Output@0"});
}

} // namespace
