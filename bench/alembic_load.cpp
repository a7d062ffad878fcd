// links: velmar_render velmar_scene velmar_log ofx ofxhost
// Loading a scene file as a render does: the big face-varying grid (about a million triangles) through
// the scene-file entry, and each Alembic loader on its own.

#include "PeakMemory.h"
#include "../tests/scene/ProcessorHarness.h"
#include "ofxhost/LogCapture.h"
#include "render/CameraProjectionBase.h"
#include "scene/AlembicCameraLoader.h"
#include "scene/AlembicMeshLoader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Gives the big grid's path in the built data directory, or an empty string when it is not a
// regular file; a failed check also counts as absent, through the error_code overload. Each case
// skips on an empty path.
std::string bigScene()
{
    const std::filesystem::path path = std::filesystem::path(VELMAR_BUILT_DATA_DIR) / "alembic" / "perf_big.abc";
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) ? path.string() : std::string();
}

// This path is not checked for existence, so it is never empty and the demo case never takes the
// skip branch.
std::string demoScene()
{
    return (std::filesystem::path(VELMAR_TEST_DATA_DIR) / "alembic" / "demo_scene.abc").string();
}

void meshLoad(benchmark::State& state, const std::string& path)
{
    if (path.empty()) {
        state.SkipWithError("scene file not available");
        return;
    }
    // The mesh is declared outside the loop and handed to every load, so the triangle counter
    // after the loop reports what the last load left in it.
    SceneMesh mesh;
    // Taken before the first iteration, so the peak read after the loop covers every iteration.
    // Example: a baseline of 200 MiB and a peak of 650 MiB report 450 above baseline.
    const double baseline = startCasePeak();
    for (auto _ : state) {
        const bool ok = loadAlembicMeshes(path, mesh, 0.0, 0);
        benchmark::DoNotOptimize(ok);
        // Cleared each iteration so the host's recorded debug lines do not pile up across
        // iterations and inflate the memory figures.
        ofxhost::clearDebugOutput();
    }
    state.counters["triangles"] = static_cast<double>(mesh.triangles.size());
    state.counters["peakRSS_MiB"] = peakResidentMiB();
    state.counters["peakAboveBaseline_MiB"] = peakResidentMiB() - baseline;
}

void cameraLoad(benchmark::State& state, const std::string& path)
{
    if (path.empty()) {
        state.SkipWithError("scene file not available");
        return;
    }
    // The camera is rebuilt in every iteration, and this case sets no memory counters.
    for (auto _ : state) {
        SceneCamera camera;
        const bool ok = loadAlembicCamera(path, camera, 0.0);
        benchmark::DoNotOptimize(ok);
        ofxhost::clearDebugOutput();
    }
}

void sceneEntry(benchmark::State& state, const std::string& path)
{
    if (path.empty()) {
        state.SkipWithError("scene file not available");
        return;
    }
    std::size_t triangles = 0;
    const double baseline = startCasePeak();
    for (auto _ : state) {
        // A fresh render object per iteration, as every render call builds one.
        scenetest::ProcessorHarness harness;
        CameraProjectionBase& processor = harness.processor();
        // The geometry index is set before the file is given, with a time of 0.0.
        processor.setGeometryIndex(0);
        processor.setAlembicFile(path, 0.0, 24.0);
        // Overwritten in each iteration, so the counter holds the last iteration's count, or 0 if
        // the loop never ran.
        triangles = processor.mesh.triangles.size();
        benchmark::DoNotOptimize(triangles);
        ofxhost::clearDebugOutput(); // the recorded log would otherwise grow with every iteration
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["peakRSS_MiB"] = peakResidentMiB();
    state.counters["peakAboveBaseline_MiB"] = peakResidentMiB() - baseline;
}

void BM_SceneEntryBigGrid(benchmark::State& state)
{
    sceneEntry(state, bigScene());
}
void BM_MeshLoadBigGrid(benchmark::State& state)
{
    meshLoad(state, bigScene());
}
void BM_CameraLoadBigGrid(benchmark::State& state)
{
    cameraLoad(state, bigScene());
}
void BM_SceneEntryDemo(benchmark::State& state)
{
    sceneEntry(state, demoScene());
}

// Reported in milliseconds of wall-clock time rather than CPU time.
BENCHMARK(BM_SceneEntryBigGrid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeshLoadBigGrid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CameraLoadBigGrid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneEntryDemo)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Supplies main, which runs every registered case.
BENCHMARK_MAIN();
