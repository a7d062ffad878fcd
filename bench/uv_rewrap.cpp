// links: velmar_render velmar_scene velmar_log ofx ofxhost
// UV Rewrap on an RGBA float frame with a connected 2048 x 2048 texture: the demo shot (FBX, a few
// hundred triangles) and perf_big.abc (1M triangles, unpacked by the build), in one
// band and in eight, at 1920 x 1080 and 3840 x 2160, with and without the texture; and the memory of a
// mesh of stacked frame-covering triangles at 3840 x 2160 and 7680 x 4320. Peak memory is the
// process's high-water mark, restarted for each run.

#include <benchmark/benchmark.h>

#include <filesystem>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <memory>
#include <string>

#include "BenchFrame.h"
#include "PeakMemory.h"

namespace {

const std::string kDemoShot = std::string(VELMAR_TEST_DATA_DIR) + "/fbx/demo_shot.fbx";
const std::string kPerfBig = std::string(VELMAR_BUILT_DATA_DIR) + "/alembic/perf_big.abc";

// A frame of the run's size with the 2048 x 2048 texture beside it.
struct TexturedFrame {
    bench::Frame frame;
    rendertest::RigImage texture;

    TexturedFrame(int width, int height) : frame(width, height)
    {
        texture = rendertest::makeRigImage(frame.rig, "UVTexture", ofxhost::BitDepth::Float, ofxhost::Components::RGBA,
                                           OfxRectI{0, 0, 2048, 2048});
        texture.pixels->fillPattern(2);
    }
};

// args: scene (0 demo shot at frame 13, 1 perf_big), bands, frame height (1080 or 2160), texture (1/0)
void BM_UVRewrap(benchmark::State& state)
{
    const bool big = state.range(0) == 1;
    const unsigned bands = unsigned(state.range(1));
    const int height = int(state.range(2));
    const int width = height * 16 / 9;
    const bool withTexture = state.range(3) != 0;
    const std::string scene = big ? kPerfBig : kDemoShot;
    if (!std::filesystem::exists(scene)) {
        state.SkipWithError(("missing " + scene).c_str());
        return;
    }
    static std::unique_ptr<TexturedFrame> frame;
    frame.reset(); // one rig at a time
#if defined(__GLIBC__)
    malloc_trim(0); // hand the last run's memory back, so this run's peak is its own
#endif
    resetPeakResident();
    frame = std::make_unique<TexturedFrame>(width, height);

    CameraProjectionProcessor<float, 4, 1> p(frame->frame.rig.effect());
    p.setCameraParams(true, 45.0f, 0.0f, 0.0f, -1000.0f, 0.0f, 0.0f, 0.0f);
    p.setDebugParams(0, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    p.setUVMode(kUVModeRewrap);
    p.setGeometryIndex(0);
    p.setAlembicFile(scene, big ? 1.0 : 13.0, 24.0);
    p.setSrcImg(frame->frame.src.ofx.get());
    p.setDstImg(frame->frame.dst.ofx.get());
    p.setUVImg(withTexture ? frame->texture.ofx.get() : nullptr);
    p.setRenderWindow(OfxRectI{0, 0, width, height});
    const double loaded = residentMiB();
    resetPeakResident();
    bench::renderInBands(state, p, bands);
    state.counters["triangles"] = double(p.mesh.triangles.size());
    // Resident before the render (images, texture, mesh) and the render's own peak above that.
    state.counters["loaded_MiB"] = loaded;
    state.counters["render_peak_MiB"] = peakResidentMiB() - loaded;
    state.counters["peak_MiB"] = peakResidentMiB();
}

// Stacked triangles that each cover the whole frame and, through their UVs, the whole internal unwrap:
// the lists of the tiled passes would hold one entry per triangle and tile if each were filed into
// every tile it reaches. Drawing them takes minutes (every triangle tests every pixel), so the host's
// abort is raised before the render: the build, where the lists and the texture are made, runs in
// full, and the tiles stop at once. render_peak_MiB is then what the render holds at most.
// args: frame height (2160 or 4320), triangles, texture (1/0)
void BM_UVRewrapStackedFrameCovering(benchmark::State& state)
{
    const int height = int(state.range(0));
    const int width = height * 16 / 9;
    const int triangles = int(state.range(1));
    const bool withTexture = state.range(2) != 0;
    static std::unique_ptr<TexturedFrame> frame;
    frame.reset(); // one rig at a time
    startCasePeak();
    frame = std::make_unique<TexturedFrame>(width, height);

    CameraProjectionProcessor<float, 4, 1> p(frame->frame.rig.effect());
    p.setCameraParams(true, 60.0f, 0.0f, 0.0f, 100.0f, 0.0f, 0.0f, 0.0f);
    p.setDebugParams(0, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    p.setUVMode(kUVModeRewrap);
    for (int t = 0; t < triangles; ++t) {
        const int base = int(p.mesh.vertices.size());
        p.mesh.vertices.emplace_back(Vec3(-600.0f, -400.0f, 0.0f), Vec2(-0.5f, -0.5f));
        p.mesh.vertices.emplace_back(Vec3(1600.0f, -400.0f, 0.0f), Vec2(3.0f, -0.5f));
        p.mesh.vertices.emplace_back(Vec3(-600.0f, 1200.0f, 0.0f), Vec2(-0.5f, 3.0f));
        p.mesh.triangles.emplace_back(base, base + 1, base + 2);
    }
    p.mesh.isLoaded = true;
    p.setSrcImg(frame->frame.src.ofx.get());
    p.setDstImg(frame->frame.dst.ofx.get());
    p.setUVImg(withTexture ? frame->texture.ofx.get() : nullptr);
    p.setRenderWindow(OfxRectI{0, 0, width, height});
    frame->frame.rig.setAbort(true);
    const double loaded = residentMiB();
    resetPeakResident();
    bench::renderInBands(state, p, 8);
    frame->frame.rig.setAbort(false);
    state.counters["triangles"] = double(triangles);
    state.counters["loaded_MiB"] = loaded;
    state.counters["render_peak_MiB"] = peakResidentMiB() - loaded;
    state.counters["peak_MiB"] = peakResidentMiB();
}

} // namespace

BENCHMARK(BM_UVRewrapStackedFrameCovering)
    ->ArgNames({"height", "triangles", "texture"})
    ->ArgsProduct({{2160, 4320}, {133000, 1000000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK(BM_UVRewrap)
    ->ArgNames({"big", "bands", "height", "texture"})
    ->ArgsProduct({{0, 1}, {1, 8}, {1080, 2160}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
