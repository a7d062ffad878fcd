#pragma once

// The host-side objects behind the C API's handles: effects (descriptors and instances), clips,
// parameters and their sets, fetched images and interacts. Every one registers itself while alive,
// so a handle coming back from a plug-in is checked before use.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ofx/c/OfxApi.h"
#include "ofxhost/Image.h"
#include "ofxhost/PropertySet.h"

namespace ofxhost {

class Host;
class Effect;
class FetchedImage;

// A parameter descriptor or instance. Instances hold one value for all times (no animation).
class Param {
public:
    Param(Effect& effect, std::string type, std::string name);
    ~Param();
    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    OfxParamHandle handle() { return reinterpret_cast<OfxParamHandle>(this); }
    const std::string& name() const { return name_; }
    const std::string& type() const { return type_; }
    Effect& effect() { return effect_; }
    PropertySet& properties() { return props_; }

    // The value's shape: type and number of components; dimension 0 means the type holds no value.
    PropType valueType() const { return valueType_; }
    int valueDimension() const { return valueDimension_; }
    // Value reset to the descriptor's OfxParamPropDefault (done when the instance is made).
    void resetToDefault();
    // Thread-safe value access.
    std::vector<int> ints() const;
    std::vector<double> doubles() const;
    std::string string() const;
    void setInts(const std::vector<int>& v);
    void setDoubles(const std::vector<double>& v);
    void setString(const std::string& v);
    // Pointer to the stored text, valid until the value is set again (what paramGetValue returns).
    const char* stringData() const;

    static Param* fromHandle(const void* handle);

private:
    Effect& effect_;
    std::string type_;
    std::string name_;
    PropertySet props_;
    PropType valueType_ = PropType::Int;
    int valueDimension_ = 0;
    mutable std::mutex mutex_; // guards the value below
    std::vector<int> ints_;
    std::vector<double> doubles_;
    std::string string_;
};

// The parameters of one effect, in definition order; its properties are the effect's.
class ParamSet {
public:
    explicit ParamSet(Effect& effect);
    ~ParamSet();
    ParamSet(const ParamSet&) = delete;
    ParamSet& operator=(const ParamSet&) = delete;

    OfxParamSetHandle handle() { return reinterpret_cast<OfxParamSetHandle>(this); }
    Effect& effect() { return effect_; }
    Param* find(const std::string& name);
    Param* define(const std::string& type, const std::string& name); // null if the name is taken
    const std::vector<std::unique_ptr<Param>>& params() const { return params_; }

    static ParamSet* fromHandle(const void* handle);

private:
    Effect& effect_;
    std::mutex mutex_; // guards params_ growth (definitions happen on one thread, lookups on many)
    std::vector<std::unique_ptr<Param>> params_;
};

// A clip descriptor or instance. An instance clip carries the images the test connected to it:
// one per time, or one for every time.
class Clip {
public:
    Clip(Effect& effect, std::string name);
    ~Clip();
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    OfxImageClipHandle handle() { return reinterpret_cast<OfxImageClipHandle>(this); }
    const std::string& name() const { return name_; }
    Effect& effect() { return effect_; }
    PropertySet& properties() { return props_; }

    void connect(ImagePtr image);                // for every time
    void connectAt(double time, ImagePtr image); // for one time
    void disconnect();
    bool connected() const;
    ImagePtr imageAt(double time) const; // null when there is none
    ImagePtr anyImage() const;           // the every-time image, else the earliest one

    static Clip* fromHandle(const void* handle);

private:
    Effect& effect_;
    std::string name_;
    PropertySet props_;
    mutable std::mutex mutex_; // guards the images
    ImagePtr anyTime_;
    std::map<double, ImagePtr> byTime_;
};

// The property set handed out by clipGetImage; it keeps its image alive until released.
class FetchedImage : public PropertySet {
public:
    FetchedImage(Effect& effect, ImagePtr image);
    ~FetchedImage();
    Effect& effect() { return effect_; }
    const ImagePtr& image() const { return image_; }
    static FetchedImage* fromHandle(const void* handle);

private:
    Effect& effect_;
    ImagePtr image_;
};

enum class EffectKind { Descriptor, ContextDescriptor, Instance };

// Per-render GPU state of an instance, set by the host around GPU render calls.
struct GpuRenderState {
    bool openCL = false;
    // Maps a host image to the device buffer handed out in OfxImagePropData during the call.
    std::function<void*(const ImagePtr&)> deviceBuffer;
    // Called after the GPU actions of a render (wait for the queue, read back, free buffers).
    std::function<void()> afterRender;
};

// An effect descriptor (from describe or describe-in-context) or an effect instance.
class Effect {
public:
    Effect(Host& host, EffectKind kind);
    ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    OfxImageEffectHandle handle() { return reinterpret_cast<OfxImageEffectHandle>(this); }
    Host& host() { return host_; }
    EffectKind kind() const { return kind_; }
    PropertySet& properties() { return props_; }
    ParamSet& params() { return params_; }

    Clip* defineClip(const std::string& name); // the existing clip for a repeated name
    Clip* findClip(const std::string& name);
    const std::vector<std::unique_ptr<Clip>>& clips() const { return clips_; }

    // Instance state read by the suites during actions.
    std::atomic<bool> abortRequested{false};
    std::atomic<int> outstandingImages{0}; // fetched and not yet released
    std::atomic<int> imagesFetched{0};     // total fetched since creation
    GpuRenderState gpu;                    // written by the host between actions only
    double currentTime = 0.0;              // timeline time; written between actions only
    // Tiled renders: the pixels each input clip's images cover, by clip name (a clip not named gets
    // whole images). Written by the host between actions only.
    std::map<std::string, OfxRectI> tileRegions;
    OfxRangeD timeBounds = {0.0, 0.0};

    // Images handed out and not yet released; whatever is left when the effect goes is freed then.
    void adoptFetched(FetchedImage* image);
    void forgetFetched(FetchedImage* image);

    // Names of clips fetched with clipGetImage, in order (diagnostics for tests).
    std::vector<std::string> fetchLog() const;
    void noteFetch(const std::string& clip, double time);
    void clearFetchLog();

    static Effect* fromHandle(const void* handle);

private:
    Host& host_;
    EffectKind kind_;
    PropertySet props_;
    ParamSet params_;
    std::mutex clipsMutex_; // guards clips_ growth
    std::vector<std::unique_ptr<Clip>> clips_;
    mutable std::mutex fetchMutex_; // guards fetchLog_ and fetched_
    std::vector<std::string> fetchLog_;
    std::vector<FetchedImage*> fetched_;
};

// An interact descriptor or instance (the overlay).
class InteractObject {
public:
    InteractObject(Effect* effect, bool isDescriptor);
    ~InteractObject();
    InteractObject(const InteractObject&) = delete;
    InteractObject& operator=(const InteractObject&) = delete;

    OfxInteractHandle handle() { return reinterpret_cast<OfxInteractHandle>(this); }
    PropertySet& properties() { return props_; }
    bool isDescriptor() const { return isDescriptor_; }
    std::atomic<int> redrawRequests{0};
    std::atomic<int> swapRequests{0};

    static InteractObject* fromHandle(const void* handle);

private:
    Effect* effect_;
    bool isDescriptor_;
    PropertySet props_;
};

// The effect behind a handle, or null.
Effect* findEffect(const void* handle);
// The host that should record a message posted on `handle` (an effect, or null).
Host* hostForEffectHandle(const void* handle);

} // namespace ofxhost
