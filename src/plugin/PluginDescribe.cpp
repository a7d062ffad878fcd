/*
 * Describes the plug-in to the host in two passes. describe sets labels, grouping, contexts, bit
 * depths, threading, tiling, GPU render flags and the overlay, after logging the host's GPU
 * capabilities. describeInContext then defines the clips for that context and the parameters. The
 * helpers in the anonymous namespace each define one group of clips or parameters and add each
 * parameter to the single Controls page that defineParams creates, so the order of addChild calls
 * sets the order on that page. All names come from ParamNames.h, so the instance fetches exactly
 * the names defined here.
 */
#include "plugin/AboutText.h"
#include "gpu/CudaLaunchers.h"
#include "log/DebugLog.h"
#include "plugin/OverlayInteract.h"
#include "plugin/ParamNames.h"
#include "plugin/PluginFactory.h"
#include "render/UVModes.h"

#include "ofx/ImageEffect.h"
#include "ofx/Param.h"
#include "ofx/Suites.h"

namespace {

// Turns a host flag into the text used by the capability log lines.
const char* yesNo(bool value)
{
    return value ? "YES" : "NO";
}

// Logs only; it changes no description. When the support library has no host description it writes
// a warning and returns before any capability line.
void logHostGpuCapabilities()
{
    const OFX::ImageEffectHostDescription* host = OFX::getImageEffectHostDescription();
    if (!host) {
        DebugLog("[OFX] WARNING: Could not get host description!\n");
        return;
    }
    DebugLog("[OFX] === HOST GPU CAPABILITIES ===\n");
    DebugLog("[OFX] Host: %s\n", host->hostName.c_str());
    DebugLog("[OFX] Host supports OpenCL: %s\n", yesNo(host->supportsOpenCLRender));
    DebugLog("[OFX] Host supports CUDA: %s\n", yesNo(host->supportsCudaRender));
    DebugLog("[OFX] Host supports CUDA Stream: %s\n", yesNo(host->supportsCudaStream));
    DebugLog("[OFX] Host supports Metal: %s\n", yesNo(host->supportsMetalRender));
    DebugLog("[OFX] === END HOST GPU CAPABILITIES ===\n");
}

// Defines Source, the optional UV texture, the optional mask and Output. All four accept tiles,
// and none of the three inputs asks for frames other than the current one.
void defineClips(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context)
{
    OFX::ClipDescriptor* src = desc.defineClip(kClipSource);
    src->addSupportedComponent(OFX::ePixelComponentRGBA);
    src->addSupportedComponent(OFX::ePixelComponentAlpha);
    src->setTemporalClipAccess(false);
    src->setSupportsTiles(true);
    src->setIsMask(false);

    OFX::ClipDescriptor* uv = desc.defineClip(kClipUVTexture);
    uv->addSupportedComponent(OFX::ePixelComponentRGBA);
    uv->addSupportedComponent(OFX::ePixelComponentRGB);
    uv->setTemporalClipAccess(false);
    uv->setSupportsTiles(true);
    // The UV texture is optional, so the instance has to render with it unconnected.
    uv->setOptional(true);
    uv->setIsMask(false);
    uv->setLabels("UV Texture", "UV Texture", "UV Texture");

    // Paint hosts look for the mask under the name kClipBrush.
    OFX::ClipDescriptor* mask = desc.defineClip(context == OFX::eContextPaint ? kClipBrush : kClipMatte);
    // The mask accepts alpha or RGBA but not RGB, unlike the UV texture.
    mask->addSupportedComponent(OFX::ePixelComponentAlpha);
    mask->addSupportedComponent(OFX::ePixelComponentRGBA);
    mask->setTemporalClipAccess(false);
    mask->setSupportsTiles(true);
    mask->setOptional(true);
    // Marks the clip as a mask input rather than an ordinary image input.
    mask->setIsMask(true);
    mask->setLabels("Matte", "Matte", "Alpha Matte for Rewrap");

    // Output lists the same components as Source, RGBA and alpha, so an RGB-only output is never
    // offered.
    OFX::ClipDescriptor* dst = desc.defineClip(kClipOutput);
    dst->addSupportedComponent(OFX::ePixelComponentRGBA);
    dst->addSupportedComponent(OFX::ePixelComponentAlpha);
    dst->setSupportsTiles(true);
}

// Defines the fallback camera as an FOV and one position per axis. Per their hints, these are used
// only when the scene file has no camera. Each one is secret, so it is hidden from the user but
// still defined for the instance to fetch.
void defineFallbackCamera(OFX::ImageEffectDescriptor& desc, OFX::PageParamDescriptor* page)
{
    OFX::DoubleParamDescriptor* fov = desc.defineDoubleParam(kParamFov);
    fov->setLabels("Fallback FOV", "FOV", "Fallback FOV");
    fov->setScriptName(kParamFov);
    fov->setHint("Fallback camera FOV (used only if no camera in Alembic)");
    fov->setDefault(45.0);
    // The FOV is limited to 10 to 120 degrees with a default of 45. eDoubleTypeAngle tells the
    // host that the value is an angle.
    fov->setRange(10.0, 120.0);
    fov->setIncrement(1.0);
    fov->setDisplayRange(10.0, 120.0);
    fov->setDoubleType(OFX::eDoubleTypeAngle);
    fov->setIsSecret(true);
    page->addChild(*fov);

    // One row per axis, so the three parameters share the range, increment and type, and only the
    // name, labels, hint and default differ.
    struct Axis {
        const char* name;
        const char* label;
        const char* shortLabel;
        const char* hint;
        double defaultValue;
    };
    // Z defaults to 100 while X and Y default to 0, so by default the fallback camera stands 100
    // units along Z from the origin.
    const Axis axes[] = {
        {kParamPosX, "Fallback Pos X", "Pos X", "Fallback camera X (used only if no camera in Alembic)", 0.0},
        {kParamPosY, "Fallback Pos Y", "Pos Y", "Fallback camera Y (used only if no camera in Alembic)", 0.0},
        {kParamPosZ, "Fallback Pos Z", "Pos Z", "Fallback camera Z (used only if no camera in Alembic)", 100.0},
    };
    for (const Axis& axis : axes) {
        OFX::DoubleParamDescriptor* param = desc.defineDoubleParam(axis.name);
        param->setLabels(axis.label, axis.shortLabel, axis.label);
        param->setScriptName(axis.name);
        param->setHint(axis.hint);
        param->setDefault(axis.defaultValue);
        param->setRange(-1000.0, 1000.0);
        param->setIncrement(1.0);
        param->setDisplayRange(-1000.0, 1000.0);
        param->setDoubleType(OFX::eDoubleTypePlain);
        param->setIsSecret(true);
        page->addChild(*param);
    }
}

// Defines one film offset in mm. The value may range over plus or minus 1000 while the slider
// shows only plus or minus 100. The default of 0 leaves only the scene camera's offset, because
// BandCamera adds the two together.
void defineFilmOffset(OFX::ImageEffectDescriptor& desc, OFX::PageParamDescriptor* page, const char* name,
                      const char* label, const char* hint)
{
    OFX::DoubleParamDescriptor* param = desc.defineDoubleParam(name);
    param->setLabels(label, label, label);
    param->setScriptName(name);
    param->setHint(hint);
    param->setDefault(0.0);
    param->setRange(-1000.0, 1000.0);
    param->setIncrement(0.1);
    param->setDisplayRange(-100.0, 100.0);
    page->addChild(*param);
}

// The choice parameter stores the index of the option, so inserting or reordering options changes
// the meaning of saved projects. The default index 1 selects "24 fps".
void defineFrameRate(OFX::ImageEffectDescriptor& desc, OFX::PageParamDescriptor* page)
{
    OFX::ChoiceParamDescriptor* rate = desc.defineChoiceParam(kParamFrameRate);
    rate->setLabels("Frame Rate", "Frame Rate", "Frame Rate");
    rate->setScriptName(kParamFrameRate);
    rate->setHint("Manual frame rate for Alembic playback (only used when Frame Rate Override is enabled). "
                  "Drop-frame (DF) and non-drop-frame (NDF) options are provided for NTSC frame rates.");
    rate->appendOption("23.976 fps", "23.976 fps - Film rate");
    rate->appendOption("24 fps", "24 fps - Film standard");
    rate->appendOption("25 fps", "25 fps - PAL standard");
    rate->appendOption("29.97 fps DF", "29.97 fps Drop-frame - NTSC");
    rate->appendOption("29.97 fps NDF", "29.97 fps Non-drop-frame - NTSC");
    rate->appendOption("30 fps", "30 fps");
    rate->appendOption("50 fps", "50 fps - PAL high frame rate");
    rate->appendOption("59.94 fps DF", "59.94 fps Drop-frame - NTSC high frame rate");
    rate->appendOption("59.94 fps NDF", "59.94 fps Non-drop-frame - NTSC high frame rate");
    rate->appendOption("60 fps", "60 fps - High frame rate");
    rate->setDefault(1);
    page->addChild(*rate);
}

// Creates the Controls page, then each parameter in the order the page lists it.
void defineParams(OFX::ImageEffectDescriptor& desc)
{
    OFX::PageParamDescriptor* page = desc.definePageParam(kParamControlsPage);

    OFX::BooleanParamDescriptor* enable = desc.defineBooleanParam(kParamEnableProjection);
    enable->setDefault(true);
    enable->setHint("Enable or disable camera projection");
    enable->setLabels("Enable Projection", "Enable Projection", "Enable Projection");
    page->addChild(*enable);

    // The fallback camera parameters come right after Enable Projection, even though they are
    // secret.
    defineFallbackCamera(desc, page);

    OFX::StringParamDescriptor* file = desc.defineStringParam(kParamAlembicFile);
    file->setLabels("3D Scene File (.abc)", "Scene File", "3D Scene File");
    file->setScriptName(kParamAlembicFile);
    file->setHint("Path to Alembic (.abc) file containing 3D geometry and camera");
    file->setDefault("");
    file->setStringType(OFX::eStringTypeFilePath);
    // The empty default is an allowed value; setFilePathExists asks the host for a path to an
    // existing file rather than a new one.
    file->setFilePathExists(true);
    page->addChild(*file);

    OFX::ChoiceParamDescriptor* uvMode = desc.defineChoiceParam(kParamUVMode);
    uvMode->setLabels("UV Mode", "UV Mode", "UV Mode");
    uvMode->setScriptName(kParamUVMode);
    uvMode->setHint("Choose UV rendering mode");
    uvMode->appendOption("Wireframe", "Render 3D wireframe overlay on source");
    uvMode->appendOption("UV Unwrap", "Unwrap 3D to UV space");
    uvMode->appendOption("UV Rewrap", "Rewrap UV texture onto 3D geometry");
    // The options have to stay in the order of the kUVMode constants that the renderer compares
    // uvMode against, because the stored value is the option index.
    uvMode->setDefault(kUVModeWireframe);
    page->addChild(*uvMode);

    OFX::IntParamDescriptor* geometry = desc.defineIntParam(kParamGeometryIndex);
    geometry->setLabels("Geometry Index", "Geo Index", "Geo Index");
    geometry->setScriptName(kParamGeometryIndex);
    geometry->setHint("Select which geometry to load (0 = All, 1+ = specific). Enabled for Generic/Tarrel, "
                      "disabled for Orvane.");
    geometry->setDefault(0);
    // Per the hint, 0 loads all geometry and 1 to 100 pick one; the value cannot go negative.
    geometry->setRange(0, 100);
    geometry->setDisplayRange(0, 100);
    page->addChild(*geometry);

    OFX::ChoiceParamDescriptor* culling = desc.defineChoiceParam(kParamFaceCulling);
    culling->setLabels("Face Culling", "Face Culling", "Face Culling");
    culling->setScriptName(kParamFaceCulling);
    culling->setHint("Control which faces are rendered based on their orientation");
    culling->appendOption("Front & Back", "Render all faces (no culling)");
    culling->appendOption("Front Only", "Render only front-facing triangles");
    culling->appendOption("Back Only", "Render only back-facing triangles");
    // Index 0 is "Front & Back", so by default no faces are culled.
    culling->setDefault(0);
    page->addChild(*culling);

    defineFilmOffset(desc, page, kParamFilmOffsetH, "Film Offset H",
                     "Manual horizontal film offset adjustment in mm. Added to the value from the Alembic camera.");
    defineFilmOffset(desc, page, kParamFilmOffsetV, "Film Offset V",
                     "Manual vertical film offset adjustment in mm. Added to the value from the Alembic camera.");

    OFX::DoubleParamDescriptor* frameOffset = desc.defineDoubleParam(kParamFrameOffset);
    frameOffset->setLabels("Frame Offset", "Frame Offset", "Frame Offset");
    frameOffset->setScriptName(kParamFrameOffset);
    frameOffset->setHint("Offset Alembic timeline by +/- frames. Auto-set to 1 for Generic/Tarrel, 0 for Orvane.");
    // The default of 1 agrees with the hint's value for Generic/Tarrel; the range goes one frame
    // past 1000 either way.
    frameOffset->setDefault(1.0);
    frameOffset->setRange(-1001.0, 1001.0);
    frameOffset->setIncrement(1.0);
    frameOffset->setDisplayRange(-1001.0, 1001.0);
    frameOffset->setDoubleType(OFX::eDoubleTypeScale);
    page->addChild(*frameOffset);

    // Off by default, so the Frame Rate choice below is ignored until it is switched on.
    OFX::BooleanParamDescriptor* rateOverride = desc.defineBooleanParam(kParamFrameRateOverride);
    rateOverride->setLabels("Frame Rate Override", "FPS Override", "Frame Rate Override");
    rateOverride->setScriptName(kParamFrameRateOverride);
    rateOverride->setHint("When enabled, use manual frame rate instead of timeline frame rate for Alembic playback");
    rateOverride->setDefault(false);
    page->addChild(*rateOverride);

    defineFrameRate(desc, page);

    OFX::GroupParamDescriptor* aboutGroup = desc.defineGroupParam(kParamAboutGroup);
    aboutGroup->setLabels("About", "About", "About");
    // The About group starts closed.
    aboutGroup->setOpen(false);
    page->addChild(*aboutGroup);

    OFX::StringParamDescriptor* about = desc.defineStringParam(kParamAboutText);
    about->setLabels("", "", "");
    about->setDefault(kAboutText);
    about->setStringType(OFX::eStringTypeMultiLine);
    // The text is disabled, so it shows the default kAboutText but cannot be edited. It is
    // parented to the group and still added to the page.
    about->setEnabled(false);
    about->setParent(*aboutGroup);
    page->addChild(*about);
}

} // namespace

