#include "ProcessorHarness.h"

#include "ofx/ImageEffect.h"
#include "ofx/Suites.h"
#include "ofxhost/Host.h"
#include "ofxhost/Objects.h"

namespace scenetest {

namespace {

// The scene-file entry never renders; the effect exists only for the render object to refer to.
class IdleEffect : public OFX::ImageEffect {
public:
    using OFX::ImageEffect::ImageEffect;
    void render(const OFX::RenderArguments&) override {}
};

// One host and one effect instance for the whole test process: the support layer keeps its host in
// process-wide state, and render objects on different threads may share the effect, as render calls
// of one instance do. Built on first use, under the function-local static's guard.
class SharedEffect {
public:
    SharedEffect() : instance_(host_, ofxhost::EffectKind::Instance)
    {
        instance_.properties().addString("OfxPropType", {"OfxTypeImageEffectInstance"});
        instance_.properties().addString("OfxImageEffectPropContext", {"OfxImageEffectContextFilter"});
        instance_.properties().addPointer("OfxPropInstanceData", {nullptr});
        OFX::Private::setHost(host_.ofxHost());
        OFX::Private::loadAction();
        effect_ = std::make_unique<IdleEffect>(instance_.handle());
    }

    OFX::ImageEffect& effect() { return *effect_; }

private:
    ofxhost::Host host_;
    ofxhost::Effect instance_;
    std::unique_ptr<IdleEffect> effect_;
};

OFX::ImageEffect& sharedEffect()
{
    static SharedEffect shared;
    return shared.effect();
}

} // namespace

ProcessorHarness::ProcessorHarness() : processor_(std::make_unique<CameraProjectionBase>(sharedEffect())) {}

ProcessorHarness::~ProcessorHarness() = default;

} // namespace scenetest
