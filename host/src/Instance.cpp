/*
 * Drives one plug-in instance. The constructor copies the descriptor's properties, clips and
 * parameters into a new instance Effect, fills in instance and clip properties from the options,
 * and sends CreateInstance under the plug-in's instance mutex. Parameter accessors look a
 * parameter up by name or script name and check its type and dimension before reading or writing.
 * Connecting an image refreshes that clip's properties and the Output clip's format. render runs
 * one frame: it validates the scale, sets up the output, may ask for the region of definition, the
 * regions of interest and identity, then calls Render, with tiling as the request asks.
 */
#include "ofxhost/Instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "ofxhost/Host.h"
#include "ofxhost/Plugin.h"

namespace ofxhost {
namespace {

bool succeeded(OfxStatus st)
{
    // ReplyDefault means the plug-in left the action to the host, which counts as success here.
    return st == kOfxStatOK || st == kOfxStatReplyDefault;
}

void addClipInstanceProperties(PropertySet& p, const InstanceOptions& o)
{
    // Every clip starts unconnected with no depth or components; refreshClipProperties overwrites
    // these once an image is connected.
    p.addString("OfxImageEffectPropPixelDepth", {"OfxBitDepthNone"});
    p.addString("OfxImageEffectPropComponents", {"OfxImageComponentNone"});
    p.addString("OfxImageClipPropUnmappedPixelDepth", {"OfxBitDepthNone"});
    p.addString("OfxImageClipPropUnmappedComponents", {"OfxImageComponentNone"});
    p.addString("OfxImageEffectPropPreMultiplication", {"OfxImageOpaque"});
    p.addDouble("OfxImagePropPixelAspectRatio", {1.0});
    p.addDouble("OfxImageEffectPropFrameRate", {o.frameRate});
    p.addDouble("OfxImageEffectPropFrameRange", {o.frameRange.min, o.frameRange.max});
    p.addString("OfxImageClipPropFieldOrder", {"OfxFieldNone"});
    p.addInt("OfxImageClipPropConnected", {0});
    p.addDouble("OfxImageEffectPropUnmappedFrameRate", {o.frameRate});
    p.addDouble("OfxImageEffectPropUnmappedFrameRange", {o.frameRange.min, o.frameRange.max});
    p.addInt("OfxImageClipPropContinuousSamples", {0});
}

OfxRectD toCanonical(const OfxRectI& r, OfxPointD scale, double par)
{
    // Pixel to canonical: divide by the render scale and multiply x by the pixel aspect ratio.
    // With scale 0.5 and aspect 1, pixels {0,0,960,540} become {0,0,1920,1080}.
    return OfxRectD{r.x1 * par / scale.x, r.y1 / scale.y, r.x2 * par / scale.x, r.y2 / scale.y};
}

// Pixel coordinates stay far inside int range, whatever a plug-in answers for its region.
constexpr double kCoordinateLimit = 1 << 24;

int toPixel(double v, bool up)
{
    // NaN maps to 0; infinities are clamped like any other large value.
    if (std::isnan(v))
        return 0;
    // Lower edges round down and upper edges round up, so a partly covered pixel is included:
    // 10.2..20.3 becomes 10..21. The limit is 16,777,216.
    v = std::clamp(up ? std::ceil(v) : std::floor(v), -kCoordinateLimit, kCoordinateLimit);
    return static_cast<int>(v);
}

OfxRectI toPixels(const OfxRectD& r, OfxPointD scale, double par)
{
    // The inverse of toCanonical: multiply by the scale and divide x by the aspect ratio.
    return OfxRectI{toPixel(r.x1 * scale.x / par, false), toPixel(r.y1 * scale.y, false),
                    toPixel(r.x2 * scale.x / par, true), toPixel(r.y2 * scale.y, true)};
}

// Largest output the host allocates on its own (a region answer beyond it is refused).
constexpr long long kMaxOutputPixels = 1LL << 28;

} // namespace

Instance::Instance(Plugin& plugin, Effect& desc, const std::string& context, const InstanceOptions& options)
    : plugin_(plugin), context_(context), options_(options)
{
    // The instance gets an Effect of its own. The descriptor's property set is copied first, and
    // the instance properties are added on top of it.
    effect_ = std::make_unique<Effect>(plugin.host(), EffectKind::Instance);
    PropertySet& p = effect_->properties();
    p.copyFrom(desc.properties());
    p.addString("OfxPropType", {"OfxTypeImageEffectInstance"});
    p.addString("OfxImageEffectPropContext", {context});
    p.addPointer("OfxPropInstanceData", {nullptr});
    p.addPointer("OfxImageEffectPropPluginHandle", {nullptr});
    p.addDouble("OfxImageEffectPropProjectSize", {options.projectSize.x, options.projectSize.y});
    p.addDouble("OfxImageEffectPropProjectOffset", {0.0, 0.0});
    p.addDouble("OfxImageEffectPropProjectExtent", {options.projectSize.x, options.projectSize.y});
    p.addDouble("OfxImageEffectPropPixelAspectRatio", {options.projectPixelAspectRatio});
    // Frame count with both ends included: a range of 1..100 gives 100.
    p.addDouble("OfxImageEffectInstancePropEffectDuration", {options.frameRange.max - options.frameRange.min + 1.0});
    p.addInt("OfxImageEffectInstancePropSequentialRender", {0});
    p.addDouble("OfxImageEffectPropFrameRate", {options.frameRate});
    p.addInt("OfxPropIsInteractive", {options.interactive ? 1 : 0});
    effect_->timeBounds = options.frameRange;
    // The current time starts at the first frame of the range.
    effect_->currentTime = options.frameRange.min;

    for (const auto& dc : desc.clips()) {
        // Each descriptor clip is recreated with the descriptor's properties plus the unconnected
        // instance defaults.
        Clip* c = effect_->defineClip(dc->name());
        c->properties().copyFrom(dc->properties());
        addClipInstanceProperties(c->properties(), options);
    }
    for (const auto& dp : desc.params().params()) {
        Param* ip = effect_->params().define(dp->type(), dp->name());
        // When define yields null for a parameter's type, that parameter is skipped.
        if (!ip)
            continue;
        ip->properties().copyFrom(dp->properties());
        // Reset after copying, so the value comes from the descriptor's default property.
        ip->resetToDefault();
    }
    // Done before CreateInstance, so the plug-in already sees a connected Output clip.
    refreshOutputClip();

    // Creation and destruction for one plug-in are serialised by its instance mutex. The live
    // count is raised even if creation fails, which matches the destructor's unconditional
    // decrement.
    std::lock_guard lock(plugin_.instanceMutex_);
    ++plugin_.liveInstances_;
    createStatus_ = plugin_.callAction("OfxActionCreateInstance", effect_->handle(), nullptr, nullptr);
    // created_ decides whether the destructor sends DestroyInstance.
    created_ = succeeded(createStatus_);
}

Instance::~Instance()
{
    // Destroy is sent only for an instance the plug-in accepted; the objects stay alive until it returns.
    std::lock_guard lock(plugin_.instanceMutex_);
    if (created_)
        plugin_.callAction("OfxActionDestroyInstance", effect_->handle(), nullptr, nullptr);
    --plugin_.liveInstances_;
}

// ---------------------------------------------------------------- parameters

namespace {

// By name first, then by script name (they differ only when a plug-in sets the script name).
Param* findParam(ParamSet& set, const std::string& name)
{
    // An exact name match wins over any script-name match.
    if (Param* p = set.find(name))
        return p;
    for (const auto& p : set.params()) {
        char* script = nullptr;
        // A parameter without a script-name property is skipped.
        if (p->properties().getString("OfxParamPropScriptName", 0, &script) == kOfxStatOK && script && name == script)
            return p.get();
    }
    return nullptr;
}

} // namespace

Param& Instance::param(const std::string& name)
{
    Param* p = findParam(effect_->params(), name);
    // An unknown name throws rather than returning null; hasParam is the non-throwing check.
    if (!p)
        throw std::invalid_argument("no parameter named '" + name + "'");
    return *p;
}

bool Instance::hasParam(const std::string& name)
{
    return findParam(effect_->params(), name) != nullptr;
}

void Instance::setParam(const std::string& name, bool value)
{
    Param& p = param(name);
    if (p.type() != "OfxParamTypeBoolean")
        throw std::invalid_argument("parameter '" + name + "' is " + p.type() + ", not a boolean");
    // Booleans are stored as the ints 1 and 0.
    p.setInts({value ? 1 : 0});
}

void Instance::setParam(const std::string& name, int value)
{
    Param& p = param(name);
    // An integer is also accepted for a one-dimensional double parameter and converted to double.
    if (p.valueType() == PropType::Double && p.valueDimension() == 1) {
        p.setDoubles({static_cast<double>(value)});
        return;
    }
    // Multi-dimensional parameters are refused here; setParamValues takes them.
    if (p.valueType() != PropType::Int || p.valueDimension() != 1)
        throw std::invalid_argument("parameter '" + name + "' is " + p.type() + ", not an integer");
    p.setInts({value});
}

void Instance::setParam(const std::string& name, double value)
{
    Param& p = param(name);
    if (p.valueType() != PropType::Double || p.valueDimension() != 1)
        throw std::invalid_argument("parameter '" + name + "' is " + p.type() + ", not a double");
    p.setDoubles({value});
}

void Instance::setParam(const std::string& name, const std::string& value)
{
    Param& p = param(name);
    if (p.valueType() != PropType::String || p.valueDimension() != 1)
        throw std::invalid_argument("parameter '" + name + "' is " + p.type() + ", not a string");
    p.setString(value);
}

void Instance::setParamValues(const std::string& name, const std::vector<double>& values)
{
    Param& p = param(name);
    // The count must equal the dimension exactly: a three-component double parameter needs exactly
    // 3 values.
    if (p.valueType() != PropType::Double || static_cast<int>(values.size()) != p.valueDimension())
        throw std::invalid_argument("parameter '" + name + "' does not take " + std::to_string(values.size()) +
                                    " doubles");
    p.setDoubles(values);
}

void Instance::setParamValues(const std::string& name, const std::vector<int>& values)
{
    Param& p = param(name);
    if (p.valueType() != PropType::Int || static_cast<int>(values.size()) != p.valueDimension())
        throw std::invalid_argument("parameter '" + name + "' does not take " + std::to_string(values.size()) +
                                    " integers");
    p.setInts(values);
}

int Instance::intParam(const std::string& name)
{
    Param& p = param(name);
    if (p.valueType() != PropType::Int || p.valueDimension() < 1)
        throw std::invalid_argument("parameter '" + name + "' holds no integer");
    // Only the first component is returned for a multi-dimensional parameter.
    return p.ints().front();
}

double Instance::doubleParam(const std::string& name)
{
    Param& p = param(name);
    if (p.valueType() != PropType::Double || p.valueDimension() < 1)
        throw std::invalid_argument("parameter '" + name + "' holds no double");
    return p.doubles().front();
}

std::string Instance::stringParam(const std::string& name)
{
    Param& p = param(name);
    // No dimension check: any string-valued parameter is read.
    if (p.valueType() != PropType::String)
        throw std::invalid_argument("parameter '" + name + "' holds no string");
    return p.string();
}

namespace {

OfxStatus notifyChange(Plugin& plugin, Effect& effect, const char* type, const std::string& name, double time,
                       const std::string& reason)
{
    // The begin and end calls share one property set that carries only the reason. Their statuses
    // are dropped, and only InstanceChanged's status is returned.
    PropertySet begin;
    begin.addString("OfxPropChangeReason", {reason});
    plugin.callAction("OfxActionBeginInstanceChanged", effect.handle(), begin.handle(), nullptr);
    PropertySet in;
    in.addString("OfxPropType", {type});
    in.addString("OfxPropName", {name});
    in.addString("OfxPropChangeReason", {reason});
    in.addDouble("OfxPropTime", {time});
    // Changes are always reported at full render scale.
    in.addDouble("OfxImageEffectPropRenderScale", {1.0, 1.0});
    const OfxStatus st = plugin.callAction("OfxActionInstanceChanged", effect.handle(), in.handle(), nullptr);
    plugin.callAction("OfxActionEndInstanceChanged", effect.handle(), begin.handle(), nullptr);
    return st;
}

} // namespace

OfxStatus Instance::notifyParamChanged(const std::string& name, double time, const std::string& reason)
{
    return notifyChange(plugin_, *effect_, "OfxTypeParameter", name, time, reason);
}

OfxStatus Instance::notifyClipChanged(const std::string& name, double time, const std::string& reason)
{
    return notifyChange(plugin_, *effect_, "OfxTypeClip", name, time, reason);
}

// ---------------------------------------------------------------- clips

Clip& Instance::clip(const std::string& name)
{
    Clip* c = effect_->findClip(name);
    if (!c)
        throw std::invalid_argument("no clip named '" + name + "'");
    return *c;
}

void Instance::refreshClipProperties(Clip& c)
{
    PropertySet& p = c.properties();
    // The connection state follows whether the clip has any image at all; with none, the
    // properties fall back to the unconnected defaults.
    ImagePtr image = c.anyImage();
    const char* depth = image ? bitDepthName(image->depth()) : "OfxBitDepthNone";
    const char* comps = image ? componentsName(image->components()) : "OfxImageComponentNone";
    p.setString("OfxImageEffectPropPixelDepth", 0, depth);
    p.setString("OfxImageEffectPropComponents", 0, comps);
    // The unmapped values are set the same as the mapped ones.
    p.setString("OfxImageClipPropUnmappedPixelDepth", 0, depth);
    p.setString("OfxImageClipPropUnmappedComponents", 0, comps);
    p.setString("OfxImageEffectPropPreMultiplication", 0, image ? image->premultiplication.c_str() : "OfxImageOpaque");
    p.setDouble("OfxImagePropPixelAspectRatio", 0, image ? image->pixelAspectRatio : 1.0);
    p.setInt("OfxImageClipPropConnected", 0, image ? 1 : 0);
}

void Instance::refreshOutputClip()
{
    Clip* out = effect_->findClip("Output");
    if (!out)
        return;
    PropertySet& p = out->properties();
    // Format precedence: an explicit output format, then a fixed output image, then the Source
    // image's format and premultiplication. With none of these, depth and components are None.
    std::optional<std::pair<BitDepth, Components>> format = outputFormat_;
    std::string premult = "OfxImageAlphaPremultiplied";
    // output_ alone is not enough, because render replaces it with an image of its own; only an
    // image set through setOutput counts.
    if (!format && output_ && outputFixed_)
        format = std::make_pair(output_->depth(), output_->components());
    if (!format) {
        if (Clip* src = effect_->findClip("Source"))
            if (ImagePtr s = src->anyImage()) {
                format = std::make_pair(s->depth(), s->components());
                // Premultiplication follows Source only in this fallback; in the other cases it
                // stays premultiplied.
                premult = s->premultiplication;
            }
    }
    const char* depth = format ? bitDepthName(format->first) : "OfxBitDepthNone";
    const char* comps = format ? componentsName(format->second) : "OfxImageComponentNone";
    p.setString("OfxImageEffectPropPixelDepth", 0, depth);
    p.setString("OfxImageEffectPropComponents", 0, comps);
    p.setString("OfxImageClipPropUnmappedPixelDepth", 0, depth);
    p.setString("OfxImageClipPropUnmappedComponents", 0, comps);
    p.setString("OfxImageEffectPropPreMultiplication", 0, premult.c_str());
    // The output is always there to render into.
    p.setInt("OfxImageClipPropConnected", 0, 1);
}

void Instance::connect(const std::string& name, ImagePtr image)
{
    Clip& c = clip(name);
    c.connect(std::move(image));
    refreshClipProperties(c);
    // The Output clip is refreshed too, because its format may follow the Source image.
    refreshOutputClip();
}

void Instance::connectAt(const std::string& name, double time, ImagePtr image)
{
    Clip& c = clip(name);
    c.connectAt(time, std::move(image));
    refreshClipProperties(c);
    refreshOutputClip();
}

void Instance::disconnect(const std::string& name)
{
    Clip& c = clip(name);
    c.disconnect();
    refreshClipProperties(c);
    refreshOutputClip();
}

void Instance::setOutput(ImagePtr image)
{
    output_ = std::move(image);
    // Passing null clears the fixed output, so render allocates its own again.
    outputFixed_ = output_ != nullptr;
    refreshOutputClip();
}

void Instance::setOutputFormat(BitDepth depth, Components components)
{
    outputFormat_ = std::make_pair(depth, components);
    refreshOutputClip();
}

// ---------------------------------------------------------------- actions

OfxStatus Instance::callAction(const char* action, OfxPropertySetHandle in, OfxPropertySetHandle out)
{
    return plugin_.callAction(action, effect_->handle(), in, out);
}

OfxStatus Instance::regionOfDefinition(double time, OfxPointD scale, OfxRectD& rod)
{
    // The default: the Source's region (filter, paint), else the project extent.
    OfxRectD def{0, 0, options_.projectSize.x, options_.projectSize.y};
    // Source's image is converted with its own render scale and aspect ratio, not with the
    // requested ones.
    if (Clip* src = effect_->findClip("Source"))
        if (ImagePtr s = src->imageAt(time))
            def = toCanonical(s->effectiveRegionOfDefinition(), s->renderScale, s->pixelAspectRatio);
    PropertySet in;
    in.addDouble("OfxPropTime", {time});
    in.addDouble("OfxImageEffectPropRenderScale", {scale.x, scale.y});
    PropertySet out;
    // The default is written into out beforehand, so a plug-in that does not set it leaves the
    // default, and the four values read back always exist.
    out.addDouble("OfxImageEffectPropRegionOfDefinition", {def.x1, def.y1, def.x2, def.y2});
    const OfxStatus st = callAction("OfxImageEffectActionGetRegionOfDefinition", in.handle(), out.handle());
    const std::vector<double> r = out.doubles("OfxImageEffectPropRegionOfDefinition");
    // Any status other than OK, ReplyDefault included, keeps the default.
    rod = st == kOfxStatOK ? OfxRectD{r[0], r[1], r[2], r[3]} : def;
    return st;
}

OfxStatus Instance::regionsOfInterest(double time, OfxPointD scale, const OfxRectD& roi,
                                      std::map<std::string, OfxRectD>& result)
{
    PropertySet in;
    in.addDouble("OfxPropTime", {time});
    in.addDouble("OfxImageEffectPropRenderScale", {scale.x, scale.y});
    in.addDouble("OfxImageEffectPropRegionOfInterest", {roi.x1, roi.y1, roi.x2, roi.y2});
    PropertySet out;
    std::vector<std::string> inputs;
    for (const auto& c : effect_->clips())
        if (c->name() != "Output") {
            inputs.push_back(c->name());
            // Every input clip starts with the whole region of interest; only clips whose property
            // the plug-in wrote end up in result.
            out.addDouble("OfxImageClipPropRoI_" + c->name(), {roi.x1, roi.y1, roi.x2, roi.y2});
        }
    const OfxStatus st = callAction("OfxImageEffectActionGetRegionsOfInterest", in.handle(), out.handle());
    // Cleared even on failure, so a failed call leaves an empty map.
    result.clear();
    if (st == kOfxStatOK)
        for (const std::string& name : inputs) {
            const std::string prop = "OfxImageClipPropRoI_" + name;
            if (!out.wasWritten(prop))
                continue;
            const std::vector<double> r = out.doubles(prop);
            result[name] = OfxRectD{r[0], r[1], r[2], r[3]};
        }
    return st;
}

OfxStatus Instance::isIdentity(double time, const OfxRectI& window, OfxPointD scale, std::string& clipName,
                               double& identityTime)
{
    PropertySet in;
    in.addDouble("OfxPropTime", {time});
    in.addString("OfxImageEffectPropFieldToRender", {"OfxFieldNone"});
    in.addInt("OfxImageEffectPropRenderWindow", {window.x1, window.y1, window.x2, window.y2});
    in.addDouble("OfxImageEffectPropRenderScale", {scale.x, scale.y});
    PropertySet out;
    // Pre-filled, so a plug-in that answers without setting these yields an empty clip name and
    // the original time.
    out.addString("OfxPropName", {""});
    out.addDouble("OfxPropTime", {time});
    const OfxStatus st = callAction("OfxImageEffectActionIsIdentity", in.handle(), out.handle());
    clipName = out.string("OfxPropName");
    identityTime = out.doubleValue("OfxPropTime");
    return st;
}

OfxStatus Instance::clipPreferences(PropertySet& out)
{
    out.addDouble("OfxImageEffectPropFrameRate", {options_.frameRate});
    out.addString("OfxImageClipPropFieldOrder", {"OfxFieldNone"});
    out.addString("OfxImageEffectPropPreMultiplication", {"OfxImageAlphaPremultiplied"});
    out.addInt("OfxImageClipPropContinuousSamples", {0});
    out.addInt("OfxImageEffectFrameVarying", {0});
    // Each clip, Output included, is pre-filled with its current components, depth and aspect
    // ratio, so any answer left unset shows the clip's present state.
    for (const auto& c : effect_->clips()) {
        PropertySet& cp = c->properties();
        out.addString("OfxImageClipPropComponents_" + c->name(), {cp.string("OfxImageEffectPropComponents")});
        out.addString("OfxImageClipPropDepth_" + c->name(), {cp.string("OfxImageEffectPropPixelDepth")});
        out.addDouble("OfxImageClipPropPAR_" + c->name(), {cp.doubleValue("OfxImagePropPixelAspectRatio")});
    }
    return callAction("OfxImageEffectActionGetClipPreferences", nullptr, out.handle());
}

void Instance::addGpuArgs(PropertySet& args, const RenderRequest& r)
{
    args.addInt("OfxImageEffectPropOpenCLEnabled", {r.openCL ? 1 : 0});
    // Queues and streams are passed only for an enabled API; otherwise they are null.
    args.addPointer("OfxImageEffectPropOpenCLCommandQueue", {r.openCL ? r.openCLQueue : nullptr});
    args.addInt("OfxImageEffectPropCudaEnabled", {r.cuda ? 1 : 0});
    args.addPointer("OfxImageEffectPropCudaStream", {r.cuda ? r.cudaStream : nullptr});
    args.addInt("OfxImageEffectPropMetalEnabled", {r.metal ? 1 : 0});
    args.addPointer("OfxImageEffectPropMetalCommandQueue", {r.metal ? r.metalQueue : nullptr});
}

OfxStatus Instance::beginSequence(const RenderRequest& r, OfxRangeD frames)
{
    PropertySet in;
    in.addDouble("OfxImageEffectPropFrameRange", {frames.min, frames.max});
    in.addDouble("OfxImageEffectPropFrameStep", {1.0});
    in.addInt("OfxPropIsInteractive", {options_.interactive ? 1 : 0});
    in.addDouble("OfxImageEffectPropRenderScale", {r.renderScale.x, r.renderScale.y});
    in.addInt("OfxImageEffectPropSequentialRenderStatus", {r.sequentialRenderStatus ? 1 : 0});
    in.addInt("OfxImageEffectPropInteractiveRenderStatus", {r.interactiveRenderStatus ? 1 : 0});
    addGpuArgs(in, r);
    return callAction("OfxImageEffectActionBeginSequenceRender", in.handle(), nullptr);
}

OfxStatus Instance::endSequence(const RenderRequest& r, OfxRangeD frames)
{
    PropertySet in;
    in.addDouble("OfxImageEffectPropFrameRange", {frames.min, frames.max});
    in.addDouble("OfxImageEffectPropFrameStep", {1.0});
    in.addInt("OfxPropIsInteractive", {options_.interactive ? 1 : 0});
    in.addDouble("OfxImageEffectPropRenderScale", {r.renderScale.x, r.renderScale.y});
    in.addInt("OfxImageEffectPropSequentialRenderStatus", {r.sequentialRenderStatus ? 1 : 0});
    in.addInt("OfxImageEffectPropInteractiveRenderStatus", {r.interactiveRenderStatus ? 1 : 0});
    addGpuArgs(in, r);
    return callAction("OfxImageEffectActionEndSequenceRender", in.handle(), nullptr);
}

OfxStatus Instance::renderAction(const RenderRequest& r, const OfxRectI& window)
{
    PropertySet in;
    in.addDouble("OfxPropTime", {r.time});
    in.addString("OfxImageEffectPropFieldToRender", {r.field});
    in.addInt("OfxImageEffectPropRenderWindow", {window.x1, window.y1, window.x2, window.y2});
    in.addDouble("OfxImageEffectPropRenderScale", {r.renderScale.x, r.renderScale.y});
    in.addInt("OfxImageEffectPropSequentialRenderStatus", {r.sequentialRenderStatus ? 1 : 0});
    in.addInt("OfxImageEffectPropInteractiveRenderStatus", {r.interactiveRenderStatus ? 1 : 0});
    in.addInt("OfxImageEffectPropRenderQualityDraft", {r.draft ? 1 : 0});
    addGpuArgs(in, r);
    return callAction("OfxImageEffectActionRender", in.handle(), nullptr);
}

ImagePtr Instance::prepareOutput(const RenderRequest& r, const OfxRectD& rod)
{
    // A fixed output image is reused as it is, whatever the region of definition.
    if (outputFixed_ && output_)
        return output_;
    // Format precedence: the explicit format, then Source's image at the render time, else float
    // RGBA.
    BitDepth depth = BitDepth::Float;
    Components comps = Components::RGBA;
    if (outputFormat_) {
        depth = outputFormat_->first;
        comps = outputFormat_->second;
    } else if (Clip* src = effect_->findClip("Source")) {
        if (ImagePtr s = src->imageAt(r.time)) {
            depth = s->depth();
            comps = s->components();
        }
    }
    const OfxRectI bounds = toPixels(rod, r.renderScale, options_.projectPixelAspectRatio);
    // A region that converts to inverted bounds gives no image, and render then answers
    // kOfxStatErrValue.
    if (bounds.x2 < bounds.x1 || bounds.y2 < bounds.y1)
        return nullptr;
    // Computed in long long so the product cannot overflow int. Anything over 2^28 = 268,435,456
    // pixels is refused: 20000 by 20000 fails, while 16384 by 16384 passes.
    if (static_cast<long long>(bounds.x2 - bounds.x1) * (bounds.y2 - bounds.y1) > kMaxOutputPixels)
        return nullptr;
    auto image = std::make_shared<Image>(depth, comps, bounds);
    image->renderScale = r.renderScale;
    image->pixelAspectRatio = options_.projectPixelAspectRatio;
    return image;
}

RenderResult Instance::render(const RenderRequest& r)
{
    RenderResult result;
    // Checked before any action: non-positive, NaN or infinite scales and non-positive aspect
    // ratios would divide by zero or give NaN in the coordinate conversions.
    if (!(r.renderScale.x > 0 && r.renderScale.y > 0) || !std::isfinite(r.renderScale.x) ||
        !std::isfinite(r.renderScale.y) || !(options_.projectPixelAspectRatio > 0)) {
        result.status = kOfxStatErrValue; // nothing sensible to ask the plug-in
        return result;
    }
    // Fetches and outstanding images are measured from the start of this render.
    effect_->clearFetchLog();
    effect_->currentTime = r.time;
    const int outstandingBefore = effect_->outstandingImages.load();

    OfxRectD rod{0, 0, options_.projectSize.x, options_.projectSize.y};
    // Without region actions the project size is used, unless a fixed output image supplies its
    // own bounds converted to canonical.
    if (r.regionActions)
        result.regionOfDefinitionStatus = regionOfDefinition(r.time, r.renderScale, rod);
    else if (outputFixed_ && output_)
        rod = toCanonical(output_->bounds(), r.renderScale, options_.projectPixelAspectRatio);
    result.regionOfDefinition = rod;

    output_ = prepareOutput(r, rod);
    if (!output_) {
        result.status = kOfxStatErrValue;
        return result;
    }
    Clip* out = effect_->findClip("Output");
    // Output is connected before any action, so a plug-in fetching it during the actions sees the
    // image being rendered.
    if (out)
        out->connect(output_);
    refreshOutputClip();
    // With no window requested, the whole output is rendered.
    const OfxRectI window = r.window.value_or(output_->bounds());

    if (r.regionActions) {
        // The regions of interest are asked for the window, in canonical coordinates.
        result.regionsOfInterestStatus = regionsOfInterest(
            r.time, r.renderScale, toCanonical(window, r.renderScale, options_.projectPixelAspectRatio),
            result.regionsOfInterest);
        result.identityStatus = isIdentity(r.time, window, r.renderScale, result.identityClip, result.identityTime);
        // Only kOfxStatOK counts as identity; ReplyDefault means render normally.
        result.identity = result.identityStatus == kOfxStatOK;
        if (result.identity && r.honourIdentity) {
            Clip* src = effect_->findClip(result.identityClip);
            ImagePtr image = src ? src->imageAt(result.identityTime) : nullptr;
            // The window is copied pixel by pixel from the named clip at the identity time, and
            // pixels outside the source read as zeros. A missing clip or image fails without
            // rendering.
            if (image)
                for (int y = window.y1; y < window.y2; ++y)
                    for (int x = window.x1; x < window.x2; ++x)
                        output_->setPixel(x, y, image->pixel(x, y));
            result.status = image ? kOfxStatOK : kOfxStatFailed;
            result.fetched = effect_->fetchLog();
            return result;
        }
    }

    // Tiled: the plug-in sees images cut to what it asked for, and an Output of the window's size.
    ImagePtr whole = output_;
    if (r.tiled) {
        for (const auto& clip : effect_->clips()) {
            if (clip->name() == "Output")
                continue;
            const auto roi = result.regionsOfInterest.find(clip->name());
            // Each input is cut to its requested region in pixels, or to the window when the
            // plug-in gave none; clipGetImage applies these crops.
            effect_->tileRegions[clip->name()] =
                roi != result.regionsOfInterest.end()
                    ? toPixels(roi->second, r.renderScale, options_.projectPixelAspectRatio)
                    : window;
        }
        // The plug-in renders into a copy the size of the window, while whole keeps the full image
        // for the copy back.
        output_ = cropImage(*whole, window);
        if (out)
            out->connect(output_);
        refreshOutputClip();
    }

    // With OpenCL on, images are handed out only as device buffers: without an attached device
    // the plug-in gets no image rather than a CPU pointer it would take for a cl_mem.
    const bool gpu = r.openCL;
    // Reset right after the render, so fetches made outside it get CPU pointers.
    effect_->gpu.openCL = gpu;
    // The sequence covers only this one frame.
    const OfxRangeD frames{r.time, r.time};
    if (r.sequence)
        result.beginSequenceStatus = beginSequence(r, frames);
    // Set before the call, so the result shows that Render was reached even when it fails.
    result.renderCalled = true;
    result.status = renderAction(r, window);
    if (r.sequence)
        result.endSequenceStatus = endSequence(r, frames);
    // The afterRender hook runs only for OpenCL renders, after the sequence has ended.
    if (gpu && effect_->gpu.afterRender)
        effect_->gpu.afterRender();
    effect_->gpu.openCL = false;

    if (r.tiled) {
        const OfxRectI t = output_->bounds();
        const std::size_t rowBytes = static_cast<std::size_t>(output_->width()) * output_->bytesPerPixel();
        // The rendered tile is copied row by row into the same coordinates of the full image; then
        // the tile regions are cleared and Output points at the full image again.
        for (int y = t.y1; y < t.y2 && rowBytes > 0; ++y)
            std::memcpy(whole->pixelAddress(t.x1, y), output_->pixelAddress(t.x1, y), rowBytes);
        effect_->tileRegions.clear();
        output_ = whole;
        if (out)
            out->connect(output_);
        refreshOutputClip();
    }

    // Positive when the plug-in fetched images during this render and did not release them.
    result.unreleasedImages = effect_->outstandingImages.load() - outstandingBefore;
    result.fetched = effect_->fetchLog();
    return result;
}

} // namespace ofxhost
