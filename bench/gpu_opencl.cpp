// links: velmar_gpu velmar_render velmar_scene velmar_math ofx ofxhost OpenCL::OpenCL
// The OpenCL road on the machine's OpenCL device against the CPU road, whole renders through the
// bundle on our host at 1920 x 1080 float RGBA, per mode, on the demo shot and the big mesh; and where
// an OpenCL render's time goes: the program build (once per context, excluded from the renders), the
// host's image uploads and read-backs, and the rest (vertex pass, kernels, scene load).

#include <benchmark/benchmark.h>

#include <CL/cl.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gpu/GpuFormats.h"
#include "gpu/OpenCLLaunchers.h"
#include "gpu/OpenCLProgramCache.h"
#include "render/BandCamera.h"
#include "scene/CameraMath.h"
#include "scene/SceneFileEntry.h"
#include "ofxhost/Host.h"
#include "ofxhost/Image.h"
#include "ofxhost/Instance.h"
#include "ofxhost/LogCapture.h"
#include "ofxhost/OpenCLDevice.h"
#include "ofxhost/Plugin.h"
#include "ofxhost/PluginBinary.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const std::string kBundle = VELMAR_BUNDLE_PATH;

std::string demoShot()
{
    return std::string(VELMAR_TEST_DATA_DIR) + "/fbx/demo_shot.fbx";
}

std::string perfBig()
{
    return std::string(VELMAR_BUILT_DATA_DIR) + "/alembic/perf_big.abc";
}

// One loaded bundle and instance per scene and mode, reused across iterations.
struct Road {
    ofxhost::Host host;
    std::unique_ptr<ofxhost::PluginBinary> binary;
    std::unique_ptr<ofxhost::Plugin> plugin;
    std::unique_ptr<ofxhost::Instance> instance;
    std::unique_ptr<ofxhost::OpenCLDevice> device;

    Road(const std::string& scene, int mode, bool openCL)
    {
        std::freopen("/dev/null", "w", stderr); // every render logs; keep the terminal for the results
        binary = ofxhost::PluginBinary::open(kBundle);
        plugin = std::make_unique<ofxhost::Plugin>(host, *binary, 0);
        instance = plugin->createInstance("OfxImageEffectContextGeneral");
        auto src = ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, kWidth, kHeight);
        src->fillPattern(3);
        instance->connect("Source", src);
        if (mode == 2) {
            auto tex = ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 2048, 2048);
            tex->fillPattern(4);
            instance->connect("UVTexture", tex);
        }
        instance->setParam("alembicFile", scene);
        instance->setParam("uvMode", mode);
        instance->setOutput(ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, kWidth, kHeight));
        if (openCL) {
            device = std::make_unique<ofxhost::OpenCLDevice>();
            device->attach(*instance);
        }
    }

    bool render(double frame)
    {
        ofxhost::RenderRequest r = device ? device->request(frame) : ofxhost::RenderRequest{};
        r.time = frame;
        const bool ok = instance->render(r).ok();
        ofxhost::clearDebugOutput(); // the host keeps every debug line
        return ok;
    }
};

void BM_Render(benchmark::State& state, const std::string& scene, bool openCL)
{
    if (!std::filesystem::exists(scene)) {
        state.SkipWithError("scene not present");
        return;
    }
    std::unique_ptr<Road> road;
    try {
        road = std::make_unique<Road>(scene, int(state.range(0)), openCL);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    // The first OpenCL render builds the program for the device's context; it is not timed.
    if (!road->render(20.0)) {
        state.SkipWithError("render failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(road->render(20.0));
    state.SetLabel(openCL ? "OpenCL" : "CPU");
}

void BM_CpuDemoShot(benchmark::State& s)
{
    BM_Render(s, demoShot(), false);
}
void BM_OpenCLDemoShot(benchmark::State& s)
{
    BM_Render(s, demoShot(), true);
}
void BM_CpuPerfBig(benchmark::State& s)
{
    BM_Render(s, perfBig(), false);
}
void BM_OpenCLPerfBig(benchmark::State& s)
{
    BM_Render(s, perfBig(), true);
}

// Modes: 0 Wireframe, 1 UV Unwrap, 2 UV Rewrap.
BENCHMARK(BM_CpuDemoShot)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCLDemoShot)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpuPerfBig)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenCLPerfBig)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The pieces of an OpenCL render on a context and queue of our own.
struct Device {
    cl_device_id device = nullptr;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    Device()
    {
        cl_platform_id platform = nullptr;
        clGetPlatformIDs(1, &platform, nullptr);
        clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr);
        context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
        queue = clCreateCommandQueueWithProperties(context, device, nullptr, nullptr);
    }
    ~Device()
    {
        if (queue)
            clReleaseCommandQueue(queue);
        if (context)
            clReleaseContext(context);
    }
};

