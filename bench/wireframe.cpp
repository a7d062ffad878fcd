// links: velmar_render velmar_scene velmar_log ofx ofxhost
// Wireframe on a 1920 x 1080 RGBA float frame: 10k and 1M triangles, in one band and in eight, against
// a plain eight-thread copy of the frame as the floor; and 100k triangles a million pixels wide, whose
// edges should cost what they draw in the frame rather than their length.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "../tests/render/TestMeshes.h"
#include "BenchFrame.h"
#include "ofx/MultiThread.h"
#include "ofxhost/LogCapture.h"

namespace {

using bench::frame;
using bench::Frame;
using bench::kHeight;
using bench::kWidth;

void BM_Wireframe(benchmark::State& state)
{
    const int triangles = int(state.range(0));
    const unsigned bands = unsigned(state.range(1));
    CameraProjectionProcessor<float, 4, 1> p(frame().rig.effect());
    p.setCameraParams(true, 45.0f, 0.0f, 0.0f, 100.0f, 0.0f, 0.0f, 0.0f);
    p.setProjectionMode(1);
    p.setDebugParams(0, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    p.mesh = rendertest::gridMesh(kWidth, kHeight, triangles);
    bench::useFrame(p);
    bench::renderInBands(state, p, bands);
    state.counters["triangles"] = double(p.mesh.triangles.size());
}
BENCHMARK(BM_Wireframe)
    ->Args({10000, 1})
    ->Args({10000, 8})
    ->Args({1000000, 1})
    ->Args({1000000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_WireframeLongEdges(benchmark::State& state)
{
    const unsigned bands = unsigned(state.range(0));
    CameraProjectionProcessor<float, 4, 1> p(frame().rig.effect());
    p.setCameraParams(true, 45.0f, 0.0f, 0.0f, 100.0f, 0.0f, 0.0f, 0.0f);
    p.setProjectionMode(1);
    p.setDebugParams(0, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    p.mesh = rendertest::longEdgeMesh(100000);
    bench::useFrame(p);
    bench::renderInBands(state, p, bands);
    state.counters["triangles"] = double(p.mesh.triangles.size());
}
// Argument: bands.
BENCHMARK(BM_WireframeLongEdges)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Row copy of the whole frame on the host's threads: what eight bands cannot beat.
class FrameCopy : public OFX::MultiThread::Processor {
public:
    FrameCopy(const ofxhost::Image& from, ofxhost::Image& to) : from_(from), to_(to) {}
    void multiThreadFunction(unsigned int index, unsigned int count) override
    {
        const int rows = (kHeight + int(count) - 1) / int(count);
        const int y1 = int(index) * rows;
        const int y2 = std::min(kHeight, y1 + rows);
        const size_t bytes = size_t(kWidth) * size_t(from_.bytesPerPixel());
        for (int y = y1; y < y2; ++y)
            std::memcpy(to_.pixelAddress(0, y), from_.pixelAddress(0, y), bytes);
    }

private:
    const ofxhost::Image& from_;
    ofxhost::Image& to_;
};

void BM_FrameCopy(benchmark::State& state)
{
    Frame& f = frame();
    FrameCopy copy(*f.src.pixels, *f.dst.pixels);
    for (auto _ : state)
        copy.multiThread(unsigned(state.range(0)));
}
BENCHMARK(BM_FrameCopy)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
