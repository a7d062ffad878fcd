/*
 * Ties each Host to the OFX host struct a plug-in receives. The constructor builds the host
 * property set, points the struct's fetchSuite at a thunk and registers the Host in a process-wide
 * list, so a property-set handle coming back from a plug-in can be mapped to its Host. fetchSuite
 * logs every request, then hands out static suite tables by name and version, refusing any named
 * in the options' withheld list. Requests, messages and progress records share mutex_, and readers
 * always get copies.
 */
#include "ofxhost/Host.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Suites.h"

namespace ofxhost {
namespace {

// Live hosts in creation order; guarded by gHostsMutex.
std::mutex gHostsMutex;
// The pointers are not owned; each Host adds itself on construction and removes itself in its
// destructor, so the list holds only live hosts.
std::vector<Host*> gHosts;

// Plug-ins call this with the host struct's property-set handle; a handle matching no live host,
// or a null name, yields a null suite rather than a crash.
const void* fetchSuiteThunk(OfxPropertySetHandle hostHandle, const char* name, int version)
{
    Host* host = Host::fromHostHandle(hostHandle);
    if (!host || !name)
        return nullptr;
    return host->fetchSuite(name, version);
}

} // namespace

Host::Host(HostOptions options) : options_(std::move(options))
{
    buildProperties();
    // The property set's handle doubles as the host's identity: fromHostHandle finds a Host by
    // comparing against this same handle.
    ofxHost_.host = props_.handle();
    ofxHost_.fetchSuite = fetchSuiteThunk;
    // Registration comes last, so no lookup can reach a Host whose properties are not yet built.
    std::lock_guard lock(gHostsMutex);
    gHosts.push_back(this);
}

Host::~Host()
{
    std::lock_guard lock(gHostsMutex);
    gHosts.erase(std::remove(gHosts.begin(), gHosts.end(), this), gHosts.end());
}

// Linear search under the global lock; its cost grows with the number of live hosts.
Host* Host::fromHostHandle(OfxPropertySetHandle handle)
{
    std::lock_guard lock(gHostsMutex);
    for (Host* h : gHosts)
        if (h->props_.handle() == handle)
            return h;
    return nullptr;
}

Host* Host::current()
{
    std::lock_guard lock(gHostsMutex);
    // The most recently constructed host that is still alive, or null when none is.
    return gHosts.empty() ? nullptr : gHosts.back();
}

void Host::buildProperties()
{
    const HostOptions& o = options_;
    // Boolean options become 0/1 for int properties and the strings "true"/"false" for the GPU
    // render properties, which this set declares as strings.
    auto b = [](bool v) { return v ? 1 : 0; };
    auto s = [](bool v) { return std::string(v ? "true" : "false"); };
    props_.addString("OfxPropType", {"OfxTypeImageEffectHost"});
    props_.addString("OfxPropName", {o.name});
    props_.addString("OfxPropLabel", {o.label});
    props_.addInt("OfxPropAPIVersion", {1, 4});
    props_.addInt("OfxPropVersion", {1, 0, 0});
    props_.addString("OfxPropVersionLabel", {"1.0"});
    props_.addInt("OfxImageEffectHostPropIsBackground", {b(o.isBackground)});
    props_.addInt("OfxImageEffectPropSupportsOverlays", {b(o.supportsOverlays)});
    props_.addInt("OfxImageEffectPropSupportsMultiResolution", {b(o.supportsMultiResolution)});
    props_.addInt("OfxImageEffectPropSupportsTiles", {b(o.supportsTiles)});
    props_.addInt("OfxImageEffectPropTemporalClipAccess", {b(o.temporalClipAccess)});
    props_.addString("OfxImageEffectPropSupportedComponents", o.components);
    props_.addString("OfxImageEffectPropSupportedContexts", o.contexts);
    props_.addString("OfxImageEffectPropSupportedPixelDepths", o.pixelDepths);
    props_.addInt("OfxImageEffectPropMultipleClipDepths", {0});
    props_.addInt("OfxImageEffectPropSupportsMultipleClipPARs", {0});
    props_.addInt("OfxImageEffectPropSetableFrameRate", {0});
    props_.addInt("OfxImageEffectPropSetableFielding", {0});
    props_.addInt("OfxImageEffectInstancePropSequentialRender", {0});
    props_.addInt("OfxParamHostPropSupportsCustomInteract", {0});
    props_.addInt("OfxParamHostPropSupportsStringAnimation", {0});
    props_.addInt("OfxParamHostPropSupportsChoiceAnimation", {0});
    props_.addInt("OfxParamHostPropSupportsBooleanAnimation", {0});
    props_.addInt("OfxParamHostPropSupportsCustomAnimation", {0});
    props_.addInt("OfxParamHostPropSupportsParametricAnimation", {0});
    props_.addInt("OfxParamHostPropSupportsStrChoice", {0});
    props_.addInt("OfxParamHostPropSupportsStrChoiceAnimation", {0});
    props_.addInt("OfxParamHostPropMaxParameters", {-1});
    props_.addInt("OfxParamHostPropMaxPages", {0});
    props_.addInt("OfxParamHostPropPageRowColumnCount", {0, 0});
    props_.addPointer("OfxPropHostOSHandle", {nullptr});
    props_.addInt("OfxImageEffectPropRenderQualityDraft", {0});
    props_.addString("OfxImageEffectHostPropNativeOrigin", {"kOfxImageEffectHostPropNativeOriginBottomLeft"});
    props_.addString("OfxImageEffectPropCPURenderSupported", {"true"});
    props_.addString("OfxImageEffectPropOpenGLRenderSupported", {"false"});
    props_.addString("OfxImageEffectPropOpenCLRenderSupported", {s(o.openCLRender)});
    props_.addString("OfxImageEffectPropOpenCLSupported", {"false"});
    props_.addString("OfxImageEffectPropCudaRenderSupported", {s(o.cudaRender)});
    props_.addString("OfxImageEffectPropCudaStreamSupported", {s(o.cudaStream)});
    props_.addString("OfxImageEffectPropMetalRenderSupported", {s(o.metalRender)});
}

const void* Host::fetchSuite(const char* name, int version)
{
    if (!name)
        return nullptr;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the withheld and name checks, so suitesRequested shows every request,
        // such as "OfxParameterSuite/1", including those answered with null.
        requested_.push_back(std::string(name) + "/" + std::to_string(version));
    }
    // A withheld suite is refused for every version.
    for (const std::string& w : options_.withheldSuites)
        if (w == name)
            return nullptr;
    const std::string n = name;
    if (n == "OfxPropertySuite" && version == 1)
        return propertySuite();
    if (n == "OfxImageEffectSuite" && version == 1)
        return imageEffectSuite();
    if (n == "OfxParameterSuite" && version == 1)
        return parameterSuite();
    if (n == "OfxMemorySuite" && version == 1)
        return memorySuite();
    if (n == "OfxMultiThreadSuite" && version == 1)
        return multiThreadSuite();
    // Versions 1 and 2 get the same table.
    if (n == "OfxMessageSuite" && (version == 1 || version == 2))
        return messageSuite();
    if (n == "OfxProgressSuite" && version == 1)
        return progressSuiteV1();
    if (n == "OfxProgressSuite" && version == 2)
        return progressSuiteV2();
    if (n == "OfxTimeLineSuite" && version == 1)
        return timeLineSuite();
    // Served only when the options announce overlay support, matching the
    // OfxImageEffectPropSupportsOverlays value above.
    if (n == "OfxInteractSuite" && version == 1 && options_.supportsOverlays)
        return interactSuite();
    return nullptr;
}

