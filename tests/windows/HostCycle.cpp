// host_cycle BUNDLE SCENE: what some hosts do with a plug-in, three times in one process: load the
// bundle, render a UV Rewrap frame in two bands, unload it. Nothing the plug-in started may still run
// when it is unloaded or when the process exits. Exits 0 when every cycle rendered, 1 otherwise.
#include "ofxhost/Host.h"
#include "ofxhost/Image.h"
#include "ofxhost/Instance.h"
#include "ofxhost/Plugin.h"
#include "ofxhost/PluginBinary.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace {

constexpr int kCycles = 3;
constexpr int kWidth = 192;
constexpr int kHeight = 108;

// One load, render and unload; true when the frame shows the mesh (some pixels covered, some not).
bool cycle(const std::string& bundle, const std::string& scene)
{
    ofxhost::HostOptions options;
    options.numCPUs = 2; // two bands, whatever the machine has
    ofxhost::Host host(options);
    const std::unique_ptr<ofxhost::PluginBinary> binary = ofxhost::PluginBinary::open(bundle);
    auto plugin = std::make_unique<ofxhost::Plugin>(host, *binary, 0);
    if (!plugin->ready()) {
        std::fprintf(stderr, "host_cycle: the plug-in did not load\n");
        return false;
    }
    auto instance = plugin->createInstance("OfxImageEffectContextFilter");
    ofxhost::ImagePtr source = ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, kWidth, kHeight);
    source->fill({0.5f, 0.5f, 0.5f, 1.0f});
    instance->connect("Source", source);
    instance->setOutput(ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, kWidth, kHeight));
    instance->setParam("alembicFile", scene);
    instance->setParam("uvMode", 2);
    instance->setParam("frameOffset", 0.0);
    ofxhost::RenderRequest request;
    request.time = 13.0;
    if (!instance->render(request).ok()) {
        std::fprintf(stderr, "host_cycle: the render failed\n");
        return false;
    }
    int covered = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            covered += instance->output()->pixel(x, y)[3] > 0.0f;
    instance.reset();
    plugin.reset(); // unload action, then the binary is closed
    if (covered == 0 || covered == kWidth * kHeight) {
        std::fprintf(stderr, "host_cycle: %d of %d pixels covered; no mesh drawn\n", covered, kWidth * kHeight);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: host_cycle BUNDLE SCENE\n");
        return 2;
    }
    try {
        for (int i = 0; i < kCycles; ++i)
            if (!cycle(argv[1], argv[2]))
                return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "host_cycle: %s\n", e.what());
        return 1;
    }
    std::printf("host_cycle: %d cycles rendered\n", kCycles);
    return 0;
}
