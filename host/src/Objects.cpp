/*
 * Builds the host-side objects a plug-in reaches through opaque handles: parameters, parameter
 * sets, clips, fetched images, effects and interacts. Each constructor registers the object in a
 * per-type HandleRegistry and each destructor removes it, so fromHandle finds only live objects. A
 * Param gets its standard property set and value storage from its type name: the value shape picks
 * whether the value lives in ints_, doubles_ or string_ and how many components it has. An Effect
 * owns its ParamSet and clips, and it tracks the FetchedImage objects still alive so it can delete
 * any that the plug-in never released.
 */
#include "ofxhost/Objects.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <sstream>

#include "HandleRegistry.h"
#include "ofxhost/Host.h"

namespace ofxhost {
namespace {

// How a parameter type stores its value: the property type of each component and how many
// components there are.
struct ValueShape {
    PropType type;
    int dimension; // 0 = no value
};

// Maps a parameter type name to its value shape; for example "OfxParamTypeRGBA" gives four
// doubles. An unknown name gives Int with dimension 0, which means no value at all.
ValueShape valueShapeOf(const std::string& type)
{
    // Built once on first call; a function-local static is initialised thread-safely.
    static const std::map<std::string, ValueShape> shapes = {
        {"OfxParamTypeInteger", {PropType::Int, 1}},       {"OfxParamTypeDouble", {PropType::Double, 1}},
        {"OfxParamTypeBoolean", {PropType::Int, 1}},       {"OfxParamTypeChoice", {PropType::Int, 1}},
        {"OfxParamTypeStrChoice", {PropType::String, 1}},  {"OfxParamTypeRGBA", {PropType::Double, 4}},
        {"OfxParamTypeRGB", {PropType::Double, 3}},        {"OfxParamTypeDouble2D", {PropType::Double, 2}},
        {"OfxParamTypeInteger2D", {PropType::Int, 2}},     {"OfxParamTypeDouble3D", {PropType::Double, 3}},
        {"OfxParamTypeInteger3D", {PropType::Int, 3}},     {"OfxParamTypeString", {PropType::String, 1}},
        {"OfxParamTypeCustom", {PropType::String, 1}},     {"OfxParamTypeGroup", {PropType::Int, 0}},
        {"OfxParamTypePage", {PropType::Int, 0}},          {"OfxParamTypePushButton", {PropType::Int, 0}},
        {"OfxParamTypeParametric", {PropType::Double, 0}}, {"OfxParamTypeBytes", {PropType::Pointer, 0}},
    };
    auto it = shapes.find(type);
    return it == shapes.end() ? ValueShape{PropType::Int, 0} : it->second;
}

// The types that get min/max ranges and, when they have more than one component, dimension labels.
bool isNumeric(const std::string& t)
{
    return t == "OfxParamTypeInteger" || t == "OfxParamTypeDouble" || t == "OfxParamTypeDouble2D" ||
           t == "OfxParamTypeInteger2D" || t == "OfxParamTypeDouble3D" || t == "OfxParamTypeInteger3D" ||
           t == "OfxParamTypeRGB" || t == "OfxParamTypeRGBA";
}

// Only these double types get a double type and a default coordinate system; RGB and RGBA do not.
bool isDoubleType(const std::string& t)
{
    return t == "OfxParamTypeDouble" || t == "OfxParamTypeDouble2D" || t == "OfxParamTypeDouble3D";
}

// The standard's parameter properties for a type, with their defaults.
void addParamProperties(PropertySet& p, const std::string& type, const std::string& name)
{
    p.addString("OfxPropType", {"OfxTypeParameter"});
    p.addString("OfxPropName", {name});
    p.addString("OfxPropLabel", {name});
    p.addString("OfxPropShortLabel", {name});
    p.addString("OfxPropLongLabel", {name});
    p.addString("OfxParamPropType", {type});
    p.addInt("OfxParamPropSecret", {0});
    p.addString("OfxParamPropHint", {""});
    p.addString("OfxParamPropScriptName", {name});
    p.addString("OfxParamPropParent", {""});
    p.addInt("OfxParamPropEnabled", {1});
    p.addPointer("OfxParamPropDataPtr", {nullptr});
    p.addString("OfxPropIcon", {"", ""});
    // Groups and pages stop here, so they get no interact, default or animation properties.
    if (type == "OfxParamTypeGroup") {
        p.addInt("OfxParamPropGroupOpen", {1});
        return;
    }
    if (type == "OfxParamTypePage") {
        p.addString("OfxParamPropPageChild", {});
        return;
    }
    p.addPointer("OfxParamPropInteractV1", {nullptr});
    p.addDouble("OfxParamPropInteractSize", {0.0, 0.0});
    p.addDouble("OfxParamPropInteractSizeAspect", {1.0});
    p.addDouble("OfxParamPropInteractMinimumSize", {10.0, 10.0});
    p.addInt("OfxParamPropInteractPreferedSize", {10, 10});
    p.addInt("OfxParamPropHasHostOverlayHandle", {0});
    p.addInt("kOfxParamPropUseHostOverlayHandle", {0});
    // A push button has interact properties but no value, so it stops before the default.
    if (type == "OfxParamTypePushButton")
        return;

    // The default has the same shape as the value. Parametric and Bytes have dimension 0, so their
    // default is an empty property of dimension 0.
    const ValueShape shape = valueShapeOf(type);
    const int dim = shape.dimension;
    switch (shape.type) {
    case PropType::Int: p.addInt("OfxParamPropDefault", std::vector<int>(static_cast<size_t>(dim), 0), dim); break;
    case PropType::Double:
        p.addDouble("OfxParamPropDefault", std::vector<double>(static_cast<size_t>(dim), 0.0), dim);
        break;
    case PropType::String:
        p.addString("OfxParamPropDefault", std::vector<std::string>(static_cast<size_t>(dim)), dim);
        break;
    case PropType::Pointer:
        p.addPointer("OfxParamPropDefault", std::vector<void*>(static_cast<size_t>(dim), nullptr), dim);
        break;
    }
    // This host animates nothing but numbers (its animation properties say so).
    const bool animates = type == "OfxParamTypeInteger" || type == "OfxParamTypeDouble" ||
                          type == "OfxParamTypeDouble2D" || type == "OfxParamTypeDouble3D" ||
                          type == "OfxParamTypeInteger2D" || type == "OfxParamTypeInteger3D" ||
                          type == "OfxParamTypeRGB" || type == "OfxParamTypeRGBA";
    p.addInt("OfxParamPropAnimates", {animates ? 1 : 0});
    p.addInt("OfxParamPropIsAnimating", {0});
    p.addInt("OfxParamPropIsAutoKeying", {0});
    p.addInt("OfxParamPropPersistant", {1});
    p.addInt("OfxParamPropEvaluateOnChange", {1});
    p.addInt("OfxParamPropPluginMayWrite", {0});
    p.addInt("OfxParamPropCanUndo", {1});
    p.addString("OfxParamPropCacheInvalidation", {"OfxParamInvalidateValueChange"});

    // The two branches follow how the value is stored. Integer types get the full int range, while
    // Double, 2D, 3D, RGB and RGBA all take the double branch.
    if (isNumeric(type)) {
        const bool colour = type == "OfxParamTypeRGB" || type == "OfxParamTypeRGBA";
        if (shape.type == PropType::Int) {
            for (const char* n : {"OfxParamPropMin", "OfxParamPropDisplayMin"})
                p.addInt(n, std::vector<int>(static_cast<size_t>(dim), INT_MIN), dim);
            for (const char* n : {"OfxParamPropMax", "OfxParamPropDisplayMax"})
                p.addInt(n, std::vector<int>(static_cast<size_t>(dim), INT_MAX), dim);
        } else {
            p.addDouble("OfxParamPropMin", std::vector<double>(static_cast<size_t>(dim), -DBL_MAX), dim);
            p.addDouble("OfxParamPropMax", std::vector<double>(static_cast<size_t>(dim), DBL_MAX), dim);
            // Colours show a 0..1 slider range, while their hard limits stay at the full double
            // range.
            p.addDouble("OfxParamPropDisplayMin",
                        std::vector<double>(static_cast<size_t>(dim), colour ? 0.0 : -DBL_MAX), dim);
            p.addDouble("OfxParamPropDisplayMax", std::vector<double>(static_cast<size_t>(dim), colour ? 1.0 : DBL_MAX),
                        dim);
            // Increment and digits are added only in the double branch, so integer parameters
            // never get them.
            p.addDouble("OfxParamPropIncrement", {1.0});
            p.addInt("OfxParamPropDigits", {2});
        }
        // The label list is cut to the dimension: RGB keeps r,g,b, Double2D and Integer2D keep
        // x,y, and RGBA uses all four colour names.
        if (dim > 1) {
            std::vector<std::string> labels =
                colour ? std::vector<std::string>{"r", "g", "b", "a"} : std::vector<std::string>{"x", "y", "z"};
            labels.resize(static_cast<size_t>(dim));
            p.addString("OfxParamPropDimensionLabel", labels);
        }
    }
    if (isDoubleType(type)) {
        p.addString("OfxParamPropDoubleType", {"OfxParamDoubleTypePlain"});
        p.addString("OfxParamPropDefaultCoordinateSystem", {"OfxParamCoordinatesCanonical"});
        if (type == "OfxParamTypeDouble")
            p.addInt("OfxParamPropShowTimeMarker", {0});
    }
    if (type == "OfxParamTypeString") {
        p.addString("OfxParamPropStringMode", {"OfxParamStringIsSingleLine"});
        p.addInt("OfxParamPropStringFilePathExists", {1});
    }
    if (type == "OfxParamTypeChoice" || type == "OfxParamTypeStrChoice") {
        p.addString("OfxParamPropChoiceOption", {});
        p.addInt("OfxParamPropChoiceOrder", {});
    }
    if (type == "OfxParamTypeStrChoice")
        p.addString("OfxParamPropChoiceEnum", {});
    if (type == "OfxParamTypeCustom") {
        p.addPointer("OfxParamPropCustomCallbackV1", {nullptr});
    }
}

} // namespace

// ---------------------------------------------------------------- Param

Param::Param(Effect& effect, std::string type, std::string name)
    : effect_(effect), type_(std::move(type)), name_(std::move(name))
{
    // The shape is fixed at construction and decides which of ints_ or doubles_ is sized. The
    // other one stays empty, and string_ starts empty.
    const ValueShape shape = valueShapeOf(type_);
    valueType_ = shape.type;
    valueDimension_ = shape.dimension;
    addParamProperties(props_, type_, name_);
    ints_.assign(valueType_ == PropType::Int ? static_cast<size_t>(valueDimension_) : 0, 0);
    doubles_.assign(valueType_ == PropType::Double ? static_cast<size_t>(valueDimension_) : 0, 0.0);
    // Registration comes last, so fromHandle never returns a half-built Param.
    HandleRegistry<Param>::instance().add(this);
}

Param::~Param()
{
    HandleRegistry<Param>::instance().remove(this);
}

Param* Param::fromHandle(const void* handle)
{
    return HandleRegistry<Param>::instance().find(handle);
}

// Copies OfxParamPropDefault into the value. The setters resize it to the dimension, so a default
// that a plug-in shortened to {5} on an Integer2D becomes {5, 0}.
void Param::resetToDefault()
{
    if (valueDimension_ == 0 || !props_.has("OfxParamPropDefault"))
        return;
    switch (valueType_) {
    case PropType::Int: setInts(props_.ints("OfxParamPropDefault")); break;
    case PropType::Double: setDoubles(props_.doubles("OfxParamPropDefault")); break;
    case PropType::String: setString(props_.string("OfxParamPropDefault")); break;
    // Pointer-typed values have dimension 0 and have already returned above.
    case PropType::Pointer: break;
    }
}

// The getters return copies taken under the lock, so callers never see a value half-written by
// another thread.
std::vector<int> Param::ints() const
{
    std::lock_guard lock(mutex_);
    return ints_;
}

std::vector<double> Param::doubles() const
{
    std::lock_guard lock(mutex_);
    return doubles_;
}

std::string Param::string() const
{
    std::lock_guard lock(mutex_);
    return string_;
}

// The pointer aims at string_'s own buffer. It stays valid only until setString or destruction
// replaces the text.
const char* Param::stringData() const
{
    std::lock_guard lock(mutex_);
    return string_.c_str();
}

// Any input length is padded with zeros or truncated to the value's dimension. For a non-int
// parameter the dimension still applies, so a copy from another parameter can fill ints_ for a
// type that otherwise keeps it empty.
void Param::setInts(const std::vector<int>& v)
{
    std::lock_guard lock(mutex_);
    ints_ = v;
    ints_.resize(static_cast<size_t>(valueDimension_), 0);
}

void Param::setDoubles(const std::vector<double>& v)
{
    std::lock_guard lock(mutex_);
    doubles_ = v;
    doubles_.resize(static_cast<size_t>(valueDimension_), 0.0);
}

void Param::setString(const std::string& v)
{
    std::lock_guard lock(mutex_);
    string_ = v;
}

// ---------------------------------------------------------------- ParamSet

ParamSet::ParamSet(Effect& effect) : effect_(effect)
{
    HandleRegistry<ParamSet>::instance().add(this);
}

ParamSet::~ParamSet()
{
    HandleRegistry<ParamSet>::instance().remove(this);
}

ParamSet* ParamSet::fromHandle(const void* handle)
{
    return HandleRegistry<ParamSet>::instance().find(handle);
}

// Linear search by name. The returned pointer stays owned by params_ and lives as long as the set.
Param* ParamSet::find(const std::string& name)
{
    std::lock_guard lock(mutex_);
    for (auto& p : params_)
        if (p->name() == name)
            return p.get();
    return nullptr;
}

// Returns null when the name is already used, so a parameter name is never defined twice; callers
// report that as "exists".
Param* ParamSet::define(const std::string& type, const std::string& name)
{
    std::lock_guard lock(mutex_);
    for (auto& p : params_)
        if (p->name() == name)
            return nullptr;
    // The check and the insertion run under one lock, so two threads cannot add the same name.
    params_.push_back(std::make_unique<Param>(effect_, type, name));
    return params_.back().get();
}

// ---------------------------------------------------------------- Clip

Clip::Clip(Effect& effect, std::string name) : effect_(effect), name_(std::move(name))
{
    // Every clip starts with these defaults; a plug-in adjusts them through the property set while
    // it describes the clip.
    props_.addString("OfxPropType", {"OfxTypeClip"});
    props_.addString("OfxPropName", {name_});
    props_.addString("OfxPropLabel", {name_});
    props_.addString("OfxPropShortLabel", {name_});
    props_.addString("OfxPropLongLabel", {name_});
    props_.addString("OfxImageEffectPropSupportedComponents", {});
    props_.addInt("OfxImageEffectPropTemporalClipAccess", {0});
    props_.addInt("OfxImageClipPropOptional", {0});
    props_.addInt("OfxImageClipPropIsMask", {0});
    props_.addString("OfxImageClipPropFieldExtraction", {"OfxFieldDoubled"});
    props_.addInt("OfxImageEffectPropSupportsTiles", {1});
    // Registered only after the properties are filled in.
    HandleRegistry<Clip>::instance().add(this);
}

Clip::~Clip()
{
    HandleRegistry<Clip>::instance().remove(this);
}

Clip* Clip::fromHandle(const void* handle)
{
    return HandleRegistry<Clip>::instance().find(handle);
}

// An image given through connect serves any time that has no image of its own from connectAt.
void Clip::connect(ImagePtr image)
{
    std::lock_guard lock(mutex_);
    anyTime_ = std::move(image);
}

// A later image for the same exact time replaces the earlier one.
void Clip::connectAt(double time, ImagePtr image)
{
    std::lock_guard lock(mutex_);
    byTime_[time] = std::move(image);
}

// Drops both the any-time image and every per-time image.
void Clip::disconnect()
{
    std::lock_guard lock(mutex_);
    anyTime_.reset();
    byTime_.clear();
}

bool Clip::connected() const
{
    std::lock_guard lock(mutex_);
    return anyTime_ || !byTime_.empty();
}

// The time must match a stored key exactly, for example 1.0 and not 1.0000001. Otherwise the
// any-time image is returned, which may be null.
ImagePtr Clip::imageAt(double time) const
{
    std::lock_guard lock(mutex_);
    if (auto it = byTime_.find(time); it != byTime_.end())
        return it->second;
    return anyTime_;
}

// Prefers the any-time image. Otherwise it takes the first stored per-time entry, or null when the
// clip has no images.
ImagePtr Clip::anyImage() const
{
    std::lock_guard lock(mutex_);
    if (anyTime_)
        return anyTime_;
    return byTime_.empty() ? nullptr : byTime_.begin()->second;
}

// ---------------------------------------------------------------- FetchedImage

FetchedImage::FetchedImage(Effect& effect, ImagePtr image) : effect_(effect), image_(std::move(image))
{
    // The counters and the effect's list change together, so outstandingImages counts exactly the
    // images the effect would still have to delete.
    HandleRegistry<FetchedImage>::instance().add(this);
    ++effect_.outstandingImages;
    ++effect_.imagesFetched;
    effect_.adoptFetched(this);
}

FetchedImage::~FetchedImage()
{
    // Unregistering first means the handle can no longer be resolved while the object is being
    // torn down.
    HandleRegistry<FetchedImage>::instance().remove(this);
    --effect_.outstandingImages;
    effect_.forgetFetched(this);
}

FetchedImage* FetchedImage::fromHandle(const void* handle)
{
    return HandleRegistry<FetchedImage>::instance().find(handle);
}

// ---------------------------------------------------------------- Effect

Effect::Effect(Host& host, EffectKind kind) : host_(host), kind_(kind), params_(*this)
{
    // Registered before anything else runs; params_ was built in the initializer list with a
    // reference back to this effect.
    HandleRegistry<Effect>::instance().add(this);
}

Effect::~Effect()
{
    // The handle becomes unresolvable before the remaining images, which refer back to this
    // effect, are deleted.
    HandleRegistry<Effect>::instance().remove(this);
    // Images a plug-in never released die with their effect, so no handle outlives it.
    std::vector<FetchedImage*> left;
    {
        // The list is swapped out under the lock and the images are deleted outside it. Each
        // FetchedImage destructor calls forgetFetched, which takes fetchMutex_ again, and by then
        // finds the list empty.
        std::lock_guard lock(fetchMutex_);
        left.swap(fetched_);
    }
    for (FetchedImage* image : left)
        delete image;
}

void Effect::adoptFetched(FetchedImage* image)
{
    std::lock_guard lock(fetchMutex_);
    fetched_.push_back(image);
}

void Effect::forgetFetched(FetchedImage* image)
{
    std::lock_guard lock(fetchMutex_);
    // Removes every entry for this pointer; nothing happens when it is absent.
    fetched_.erase(std::remove(fetched_.begin(), fetched_.end(), image), fetched_.end());
}

Effect* Effect::fromHandle(const void* handle)
{
    return HandleRegistry<Effect>::instance().find(handle);
}

// Returns the existing clip when the name is already defined, so defining a clip twice gives the
// same object.
Clip* Effect::defineClip(const std::string& name)
{
    if (Clip* existing = findClip(name))
        return existing;
    std::lock_guard lock(clipsMutex_);
    clips_.push_back(std::make_unique<Clip>(*this, name));
    return clips_.back().get();
}

Clip* Effect::findClip(const std::string& name)
{
    std::lock_guard lock(clipsMutex_);
    for (auto& c : clips_)
        if (c->name() == name)
            return c.get();
    return nullptr;
}

// Returns a copy taken under the lock.
std::vector<std::string> Effect::fetchLog() const
{
    std::lock_guard lock(fetchMutex_);
    return fetchLog_;
}

void Effect::noteFetch(const std::string& clip, double time)
{
    std::ostringstream s;
    s << clip << '@' << time;
    std::lock_guard lock(fetchMutex_);
    fetchLog_.push_back(s.str());
}

void Effect::clearFetchLog()
{
    std::lock_guard lock(fetchMutex_);
    fetchLog_.clear();
}

// ---------------------------------------------------------------- InteractObject

InteractObject::InteractObject(Effect* effect, bool isDescriptor) : effect_(effect), isDescriptor_(isDescriptor)
{
    // A descriptor gets only these two properties. An instance also gets the effect handle and
    // viewer state that overlays update.
    props_.addInt("OfxInteractPropHasAlpha", {1});
    props_.addInt("OfxInteractPropBitDepth", {8});
    if (!isDescriptor) {
        // A null effect leaves the property null rather than failing.
        props_.addPointer("OfxPropEffectInstance", {effect ? static_cast<void*>(effect->handle()) : nullptr});
        props_.addPointer("OfxPropInstanceData", {nullptr});
        props_.addDouble("OfxInteractPropPixelScale", {1.0, 1.0});
        props_.addDouble("OfxInteractPropBackgroundColour", {0.0, 0.0, 0.0});
        props_.addDouble("OfxInteractPropSuggestedColour", {1.0, 1.0, 1.0});
        props_.addString("OfxInteractPropSlaveToParam", {});
        props_.addInt("OfxInteractPropViewport", {0, 0});
    }
    HandleRegistry<InteractObject>::instance().add(this);
}

InteractObject::~InteractObject()
{
    HandleRegistry<InteractObject>::instance().remove(this);
}

InteractObject* InteractObject::fromHandle(const void* handle)
{
    return HandleRegistry<InteractObject>::instance().find(handle);
}

Effect* findEffect(const void* handle)
{
    return Effect::fromHandle(handle);
}

// Falls back to the current host when the handle is not a live effect.
Host* hostForEffectHandle(const void* handle)
{
    if (Effect* e = findEffect(handle))
        return &e->host();
    return Host::current();
}

} // namespace ofxhost
