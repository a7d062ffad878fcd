// Renders through the bundle on our host's PoCL queue, compared with the CPU road on the same frames.

#include "GpuBundleFixture.h"

#include "ofx/c/OfxApi.h"

#include <dlfcn.h>

#include <array>
#include <vector>

namespace gputest {
namespace {

using ofxhost::BitDepth;
using ofxhost::Components;

const std::string kDemoScene = kDataDir + "/alembic/demo_scene.abc";

TEST(GpuBundle, ExportsTheHybridGraphicsHintAsOne)
{
    const std::string binary = kBundlePath + "/Contents/Linux-x86-64/Velmar.ofx";
    void* handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    const auto* hint = static_cast<const std::int32_t*>(dlsym(handle, "NvOptimusEnablementCuda"));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(*hint, 1);
    dlclose(handle);
}

TEST_F(GpuBundleTest, WithoutSceneTheSourceIsCopiedExactly)
{
    auto inst = instance();
    auto src = ofxhost::makeImage(BitDepth::Float, Components::RGBA, 37, 21);
    src->fillPattern(5);
    inst->connect("Source", src);
    ofxhost::LogCapture log;
    auto out = renderOpenCL(*inst, 1.0, 37, 21);
    ASSERT_EQ(lastStatus_, kOfxStatOK);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(out->pixel(x, y), src->pixel(x, y)) << x << "," << y;
    EXPECT_EQ(log.countInDebug("[OpenCL GPU] === processImagesOpenCL called ===\n"), 1);
    EXPECT_EQ(log.countInDebug("[OpenCL GPU] passthrough mode (uvMode=0, meshLoaded=0, hasUV=0)\n"), 1)
        << log.debugText();
    EXPECT_EQ(log.countInDebug("[OpenCL GPU] passthrough render complete\n"), 1);
    EXPECT_EQ(log.countInDebug("[OFX] === multiThreadProcessImages called ===\n"), 0);
}

TEST_F(GpuBundleTest, WireframeEdgesLieWithinAPixelOfTheCpuRoad)
{
    auto inst = instance();
    auto src = ofxhost::makeImage(BitDepth::Float, Components::RGBA, 192, 108);
    src->fill({0.5f, 0.5f, 0.5f, 1.0f});
    inst->connect("Source", src);
    inst->setParam("alembicFile", kDemoScene);
    for (double frame : {1.0, 20.0, 47.0}) {
        SCOPED_TRACE(frame);
        const ofxhost::ImagePtr cpuImage = renderCpu(*inst, frame, 192, 108);
        const ofxhost::Image& cpu = *cpuImage;
        ASSERT_EQ(lastStatus_, kOfxStatOK);
        ofxhost::LogCapture log;
        auto gpu = renderOpenCL(*inst, frame, 192, 108);
        ASSERT_EQ(lastStatus_, kOfxStatOK);
        EXPECT_EQ(log.countInDebug("[OpenCL GPU] Wireframe render complete\n"), 1) << log.debugText();
        // The CPU walks Bresenham lines and the kernels DDA lines: the same edges, pixels within one of
        // each other. Everything else is the source on both roads.
        int green = 0;
        for (int y = 0; y < 108; ++y)
            for (int x = 0; x < 192; ++x) {
                const auto p = gpu->pixel(x, y);
                green += isGreen(p);
                if (!isGreen(p)) {
                    ASSERT_EQ(p, src->pixel(x, y)) << x << "," << y;
                }
            }
        EXPECT_GT(green, 50);
        // The kernels' line truncates points in (-1, 0) to row or column 0, where the CPU's walk visits
        // row or column -1 outside the image: a line just below or left of the image may show on the
        // GPU's first row or column only.
        const auto greenInside = [](const std::array<float, 4>& p, int x, int y) {
            return isGreen(p) && x > 0 && y > 0;
        };
        EXPECT_EQ(unmatchedAt(*gpu, cpu, greenInside, isGreen, 1), 0);
        EXPECT_EQ(unmatched(cpu, *gpu, isGreen, 1), 0);
    }
}

// A GPU render that cannot run fails the action and leaves the output as it was: a flag without its
// queue or stream, and a CUDA stream with no device behind it (this host has none).
TEST_F(GpuBundleTest, AGpuRenderThatCannotRunFailsAndLeavesTheOutput)
{
    enum class Road { OpenCLWithoutQueue, CudaWithoutStream, CudaWithoutDevice };
    const struct {
        const char* name;
        Road road;
        std::vector<const char*> lines;
    } cases[] = {
        {"OpenCL without a queue",
         Road::OpenCLWithoutQueue,
         {"[OpenCL GPU] Error: No OpenCL command queue provided\n"}},
        {"CUDA without a stream", Road::CudaWithoutStream, {"[CUDA GPU] Error: No CUDA stream provided\n"}},
        {"CUDA without a device",
         Road::CudaWithoutDevice,
         {"[CUDA GPU] Wireframe mode - processing geometry\n", "[CUDA GPU] Wireframe FAILED!\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto inst = instance();
        auto src = ofxhost::makeImage(BitDepth::Float, Components::RGBA, 32, 18);
        src->fill({0.5f, 0.5f, 0.5f, 1.0f});
        inst->connect("Source", src);
        inst->setParam("alembicFile", kDemoScene);
        auto out = ofxhost::makeImage(BitDepth::Float, Components::RGBA, 32, 18);
        out->fill({0.25f, 0.25f, 0.25f, 0.25f});
        inst->setOutput(out);
        ofxhost::RenderRequest request;
        if (c.road == Road::OpenCLWithoutQueue) {
            device_->attach(*inst);
            request = device_->request(20.0);
            request.openCLQueue = nullptr;
        } else {
            request.time = 20.0;
            request.cuda = true;
            if (c.road == Road::CudaWithoutDevice)
                request.cudaStream = reinterpret_cast<void*>(0x1000);
        }
        ofxhost::LogCapture log;
        EXPECT_EQ(inst->render(request).status, kOfxStatFailed);
        device_->detach(*inst);
        for (const char* line : c.lines)
            EXPECT_EQ(log.countInDebug(line), 1) << line << log.debugText();
        EXPECT_EQ(inst->output()->pixel(5, 5), (std::array<float, 4>{0.25f, 0.25f, 0.25f, 0.25f}));
    }
}

// A smooth colour field, so renders that sample it at slightly different points still agree closely.
ofxhost::ImagePtr gradient(int width, int height)
{
    auto image = ofxhost::makeImage(BitDepth::Float, Components::RGBA, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->setPixel(
                x, y, {float(x) / width, float(y) / height, 0.5f + 0.25f * float(x + y) / (width + height), 1.0f});
    return image;
}

bool covered(const std::array<float, 4>& p)
{
    return p[3] == 1.0f;
}

// The CPU and OpenCL forms of a UV mode on the same frame: both cover the same pixels up to a pixel at
// triangle edges (different box and rounding rules), and where both cover a pixel the colours agree
// closely (bilinear and bicubic samples of a smooth field at nearly the same point, relaxed math).
void compareUVMode(GpuBundleTest& t, ofxhost::Instance& inst, const std::vector<double>& frames)
{
    for (double frame : frames) {
        SCOPED_TRACE(frame);
        ofxhost::LogCapture log;
        const ofxhost::ImagePtr gpu = t.renderOpenCLFor(inst, frame);
        EXPECT_EQ(log.countInDebug(" render complete\n"), 1) << log.debugText();
        const ofxhost::ImagePtr cpu = t.renderCpuFor(inst, frame);
        int both = 0, close = 0;
        for (int y = 0; y < gpu->height(); ++y)
            for (int x = 0; x < gpu->width(); ++x) {
                const auto g = gpu->pixel(x, y), c = cpu->pixel(x, y);
                if (!covered(g) || !covered(c))
                    continue;
                ++both;
                close +=
                    std::abs(g[0] - c[0]) < 0.01f && std::abs(g[1] - c[1]) < 0.01f && std::abs(g[2] - c[2]) < 0.01f;
            }
        EXPECT_GT(both, 1000);
        EXPECT_GE(close, both * 99 / 100);
        EXPECT_LE(unmatched(*gpu, *cpu, covered, 1), both / 200);
        EXPECT_LE(unmatched(*cpu, *gpu, covered, 1), both / 200);
    }
}

TEST_F(GpuBundleTest, UVUnwrapAgreesWithTheCpuRoad)
{
    auto inst = instance();
    inst->connect("Source", gradient(192, 108));
    inst->setParam("alembicFile", kDemoScene);
    inst->setParam("uvMode", 1);
    compareUVMode(*this, *inst, {1.0, 20.0});
}

TEST_F(GpuBundleTest, UVRewrapAgreesWithTheCpuRoad)
{
    auto inst = instance();
    inst->connect("Source", gradient(192, 108));
    inst->connect("UVTexture", gradient(256, 256));
    inst->setParam("alembicFile", kDemoScene);
    inst->setParam("uvMode", 2);
    compareUVMode(*this, *inst, {1.0, 20.0});
}

} // namespace
} // namespace gputest
