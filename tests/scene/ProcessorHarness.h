#pragma once

// A render object for the scene-file entry, which reads and writes only the object's own fields. The
// object needs an effect instance to be built on; our host library supplies one in process.
// Header-only so the loading benchmark can share it.

#include "ofx/ImageEffect.h"
#include "ofx/Suites.h"
#include "ofxhost/Host.h"
#include "ofxhost/Objects.h"
#include "render/CameraProjectionBase.h"

#include <memory>

namespace scenetest {

// The scene-file entry never renders; the effect exists only for the render object to refer to.
class IdleEffect : public OFX::ImageEffect {
public:
    using OFX::ImageEffect::ImageEffect;
    void render(const OFX::RenderArguments&) override {}
};

// One host and one effect instance for the whole process: the support layer keeps its host in
// process-wide state, and render objects on several threads may share the effect, as render calls of
// one instance do. Built on first use, under the function-local static's guard.
class SharedEffect {
public:
    static OFX::ImageEffect& get()
    {
        static SharedEffect shared;
        return *shared.effect_;
    }

private:
    SharedEffect() : instance_(host_, ofxhost::EffectKind::Instance)
    {
        instance_.properties().addString("OfxPropType", {"OfxTypeImageEffectInstance"});
        instance_.properties().addString("OfxImageEffectPropContext", {"OfxImageEffectContextFilter"});
        instance_.properties().addPointer("OfxPropInstanceData", {nullptr});
        OFX::Private::setHost(host_.ofxHost());
        OFX::Private::loadAction();
        effect_ = std::make_unique<IdleEffect>(instance_.handle());
    }

    ofxhost::Host host_;
    ofxhost::Effect instance_;
    std::unique_ptr<IdleEffect> effect_;
};

class ProcessorHarness {
public:
    ProcessorHarness() : processor_(SharedEffect::get()) {}
    CameraProjectionBase& processor() { return processor_; }

private:
    CameraProjectionBase processor_;
};

} // namespace scenetest
