// links: velmar_render velmar_scene velmar_log ofx ofxhost
// UV Unwrap of a 1920 x 1080 RGBA float frame in one band and in eight: the demo shot (FBX, three
// thousand triangles) and the big Alembic grid (a million triangles, unpacked by the build). Reports the time per frame and the peak resident memory while rendering, above what the
// loaded scene and the images already hold.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <string>

#include "BenchFrame.h"
#include "PeakMemory.h"
#include "ofxhost/LogCapture.h"

namespace {

using bench::frame;
using bench::kHeight;
using bench::kWidth;

std::string sceneFile(int which)
{
    if (which == 0)
        return std::string(VELMAR_TEST_DATA_DIR) + "/fbx/demo_shot.fbx";
    const std::string big = std::string(VELMAR_BUILT_DATA_DIR) + "/alembic/perf_big.abc";
    std::error_code ec;
    return std::filesystem::is_regular_file(big, ec) ? big : std::string();
}

void BM_UVUnwrap(benchmark::State& state)
{
    const std::string scene = sceneFile(int(state.range(0)));
    if (scene.empty()) {
        state.SkipWithError("perf_big.abc is not present");
        return;
    }
    const unsigned bands = unsigned(state.range(1));
    CameraProjectionProcessor<float, 4, 1> p(frame().rig.effect());
    p.setCameraParams(true, 45.0f, 0.0f, 0.0f, -1000.0f, 0.0f, 0.0f, 0.0f);
    p.setDebugParams(0, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    p.setUVMode(kUVModeUnwrap);
    p.setGeometryIndex(0);
    p.setAlembicFile(scene, 13.0, 24.0);
    bench::useFrame(p);
    ofxhost::clearDebugOutput();
#if defined(__GLIBC__)
    malloc_trim(0); // what loading freed goes back, so the peak below is the render's
#endif
    const double before = residentMiB();
    resetPeakResident();
    bench::renderInBands(state, p, bands);
    state.counters["triangles"] = double(p.mesh.triangles.size());
    state.counters["peakMiB"] = peakResidentMiB();
    state.counters["aboveMiB"] = peakResidentMiB() - before;
}
// Scene 0: the demo shot; 1: perf_big.abc. Second argument: bands.
BENCHMARK(BM_UVUnwrap)
    ->Args({0, 1})
    ->Args({0, 8})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