std::vector<std::string> Host::suitesRequested() const
{
    std::lock_guard lock(mutex_);
    return requested_;
}

std::vector<Message> Host::messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

void Host::clearMessages()
{
    std::lock_guard lock(mutex_);
    messages_.clear();
}

void Host::postMessage(Message message)
{
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
}

void Host::clearPersistentMessages(void* effect)
{
    std::lock_guard lock(mutex_);
    messages_.erase(std::remove_if(messages_.begin(), messages_.end(),
                                   [effect](const Message& m) { return m.persistent && m.effect == effect; }),
                    messages_.end());
}

std::vector<ProgressRecord> Host::progress() const
{
    std::lock_guard lock(mutex_);
    return progress_;
}

void Host::progressStart(const std::string& label)
{
    std::lock_guard lock(mutex_);
    progress_.push_back(ProgressRecord{label, {}, false});
}

OfxStatus Host::progressUpdate(double value)
{
    std::lock_guard lock(mutex_);
    // An update with no progress started, or after the last one ended, fails and is not recorded.
    if (progress_.empty() || progress_.back().ended)
        return kOfxStatFailed;
    progress_.back().updates.push_back(value);
    // The value is kept even when progressCancelled_ is set; the reply only tells the plug-in to
    // stop.
    return progressCancelled_ ? kOfxStatReplyNo : kOfxStatOK;
}

void Host::progressEnd()
{
    std::lock_guard lock(mutex_);
    // Only the most recent record is closed; ending with none started does nothing.
    if (!progress_.empty())
        progress_.back().ended = true;
}

unsigned Host::reportedCPUs() const
{
    // An option of 0 defers to the shared pool's count.
    return options_.numCPUs == 0 ? sharedPoolCPUs() : options_.numCPUs;
}

} // namespace ofxhost
