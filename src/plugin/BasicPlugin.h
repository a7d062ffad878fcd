#pragma once

#include "ofx/ImageEffect.h"
#include "ofx/Param.h"

class CameraProjectionBase;

// The effect instance. Clip and parameter handles are fetched once, in the constructor; the support
// library's effect owns and frees them. Nothing in the instance changes after construction, so the
// identity, region and render actions may run on any host thread.
class BasicPlugin : public OFX::ImageEffect {
public:
    explicit BasicPlugin(OfxImageEffectHandle handle);
    ~BasicPlugin() override;

    void purgeCaches() override {}
    void render(const OFX::RenderArguments& args) override;
    bool isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& identityClip, double& identityTime) override;
    bool getRegionOfDefinition(const OFX::RegionOfDefinitionArguments& args, OfxRectD& rod) override;
    void getRegionsOfInterest(const OFX::RegionsOfInterestArguments& args, OFX::RegionOfInterestSetter& rois) override;
    void changedParam(const OFX::InstanceChangedArgs& args, const std::string& paramName) override;
    void changedClip(const OFX::InstanceChangedArgs& /*args*/, const std::string& /*clipName*/) override {}

private:
    void setupAndProcess(CameraProjectionBase& processor, const OFX::RenderArguments& args);
    double getFrameRateFromChoice(int choice) const;

    OFX::Clip* dstClip = nullptr;
    OFX::Clip* srcClip = nullptr;
    OFX::Clip* maskClip = nullptr;
    OFX::Clip* uvClip = nullptr;

    OFX::BooleanParam* enableProjectionParam = nullptr;
    OFX::DoubleParam* fovParam = nullptr;
    OFX::DoubleParam* posXParam = nullptr;
    OFX::DoubleParam* posYParam = nullptr;
    OFX::DoubleParam* posZParam = nullptr;
    OFX::StringParam* alembicFileParam = nullptr;
    OFX::IntParam* geometryIndexParam = nullptr;
    OFX::ChoiceParam* uvModeParam = nullptr;
    OFX::ChoiceParam* faceCullingParam = nullptr;
    OFX::DoubleParam* frameOffsetParam = nullptr;
    OFX::DoubleParam* filmOffsetHParam = nullptr;
    OFX::DoubleParam* filmOffsetVParam = nullptr;
    OFX::BooleanParam* frameRateOverrideParam = nullptr;
    OFX::ChoiceParam* frameRateParam = nullptr;
    // Null when the host has no such parameter; renders then treat the GPU switch as on.
    OFX::BooleanParam* gpuEnableParam = nullptr;

    // Render controls that no parameter sets; copied into every processor.
    struct Float3 {
        float x;
        float y;
        float z;
    };
    int projectionMode = 0;
    Float3 vertexScale{1.0f, 1.0f, 1.0f};
    Float3 vertexOffset{0.0f, 0.0f, 0.0f};
    float manualCameraZ = -1000.0f;
};
