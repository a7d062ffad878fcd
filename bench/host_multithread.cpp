// links: ofxhost
// Cost of the host's multithread suite as the band renderer uses it: one multiThread call per
// render, one band per CPU, and the per-call overhead of the mutexes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "ofxhost/Host.h"

namespace {

const OfxMultiThreadSuiteV1* suite(ofxhost::Host& host)
{
    return static_cast<const OfxMultiThreadSuiteV1*>(host.fetchSuite("OfxMultiThreadSuite", 1));
}

void emptyBand(unsigned, unsigned, void* arg)
{
    static_cast<std::atomic<unsigned>*>(arg)->fetch_add(1, std::memory_order_relaxed);
}

// Dispatch and join with no work: the fixed cost a render pays for threading.
void BM_MultiThreadDispatch(benchmark::State& state)
{
    ofxhost::Host host;
    const OfxMultiThreadSuiteV1* mt = suite(host);
    const auto bands = static_cast<unsigned>(state.range(0));
    std::atomic<unsigned> count{0};
    for (auto _ : state)
        mt->multiThread(emptyBand, bands, &count);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * bands);
}
BENCHMARK(BM_MultiThreadDispatch)->Arg(1)->Arg(4)->Arg(8)->Arg(64);

struct Rows {
    std::vector<float> pixels;
    int width;
    int height;
};

// A band over a float RGBA image, roughly what a copy-and-draw pass costs per pixel.
void rowsBand(unsigned index, unsigned count, void* arg)
{
    auto& r = *static_cast<Rows*>(arg);
    const int per = (r.height + static_cast<int>(count) - 1) / static_cast<int>(count);
    const int y1 = static_cast<int>(index) * per;
    const int y2 = std::min(r.height, y1 + per);
    for (int y = y1; y < y2; ++y) {
        float* row = r.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(r.width) * 4;
        for (int x = 0; x < r.width * 4; ++x)
            row[x] = 1.0f - row[x];
    }
}

void BM_MultiThreadBands1080p(benchmark::State& state)
{
    ofxhost::Host host;
    const OfxMultiThreadSuiteV1* mt = suite(host);
    Rows rows{std::vector<float>(1920u * 1080u * 4u, 0.25f), 1920, 1080};
    unsigned cpus = 1;
    mt->multiThreadNumCPUs(&cpus);
    for (auto _ : state) {
        mt->multiThread(rowsBand, cpus, &rows);
        benchmark::DoNotOptimize(rows.pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1920 * 1080 * 16);
}
BENCHMARK(BM_MultiThreadBands1080p)->UseRealTime();

void BM_MutexLockUnlock(benchmark::State& state)
{
    ofxhost::Host host;
    const OfxMultiThreadSuiteV1* mt = suite(host);
    OfxMutexHandle m = nullptr;
    mt->mutexCreate(&m, 0);
    for (auto _ : state) {
        mt->mutexLock(m);
        mt->mutexUnLock(m);
    }
    mt->mutexDestroy(m);
}
BENCHMARK(BM_MutexLockUnlock);

} // namespace

BENCHMARK_MAIN();