void BM_ProgramBuild(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Device d; // a new context: the cache builds again
        state.ResumeTiming();
        benchmark::DoNotOptimize(getOpenCLProgram(d.context));
    }
}
BENCHMARK(BM_ProgramBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One 1920 x 1080 float RGBA image into a device buffer, as the host uploads each fetched image.
void BM_UploadFrame(benchmark::State& state)
{
    Device d;
    std::vector<float> pixels(std::size_t(kWidth) * kHeight * 4, 0.5f);
    for (auto _ : state) {
        cl_mem m = clCreateBuffer(d.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, pixels.size() * 4, pixels.data(),
                                  nullptr);
        clFinish(d.queue);
        state.PauseTiming();
        clReleaseMemObject(m);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UploadFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame read back after the queue has finished, as the host does for each image.
void BM_DownloadFrame(benchmark::State& state)
{
    Device d;
    std::vector<float> pixels(std::size_t(kWidth) * kHeight * 4, 0.5f);
    cl_mem m =
        clCreateBuffer(d.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, pixels.size() * 4, pixels.data(), nullptr);
    for (auto _ : state)
        clEnqueueReadBuffer(d.queue, m, CL_TRUE, 0, pixels.size() * 4, pixels.data(), 0, nullptr, nullptr);
    clReleaseMemObject(m);
}
BENCHMARK(BM_DownloadFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The launcher alone (vertex pass, buffers, kernels, until the queue has finished) on the scene's own
// geometry and camera at frame 20, images already on the device.
void BM_Launcher(benchmark::State& state, const std::string& scene)
{
    if (!std::filesystem::exists(scene)) {
        state.SkipWithError("scene not present");
        return;
    }
    const int mode = int(state.range(0));
    SceneMesh mesh;
    SceneCamera camera;
    loadSceneFile(scene, 20.0, 24.0, 0, mesh, camera);
    const GpuGeometry g = buildGpuGeometry(mesh);
    const float aspect = float(kWidth) / float(kHeight);
    const float vfov = camera.fov < 0.0f ? verticalFovFromHorizontal(-camera.fov, aspect) : camera.fov;
    const Matrix4 view = createViewMatrix(camera.worldMatrix);
    const Matrix4 projection = createPerspectiveMatrix(vfov, aspect, 0.1f, 10000.0f);
    Device d;
    std::vector<float> pixels(std::size_t(kWidth) * kHeight * 4, 0.5f);
    const auto image = [&] {
        return clCreateBuffer(d.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, pixels.size() * 4, pixels.data(),
                              nullptr);
    };
    cl_mem src = image(), dst = image(), tex = image();
    getOpenCLProgram(d.context);
    const int n = int(g.vertices.size()), t = int(g.indices.size() / 3);
    for (auto _ : state) {
        bool ok = false;
        if (mode == 0)
            ok = RunOpenCLWireframe(d.queue, kWidth, kHeight, &view.m[0][0], &projection.m[0][0], 1, 1, 1, 0, 0, 0,
                                    g.vertices.data(), n, g.indices.data(), t, src, dst, 0);
        else if (mode == 1)
            ok = RunOpenCLUVUnwrap(d.queue, kWidth, kHeight, kWidth, kHeight, &view.m[0][0], &projection.m[0][0], 1, 1,
                                   1, 0, 0, 0, g.vertices.data(), n, g.indices.data(), t, src, dst, false, 0);
        else if (mode == 2)
            ok = RunOpenCLUVRewrap(d.queue, kWidth, kHeight, kWidth, kHeight, &view.m[0][0], &projection.m[0][0], 1, 1,
                                   1, 0, 0, 0, g.vertices.data(), n, g.indices.data(), t, tex, dst, 0, false);
        else
            ok = RunOpenCLPassthrough(d.queue, kWidth, kHeight, src, dst);
        clFinish(d.queue);
        benchmark::DoNotOptimize(ok);
    }
    clReleaseMemObject(src);
    clReleaseMemObject(dst);
    clReleaseMemObject(tex);
    state.counters["triangles"] = t;
}

void BM_LauncherDemoShot(benchmark::State& s)
{
    BM_Launcher(s, demoShot());
}
void BM_LauncherPerfBig(benchmark::State& s)
{
    BM_Launcher(s, perfBig());
}
// 0 Wireframe, 1 UV Unwrap, 2 UV Rewrap, 3 passthrough.
BENCHMARK(BM_LauncherDemoShot)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LauncherPerfBig)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
