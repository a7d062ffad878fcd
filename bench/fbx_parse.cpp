// links: fbx_reader
// Loading FBX files from memory: binary (Blender, assimp) and ASCII.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fbxr/fbxr.h"

namespace {

// Reads the whole fixture into memory. A missing or unreadable file gives an empty vector, not an
// exception, because the failed stream simply ends the iterator range.
std::vector<char> readFile(const std::string& name)
{
    std::ifstream in(std::string(VELMAR_TEST_DATA_DIR) + "/fbx/" + name, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void loadFixture(benchmark::State& state, const char* name)
{
    const std::vector<char> bytes = readFile(name);
    // An empty vector marks a missing fixture, so the case is skipped rather than timing a parse
    // of zero bytes.
    if (bytes.empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    for (auto _ : state) {
        fbxr::Error error;
        auto scene = fbxr::loadMemory(std::as_bytes(std::span<const char>(bytes)), error);
        benchmark::DoNotOptimize(scene);
    }
    // The reported throughput is iterations times file size; for example, 100 loads of a 2 MiB
    // file report 200 MiB.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

BENCHMARK_CAPTURE(loadFixture, demo_shot_binary, "demo_shot.fbx");
BENCHMARK_CAPTURE(loadFixture, spider_binary, "assimp_spider.fbx");
BENCHMARK_CAPTURE(loadFixture, box_ascii, "assimp_box_ascii_zup.FBX");

} // namespace

BENCHMARK_MAIN();
