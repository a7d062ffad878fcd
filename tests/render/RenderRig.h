#pragma once

// In-process set-up for driving the CPU renderer: our host library gives the support layer its suites
// (setHost + load, as a host does when it loads the bundle) and an effect instance whose abort flag the
// tests control; host images in memory are fetched through the image-effect suite as OFX::Image.
// Header-only so the wireframe benchmark can share it.

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ofx/Image.h"
#include "ofx/ImageEffect.h"
#include "ofx/Suites.h"
#include "ofxhost/Host.h"
#include "ofxhost/Image.h"
#include "ofxhost/Objects.h"
#include "render/CameraProjectionProcessor.h"

namespace rendertest {

// The effect the processors report to; rendering itself is driven by the tests.
class RigEffect : public OFX::ImageEffect {
public:
    using OFX::ImageEffect::ImageEffect;
    void render(const OFX::RenderArguments&) override {}
};

// Host, loaded support layer and one effect instance. One rig at a time per process.
class RenderRig {
public:
    explicit RenderRig(ofxhost::HostOptions options = {})
        : host_(std::move(options)), instance_(host_, ofxhost::EffectKind::Instance)
    {
        instance_.properties().addString("OfxPropType", {"OfxTypeImageEffectInstance"});
        instance_.properties().addString("OfxImageEffectPropContext", {"OfxImageEffectContextFilter"});
        instance_.properties().addPointer("OfxPropInstanceData", {nullptr});
        OFX::Private::setHost(host_.ofxHost());
        OFX::Private::loadAction();
        effect_ = std::make_unique<RigEffect>(instance_.handle());
    }
    ~RenderRig()
    {
        effect_.reset();
        OFX::Private::unloadAction();
    }
    RenderRig(const RenderRig&) = delete;
    RenderRig& operator=(const RenderRig&) = delete;

    OFX::ImageEffect& effect() { return *effect_; }
    void setAbort(bool abort) { instance_.abortRequested = abort; }

    // Fetches a host image through the suite, as the render action fetches its clips.
    std::unique_ptr<OFX::Image> fetch(const ofxhost::ImagePtr& image, const std::string& clipName)
    {
        ofxhost::Clip* clip = instance_.defineClip(clipName);
        clip->connect(image);
        OfxPropertySetHandle props = nullptr;
        if (OFX::Private::gEffectSuite->clipGetImage(clip->handle(), 0.0, nullptr, &props) != kOfxStatOK)
            throw std::runtime_error("clipGetImage failed for " + clipName);
        return std::make_unique<OFX::Image>(props);
    }

private:
    ofxhost::Host host_;
    ofxhost::Effect instance_;
    std::unique_ptr<RigEffect> effect_;
};

// A host image together with the support-layer view of it.
struct RigImage {
    ofxhost::ImagePtr pixels;
    std::unique_ptr<OFX::Image> ofx;
};

inline RigImage makeRigImage(RenderRig& rig, const std::string& clip, ofxhost::BitDepth depth,
                             ofxhost::Components components, OfxRectI bounds, ofxhost::ImageLayout layout = {})
{
    RigImage image;
    image.pixels = std::make_shared<ofxhost::Image>(depth, components, bounds, layout);
    image.ofx = rig.fetch(image.pixels, clip);
    return image;
}

// A mesh of triangles from a flat list of positions (three per triangle, no shared vertices).
inline SceneMesh meshFromTriangles(const std::vector<Vec3>& corners)
{
    SceneMesh mesh;
    for (const Vec3& p : corners)
        mesh.vertices.emplace_back(p);
    for (int i = 0; i + 2 < int(corners.size()); i += 3)
        mesh.triangles.emplace_back(i, i + 1, i + 2);
    mesh.isLoaded = true;
    return mesh;
}

} // namespace rendertest
