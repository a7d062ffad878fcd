/*
 * Binds one effect instance to its host clips and parameters and answers the host's non-render
 * questions: whether a frame is a plain pass-through of the Source, how large the Output is, and
 * which region of each input a render will read. The constructor fetches every handle once, and
 * the other actions only read parameter values at the time the host asks about. The regions
 * requested here match what the render step fetches: the UV texture only in UV Rewrap mode, and
 * the mask only when connected. Parameter and clip changes are only logged, so no action changes
 * instance state.
 */
#include "plugin/BasicPlugin.h"

#include "log/DebugLog.h"
#include "plugin/ParamNames.h"
#include "plugin/PluginFactory.h"
#include "render/UVModes.h"

#include <memory>

BasicPlugin::BasicPlugin(OfxImageEffectHandle handle) : OFX::ImageEffect(handle)
{
    DebugLog("[OFX] === Velmar Plugin Constructor Called ===\n");

    dstClip = fetchClip(kClipOutput);
    srcClip = fetchClip(kClipSource);
    // In the paint context the mask comes from the brush clip, in every other context from the
    // matte clip; both land in maskClip, so the rest of the code treats them alike.
    maskClip = fetchClip(getContext() == OFX::eContextPaint ? kClipBrush : kClipMatte);
    uvClip = fetchClip(kClipUVTexture);

    enableProjectionParam = fetchBooleanParam(kParamEnableProjection);
    fovParam = fetchDoubleParam(kParamFov);
    posXParam = fetchDoubleParam(kParamPosX);
    posYParam = fetchDoubleParam(kParamPosY);
    posZParam = fetchDoubleParam(kParamPosZ);
    alembicFileParam = fetchStringParam(kParamAlembicFile);
    geometryIndexParam = fetchIntParam(kParamGeometryIndex);
    frameOffsetParam = fetchDoubleParam(kParamFrameOffset);
    filmOffsetHParam = fetchDoubleParam(kParamFilmOffsetH);
    filmOffsetVParam = fetchDoubleParam(kParamFilmOffsetV);
    frameRateOverrideParam = fetchBooleanParam(kParamFrameRateOverride);
    frameRateParam = fetchChoiceParam(kParamFrameRate);
    uvModeParam = fetchChoiceParam(kParamUVMode);
    faceCullingParam = fetchChoiceParam(kParamFaceCulling);

    // The GPU switch is optional: without such a parameter, renders keep the GPU road allowed.
    try {
        gpuEnableParam = fetchBooleanParam(kParamGpuEnable);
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
    // With projection off the Source frame at the same time stands in for the Output, so the host
    // need not render it; with it on, every frame must be rendered.
    if (enableProjectionParam->getValueAtTime(args.time))
        return false;
    identityClip = srcClip;
    identityTime = args.time;
    return true;
}

bool BasicPlugin::getRegionOfDefinition(const OFX::RegionOfDefinitionArguments& args, OfxRectD& rod)
{
    // The Output always has the Source's extent, in every mode; the render step later derives its
    // output frame in pixels from this region.
    rod = srcClip->getRegionOfDefinition(args.time);
    return true;
}

void BasicPlugin::getRegionsOfInterest(const OFX::RegionsOfInterestArguments& args, OFX::RegionOfInterestSetter& rois)
{
    // Wireframe reads the Source under the pixels it writes. UV Unwrap, and UV Rewrap through its
    // internal unwrap, sample the whole plate wherever the mesh puts it; UV Rewrap samples the whole
    // texture and the matte in texture space. Those ask for the whole region, whatever the window.
    const bool projecting = enableProjectionParam->getValueAtTime(args.time);
    // Projection off is treated as Wireframe, so only the window is asked of the Source. For
    // example, UV Rewrap with a texture connected asks for the window of the Source, the whole
    // matte and the whole texture, while UV Unwrap asks for the whole Source and the window of the
    // matte.
    const int uvMode = projecting ? uvModeParam->getValueAtTime(args.time) : kUVModeWireframe;
    const bool texture = uvMode == kUVModeRewrap && uvClip->isConnected();
    const bool wholePlate = uvMode == kUVModeUnwrap || (uvMode == kUVModeRewrap && !texture);
    // An unconnected Source is asked only for the window rather than for a region it cannot
    // supply.
    const bool wholeSource = wholePlate && srcClip->isConnected();
    rois.setRegionOfInterest(*srcClip, wholeSource ? srcClip->getRegionOfDefinition(args.time) : args.regionOfInterest);
    if (maskClip->isConnected())
        rois.setRegionOfInterest(*maskClip, uvMode == kUVModeRewrap ? maskClip->getRegionOfDefinition(args.time)
                                                                    : args.regionOfInterest);
    if (texture)
        rois.setRegionOfInterest(*uvClip, uvClip->getRegionOfDefinition(args.time));
}

void BasicPlugin::changedParam(const OFX::InstanceChangedArgs& /*args*/, const std::string& paramName)
{
    // Only logged: no parameter change alters anything the instance holds.
    DebugLog("[OFX] changedParam called: %s\n", paramName.c_str());
}

OFX::ImageEffect* BasicExamplePluginFactory::createInstance(OfxImageEffectHandle handle, OFX::ContextEnum /*context*/)
{
    DebugLog("[OFX] === BasicExamplePluginFactory::createInstance called ===\n");
    // The context argument is ignored because the constructor reads it again through getContext.
    return new BasicPlugin(handle);
}
