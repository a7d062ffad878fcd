#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ofx/c/OfxApi.h"
#include "ofxhost/PropertySet.h"

namespace ofxhost {

// What the host announces to plug-ins. Defaults describe a capable interactive host.
struct HostOptions {
    std::string name = "org.velmar.host";
    std::string label = "Velmar test host";
    bool isBackground = false;
    bool supportsOverlays = true;
    bool supportsTiles = true;
    bool supportsMultiResolution = true;
    bool temporalClipAccess = true;
    std::vector<std::string> contexts = {"OfxImageEffectContextFilter", "OfxImageEffectContextGeneral",
                                         "OfxImageEffectContextPaint"};
    std::vector<std::string> pixelDepths = {"OfxBitDepthByte", "OfxBitDepthShort", "OfxBitDepthFloat"};
    std::vector<std::string> components = {"OfxImageComponentRGBA", "OfxImageComponentRGB", "OfxImageComponentAlpha"};
    bool openCLRender = true; // OpenCL buffers
    bool cudaRender = true;   // device pointers; we have no device, but a plug-in may be told so
    bool cudaStream = true;
    bool metalRender = false;
    unsigned numCPUs = 0; // what multiThreadNumCPUs reports; 0 = the pool's worker count
    // Suites fetchSuite refuses (name), to see how a plug-in copes without them.
    std::vector<std::string> withheldSuites;
};

// One message posted through the message suite.
struct Message {
    void* effect = nullptr; // the handle the plug-in passed (may be null)
    std::string type;       // OfxMessageError, OfxMessageLog, ...
    std::string id;
    std::string text;
    bool persistent = false;
};

// Progress suite activity, for tests.
struct ProgressRecord {
    std::string label;
    std::vector<double> updates;
    bool ended = false;
};

// The host: its descriptor property set, the OfxHost record handed to plug-ins and the suites it
// serves. It must outlive every plug-in loaded into it. Several hosts may exist in one process;
// suites that carry no handle (multithread, memory) share process-wide state.
class Host {
public:
    explicit Host(HostOptions options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const HostOptions& options() const { return options_; }
    PropertySet& properties() { return props_; }
    OfxHost* ofxHost() { return &ofxHost_; }
    // The suite struct for (name, version), or null; what plug-ins get through fetchSuite.
    const void* fetchSuite(const char* name, int version);
    // Every fetchSuite request seen, as "name/version".
    std::vector<std::string> suitesRequested() const;

    // Messages posted by plug-ins (thread-safe).
    std::vector<Message> messages() const;
    void clearMessages();
    // Answer given to OfxMessageQuestion messages.
    void setQuestionReply(OfxStatus reply) { questionReply_ = reply; }

    std::vector<ProgressRecord> progress() const;
    // Make progressUpdate answer kOfxStatReplyNo (the user cancelled).
    void setProgressCancelled(bool cancelled) { progressCancelled_ = cancelled; }

    // The host behind a property-set handle passed to fetchSuite, or null.
    static Host* fromHostHandle(OfxPropertySetHandle handle);
    // The most recently created live host (for suites that carry no handle).
    static Host* current();

    // Used by the suites.
    void postMessage(Message message);
    void clearPersistentMessages(void* effect);
    OfxStatus questionReply() const { return questionReply_; }
    void progressStart(const std::string& label);
    OfxStatus progressUpdate(double value);
    void progressEnd();
    unsigned reportedCPUs() const;

private:
    void buildProperties();

    HostOptions options_;
    PropertySet props_;
    OfxHost ofxHost_{};
    mutable std::mutex mutex_; // guards messages_, progress_, requested_
    std::vector<Message> messages_;
    std::vector<ProgressRecord> progress_;
    std::vector<std::string> requested_;
    std::atomic<OfxStatus> questionReply_{kOfxStatReplyYes};
    std::atomic<bool> progressCancelled_{false};
};

} // namespace ofxhost
