// links: velmar_tool ZLIB::ZLIB
// The command-line tool's input reads: a 1920 x 1080 RGBA PNG plate read into a four-channel raster
// (time, and the memory the read adds at its peak), and a 61-byte PNG whose header claims 8192 x 8192
// RGBA (1 GiB as the file's float samples) over one byte of image data, which fails at its first row.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "PeakMemory.h"
#include "Raster.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path = fs::temp_directory_path() / ("velmar-bench-tool-read-" + std::to_string(getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// A valid small PNG with its header's size changed (and its checksum made to match).
void writeLyingPng(const fs::path& path, std::uint32_t side)
{
    const velmartool::Raster small = velmartool::generatePlate(1, 1, 4, 1);
    velmartool::writeImageFile(path.string(), small, 8);
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.at(at + i) = static_cast<unsigned char>(v >> (24 - 8 * i));
    };
    put32(16, side);
    put32(20, side);
    put32(29, static_cast<std::uint32_t>(crc32(0, b.data() + 12, 17)));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

void BM_ReadPlate(benchmark::State& state)
{
    const Folder folder;
    const fs::path plate = folder.path / "plate.png";
    velmartool::writeImageFile(plate.string(), velmartool::generatePlate(1920, 1080, 4, 1), 8);
    const double baseline = startCasePeak();
    for (auto _ : state)
        benchmark::DoNotOptimize(velmartool::readImageFile(plate.string(), 4).samples.data());
    state.counters["peak MiB"] = peakResidentMiB() - baseline;
    state.counters["raster MiB"] = 1920.0 * 1080 * 4 * sizeof(float) / (1 << 20);
}
BENCHMARK(BM_ReadPlate)->Unit(benchmark::kMillisecond);

void BM_ReadLyingPng(benchmark::State& state)
{
    const Folder folder;
    const fs::path lying = folder.path / "lying.png";
    writeLyingPng(lying, 8192);
    const double baseline = startCasePeak();
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(velmartool::readImageFile(lying.string(), 4).samples.data());
            state.SkipWithError("the lying file was read");
        } catch (const std::runtime_error&) {
        }
    }
    state.counters["peak MiB"] = peakResidentMiB() - baseline;
}
BENCHMARK(BM_ReadLyingPng)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
