#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ofx/c/OfxApi.h"
#include "ofxhost/Image.h"
#include "ofxhost/Objects.h"

namespace ofxhost {

class Plugin;

// Project settings of a new instance.
struct InstanceOptions {
    double frameRate = 24.0;
    OfxRangeD frameRange = {0.0, 100.0};
    OfxPointD projectSize = {1920.0, 1080.0};
    double projectPixelAspectRatio = 1.0;
    bool interactive = false;
};

// One render request; unset fields take the usual host values.
struct RenderRequest {
    double time = 0.0;
    std::optional<OfxRectI> window; // default: the whole Output image
    OfxPointD renderScale = {1.0, 1.0};
    std::string field = "OfxFieldNone";
    bool sequence = true;       // wrap the render in begin/end sequence
    bool regionActions = true;  // region of definition, regions of interest and identity first
    bool honourIdentity = true; // on an identity answer copy the clip and skip the render action
    bool sequentialRenderStatus = false;
    bool interactiveRenderStatus = false;
    bool draft = false;
    // Tiles, as a host that renders in pieces hands them out: the Output image covers only the window
    // and each input image only the region of interest the plug-in asked for (the window where it
    // asked none, or without the region actions), each keeping its clip's whole region of definition.
    // The window is copied into the Output image afterwards.
    bool tiled = false;
    // GPU flags passed with the call. OpenCL: images become cl_mem buffers of the OpenCLDevice
    // attached to the instance (none attached: clipGetImage fails). CUDA and Metal: the flags and
    // handles are passed as given but images stay in host memory (this host has no such device),
    // which serves to test a plug-in's checks, not real GPU renders.
    bool openCL = false;
    void* openCLQueue = nullptr;
    bool cuda = false;
    void* cudaStream = nullptr;
    bool metal = false;
    void* metalQueue = nullptr;
};

struct RenderResult {
    OfxStatus status = kOfxStatFailed; // the render action's (OK after an identity copy)
    OfxStatus regionOfDefinitionStatus = kOfxStatReplyDefault;
    OfxStatus regionsOfInterestStatus = kOfxStatReplyDefault;
    OfxStatus identityStatus = kOfxStatReplyDefault;
    OfxStatus beginSequenceStatus = kOfxStatReplyDefault;
    OfxStatus endSequenceStatus = kOfxStatReplyDefault;
    bool renderCalled = false;
    OfxRectD regionOfDefinition = {0, 0, 0, 0};
    std::map<std::string, OfxRectD> regionsOfInterest; // only the clips the plug-in set
    bool identity = false;
    std::string identityClip;
    double identityTime = 0.0;
    int unreleasedImages = 0;         // images the plug-in fetched and did not release
    std::vector<std::string> fetched; // "clip@time" per clipGetImage during the call
    bool ok() const { return status == kOfxStatOK; }
};

// An effect instance of a plug-in, made by Plugin::createInstance; the destructor sends the
// destroy-instance action. Parameters hold one value for every time.
class Instance {
public:
    Instance(Plugin& plugin, Effect& contextDescriptor, const std::string& context, const InstanceOptions& options);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    Plugin& plugin() { return plugin_; }
    Effect& effect() { return *effect_; }
    OfxImageEffectHandle handle() { return effect_->handle(); }
    const std::string& context() const { return context_; }
    OfxStatus createStatus() const { return createStatus_; }
    bool created() const { return created_; }

    // Parameters, by name or script name. Setters throw std::invalid_argument for an unknown name or a value of
    // the wrong kind (bool goes to Boolean, int to Integer/Choice/Boolean, double to Double...).
    void setParam(const std::string& name, bool value);
    void setParam(const std::string& name, int value);
    void setParam(const std::string& name, double value);
    void setParam(const std::string& name, const std::string& value);
    void setParam(const std::string& name, const char* value) { setParam(name, std::string(value)); }
    void setParamValues(const std::string& name, const std::vector<double>& values);
    void setParamValues(const std::string& name, const std::vector<int>& values);
    int intParam(const std::string& name);
    bool boolParam(const std::string& name) { return intParam(name) != 0; }
    double doubleParam(const std::string& name);
    std::string stringParam(const std::string& name);
    Param& param(const std::string& name); // throws std::invalid_argument
    bool hasParam(const std::string& name);
    // Sends begin-instance-changed / instance-changed / end-instance-changed for one parameter
    // or clip and returns the instance-changed status.
    OfxStatus notifyParamChanged(const std::string& name, double time = 0.0,
                                 const std::string& reason = "OfxChangeUserEdited");
    OfxStatus notifyClipChanged(const std::string& name, double time = 0.0,
                                const std::string& reason = "OfxChangeUserEdited");

    // Clips. connect() gives the clip an image for every time; connectAt() for one time. The
    // clip's properties (connected, depth, components, premultiplication...) follow the image.
    Clip& clip(const std::string& name); // throws std::invalid_argument
    void connect(const std::string& clip, ImagePtr image);
    void connectAt(const std::string& clip, double time, ImagePtr image);
    void disconnect(const std::string& clip);
    // The Output image to render into; without one, render() makes one the size of the region of
    // definition in the Source's depth and components (or the output format below).
    void setOutput(ImagePtr image);
    void setOutputFormat(BitDepth depth, Components components);
    ImagePtr output() const { return output_; }

    // The actions, one by one.
    OfxStatus regionOfDefinition(double time, OfxPointD scale, OfxRectD& rod);
    OfxStatus regionsOfInterest(double time, OfxPointD scale, const OfxRectD& roi,
                                std::map<std::string, OfxRectD>& out);
    OfxStatus isIdentity(double time, const OfxRectI& window, OfxPointD scale, std::string& clip, double& identityTime);
    OfxStatus clipPreferences(PropertySet& outArgs);
    OfxStatus beginSequence(const RenderRequest& request, OfxRangeD frames);
    OfxStatus endSequence(const RenderRequest& request, OfxRangeD frames);
    OfxStatus renderAction(const RenderRequest& request, const OfxRectI& window);
    OfxStatus callAction(const char* action, OfxPropertySetHandle in, OfxPropertySetHandle out);

    // The whole host sequence for one frame (see RenderRequest). A render scale that is not
    // positive, or a region of definition too large to allocate (over 2^28 pixels) or empty, gives
    // kOfxStatErrValue without a render action.
    RenderResult render(const RenderRequest& request = {});

    void setAbort(bool abort) { effect_->abortRequested = abort; }
    // What the plug-in's abort query answers; a signal handler may raise it (it is lock-free).
    std::atomic<bool>& abortFlag() { return effect_->abortRequested; }
    // Hook used by the OpenCL support: maps host images to device buffers during GPU renders.
    GpuRenderState& gpuState() { return effect_->gpu; }

private:
    void refreshClipProperties(Clip& clip);
    void refreshOutputClip();
    void addGpuArgs(PropertySet& args, const RenderRequest& request);
    ImagePtr prepareOutput(const RenderRequest& request, const OfxRectD& rod);

    Plugin& plugin_;
    std::string context_;
    InstanceOptions options_;
    std::unique_ptr<Effect> effect_;
    OfxStatus createStatus_ = kOfxStatFailed;
    bool created_ = false;
    ImagePtr output_;
    bool outputFixed_ = false;
    std::optional<std::pair<BitDepth, Components>> outputFormat_;
};

} // namespace ofxhost
