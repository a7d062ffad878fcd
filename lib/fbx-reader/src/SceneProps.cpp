/*
 * Reads and writes named transform, camera and animation-layer properties as typed fields.
 * resolveTransformProps and resolveCameraProps read a PropertyLookup once and fill in defaults for
 * anything missing. getPropertyValue and setPropertyValue then read or change those resolved
 * fields on a Scene, chosen by element kind and index. Scalars travel in the x component of a
 * Vec3, with y and z zero. The kNodeVecFields table is used when resolving, getting and setting,
 * so the twelve vector names are listed only once.
 */
#include "SceneProps.h"

#include "NodeTree.h"

namespace fbxr {
namespace {

// Pairs a property name with a pointer-to-member into TransformProps and the default used when the
// lookup lacks that name.
struct NodeVecField {
    std::string_view name;
    Vec3 TransformProps::*field;
    Vec3 fallback;
};

constexpr Vec3 kZero{0.0, 0.0, 0.0};
constexpr Vec3 kOne{1.0, 1.0, 1.0};

// The two scaling entries default to kOne and all the others to kZero.
constexpr NodeVecField kNodeVecFields[] = {
    {"Lcl Translation", &TransformProps::translation, kZero},
    {"Lcl Rotation", &TransformProps::rotation, kZero},
    {"Lcl Scaling", &TransformProps::scaling, kOne},
    {"RotationOffset", &TransformProps::rotationOffset, kZero},
    {"RotationPivot", &TransformProps::rotationPivot, kZero},
    {"PreRotation", &TransformProps::preRotation, kZero},
    {"PostRotation", &TransformProps::postRotation, kZero},
    {"ScalingOffset", &TransformProps::scalingOffset, kZero},
    {"ScalingPivot", &TransformProps::scalingPivot, kZero},
    {"GeometricTranslation", &TransformProps::geometricTranslation, kZero},
    {"GeometricRotation", &TransformProps::geometricRotation, kZero},
    {"GeometricScaling", &TransformProps::geometricScaling, kOne},
};

// Scans the table linearly and returns nullptr for unknown names. Callers use that nullptr to go
// on and test the scalar node properties.
const NodeVecField* findNodeField(std::string_view name)
{
    for (const NodeVecField& f : kNodeVecFields)
        if (f.name == name)
            return &f;
    return nullptr;
}

// Codes 0 to 6 are cast straight to the enum, and anything else becomes XYZ, e.g. 9 or -1.
RotationOrder rotationOrderFromCode(std::int64_t code)
{
    if (code < 0 || code > 6)
        return RotationOrder::XYZ;
    return static_cast<RotationOrder>(code);
}

// Both bounds are inclusive. For example, enumFromCode(3, 0, 5, 0) gives 3 and enumFromCode(7, 0,
// 5, 0) gives the fallback 0.
int enumFromCode(std::int64_t code, int lo, int hi, int fallback)
{
    return code < lo || code > hi ? fallback : static_cast<int>(code);
}

// Takes the integer member of numberFromReal's result. Setters receive doubles, and this lets them
// store integer enum codes.
std::int64_t truncated(double v)
{
    return numberFromReal(v).i;
}

// Unset film width and height report 0 and an unset squeeze ratio reports 1. AspectW and AspectH
// answer the same as the long names. Unknown names give nullopt.
std::optional<Vec3> getCameraValue(const CameraProps& c, std::string_view name)
{
    auto scalar = [](double v) { return Vec3{v, 0.0, 0.0}; };
    if (name == "FocalLength")
        return scalar(c.focalLength);
    if (name == "FilmWidth")
        return scalar(c.filmWidth.value_or(0.0));
    if (name == "FilmHeight")
        return scalar(c.filmHeight.value_or(0.0));
    if (name == "FilmSqueezeRatio")
        return scalar(c.filmSqueezeRatio.value_or(1.0));
    if (name == "ApertureFormat")
        return scalar(c.apertureFormat);
    if (name == "ApertureMode")
        return scalar(c.apertureMode);
    if (name == "GateFit")
        return scalar(c.gateFit);
    if (name == "AspectRatioMode")
        return scalar(c.aspectRatioMode);
    if (name == "AspectWidth" || name == "AspectW")
        return scalar(c.aspectWidth);
    if (name == "AspectHeight" || name == "AspectH")
        return scalar(c.aspectHeight);
    if (name == "FieldOfView")
        return scalar(c.fieldOfView);
    if (name == "FieldOfViewX")
        return scalar(c.fieldOfViewX);
    if (name == "FieldOfViewY")
        return scalar(c.fieldOfViewY);
    if (name == "CameraProjectionType")
        return scalar(c.projectionType);
    return std::nullopt;
}

// Uses the same names as getCameraValue. Enum properties are truncated and checked with the same
// bounds and fallbacks as resolveCameraProps, so an ApertureMode of 7.0 stores 2. Setting a film
// value engages its optional. Unknown names return false and leave the camera unchanged.
bool setCameraValue(CameraProps& c, std::string_view name, double v)
{
    if (name == "FocalLength")
        c.focalLength = v;
    else if (name == "FilmWidth")
        c.filmWidth = v;
    else if (name == "FilmHeight")
        c.filmHeight = v;
    else if (name == "FilmSqueezeRatio")
        c.filmSqueezeRatio = v;
    else if (name == "ApertureFormat")
        c.apertureFormat = enumFromCode(truncated(v), 0, 11, 0);
    else if (name == "ApertureMode")
        c.apertureMode = enumFromCode(truncated(v), 0, 3, 2);
    else if (name == "GateFit")
        c.gateFit = enumFromCode(truncated(v), 0, 5, 0);
    else if (name == "AspectRatioMode")
        c.aspectRatioMode = enumFromCode(truncated(v), 0, 4, 0);
    else if (name == "AspectWidth" || name == "AspectW")
        c.aspectWidth = v;
    else if (name == "AspectHeight" || name == "AspectH")
        c.aspectHeight = v;
    else if (name == "FieldOfView")
        c.fieldOfView = v;
    else if (name == "FieldOfViewX")
        c.fieldOfViewX = v;
    else if (name == "FieldOfViewY")
        c.fieldOfViewY = v;
    else if (name == "CameraProjectionType")
        c.projectionType = enumFromCode(truncated(v), 0, 1, 0);
    else
        return false;
    return true;
}

} // namespace

// Only 0 and 2 are special. The code 1 and every other value, negatives included, map to Normal;
// getPropertyValue reports Normal back as 1.
InheritMode inheritModeFromCode(std::int64_t code)
{
    if (code == 0)
        return InheritMode::ComponentwiseScale;
    if (code == 2)
        return InheritMode::IgnoreParentScale;
    return InheritMode::Normal;
}

// Each vector takes its table default when missing, and RotationOrder is clamped to 0..6 with
// fallback 0. InheritType changes inheritMode only when an integer is found; otherwise the
// TransformProps initial value stays.
TransformProps resolveTransformProps(const PropertyLookup& lookup)
{
    TransformProps props;
    for (const NodeVecField& f : kNodeVecFields)
        props.*(f.field) = lookup.vec3(f.name, f.fallback);
    props.rotationOrder = static_cast<RotationOrder>(lookup.enumeration("RotationOrder", 0, 6, 0));
    if (const auto code = lookup.integer("InheritType"))
        props.inheritMode = inheritModeFromCode(*code);
    return props;
}

// Film width, height and squeeze ratio stay empty when absent, while the other fields get 0 or an
// enum fallback. For aspect, the long name is tried before its short alias, and only valueReal[0]
// of each property is read.
CameraProps resolveCameraProps(const PropertyLookup& lookup)
{
    CameraProps c;
    c.focalLength = lookup.real("FocalLength", 0.0);
    if (const Property* p = lookup.find("FilmWidth"))
        c.filmWidth = p->valueReal[0];
    if (const Property* p = lookup.find("FilmHeight"))
        c.filmHeight = p->valueReal[0];
    if (const Property* p = lookup.find("FilmSqueezeRatio"))
        c.filmSqueezeRatio = p->valueReal[0];
    c.apertureFormat = lookup.enumeration("ApertureFormat", 0, 11, 0);
    c.apertureMode = lookup.enumeration("ApertureMode", 0, 3, 2);
    c.gateFit = lookup.enumeration("GateFit", 0, 5, 0);
    c.aspectRatioMode = lookup.enumeration("AspectRatioMode", 0, 4, 0);
    const Property* aw = lookup.find("AspectWidth");
    if (!aw)
        aw = lookup.find("AspectW");
    c.aspectWidth = aw ? aw->valueReal[0] : 0.0;
    const Property* ah = lookup.find("AspectHeight");
    if (!ah)
        ah = lookup.find("AspectH");
    c.aspectHeight = ah ? ah->valueReal[0] : 0.0;
    c.fieldOfView = lookup.real("FieldOfView", 0.0);
    c.fieldOfViewX = lookup.real("FieldOfViewX", 0.0);
    c.fieldOfViewY = lookup.real("FieldOfViewY", 0.0);
    c.projectionType = lookup.enumeration("CameraProjectionType", 0, 1, 0);
    return c;
}

std::optional<Vec3> getPropertyValue(const Scene& scene, ElementRef element, std::string_view name)
{
    switch (element.kind) {
    case ElementKind::Node: {
        // An index out of range for its kind gives nullopt rather than touching the vector.
        if (element.index >= scene.nodes.size())
            return std::nullopt;
        const TransformProps& p = scene.nodes[element.index].props;
        // Table names are checked before RotationOrder and InheritType.
        if (const NodeVecField* f = findNodeField(name))
            return p.*(f->field);
        if (name == "RotationOrder")
            return Vec3{static_cast<double>(p.rotationOrder), 0.0, 0.0};
        if (name == "InheritType") {
            const double code = p.inheritMode == InheritMode::ComponentwiseScale  ? 0.0
                                : p.inheritMode == InheritMode::IgnoreParentScale ? 2.0
                                                                                  : 1.0;
            return Vec3{code, 0.0, 0.0};
        }
        return std::nullopt;
    }
    case ElementKind::Camera:
        if (element.index >= scene.cameras.size())
            return std::nullopt;
        return getCameraValue(scene.cameras[element.index].props, name);
    case ElementKind::AnimLayer:
        if (element.index >= scene.animLayers.size() || name != "Weight")
            return std::nullopt;
        // Only Weight exists for layers, and an unset weight reads as 100.
        return Vec3{scene.animLayers[element.index].weight.value_or(100.0), 0.0, 0.0};
    default: return std::nullopt;
    }
}

// Scalar properties use only value.x; y and z are ignored. A node vector property takes all three
// components. A bad index or unknown name returns false and changes nothing.
bool setPropertyValue(Scene& scene, ElementRef element, std::string_view name, const Vec3& value)
{
    switch (element.kind) {
    case ElementKind::Node: {
        if (element.index >= scene.nodes.size())
            return false;
        TransformProps& p = scene.nodes[element.index].props;
        if (const NodeVecField* f = findNodeField(name)) {
            p.*(f->field) = value;
            return true;
        }
        if (name == "RotationOrder") {
            // A value such as 8.0 is out of range, so it stores XYZ.
            p.rotationOrder = rotationOrderFromCode(truncated(value.x));
            return true;
        }
        if (name == "InheritType") {
            p.inheritMode = inheritModeFromCode(truncated(value.x));
            return true;
        }
        return false;
    }
    case ElementKind::Camera:
        if (element.index >= scene.cameras.size())
            return false;
        return setCameraValue(scene.cameras[element.index].props, name, value.x);
    case ElementKind::AnimLayer:
        if (element.index >= scene.animLayers.size() || name != "Weight")
            return false;
        // The weight is stored without a range check, and its optional becomes engaged, so the 100
        // default no longer applies.
        scene.animLayers[element.index].weight = value.x;
        return true;
    default: return false;
    }
}

} // namespace fbxr
