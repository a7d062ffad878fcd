#pragma once

// The built bundle on our host with a PoCL OpenCL device attached: renders of the same instance on the
// CPU road and through OpenCL, and the comparisons between them.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ofxhost/Host.h"
#include "ofxhost/Image.h"
#include "ofxhost/Instance.h"
#include "ofxhost/LogCapture.h"
#include "ofxhost/OpenCLDevice.h"
#include "ofxhost/Plugin.h"
#include "ofxhost/PluginBinary.h"

namespace gputest {

inline const std::string kBundlePath = VELMAR_BUNDLE_PATH;
inline const std::string kDataDir = VELMAR_TEST_DATA_DIR;

inline std::unique_ptr<ofxhost::OpenCLDevice> openCLDevice()
{
    try {
        return std::make_unique<ofxhost::OpenCLDevice>();
    } catch (const std::exception&) {
        return nullptr;
    }
}

class GpuBundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device_ = openCLDevice();
        if (!device_)
            GTEST_SKIP() << "no OpenCL device on this machine";
        binary_ = ofxhost::PluginBinary::open(kBundlePath);
        plugin_ = std::make_unique<ofxhost::Plugin>(host_, *binary_, 0);
        ASSERT_TRUE(plugin_->ready());
    }

    std::unique_ptr<ofxhost::Instance> instance(const std::string& context = "OfxImageEffectContextGeneral")
    {
        return plugin_->createInstance(context);
    }

    // Renders on the CPU road into a fresh output of the given size; returns the output.
    ofxhost::ImagePtr renderCpu(ofxhost::Instance& inst, double time, int width, int height)
    {
        device_->detach(inst);
        inst.setOutput(ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, width, height));
        ofxhost::RenderRequest r;
        r.time = time;
        lastStatus_ = inst.render(r).status;
        return inst.output();
    }

    // Renders through OpenCL on the device's queue; the host reads the buffers back after the queue has
    // finished. The output starts as the given fill so unwritten pixels show.
    ofxhost::ImagePtr renderOpenCL(ofxhost::Instance& inst, double time, int width, int height,
                                   std::array<float, 4> fill = {0.25f, 0.5f, 0.75f, 0.125f})
    {
        device_->attach(inst);
        auto out = ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, width, height);
        out->fill(fill);
        inst.setOutput(out);
        lastStatus_ = inst.render(device_->request(time)).status;
        device_->detach(inst);
        return inst.output();
    }

public:
    // Renders at the Source's size (public for the comparison helpers).
    ofxhost::ImagePtr renderCpuFor(ofxhost::Instance& inst, double time)
    {
        return renderCpu(inst, time, sourceWidth_, sourceHeight_);
    }
    ofxhost::ImagePtr renderOpenCLFor(ofxhost::Instance& inst, double time)
    {
        return renderOpenCL(inst, time, sourceWidth_, sourceHeight_);
    }
    int sourceWidth_ = 192;
    int sourceHeight_ = 108;

protected:
    ofxhost::Host host_;
    std::unique_ptr<ofxhost::OpenCLDevice> device_;
    std::unique_ptr<ofxhost::PluginBinary> binary_;
    std::unique_ptr<ofxhost::Plugin> plugin_;
    OfxStatus lastStatus_ = kOfxStatFailed;
};

inline bool isGreen(const std::array<float, 4>& p)
{
    return p[0] == 0.0f && p[1] == 1.0f && p[2] == 0.0f;
}

// Pixels (x, y) of `a` for which select(pixel, x, y) holds that have no pixel of `b` passing `test`
// within `radius` (Chebyshev).
template <class Select, class Test>
int unmatchedAt(const ofxhost::Image& a, const ofxhost::Image& b, Select select, Test test, int radius)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (!select(a.pixel(x, y), x, y))
                continue;
            bool found = false;
            for (int dy = -radius; dy <= radius && !found; ++dy)
                for (int dx = -radius; dx <= radius && !found; ++dx) {
                    const int u = x + dx, v = y + dy;
                    found = u >= 0 && v >= 0 && u < b.width() && v < b.height() && test(b.pixel(u, v));
                }
            count += !found;
        }
    return count;
}

template <class Test>
int unmatched(const ofxhost::Image& a, const ofxhost::Image& b, Test test, int radius)
{
    return unmatchedAt(
        a, b, [&](const std::array<float, 4>& p, int, int) { return test(p); }, test, radius);
}

} // namespace gputest
