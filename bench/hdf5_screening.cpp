// links: alembic_reader
// The HDF5 screening's cost: each HDF5 fixture screened afresh (no remembered verdict) by the bundled
// screening program, built with AddressSanitizer, and by the same program built without it; and the
// load of a file already screened and unchanged, as every frame after the first does, for a fixture
// and for a sparse file that claims 256 MiB.

#include "Hdf5Screening.h"

#include "abcread/abcread.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::string fixture(const std::string& name)
{
    return (std::filesystem::path(VELMAR_TEST_DATA_DIR) / "alembic" / name).string();
}

// Opens the archive once per iteration; `fresh` forgets every verdict first, so each one is screened.
void load(benchmark::State& state, const std::string& program, const std::string& path, bool fresh)
{
    abcread::setScreeningHelper(program);
    abcread::detail::forgetScreeningVerdicts();
    bool valid = false;
    if (!fresh) {
        valid = abcread::openArchive(path).valid(); // screened and kept before the timing starts
    }
    for (auto _ : state) {
        if (fresh) {
            abcread::detail::forgetScreeningVerdicts();
        }
        valid = abcread::openArchive(path).valid();
        benchmark::DoNotOptimize(valid);
    }
    state.counters["valid"] = valid ? 1 : 0;
    abcread::detail::forgetScreeningVerdicts();
}

void BM_ScreenWithSanitizer(benchmark::State& state, const char* name)
{
    load(state, VELMAR_SCREEN_PROGRAM, fixture(name), true);
}
void BM_ScreenWithoutSanitizer(benchmark::State& state, const char* name)
{
    load(state, VELMAR_SCREEN_PROGRAM_PLAIN, fixture(name), true);
}
void BM_LoadScreenedUnchanged(benchmark::State& state, const char* name)
{
    load(state, VELMAR_SCREEN_PROGRAM, fixture(name), false);
}

// An HDF5 signature and then nothing: a file of 256 MiB on disk that holds a few bytes. Screened
// (and refused) once, before the timing; every load after that finds it unchanged.
void BM_LoadRefusedSparseUnchanged(benchmark::State& state)
{
    const std::string path = "/tmp/velmar-bench-sparse-" + std::to_string(getpid()) + ".abc";
    {
        std::ofstream out(path, std::ios::binary);
        out.write("\x89HDF\r\n\x1a\n", 8);
    }
    truncate(path.c_str(), std::int64_t{256} << 20);
    const timespec past{std::time(nullptr) - 60, 0};
    const timespec times[2] = {past, past};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // settled: its times are not this moment's
    load(state, VELMAR_SCREEN_PROGRAM, path, false);
    std::remove(path.c_str());
}

constexpr const char* kFixtures[] = {"camera_static_hdf5.abc", "camera_anim_hdf5.abc", "meshes_mixed_hdf5.abc"};

const bool registered = [] {
    for (const char* name : kFixtures) {
        benchmark::RegisterBenchmark((std::string("BM_ScreenWithSanitizer/") + name).c_str(), BM_ScreenWithSanitizer,
                                     name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("BM_ScreenWithoutSanitizer/") + name).c_str(),
                                     BM_ScreenWithoutSanitizer, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("BM_LoadScreenedUnchanged/") + name).c_str(),
                                     BM_LoadScreenedUnchanged, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("BM_LoadRefusedSparseUnchanged", BM_LoadRefusedSparseUnchanged)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

} // namespace

BENCHMARK_MAIN();
