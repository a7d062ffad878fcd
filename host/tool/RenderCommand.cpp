#include "RenderCommand.h"

#include "Raster.h"

#include "ofxhost/Host.h"
#include "ofxhost/Image.h"
#include "ofxhost/Instance.h"
#include "ofxhost/OpenCLDevice.h"
#include "ofxhost/Plugin.h"
#include "ofxhost/PluginBinary.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace velmartool {

namespace {

const char* statusName(OfxStatus status)
{
    switch (status) {
    case kOfxStatOK:
        return "kOfxStatOK";
    case kOfxStatFailed:
        return "kOfxStatFailed";
    case kOfxStatErrFatal:
        return "kOfxStatErrFatal";
    case kOfxStatErrUnknown:
        return "kOfxStatErrUnknown";
    case kOfxStatErrMissingHostFeature:
        return "kOfxStatErrMissingHostFeature";
    case kOfxStatErrUnsupported:
        return "kOfxStatErrUnsupported";
    case kOfxStatErrExists:
        return "kOfxStatErrExists";
    case kOfxStatErrFormat:
        return "kOfxStatErrFormat";
    case kOfxStatErrMemory:
        return "kOfxStatErrMemory";
    case kOfxStatErrBadHandle:
        return "kOfxStatErrBadHandle";
    case kOfxStatErrBadIndex:
        return "kOfxStatErrBadIndex";
    case kOfxStatErrValue:
        return "kOfxStatErrValue";
    case kOfxStatReplyDefault:
        return "kOfxStatReplyDefault";
    default:
        return "unknown status";
    }
}

std::string contextName(const std::string& context)
{
    if (context == "general")
        return kOfxImageEffectContextGeneral;
    if (context == "paint")
        return kOfxImageEffectContextPaint;
    return kOfxImageEffectContextFilter;
}

ofxhost::BitDepth depthOf(const std::string& depth)
{
    if (depth == "short")
        return ofxhost::BitDepth::Short;
    if (depth == "float")
        return ofxhost::BitDepth::Float;
    if (depth == "half")
        return ofxhost::BitDepth::Half;
    return ofxhost::BitDepth::Byte;
}

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool parseBool(const std::string& name, const std::string& text)
{
    const std::string t = lower(text);
    if (t == "1" || t == "true" || t == "on" || t == "yes")
        return true;
    if (t == "0" || t == "false" || t == "off" || t == "no")
        return false;
    throw std::invalid_argument("parameter " + name + " takes true or false, not '" + text + "'");
}

int parseIntValue(const std::string& name, const std::string& text)
{
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used == text.size())
            return value;
    } catch (const std::exception&) {
    }
    throw std::invalid_argument("parameter " + name + " takes an integer, not '" + text + "'");
}

double parseDoubleValue(const std::string& name, const std::string& text)
{
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        if (used == text.size())
            return value;
    } catch (const std::exception&) {
    }
    throw std::invalid_argument("parameter " + name + " takes a number, not '" + text + "'");
}

// A choice is given by its index or by its option label ("UV Unwrap", case-insensitive).
int parseChoice(ofxhost::Param& param, const std::string& text)
{
    std::vector<std::string> options;
    try {
        options = param.properties().strings(kOfxParamPropChoiceOption);
    } catch (const std::exception&) {
    }
    for (std::size_t i = 0; i < options.size(); ++i)
        if (lower(options[i]) == lower(text))
            return static_cast<int>(i);
    const int index = parseIntValue(param.name(), text);
    if (!options.empty() && (index < 0 || index >= static_cast<int>(options.size())))
        throw std::invalid_argument("parameter " + param.name() + " has options 0.." +
                                    std::to_string(options.size() - 1) + ", not " + text);
    return index;
}

void applyParam(ofxhost::Instance& instance, const std::string& name, const std::string& text)
{
    ofxhost::Param& param = instance.param(name);
    const std::string& type = param.type();
    if (type == kOfxParamTypeBoolean)
        instance.setParam(name, parseBool(name, text));
    else if (type == kOfxParamTypeInteger)
        instance.setParam(name, parseIntValue(name, text));
    else if (type == kOfxParamTypeChoice)
        instance.setParam(name, parseChoice(param, text));
    else if (type == kOfxParamTypeDouble)
        instance.setParam(name, parseDoubleValue(name, text));
    else if (type == kOfxParamTypeString)
        instance.setParam(name, text);
    else
        throw std::invalid_argument("parameter " + name + " (" + type + ") cannot be set from the command line");
}

ofxhost::ImagePtr toHostImage(const Raster& raster, ofxhost::BitDepth depth, ofxhost::Components components)
{
    ofxhost::ImagePtr image = ofxhost::makeImage(depth, components, raster.width, raster.height);
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x) {
            const float* p = raster.at(x, y);
            if (raster.channels == 4)
                image->setPixel(x, y, {p[0], p[1], p[2], p[3]});
            else
                image->setPixel(x, y, {p[0], p[0], p[0], p[0]});
        }
    return image;
}

