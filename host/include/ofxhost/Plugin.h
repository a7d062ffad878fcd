#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <memory>
#include <string>

#include "ofx/c/OfxApi.h"
#include "ofxhost/Host.h"
#include "ofxhost/Objects.h"
#include "ofxhost/PluginBinary.h"

namespace ofxhost {

class Instance;
struct InstanceOptions;

// One image-effect plug-in of a binary, loaded into a host: the constructor calls setHost, the
// load action and the describe action (and describes the overlay when there is one). Statuses are
// kept for tests; `ready()` says whether instances can be made. Destroying it sends unload when
// the plug-in is still loaded. Instances must be destroyed before their plug-in.
//
// Threads: instances may be created and destroyed from any thread. Describe-in-context, create-
// instance and destroy-instance are serialised per plug-in (the plug-in sees one at a time, as from a
// host's main thread). Loading, unloading and reloading are for one thread while no instance is
// being created.
class Plugin {
public:
    // Throws LoadError when `index` names no plug-in or the record is not an image effect API 1.
    Plugin(Host& host, PluginBinary& binary, int index = 0);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    Host& host() { return host_; }
    const std::string& identifier() const { return identifier_; }
    unsigned versionMajor() const { return versionMajor_; }
    unsigned versionMinor() const { return versionMinor_; }
    const std::string& api() const { return api_; }

    OfxStatus loadStatus() const { return loadStatus_; }
    OfxStatus describeStatus() const { return describeStatus_; }
    bool loaded() const { return loaded_; }
    bool ready() const;

    // The describe action's descriptor (labels, contexts, depths, GPU flags, overlay entry...).
    Effect& descriptor() { return *descriptor_; }

    // Runs describe-in-context once per context (later calls give the same descriptor). Throws
    // std::runtime_error when the action fails. `status` receives the action's status when given.
    Effect& describeInContext(const std::string& context, OfxStatus* status = nullptr);
    Effect* contextDescriptor(const std::string& context);

    // Builds an instance (describing the context first when needed). Throws std::runtime_error
    // when the create-instance action fails; the status is in the message.
    std::unique_ptr<Instance> createInstance(const std::string& context);
    std::unique_ptr<Instance> createInstance(const std::string& context, const InstanceOptions& options);

    // The overlay entry point the plug-in published, or null; and its described interact descriptor.
    OfxPluginEntryPoint* overlayEntry() const;
    InteractObject* overlayDescriptor() { return overlayDescriptor_.get(); }
    OfxStatus overlayDescribeStatus() const { return overlayDescribeStatus_; }

    // The plug-in's main entry, for actions the API does not wrap.
    OfxStatus callAction(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);

    // Sends the unload action (the record may be freed by the plug-in after it).
    OfxStatus unload();
    // After unload: fetch the record again with OfxGetPlugin, then setHost, load and describe.
    void reload();

    int liveInstances() const { return liveInstances_.load(); }

private:
    friend class Instance;
    void start();
    Effect& describeInContextLocked(const std::string& context, OfxStatus* status);
    Effect* makeDescriptor(EffectKind kind);

    Host& host_;
    PluginBinary& binary_;
    int index_;
    OfxPlugin* record_ = nullptr; // owned by the plug-in; invalid after unload
    std::string identifier_;
    std::string api_;
    unsigned versionMajor_ = 0;
    unsigned versionMinor_ = 0;
    OfxStatus loadStatus_ = kOfxStatFailed;
    OfxStatus describeStatus_ = kOfxStatFailed;
    OfxStatus overlayDescribeStatus_ = kOfxStatReplyDefault;
    bool loaded_ = false;
    std::unique_ptr<Effect> descriptor_;
    // Recursive: a failed create destroys its instance while the creating call holds the lock.
    std::recursive_mutex instanceMutex_; // guards contexts_; held around create/destroy-instance actions
    std::map<std::string, std::unique_ptr<Effect>> contexts_;
    std::unique_ptr<InteractObject> overlayDescriptor_;
    std::atomic<int> liveInstances_{0};
};

} // namespace ofxhost
