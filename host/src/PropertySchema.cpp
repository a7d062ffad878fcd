/*
 * Maps known OpenFX property names to their value type and dimension, so property code can check
 * or create a property with the expected shape. Exact names are looked up in a hash table built
 * once on first use; names not in it are matched against per-clip prefixes whose suffix is a clip
 * name. Dimension 0 is given to list-valued names such as supported contexts and page order, which
 * Plugin.cpp creates with empty value lists.
 */
#include "PropertySchema.h"

#include <string_view>
#include <unordered_map>

namespace ofxhost {
namespace {

using Table = std::unordered_map<std::string_view, PropertyShape>;

// emplace does not overwrite, so if a name were listed twice its first shape would win.
void addAll(Table& table, PropType type, int dimension, std::initializer_list<std::string_view> names)
{
    for (std::string_view name : names)
        table.emplace(name, PropertyShape{type, dimension});
}

const Table& table()
{
    // A function-local static is built once, on the first call, and C++ makes that initialisation
    // safe across threads.
    static const Table t = [] {
        // The string_view keys point at string literals, which live for the whole program, so the
        // table never holds dangling keys.
        Table t;
        addAll(t, PropType::String, 1,
               {"OfxPropType",
                "OfxPropName",
                "OfxPropLabel",
                "OfxPropShortLabel",
                "OfxPropLongLabel",
                "OfxPropVersionLabel",
                "OfxPropPluginDescription",
                "OfxPluginPropFilePath",
                "OfxPropChangeReason",
                "kOfxPropKeyString",
                "OfxImageEffectPropContext",
                "OfxImageEffectPluginPropGrouping",
                "OfxImageEffectPluginRenderThreadSafety",
                "OfxImageEffectHostPropNativeOrigin",
                "OfxImageEffectPropPixelDepth",
                "OfxImageEffectPropComponents",
                "OfxImageClipPropUnmappedPixelDepth",
                "OfxImageClipPropUnmappedComponents",
                "OfxImageEffectPropPreMultiplication",
                "OfxImageClipPropFieldOrder",
                "OfxImageClipPropFieldExtraction",
                "OfxImageEffectPropFieldToRender",
                "OfxImagePropField",
                "OfxImagePropUniqueIdentifier",
                "OfxImageEffectPropNoSpatialAwareness",
                "OfxImageEffectPropThumbnailRender",
                "OfxImageEffectPropOpenGLRenderSupported",
                "OfxImageEffectPropOpenCLRenderSupported",
                "OfxImageEffectPropOpenCLSupported",
                "OfxImageEffectPropCudaRenderSupported",
                "OfxImageEffectPropCudaStreamSupported",
                "OfxImageEffectPropMetalRenderSupported",
                "OfxImageEffectPropCPURenderSupported",
                "OfxImageClipPropColourspace",
                "OfxImageEffectPropColourManagementStyle",
                "OfxParamPropType",
                "OfxParamPropScriptName",
                "OfxParamPropHint",
                "OfxParamPropParent",
                "OfxParamPropDoubleType",
                "OfxParamPropDefaultCoordinateSystem",
                "OfxParamPropStringMode",
                "OfxParamPropCacheInvalidation"});
        // Two-value strings; Plugin.cpp creates OfxPropIcon with two empty entries to match.
        addAll(t, PropType::String, 2, {"OfxPropIcon", "OfxParamPropCustomValue"});
        addAll(t, PropType::String, 0,
               {"OfxImageEffectPropSupportedContexts", "OfxImageEffectPropSupportedPixelDepths",
                "OfxImageEffectPropSupportedComponents", "OfxImageEffectPropClipPreferencesSlaveParam",
                "OfxPluginPropParamPageOrder", "OfxOpenGLPropPixelDepth", "OfxImageClipPropPreferredColourspaces",
                "OfxParamPropChoiceOption", "OfxParamPropChoiceEnum", "OfxParamPropPageChild",
                "OfxInteractPropSlaveToParam", "OfxParamPropDimensionLabel"});
        addAll(t, PropType::Int, 1,
               {"OfxPropIsInteractive",
                "OfxPropParamSetNeedsSyncing",
                "kOfxPropKeySym",
                "OfxImageEffectPluginPropSingleInstance",
                "OfxImageEffectPluginPropHostFrameThreading",
                "OfxImageEffectPropSupportsMultiResolution",
                "OfxImageEffectPropSupportsTiles",
                "OfxImageEffectPropTemporalClipAccess",
                "OfxImageEffectPluginPropFieldRenderTwiceAlways",
                "OfxImageEffectPropMultipleClipDepths",
                "OfxImageEffectPropSupportsMultipleClipPARs",
                "OfxImageEffectPropSupportsOverlays",
                "OfxImageEffectHostPropIsBackground",
                "OfxImageEffectPropSetableFrameRate",
                "OfxImageEffectPropSetableFielding",
                "OfxImageEffectInstancePropSequentialRender",
                "OfxImageEffectPropSequentialRenderStatus",
                "OfxImageEffectPropInteractiveRenderStatus",
                "OfxImageEffectPropRenderQualityDraft",
                "OfxImageEffectFrameVarying",
                "OfxImageClipPropContinuousSamples",
                "OfxImageClipPropConnected",
                "OfxImageClipPropOptional",
                "OfxImageClipPropIsMask",
                "OfxImageEffectPropInAnalysis",
                "OfxImageEffectPluginPropObsolete",
                "OfxImageEffectPropOpenGLEnabled",
                "OfxImageEffectPropOpenCLEnabled",
                "OfxImageEffectPropCudaEnabled",
                "OfxImageEffectPropMetalEnabled",
                "OfxImageEffectPropOpenGLTextureIndex",
                "OfxImageEffectPropOpenGLTextureTarget",
                "OfxImagePropRowBytes",
                "OfxParamHostPropSupportsCustomInteract",
                "OfxParamHostPropSupportsStringAnimation",
                "OfxParamHostPropSupportsChoiceAnimation",
                "OfxParamHostPropSupportsBooleanAnimation",
                "OfxParamHostPropSupportsCustomAnimation",
                "OfxParamHostPropSupportsParametricAnimation",
                "OfxParamHostPropSupportsStrChoice",
                "OfxParamHostPropSupportsStrChoiceAnimation",
                "OfxParamHostPropMaxParameters",
                "OfxParamHostPropMaxPages",
                "OfxParamPropSecret",
                "OfxParamPropEnabled",
                "OfxParamPropCanUndo",
                "OfxParamPropAnimates",
                "OfxParamPropIsAnimating",
                "OfxParamPropIsAutoKeying",
                "OfxParamPropPersistant",
                "OfxParamPropEvaluateOnChange",
                "OfxParamPropPluginMayWrite",
                "OfxParamPropGroupOpen",
                "OfxParamPropStringFilePathExists",
                "OfxParamPropDigits",
                "OfxParamPropShowTimeMarker",
                "OfxParamPropHasHostOverlayHandle",
                "kOfxParamPropUseHostOverlayHandle",
                "OfxParamPropParametricDimension",
                "OfxInteractPropBitDepth",
                "OfxInteractPropHasAlpha"});
        addAll(t, PropType::Int, 2,
               {"OfxParamHostPropPageRowColumnCount", "OfxParamPropInteractPreferedSize",
                "OfxInteractPropPenViewportPosition", "OfxInteractPropViewport"});
        // Four-value integer rectangles such as bounds and render windows.
        addAll(t, PropType::Int, 4,
               {"OfxImageEffectPropRenderWindow", "OfxImagePropBounds", "OfxImagePropRegionOfDefinition"});
        // Variable-length integer lists, including OfxPropVersion, which the descriptor creates
        // empty.
        addAll(t, PropType::Int, 0, {"OfxPropAPIVersion", "OfxPropVersion", "OfxParamPropChoiceOrder"});
        addAll(t, PropType::Double, 1,
               {"OfxPropTime", "OfxImagePropPixelAspectRatio", "OfxImageEffectPropFrameRate",
                "OfxImageEffectPropUnmappedFrameRate", "OfxImageEffectPropPixelAspectRatio",
                "OfxImageEffectInstancePropEffectDuration", "OfxImageEffectPropFrameStep", "OfxParamPropIncrement",
                "OfxParamPropInteractSizeAspect", "OfxParamPropInterpolationAmount", "OfxInteractPropPenPressure"});
        addAll(t, PropType::Double, 2,
               {"OfxImageEffectPropFrameRange", "OfxImageEffectPropUnmappedFrameRange", "OfxImageEffectPropProjectSize",
                "OfxImageEffectPropProjectOffset", "OfxImageEffectPropProjectExtent", "OfxImageEffectPropRenderScale",
                "OfxParamPropInteractSize", "OfxParamPropInteractMinimumSize", "OfxParamPropInterpolationTime",
                "OfxParamPropParametricRange", "OfxInteractPropPixelScale", "OfxInteractPropPenPosition"});
        addAll(t, PropType::Double, 3, {"OfxInteractPropBackgroundColour", "OfxInteractPropSuggestedColour"});
        // Four-value double rectangles, kept apart from the integer rectangles above.
        addAll(t, PropType::Double, 4, {"OfxImageEffectPropRegionOfDefinition", "OfxImageEffectPropRegionOfInterest"});
        addAll(t, PropType::Double, 0, {"OfxParamPropParametricUIColour"});
        // Single opaque pointers such as instance data, image data and entry points.
        addAll(t, PropType::Pointer, 1,
               {"OfxPropInstanceData", "OfxPropEffectInstance", "OfxPropHostOSHandle",
                "OfxImageEffectPluginPropOverlayInteractV1", "OfxImageEffectPluginPropOverlayInteractV2",
                "OfxImageEffectPropPluginHandle", "OfxImagePropData", "OfxImageEffectPropOpenCLCommandQueue",
                "OfxImageEffectPropOpenCLImage", "OfxImageEffectPropCudaStream", "OfxImageEffectPropMetalCommandQueue",
                "OfxParamPropDataPtr", "OfxParamPropInteractV1", "OfxParamPropCustomCallbackV1",
                "OfxParamPropParametricInteractBackground", "OfxInteractPropDrawContext"});
        return t;
    }();
    return t;
}

// A name prefix and the shape shared by every name that starts with it.
struct Prefixed {
    std::string_view prefix;
    PropertyShape shape;
};

// Per-clip names built from a prefix and the clip's name.
constexpr Prefixed kPrefixed[] = {
    {"OfxImageClipPropRoI_", {PropType::Double, 4}},
    {"OfxImageClipPropFrameRange_", {PropType::Double, 0}},
    {"OfxImageClipPropComponents_", {PropType::String, 1}},
    {"OfxImageClipPropDepth_", {PropType::String, 1}},
    {"OfxImageClipPropPAR_", {PropType::Double, 1}},
    {"OfxImageClipPropPreferredColourspaces_", {PropType::String, 0}},
};

} // namespace

std::optional<PropertyShape> knownPropertyShape(const std::string& name)
{
    const Table& t = table();
    // Exact names are tried first, so a listed name never falls through to the prefix rules.
    if (auto it = t.find(name); it != t.end())
        return it->second;
    for (const Prefixed& p : kPrefixed)
        if (name.size() > p.prefix.size() && name.compare(0, p.prefix.size(), p.prefix) == 0)
            return p.shape;
    // Unknown names give no shape and leave the decision to the caller.
    return std::nullopt;
}

} // namespace ofxhost