Raster fromHostImage(const ofxhost::Image& image)
{
    Raster raster;
    raster.width = image.width();
    raster.height = image.height();
    raster.channels = image.components() == ofxhost::Components::Alpha ? 1 : 4;
    raster.samples.resize(static_cast<std::size_t>(raster.width) * raster.height * raster.channels);
    const OfxRectI b = image.bounds();
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x) {
            const std::array<float, 4> p = image.pixel(b.x1 + x, b.y1 + y);
            float* out = raster.at(x, y);
            for (int c = 0; c < raster.channels; ++c)
                out[c] = p[static_cast<std::size_t>(c)];
        }
    return raster;
}

class FrameSources {
public:
    FrameSources(const RenderOptions& options, int channels) : options_(options), channels_(channels) {}

    Raster source(int frame) const
    {
        if (options_.source.empty())
            return generatePlate(options_.width, options_.height, channels_, frame);
        return readImageFile(expandFramePattern(options_.source, frame), channels_);
    }

private:
    const RenderOptions& options_;
    int channels_;
};

} // namespace

int runRender(const RenderOptions& options, std::ostream& out, std::ostream& err)
{
    try {
        if (!options.scene.empty() && !std::filesystem::exists(options.scene))
            err << "velmar: warning: scene file '" << options.scene << "' does not exist\n";

        ofxhost::Host host;
        auto binary = ofxhost::PluginBinary::open(options.bundle);
        ofxhost::Plugin plugin(host, *binary, 0);
        if (!plugin.ready()) {
            err << "velmar: the plug-in did not load (load " << statusName(plugin.loadStatus()) << ", describe "
                << statusName(plugin.describeStatus()) << ")\n";
            return 1;
        }

        ofxhost::InstanceOptions instanceOptions;
        instanceOptions.frameRate = options.fps;
        instanceOptions.frameRange = {static_cast<double>(options.frames.first),
                                      static_cast<double>(options.frames.last)};
        std::unique_ptr<ofxhost::Instance> instance = plugin.createInstance(contextName(options.context), instanceOptions);

        if (!options.scene.empty())
            instance->setParam("alembicFile", options.scene);
        for (const auto& [name, value] : options.params)
            applyParam(*instance, name, value);

        const ofxhost::BitDepth depth = depthOf(options.depth);
        const bool alpha = options.components == "alpha";
        const ofxhost::Components components = alpha ? ofxhost::Components::Alpha : ofxhost::Components::RGBA;
        const int channels = alpha ? 1 : 4;
        const int integerBits = depth == ofxhost::BitDepth::Byte ? 8 : 16;
        const std::string maskClip = options.context == "paint" ? "Brush" : "Matte";

        // With --opencl the images travel as buffers of the device's context and the render runs on its
        // queue; the device throws when the machine has none.
        std::unique_ptr<ofxhost::OpenCLDevice> device;
        if (options.openCL) {
            device = std::make_unique<ofxhost::OpenCLDevice>();
            device->attach(*instance);
        }

        std::filesystem::create_directories(options.outDir);
        const FrameSources sources(options, channels);
        const int total = options.frames.last - options.frames.first + 1;
        int failures = 0;
        for (int frame = options.frames.first; frame <= options.frames.last; ++frame) {
            const auto start = std::chrono::steady_clock::now();
            const Raster plate = sources.source(frame);
            instance->connect("Source", toHostImage(plate, depth, components));
            if (!options.uvTexture.empty())
                instance->connect("UVTexture", toHostImage(readImageFile(expandFramePattern(options.uvTexture, frame), 4),
                                                           depth, ofxhost::Components::RGBA));
            if (!options.matte.empty())
                instance->connect(maskClip, toHostImage(readImageFile(expandFramePattern(options.matte, frame), 1),
                                                        depth, ofxhost::Components::Alpha));
            instance->setOutput(ofxhost::makeImage(depth, components, plate.width, plate.height));

            ofxhost::RenderRequest request = device ? device->request(frame) : ofxhost::RenderRequest{};
            request.time = frame;
            const ofxhost::RenderResult result = instance->render(request);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            const int done = frame - options.frames.first + 1;
            if (!result.ok()) {
                ++failures;
                err << "velmar: frame " << frame << " failed: " << statusName(result.status) << "\n";
                char line[256];
                std::snprintf(line, sizeof line, "[velmar] frame %d (%d/%d) FAILED %.1f ms\n", frame, done, total, ms);
                out << line << std::flush;
                continue;
            }
            const std::filesystem::path path =
                std::filesystem::path(options.outDir) / expandFramePattern(options.outName, frame);
            writeImageFile(path.string(), fromHostImage(*instance->output()), integerBits);
            char line[512];
            std::snprintf(line, sizeof line, "[velmar] frame %d (%d/%d) -> %s %.1f ms\n", frame, done, total,
                          path.string().c_str(), ms);
            out << line << std::flush;
        }
        if (failures > 0) {
            err << "velmar: " << failures << " of " << total << " frames failed\n";
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        err << "velmar: " << e.what() << "\n";
        return 1;
    }
}

} // namespace velmartool
