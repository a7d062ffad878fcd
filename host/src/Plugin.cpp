/*
 * Wraps one plug-in record from a PluginBinary and drives it through the image-effect lifecycle.
 * The constructor calls start, which checks the record, hands the host to the binary and the
 * record, sends the load action and, if that succeeds, builds a descriptor with default properties
 * and sends describe, plus the overlay's describe when the host allows overlays. Context
 * descriptors are built on demand, cached per context name and guarded by instanceMutex_, and
 * createInstance builds every Instance from one of them. unload sends the unload action and drops
 * the record, and reload runs start again.
 */
#include "ofxhost/Plugin.h"

#include <cstring>
#include <stdexcept>

#include "ofxhost/Instance.h"

namespace ofxhost {
namespace {

// start accepts a record only when it reports this API name together with apiVersion 1.
constexpr const char* kImageEffectApi = "OfxImageEffectPluginAPI";

// The standard's effect-descriptor properties with their defaults.
void addDescriptorProperties(PropertySet& p, const std::string& bundlePath)
{
    // These are created before describe runs, so the plug-in's property setters find them with
    // these defaults; an empty list gives a property with no values yet.
    p.addString("OfxPropType", {"OfxTypeImageEffect"});
    p.addString("OfxPropLabel", {""});
    p.addString("OfxPropShortLabel", {""});
    p.addString("OfxPropLongLabel", {""});
    p.addInt("OfxPropVersion", {});
    p.addString("OfxPropVersionLabel", {""});
    p.addString("OfxPropPluginDescription", {""});
    p.addString("OfxPropIcon", {"", ""});
    p.addString("OfxImageEffectPluginPropGrouping", {""});
    p.addString("OfxImageEffectPropSupportedContexts", {});
    p.addString("OfxImageEffectPropSupportedPixelDepths", {});
    p.addInt("OfxImageEffectPluginPropSingleInstance", {0});
    p.addString("OfxImageEffectPluginRenderThreadSafety", {"OfxImageEffectRenderInstanceSafe"});
    p.addInt("OfxImageEffectPluginPropHostFrameThreading", {1});
    p.addInt("OfxImageEffectPropSupportsMultiResolution", {1});
    p.addInt("OfxImageEffectPropSupportsTiles", {1});
    p.addInt("OfxImageEffectPropTemporalClipAccess", {0});
    p.addInt("OfxImageEffectPluginPropFieldRenderTwiceAlways", {1});
    p.addInt("OfxImageEffectPropMultipleClipDepths", {0});
    p.addInt("OfxImageEffectPropSupportsMultipleClipPARs", {0});
    p.addString("OfxImageEffectPropClipPreferencesSlaveParam", {});
    p.addInt("OfxImageEffectInstancePropSequentialRender", {0});
    p.addPointer("OfxImageEffectPluginPropOverlayInteractV1", {nullptr});
    p.addPointer("OfxImageEffectPluginPropOverlayInteractV2", {nullptr});
    p.addInt("OfxImageEffectPluginPropObsolete", {0});
    // For a loose binary outside the bundle layout, PluginBinary gives its parent folder here.
    p.addString("OfxPluginPropFilePath", {bundlePath});
    p.addString("OfxImageEffectPropOpenGLRenderSupported", {"false"});
    p.addString("OfxImageEffectPropOpenCLRenderSupported", {"false"});
    p.addString("OfxImageEffectPropOpenCLSupported", {"false"});
    p.addString("OfxImageEffectPropCudaRenderSupported", {"false"});
    p.addString("OfxImageEffectPropCudaStreamSupported", {"false"});
    p.addString("OfxImageEffectPropMetalRenderSupported", {"false"});
    p.addString("OfxImageEffectPropCPURenderSupported", {"true"});
    p.addString("OfxImageEffectPropNoSpatialAwareness", {"false"});
    p.addString("OfxOpenGLPropPixelDepth", {});
    p.addString("OfxPluginPropParamPageOrder", {});
    p.addInt("OfxPropParamSetNeedsSyncing", {0});
}

bool succeeded(OfxStatus st)
{
    // kOfxStatReplyDefault means the plug-in left the action to the host, which is treated as
    // success.
    return st == kOfxStatOK || st == kOfxStatReplyDefault;
}

} // namespace

// Errors in the record throw LoadError from start, but a failed load or describe does not throw;
// ready() reports those.
Plugin::Plugin(Host& host, PluginBinary& binary, int index) : host_(host), binary_(binary), index_(index)
{
    start();
}

Plugin::~Plugin()
{
    // Skipped when load failed or unload already ran, so the unload action is sent at most once
    // per successful load.
    if (loaded_)
        unload();
}

void Plugin::start()
{
    // Fetched on every start because unload clears record_.
    record_ = binary_.plugin(index_);
    if (!record_)
        throw LoadError("'" + binary_.binaryPath() + "' has no plug-in number " + std::to_string(index_) + " (it has " +
                        std::to_string(binary_.pluginCount()) + ")");
    // Null strings become empty so the comparison and error messages below never read a null
    // pointer.
    api_ = record_->pluginApi ? record_->pluginApi : "";
    identifier_ = record_->pluginIdentifier ? record_->pluginIdentifier : "";
    versionMajor_ = record_->pluginVersionMajor;
    versionMinor_ = record_->pluginVersionMinor;
    // For example, the right API name with apiVersion 2 is still rejected.
    if (api_ != kImageEffectApi || record_->apiVersion != 1)
        throw LoadError("plug-in '" + identifier_ + "' implements '" + api_ + "' version " +
                        std::to_string(record_->apiVersion) + ", not an image effect version 1");
    if (!record_->mainEntry || !record_->setHost)
        throw LoadError("plug-in '" + identifier_ + "' has no main entry or setHost function");

    // The binary-wide OfxSetHost is optional; only kOfxStatFailed aborts, and any other reply is
    // accepted.
    if (OfxSetHostFn* setHostFn = binary_.setHostFunction()) {
        if (setHostFn(host_.ofxHost()) == kOfxStatFailed)
            throw LoadError("'" + binary_.binaryPath() + "' refused the host in OfxSetHost");
    }
    record_->setHost(host_.ofxHost());

    // Cleared so a reload cannot hand out descriptors from the previous load.
    contexts_.clear();
    overlayDescriptor_.reset();
    loadStatus_ = record_->mainEntry("OfxActionLoad", nullptr, nullptr, nullptr);
    loaded_ = succeeded(loadStatus_);
    if (!loaded_) {
        // Marks describe as failed so ready() is false without sending describe to an unloaded
        // plug-in.
        describeStatus_ = kOfxStatFailed;
        return;
    }
    descriptor_ = std::make_unique<Effect>(host_, EffectKind::Descriptor);
    addDescriptorProperties(descriptor_->properties(), binary_.bundlePath());
    describeStatus_ = record_->mainEntry("OfxActionDescribe", descriptor_->handle(), nullptr, nullptr);

    overlayDescribeStatus_ = kOfxStatReplyDefault;
    // overlayEntry reads the pointer the plug-in stored during describe, so this must come after a
    // successful describe.
    if (succeeded(describeStatus_) && host_.options().supportsOverlays) {
        if (OfxPluginEntryPoint* entry = overlayEntry()) {
            overlayDescriptor_ = std::make_unique<InteractObject>(nullptr, true);
            overlayDescribeStatus_ = entry("OfxActionDescribe", overlayDescriptor_->handle(), nullptr, nullptr);
        }
    }
}

bool Plugin::ready() const
{
    return loaded_ && succeeded(describeStatus_);
}

Effect& Plugin::describeInContext(const std::string& context, OfxStatus* status)
{
    // Public entry; the Locked variant lets createInstance describe while already holding this
    // lock instead of taking it twice.
    std::lock_guard lock(instanceMutex_);
    return describeInContextLocked(context, status);
}

Effect& Plugin::describeInContextLocked(const std::string& context, OfxStatus* status)
{
    if (auto it = contexts_.find(context); it != contexts_.end()) {
        // A cached hit reports kOfxStatOK even if the original describe replied
        // kOfxStatReplyDefault.
        if (status)
            *status = kOfxStatOK;
        return *it->second;
    }
    if (!ready())
        throw std::runtime_error("plug-in '" + identifier_ + "' is not loaded and described");
    auto desc = std::make_unique<Effect>(host_, EffectKind::ContextDescriptor);
    // Starting from a copy of the base descriptor carries everything set in describe into the
    // context descriptor.
    desc->properties().copyFrom(descriptor_->properties());
    PropertySet in;
    in.addString("OfxImageEffectPropContext", {context});
    const OfxStatus st =
        record_->mainEntry("OfxImageEffectActionDescribeInContext", desc->handle(), in.handle(), nullptr);
    if (status)
        *status = st;
    // A failed context is not cached, so a later call sends describe-in-context again.
    if (!succeeded(st))
        throw std::runtime_error("describe-in-context '" + context + "' failed with status " + std::to_string(st));
    // The reference is taken before the move; the map's unique_ptr then owns the same object, so
    // it stays valid while cached.
    Effect& ref = *desc;
    contexts_[context] = std::move(desc);
    return ref;
}

Effect* Plugin::contextDescriptor(const std::string& context)
{
    std::lock_guard lock(instanceMutex_);
    auto it = contexts_.find(context);
    // Never describes; a context not yet described gives null.
    return it == contexts_.end() ? nullptr : it->second.get();
}

std::unique_ptr<Instance> Plugin::createInstance(const std::string& context)
{
    return createInstance(context, InstanceOptions{});
}

std::unique_ptr<Instance> Plugin::createInstance(const std::string& context, const InstanceOptions& options)
{
    // Holding the lock across describing and constructing serialises instance creation for this
    // plug-in.
    std::lock_guard lock(instanceMutex_);
    Effect& desc = describeInContextLocked(context, nullptr);
    auto instance = std::make_unique<Instance>(*this, desc, context, options);
    // Throwing here destroys the half-built Instance through its unique_ptr.
    if (!instance->created())
        throw std::runtime_error("create-instance in '" + context + "' failed with status " +
                                 std::to_string(instance->createStatus()));
    return instance;
}

OfxPluginEntryPoint* Plugin::overlayEntry() const
{
    if (!descriptor_)
        return nullptr;
    void* p = nullptr;
    // Null when there is no descriptor or the property cannot be read; otherwise the stored
    // pointer is taken as the overlay's entry point.
    if (descriptor_->properties().getPointer("OfxImageEffectPluginPropOverlayInteractV1", 0, &p) != kOfxStatOK)
        return nullptr;
    return reinterpret_cast<OfxPluginEntryPoint*>(p);
}

OfxStatus Plugin::callAction(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out)
{
    if (!loaded_ || !record_)
        return kOfxStatErrBadHandle; // the record may be gone after unload
    return record_->mainEntry(action, handle, in, out);
}

OfxStatus Plugin::unload()
{
    if (!loaded_)
        return kOfxStatReplyDefault;
    const OfxStatus st = record_->mainEntry("OfxActionUnload", nullptr, nullptr, nullptr);
    loaded_ = false;
    // Cleared together with loaded_, so callAction and the destructor stop using the record.
    record_ = nullptr; // the plug-in may have freed it
    return st;
}

void Plugin::reload()
{
    if (loaded_)
        unload();
    // start may throw LoadError, leaving the plug-in unloaded.
    start();
}

} // namespace ofxhost
