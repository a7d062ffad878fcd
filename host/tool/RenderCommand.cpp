#include "RenderCommand.h"

#include "ClipInputs.h"
#include "HostImage.h"
#include "InputFile.h"
#include "Interrupt.h"
#include "PluginLog.h"
#include "Raster.h"

#include "ofxhost/Host.h"
#include "ofxhost/Image.h"
#include "ofxhost/Instance.h"
#include "ofxhost/OpenCLDevice.h"
#include "ofxhost/LogCapture.h"
#include "ofxhost/Plugin.h"
#include "ofxhost/PluginBinary.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <future>
#include <limits>
#include <optional>
#include <set>
#include <thread>
#include <stdexcept>
#include <type_traits>

namespace velmartool {

namespace {

const char* statusName(OfxStatus status)
{
    switch (status) {
    case kOfxStatOK: return "kOfxStatOK";
    case kOfxStatFailed: return "kOfxStatFailed";
    case kOfxStatErrFatal: return "kOfxStatErrFatal";
    case kOfxStatErrUnknown: return "kOfxStatErrUnknown";
    case kOfxStatErrMissingHostFeature: return "kOfxStatErrMissingHostFeature";
    case kOfxStatErrUnsupported: return "kOfxStatErrUnsupported";
    case kOfxStatErrExists: return "kOfxStatErrExists";
    case kOfxStatErrFormat: return "kOfxStatErrFormat";
    case kOfxStatErrMemory: return "kOfxStatErrMemory";
    case kOfxStatErrBadHandle: return "kOfxStatErrBadHandle";
    case kOfxStatErrBadIndex: return "kOfxStatErrBadIndex";
    case kOfxStatErrValue: return "kOfxStatErrValue";
    case kOfxStatReplyDefault: return "kOfxStatReplyDefault";
    default: return "unknown status";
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

// A command-line value the effect cannot take: reported like an option error (exit status 2).
struct UsageError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

bool parseBool(const std::string& name, const std::string& text)
{
    const std::string t = lower(text);
    if (t == "1" || t == "true" || t == "on" || t == "yes")
        return true;
    if (t == "0" || t == "false" || t == "off" || t == "no")
        return false;
    throw UsageError("parameter " + name + " takes true or false, not '" + text + "'");
}

long long parseIntValue(const std::string& name, const std::string& text)
{
    if (const std::optional<long long> value = parseNumber<long long>(text))
        return *value;
    throw UsageError("parameter " + name + " takes an integer, not '" + text + "'");
}

double parseDoubleValue(const std::string& name, const std::string& text)
{
    if (const std::optional<double> value = parseNumber<double>(text))
        return *value;
    throw UsageError("parameter " + name + " takes a finite number, not '" + text + "'");
}

std::string formatNumber(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// A host keeps a value inside the range the parameter declared; the user hears about it.
template <class T>
T clampToDeclaredRange(ofxhost::Param& param, T value, const std::string& text, std::ostream& err)
{
    T low = std::numeric_limits<T>::lowest();
    T high = std::numeric_limits<T>::max();
    try {
        if constexpr (std::is_same_v<T, double>) {
            low = param.properties().doubles(kOfxParamPropMin).at(0);
            high = param.properties().doubles(kOfxParamPropMax).at(0);
        } else {
            low = param.properties().ints(kOfxParamPropMin).at(0);
            high = param.properties().ints(kOfxParamPropMax).at(0);
        }
    } catch (const std::exception&) {
    }
    const T clamped = std::clamp(value, low, std::max(low, high));
    if (clamped != value)
        err << "velmar: warning: " << param.name() << "=" << text << " is outside the parameter's range "
            << formatNumber(static_cast<double>(low)) << " to " << formatNumber(static_cast<double>(high)) << "; using "
            << formatNumber(static_cast<double>(clamped)) << "\n";
    return clamped;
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
    const long long index = parseIntValue(param.name(), text);
    if (!options.empty() && (index < 0 || index >= static_cast<long long>(options.size()))) {
        std::string labels;
        for (std::size_t i = 0; i < options.size(); ++i)
            labels += (i ? ", " : "") + std::to_string(i) + " '" + options[i] + "'";
        throw UsageError("parameter " + param.name() + " has the options " + labels + "; not " + text);
    }
    return static_cast<int>(index);
}

bool holdsValue(const std::string& type)
{
    return type != kOfxParamTypeGroup && type != kOfxParamTypePage && type != kOfxParamTypePushButton;
}

// The script names of the parameters that hold a value, for a message.
std::string parameterNames(ofxhost::Instance& instance)
{
    std::string names;
    for (const auto& param : instance.effect().params().params()) {
        if (!holdsValue(param->type()))
            continue;
        std::string name = param->name();
        char* script = nullptr;
        if (param->properties().getString(kOfxParamPropScriptName, 0, &script) == kOfxStatOK && script && *script)
            name = script;
        names += (names.empty() ? "" : ", ") + name;
    }
    return names;
}

void applyParam(ofxhost::Instance& instance, const std::string& name, const std::string& text, std::ostream& err)
{
    if (!instance.hasParam(name))
        throw UsageError("the effect has no parameter '" + name + "'; its parameters are " + parameterNames(instance));
    ofxhost::Param& param = instance.param(name);
    const std::string& type = param.type();
    if (type == kOfxParamTypeBoolean)
        instance.setParam(name, parseBool(name, text));
    else if (type == kOfxParamTypeInteger) {
        const long long value = clampToDeclaredRange<long long>(param, parseIntValue(name, text), text, err);
        instance.setParam(name, static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)));
    } else if (type == kOfxParamTypeChoice)
        instance.setParam(name, parseChoice(param, text));
    else if (type == kOfxParamTypeDouble)
        instance.setParam(name, clampToDeclaredRange<double>(param, parseDoubleValue(name, text), text, err));
    else if (type == kOfxParamTypeString)
        instance.setParam(name, text);
    else
        throw UsageError("parameter " + name + " (" + type + ") cannot be set from the command line");
}

const char* depthProperty(ofxhost::BitDepth depth)
{
    switch (depth) {
    case ofxhost::BitDepth::Short: return kOfxBitDepthShort;
    case ofxhost::BitDepth::Half: return kOfxBitDepthHalf;
    case ofxhost::BitDepth::Float: return kOfxBitDepthFloat;
    default: return kOfxBitDepthByte;
    }
}

// Refuses, before any frame, a depth the effect does not declare (every frame would fail).
void checkDepth(ofxhost::Plugin& plugin, const std::string& depthName, ofxhost::BitDepth depth)
{
    std::vector<std::string> declared;
    try {
        declared = plugin.descriptor().properties().strings(kOfxImageEffectPropSupportedPixelDepths);
    } catch (const std::exception&) {
        return; // nothing declared: let the render say
    }
    if (declared.empty() || std::find(declared.begin(), declared.end(), depthProperty(depth)) != declared.end())
        return;
    std::vector<std::string> names;
    for (const char* name : {"byte", "short", "half", "float"})
        if (std::find(declared.begin(), declared.end(), depthProperty(depthOf(name))) != declared.end())
            names.emplace_back(name);
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    throw UsageError("the plug-in renders " + list + " images, not " + depthName);
}

// Why a scene file cannot be handed to the plug-in, or empty when it can: opened as an input is, so a
// pipe or a device is named as such and never blocks the tool.
std::string sceneProblem(const std::string& path)
{
    return InputFile(path).problem();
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

// Float images work in scene-linear values, 8- and 16-bit images in sRGB-encoded ones.
Encoding workingEncoding(ofxhost::BitDepth depth)
{
    return depth == ofxhost::BitDepth::Float || depth == ofxhost::BitDepth::Half ? Encoding::SceneLinear
                                                                                 : Encoding::Srgb;
}

// The host image's memory as the file wants it: top row first.
PixelView pixelsOf(const ofxhost::Image& image)
{
    PixelView view;
    switch (image.depth()) {
    case ofxhost::BitDepth::Byte: view.sample = PixelView::Sample::U8; break;
    case ofxhost::BitDepth::Short: view.sample = PixelView::Sample::U16; break;
    case ofxhost::BitDepth::Half: view.sample = PixelView::Sample::Half; break;
    default: view.sample = PixelView::Sample::Float; break;
    }
    view.width = image.width();
    view.height = image.height();
    view.channels = image.components() == ofxhost::Components::Alpha ? 1
                    : image.components() == ofxhost::Components::RGB ? 3
                                                                     : 4;
    view.topRow = static_cast<const char*>(image.data()) + (image.height() - 1) * image.rowBytes();
    view.rowStride = -image.rowBytes();
    return view;
}

// One frame's file, written on a worker thread while the next frame renders.
struct WriteOutcome {
    std::string error; // empty when written
    double ms = 0.0;
};

WriteOutcome writeFrame(const ofxhost::ImagePtr& image, Encoding imageEncoding, const std::string& path,
                        int integerBits, std::optional<Encoding> fileEncoding)
{
    const auto start = std::chrono::steady_clock::now();
    WriteOutcome outcome;
    try {
        if (!fileEncoding || *fileEncoding == imageEncoding) {
            writeImageFile(path, pixelsOf(*image), integerBits);
        } else {
            Raster raster = fromHostImage(*image);
            raster.encoding = imageEncoding;
            convertEncoding(raster, *fileEncoding);
            writeImageFile(path, raster, integerBits);
        }
    } catch (const std::exception& e) {
        outcome.error = e.what();
    }
    outcome.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

struct PendingWrite {
    int frame = 0;
    long long done = 0;
    std::string path;
    std::string sceneFrame; // " scene frame N" or empty when the effect has no frame offset
    double renderMs = 0.0;
    std::future<WriteOutcome> outcome;
};

// What the plug-in's log of a failed frame says about it, for the tool's line: "; the plug-in says: ...".
std::string pluginSays(const std::vector<std::string>& log)
{
    std::string text;
    for (const std::string& complaint : pluginComplaints(log))
        text += (text.empty() ? "; the plug-in says: " : "; ") + complaint;
    return text;
}

// Messages the plug-in posted through the message suite, shown as a host shows them: a fatal error, an
// error, a warning or a message for the user on the terminal, each text once a run; a log message in the
// plug-in's log (standard error, where the options send it).
void reportMessages(ofxhost::Host& host, std::ostream& err, std::set<std::string>& shown)
{
    for (const ofxhost::Message& m : host.messages()) {
        if (m.type == kOfxMessageLog) {
            std::fprintf(stderr, "%s\n", m.text.c_str());
            continue;
        }
        const char* kind = m.type == kOfxMessageFatal     ? "fatal error"
                           : m.type == kOfxMessageError   ? "error"
                           : m.type == kOfxMessageWarning ? "warning"
                           : m.type == kOfxMessageMessage ? "message"
                                                          : nullptr;
        if (kind && shown.insert(m.type + '\n' + m.text).second)
            err << "velmar: the plug-in posts " << (kind[0] == 'e' ? "an " : "a ") << kind << ": " << m.text << "\n";
    }
    std::fflush(stderr);
    host.clearMessages();
}

// Whether the effect renders UV Rewrap with the parameters as set (Velmar's "uvMode" choice).
bool rendersUVRewrap(ofxhost::Instance& instance)
{
    constexpr int kUVRewrap = 2;
    return instance.hasParam("uvMode") && instance.param("uvMode").type() == kOfxParamTypeChoice &&
           instance.intParam("uvMode") == kUVRewrap;
}

} // namespace

int runRender(const RenderOptions& options, std::ostream& out, std::ostream& err)
{
    try {
        configureImageIO();
        // Every frame would render and then fail to be written.
        if (!writesImageFormat(options.outName))
            throw UsageError("no image writer of this build knows the file type of --name '" + options.outName + "' (" +
                             writableFormats() + ")");
        ofxhost::Host host;
        auto binary = ofxhost::PluginBinary::open(options.bundle);
        ofxhost::Plugin plugin(host, *binary, 0);
        if (!plugin.ready()) {
            err << "velmar: the plug-in did not load (load " << statusName(plugin.loadStatus()) << ", describe "
                << statusName(plugin.describeStatus()) << ")\n";
            return 1;
        }
        const ofxhost::BitDepth depth = depthOf(options.depth);
        checkDepth(plugin, options.depth, depth);

        ofxhost::InstanceOptions instanceOptions;
        instanceOptions.frameRate = options.fps;
        instanceOptions.frameRange = {static_cast<double>(options.frames.front().first),
                                      static_cast<double>(options.frames.back().last)};
        for (const FrameRange& range : options.frames) {
            instanceOptions.frameRange.min = std::min(instanceOptions.frameRange.min, static_cast<double>(range.first));
            instanceOptions.frameRange.max = std::max(instanceOptions.frameRange.max, static_cast<double>(range.last));
        }
        std::unique_ptr<ofxhost::Instance> instance =
            plugin.createInstance(contextName(options.context), instanceOptions);

        // The scene goes to "alembicFile" when the effect has it; the default scene is only offered.
        bool sceneInUse = false;
        bool runFailed = false;
        if (!options.scene.empty()) {
            if (!instance->hasParam("alembicFile")) {
                if (options.sceneGiven)
                    throw UsageError("the effect has no scene parameter 'alembicFile' for --scene");
            } else if (const std::string problem = sceneProblem(options.scene); !problem.empty()) {
                // Every frame would render without the scene.
                throw UsageError("scene file '" + options.scene + "' " + problem);
            } else {
                instance->setParam("alembicFile", options.scene);
                sceneInUse = true;
            }
        }
        for (const auto& [name, value] : options.params)
            applyParam(*instance, name, value, err);
        std::set<std::string> messagesShown;
        reportMessages(host, err, messagesShown);
        const bool hasFrameOffset =
            instance->hasParam("frameOffset") && instance->param("frameOffset").type() == kOfxParamTypeDouble;

        const bool alpha = options.components == "alpha";
        const ofxhost::Components components = alpha ? ofxhost::Components::Alpha : ofxhost::Components::RGBA;
        const int integerBits = depth == ofxhost::BitDepth::Byte ? 8 : 16;
        const Encoding working = workingEncoding(depth);
        ClipInputs inputs(options, *instance, depth, working, err);

        // With --opencl the images travel as buffers of the device's context and the render runs on its
        // queue; the device throws when the machine has none.
        std::unique_ptr<ofxhost::OpenCLDevice> device;
        if (options.openCL) {
            device = std::make_unique<ofxhost::OpenCLDevice>();
            device->attach(*instance);
            if (options.uvTexture.empty() && rendersUVRewrap(*instance))
                err << "velmar: warning: with --opencl, UV Rewrap without --uv-texture copies the Source: the GPU "
                       "render has no internal unwrap (the CPU render unwraps the Source itself)\n";
        }

        // A still input that cannot be read would fail every frame the same way: said once, no frame run.
        try {
            inputs.connectStills();
        } catch (const std::runtime_error& e) {
            err << "velmar: error: " << e.what() << "; no frame was rendered\n";
            return 1;
        }

        std::filesystem::create_directories(options.outDir);
        const long long total = frameCount(options.frames);
        long long done = 0;
        long long written = 0;
        long long failures = 0;
        long long noCameraFrames = 0;
        const auto runStart = std::chrono::steady_clock::now();
        // Files being written, oldest first. Encoding a frame takes longer than rendering one, so a few
        // are written at once, each on its own thread; the bound keeps the frames held in memory few.
        std::deque<PendingWrite> writing;
        const std::size_t maxWriting = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);

        // Counts a failed frame, with its reason on `err` and its progress line on `out`.
        auto frameFailed = [&](int frame, long long frameDone, const std::string& sceneFrame, double ms,
                               const std::string& reason) {
            ++failures;
            err << "velmar: frame " << frame << " failed: " << reason << "\n";
            char line[1024];
            std::snprintf(line, sizeof line, "[velmar] frame %d (%lld/%lld)%s FAILED %.1f ms\n", frame, frameDone,
                          total, sceneFrame.c_str(), ms);
            out << line << std::flush;
        };

        // Waits for the oldest file in flight and prints its progress line (the time includes the write).
        auto finishOldest = [&] {
            const PendingWrite* pending = &writing.front();
            const WriteOutcome outcome = writing.front().outcome.get();
            if (outcome.error.empty()) {
                ++written;
                char line[1024];
                std::snprintf(line, sizeof line,
                              "[velmar] frame %d (%lld/%lld)%s -> %s %.1f ms (render %.1f, write %.1f)\n",
                              pending->frame, pending->done, total, pending->sceneFrame.c_str(), pending->path.c_str(),
                              pending->renderMs + outcome.ms, pending->renderMs, outcome.ms);
                out << line << std::flush;
            } else {
                frameFailed(pending->frame, pending->done, pending->sceneFrame, pending->renderMs + outcome.ms,
                            outcome.error);
            }
            writing.pop_front();
        };

        // From here a first SIGINT or SIGTERM stops the run: the frame being rendered is abandoned (the
        // plug-in sees the host's abort), no new one starts, and the files being written finish.
        InterruptWatch interrupt;
        interrupt.abortOnSignal(&instance->abortFlag());
        for (const FrameRange& range : options.frames) {
            // Counted in long long: a range ending at INT_MAX must not wrap around.
            for (long long f = range.first; f <= range.last && !interrupt.signal(); ++f) {
                const int frame = static_cast<int>(f);
                ++done;
                const auto start = std::chrono::steady_clock::now();
                std::string sceneFrame;
                if (hasFrameOffset)
                    sceneFrame = " scene frame " + formatNumber(frame + instance->doubleParam("frameOffset"));
                std::string failure;
                ofxhost::ImagePtr output;
                try {
                    const auto [width, height] = inputs.connectFrame(frame);
                    output = ofxhost::makeImage(depth, components, width, height);
                    instance->setOutput(output);

                    ofxhost::clearDebugOutput();
                    ofxhost::RenderRequest request = device ? device->request(frame) : ofxhost::RenderRequest{};
                    request.time = frame;
                    const ofxhost::RenderResult result = instance->render(request);
                    reportMessages(host, err, messagesShown);
                    const std::vector<std::string> log = ofxhost::debugOutput();
                    if (!result.ok()) {
                        failure = std::string("the render returned ") + statusName(result.status) + pluginSays(log);
                    } else if (sceneInUse && logSaysNoCamera(log) && noCameraFrames++ == 0) {
                        err << "velmar: error: frame " << frame << ": ";
                        if (const std::string why = sceneReadFailure(log, options.scene); !why.empty())
                            err << "the plug-in cannot read the scene file '" << options.scene << "': " << why;
                        else
                            err << "the plug-in found no camera in '" << options.scene << "'";
                        err << "; the frames show its no-camera message\n";
                        runFailed = true;
                    }
                    // The log was read; it need not grow with the run.
                    ofxhost::clearDebugOutput();
                } catch (const std::exception& e) {
                    failure = e.what();
                }
                const double renderMs =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                // Interrupted while rendering: the frame is not written.
                if (interrupt.signal()) {
                    --done;
                    break;
                }

                if (!failure.empty()) {
                    // Lines stay in frame order.
                    while (!writing.empty())
                        finishOldest();
                    frameFailed(frame, done, sceneFrame, renderMs, failure);
                    continue;
                }
                const std::string path =
                    (std::filesystem::path(options.outDir) / expandFramePattern(options.outName, frame)).string();
                std::optional<Encoding> fileEncoding;
                if (options.colourManaged && !alpha)
                    fileEncoding = writesFloatSamples(path) ? Encoding::SceneLinear : Encoding::Srgb;
                // A frame listed twice writes the same file: never two writers on one file.
                while (
                    std::any_of(writing.begin(), writing.end(), [&](const PendingWrite& w) { return w.path == path; }))
                    finishOldest();
                PendingWrite write{frame, done, path, sceneFrame, renderMs, {}};
                auto job = [output, working, path, integerBits, fileEncoding] {
                    return writeFrame(output, working, path, integerBits, fileEncoding);
                };
                try {
                    write.outcome = std::async(std::launch::async, job);
                } catch (const std::system_error&) {
                    // No thread to spare: write on this one.
                    std::promise<WriteOutcome> now;
                    now.set_value(job());
                    write.outcome = now.get_future();
                }
                writing.push_back(std::move(write));
                while (writing.size() > maxWriting)
                    finishOldest();
            }
        }
        while (!writing.empty())
            finishOldest();
        if (interrupt.signal())
            err << "velmar: interrupted by " << InterruptWatch::name(interrupt.signal()) << " after " << done << " of "
                << total << " frames; every file written is whole\n";

        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart).count();
        char summary[256];
        std::snprintf(summary, sizeof summary, "[velmar] %lld %s written, %lld failed, %.2f s", written,
                      written == 1 ? "frame" : "frames", failures, seconds);
        out << summary;
        // A rate of frames that were never written would read as work done.
        if (written > 0) {
            std::snprintf(summary, sizeof summary, ", %.2f frames/s", seconds > 0.0 ? done / seconds : 0.0);
            out << summary;
        }
        out << "\n" << std::flush;
        if (noCameraFrames > 0)
            err << "velmar: error: " << noCameraFrames << " of " << total
                << " frames were rendered without a scene camera\n";
        if (failures > 0)
            err << "velmar: " << failures << " of " << total << " frames failed\n";
        if (interrupt.signal())
            return 128 + interrupt.signal();
        return failures > 0 || runFailed ? 1 : 0;
    } catch (const UsageError& e) {
        err << "velmar: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        err << "velmar: " << e.what() << "\n";
        return 1;
    }
}

} // namespace velmartool