// Logs the host's GPU capabilities first, then describes the plug-in without regard to context;
// clips and parameters wait for describeInContext.
void BasicExamplePluginFactory::describe(OFX::ImageEffectDescriptor& desc)
{
    DebugLog("[OFX] === BasicExamplePluginFactory::describe called ===\n");
    logHostGpuCapabilities();

    desc.setLabels("Velmar", "Velmar", "Velmar");
    desc.setPluginGrouping("Brenmoor");

    desc.addSupportedContext(OFX::eContextFilter);
    desc.addSupportedContext(OFX::eContextGeneral);
    desc.addSupportedContext(OFX::eContextPaint);
    desc.addSupportedBitDepth(OFX::eBitDepthUByte);
    desc.addSupportedBitDepth(OFX::eBitDepthUShort);
    desc.addSupportedBitDepth(OFX::eBitDepthFloat);

    // Multiple instances are allowed. Host frame threading is off because rendering splits its own
    // work into bands across threads.
    desc.setSingleInstance(false);
    desc.setHostFrameThreading(false);
    // With multi-resolution and tiles allowed, the render window can be smaller than the frame,
    // which is why the renderer sizes its camera from the frames.
    desc.setSupportsMultiResolution(true);
    desc.setSupportsTiles(true);
    desc.setTemporalClipAccess(false);
    desc.setRenderTwiceAlways(false);
    desc.setSupportsMultipleClipPARs(false);

    DebugLog("[OFX] === GPU SUPPORT CONFIGURATION ===\n");
    DebugLog("[OFX] METAL: DISABLED (HAVE_METAL not defined)\n");
    // OpenCL support is declared unconditionally, while CUDA support depends on the build; nothing
    // here declares Metal.
    desc.setSupportsOpenCLRender(true);
    DebugLog("[OFX] OPENCL: ENABLED (HAVE_OPENCL=1)\n");
    // The CUDA render and CUDA stream flags are switched on or off together.
    if (CudaKernelsBuilt()) {
        desc.setSupportsCudaRender(true);
        desc.setSupportsCudaStream(true);
        DebugLog("[OFX] CUDA: ENABLED (HAVE_CUDA=1) with stream support\n");
    } else {
        // A host told otherwise would hand us CUDA renders that can only fail.
        desc.setSupportsCudaRender(false);
        desc.setSupportsCudaStream(false);
        DebugLog("[OFX] CUDA: DISABLED (this build has no CUDA kernels)\n");
    }
    DebugLog("[OFX] === END GPU SUPPORT CONFIGURATION ===\n");

    // The descriptor takes ownership of the overlay descriptor.
    desc.setOverlayInteractDescriptor(new BasicExampleOverlayDescriptor);
}

// Called once per supported context (filter, general or paint). Only the mask clip's name changes
// with the context; the parameters are identical in each.
void BasicExamplePluginFactory::describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context)
{
    defineClips(desc, context);
    defineParams(desc);
}
