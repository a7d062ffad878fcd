// links: velmar_render velmar_scene velmar_log ofx ofxhost
// Wireframe on a 1920 x 1080 RGBA float frame: 10k and 1M triangles, in one band and in eight, against
// a plain eight-thread copy of the frame as the floor.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "../tests/render/RenderRig.h"
#include "ofx/MultiThread.h"
#include "ofxhost/LogCapture.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A regular grid of triangles filling the frame under an orthographic camera at z = 100.
SceneMesh gridMesh(int triangles) {
    const int quads = std::max(1, triangles / 2);
    const int cols = std::max(1, int(std::lround(std::sqrt(double(quads) * kWidth / kHeight))));
    const int rows = std::max(1, quads / cols);
    SceneMesh mesh;
    mesh.vertices.reserve(size_t(cols + 1) * size_t(rows + 1));
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c)
            mesh.vertices.emplace_back(Vec3(float(c) * kWidth / cols - kWidth / 2.0f + 0.25f,
                                            float(r) * kHeight / rows - kHeight / 2.0f + 0.25f, 0.0f));
    mesh.triangles.reserve(size_t(rows) * size_t(cols) * 2);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int i = r * (cols + 1) + c;
            mesh.triangles.emplace_back(i, i + 1, i + cols + 2);
            mesh.triangles.emplace_back(i, i + cols + 2, i + cols + 1);
        }
    mesh.isLoaded = true;
    return mesh;
}

struct Frame {
    rendertest::RenderRig rig;
    rendertest::RigImage src;
    rendertest::RigImage dst;

    Frame() {
        // Every band logs; keep the terminal for the results.
        std::freopen("/dev/null", "w", stderr);
        src = rendertest::makeRigImage(rig, "Source", ofxhost::BitDepth::Float, ofxhost::Components::RGBA,
                                       OfxRectI{0, 0, kWidth, kHeight});
        src.pixels->fillPattern(1);
        dst = rendertest::makeRigImage(rig, "Output", ofxhost::BitDepth::Float, ofxhost::Components::RGBA,
                                       OfxRectI{0, 0, kWidth, kHeight});
    }
};

Frame& frame() {
    static Frame f;
    return f;
}

void BM_Wireframe(benchmark::State& state) {
    Frame& f = frame();
    const int triangles = int(state.range(0));
    const unsigned bands = unsigned(state.range(1));
    CameraProjectionProcessor<float, 4, 1> p(f.rig.effect());
    p.setCameraParams(true, 45.0f, 0.0f, 0.0f, 100.0f, 0.0f, 0.0f, 0.0f);
    p.setProjectionMode(1);
    p.setDebugParams(0, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    p.mesh = gridMesh(triangles);
    p.setSrcImg(f.src.ofx.get());
    p.setDstImg(f.dst.ofx.get());
    p.setRenderWindow(OfxRectI{0, 0, kWidth, kHeight});
    for (auto _ : state) {
        p.multiThread(bands);
        state.PauseTiming();
        ofxhost::clearDebugOutput();  // the host keeps every debug line
        state.ResumeTiming();
    }
    state.counters["triangles"] = double(p.mesh.triangles.size());
}
BENCHMARK(BM_Wireframe)
    ->Args({10000, 1})
    ->Args({10000, 8})
    ->Args({1000000, 1})
    ->Args({1000000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Row copy of the whole frame on the host's threads: what eight bands cannot beat.
class FrameCopy : public OFX::MultiThread::Processor {
public:
    FrameCopy(const ofxhost::Image& from, ofxhost::Image& to) : from_(from), to_(to) {}
    void multiThreadFunction(unsigned int index, unsigned int count) override {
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

void BM_FrameCopy(benchmark::State& state) {
    Frame& f = frame();
    FrameCopy copy(*f.src.pixels, *f.dst.pixels);
    for (auto _ : state)
        copy.multiThread(unsigned(state.range(0)));
}
BENCHMARK(BM_FrameCopy)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
