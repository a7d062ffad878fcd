#pragma once

// Every test here talks to the built Velmar bundle through our host only, as a real host would.

#include "ofxhost/Host.h"
#include "ofxhost/Image.h"
#include "ofxhost/Instance.h"
#include "ofxhost/LogCapture.h"
#include "ofxhost/Plugin.h"
#include "ofxhost/PluginBinary.h"

#include "TextCount.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace e2e {

inline const std::string kBundlePath = VELMAR_BUNDLE_PATH;
inline const std::string kDataDir = VELMAR_TEST_DATA_DIR;

inline constexpr const char* kFilter = "OfxImageEffectContextFilter";
inline constexpr const char* kGeneral = "OfxImageEffectContextGeneral";
inline constexpr const char* kPaint = "OfxImageEffectContextPaint";

using testtext::countOf;

// A freshly loaded bundle per test (so process-wide plug-in state starts over), a host with the given
// options and the plug-in loaded and described.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override { start({}); }
    void TearDown() override { stop(); }

    void start(ofxhost::HostOptions options)
    {
        stop();
        host_ = std::make_unique<ofxhost::Host>(std::move(options));
        binary_ = ofxhost::PluginBinary::open(kBundlePath);
        plugin_ = std::make_unique<ofxhost::Plugin>(*host_, *binary_, 0);
        ASSERT_TRUE(plugin_->ready()) << "load " << plugin_->loadStatus() << ", describe " << plugin_->describeStatus();
    }

    void stop()
    {
        plugin_.reset();
        binary_.reset();
        host_.reset();
    }

    std::unique_ptr<ofxhost::Instance> makeInstance(const std::string& context = kFilter,
                                                    ofxhost::InstanceOptions options = {})
    {
        return plugin_->createInstance(context, options);
    }

    std::unique_ptr<ofxhost::Host> host_;
    std::unique_ptr<ofxhost::PluginBinary> binary_;
    std::unique_ptr<ofxhost::Plugin> plugin_;
};

} // namespace e2e
