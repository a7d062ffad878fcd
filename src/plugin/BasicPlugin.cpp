#include "plugin/BasicPlugin.h"

#include "log/DebugLog.h"
#include "plugin/PluginFactory.h"

#include <memory>

BasicPlugin::BasicPlugin(OfxImageEffectHandle handle)
    : OFX::ImageEffect(handle)
{
    DebugLog("[OFX] === Velmar Plugin Constructor Called ===\n");

    dstClip = fetchClip("Output");
    srcClip = fetchClip("Source");
    maskClip = fetchClip(getContext() == OFX::eContextPaint ? "Brush" : "Matte");
    uvClip = fetchClip("UVTexture");

    enableProjectionParam = fetchBooleanParam("enableProjection");
    fovParam = fetchDoubleParam("fov");
    posXParam = fetchDoubleParam("posX");
    posYParam = fetchDoubleParam("posY");
    posZParam = fetchDoubleParam("posZ");
    alembicFileParam = fetchStringParam("alembicFile");
    geometryIndexParam = fetchIntParam("geometryIndex");
    frameOffsetParam = fetchDoubleParam("frameOffset");
    filmOffsetHParam = fetchDoubleParam("filmOffsetH");
    filmOffsetVParam = fetchDoubleParam("filmOffsetV");
    frameRateOverrideParam = fetchBooleanParam("frameRateOverride");
    frameRateParam = fetchChoiceParam("frameRate");
    uvModeParam = fetchChoiceParam("uvMode");
    faceCullingParam = fetchChoiceParam("faceCulling");

    // The GPU switch is optional: without such a parameter, renders keep the GPU road allowed.
    try {
        gpuEnableParam = fetchBooleanParam("gpuEnable");
    } catch (...) {
        gpuEnableParam = nullptr;
    }

    DebugLog("[OFX] Plugin initialized successfully\n");
}

BasicPlugin::~BasicPlugin()
{
    DebugLog("[OFX] === Velmar Plugin Destructor Called ===\n");
}

bool BasicPlugin::isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& identityClip, double& identityTime)
{
    if (enableProjectionParam->getValueAtTime(args.time))
        return false;
    identityClip = srcClip;
    identityTime = args.time;
    return true;
}

bool BasicPlugin::getRegionOfDefinition(const OFX::RegionOfDefinitionArguments& args, OfxRectD& rod)
{
    rod = srcClip->getRegionOfDefinition(args.time);
    return true;
}

void BasicPlugin::getRegionsOfInterest(const OFX::RegionsOfInterestArguments& args,
                                       OFX::RegionOfInterestSetter& rois)
{
    rois.setRegionOfInterest(*srcClip, args.regionOfInterest);
    if (maskClip->isConnected())
        rois.setRegionOfInterest(*maskClip, args.regionOfInterest);
}

void BasicPlugin::changedParam(const OFX::InstanceChangedArgs& /*args*/, const std::string& paramName)
{
    DebugLog("[OFX] changedParam called: %s\n", paramName.c_str());
}

OFX::ImageEffect* BasicExamplePluginFactory::createInstance(OfxImageEffectHandle handle, OFX::ContextEnum /*context*/)
{
    DebugLog("[OFX] === BasicExamplePluginFactory::createInstance called ===\n");
    return new BasicPlugin(handle);
}
