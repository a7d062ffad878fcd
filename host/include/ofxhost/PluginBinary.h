#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "ofx/c/OfxApi.h"

namespace ofxhost {

// A plug-in binary could not be used: missing file, not a bundle, not loadable, no entry points,
// or a plug-in record that is not an image effect. The message says which and where.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A plug-in binary: a bundle loaded with dlopen (LoadLibrary on Windows), or code already in the process given by its two
// entry points (tests that link the plug-in statically). Closes the library when destroyed, so it
// must outlive every Plugin made from it.
class PluginBinary {
public:
    // Accepts NAME.ofx.bundle (loads Contents/Linux-x86-64/NAME.ofx, on Windows Contents/Win64/NAME.ofx)
    // or the .ofx file itself.
    static std::unique_ptr<PluginBinary> open(const std::string& path);
    static std::unique_ptr<PluginBinary> inProcess(OfxGetNumberOfPluginsFn* getNumber, OfxGetPluginFn* getPlugin,
                                                   std::string bundlePath = "(in-process)");
    // The binary path inside a bundle directory (no check that it exists).
    static std::string binaryPathInBundle(const std::string& bundlePath);
    ~PluginBinary();
    PluginBinary(const PluginBinary&) = delete;
    PluginBinary& operator=(const PluginBinary&) = delete;

    const std::string& binaryPath() const { return binaryPath_; }
    const std::string& bundlePath() const { return bundlePath_; }
    int pluginCount() const;
    // OfxGetPlugin(index), or null for an index outside 0..count-1 (never asked of the plug-in).
    OfxPlugin* plugin(int index) const;
    // The optional OfxSetHost export, or null.
    OfxSetHostFn* setHostFunction() const { return setHost_; }

private:
    PluginBinary() = default;
    void* library_ = nullptr;
    std::string binaryPath_;
    std::string bundlePath_;
    OfxGetNumberOfPluginsFn* getNumber_ = nullptr;
    OfxGetPluginFn* getPlugin_ = nullptr;
    OfxSetHostFn* setHost_ = nullptr;
};

} // namespace ofxhost
