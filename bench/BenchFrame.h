#pragma once

// An RGBA float Source (a test pattern) and Output for the renderer's benchmarks, with the rig that
// fetches them: 1920 x 1080 and made once per program through frame(), or of any size. Bands log every
// line: stderr goes to /dev/null so the terminal keeps the results.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <utility>

#include "../tests/render/RenderRig.h"
#include "ofxhost/LogCapture.h"

namespace bench {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Frame {
    rendertest::RenderRig rig;
    rendertest::RigImage src;
    rendertest::RigImage dst;

    // One rig at a time per process (see RenderRig): a program that makes Frames of its own does not
    // also use frame().
    explicit Frame(int width = kWidth, int height = kHeight, ofxhost::HostOptions options = {})
        : rig(std::move(options))
    {
        std::freopen("/dev/null", "w", stderr);
        src = rendertest::makeRigImage(rig, "Source", ofxhost::BitDepth::Float, ofxhost::Components::RGBA,
                                       OfxRectI{0, 0, width, height});
        src.pixels->fillPattern(1);
        dst = rendertest::makeRigImage(rig, "Output", ofxhost::BitDepth::Float, ofxhost::Components::RGBA,
                                       OfxRectI{0, 0, width, height});
    }
};

inline Frame& frame()
{
    static Frame f;
    return f;
}

// Points the processor at the frame's images and the whole frame as its render window.
inline void useFrame(CameraProjectionBase& p)
{
    Frame& f = frame();
    p.setSrcImg(f.src.ofx.get());
    p.setDstImg(f.dst.ofx.get());
    p.setRenderWindow(OfxRectI{0, 0, kWidth, kHeight});
}

// The timed loop: the frame in `bands` bands on the host's threads per iteration.
inline void renderInBands(benchmark::State& state, CameraProjectionBase& p, unsigned bands)
{
    for (auto _ : state) {
        p.multiThread(bands);
        state.PauseTiming();
        ofxhost::clearDebugOutput(); // the host keeps every debug line
        state.ResumeTiming();
    }
}

} // namespace bench
