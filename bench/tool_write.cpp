// links: velmar_tool
// The command-line tool's frame writes: four 1920 x 1080 float RGBA frames written as OpenEXR at once,
// each on its own thread as the tool writes them, with OpenEXR's thread pool (the tool's setting) and
// with one OpenEXR thread shared by the four writers (its setting before).

#include <benchmark/benchmark.h>

#include <OpenImageIO/imageio.h>

#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Raster.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWriters = 4;

// The frames go to a folder of their own, removed at the end.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("velmar-bench-tool-write-" + std::to_string(getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void BM_WriteExrFrames(benchmark::State& state)
{
    velmartool::configureImageIO();
    const int exrThreads = int(state.range(0));
    if (exrThreads > 0)
        OIIO::attribute("exr_threads", exrThreads);
    const velmartool::Raster frame = velmartool::generatePlate(1920, 1080, 4, 1);
    const Folder folder;
    for (auto _ : state) {
        std::vector<std::future<void>> writes;
        for (int i = 0; i < kWriters; ++i)
            writes.push_back(std::async(std::launch::async, [&, i] {
                velmartool::writeImageFile((folder.path / ("f_" + std::to_string(i) + ".exr")).string(), frame, 16);
            }));
        for (std::future<void>& write : writes)
            write.get();
    }
    state.counters["frames/s"] = benchmark::Counter(double(kWriters), benchmark::Counter::kIsIterationInvariantRate);
    velmartool::configureImageIO();
}
// 0: the tool's setting (OpenEXR's pool); 1: one OpenEXR thread.
BENCHMARK(BM_WriteExrFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
