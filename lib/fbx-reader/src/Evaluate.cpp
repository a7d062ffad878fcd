/*
 * Evaluates the animation of an Anim at one time and writes the result into the scene. It gathers
 * every property the Anim's layers animate, reads each one through curves decoded lazily, once per
 * curve, and blends the layers from the bottom up onto the static value. Rotations blend through
 * quaternions in the node's rotation order, which is why the Euler, quaternion and slerp helpers
 * sit here. The new values go into copies of the nodes, cameras and layers, the derived matrices
 * and camera values are refreshed, and only then are the copies swapped into the scene.
 */
#include "Evaluate.h"

#include "AnimCurve.h"
#include "Transform.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_map>

namespace fbxr {

namespace {

double component(const Vec3& v, int i)
{
    // Any index other than 0 or 1 selects z.
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}
double& component(Vec3& v, int i)
{
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

// v raised to e keeping its sign, with the end points exact.
double weightedPower(double v, double e)
{
    // The sign survives a fractional power: v = -8 with e = 1/3 gives -2.
    if (e <= 0.0)
        return 1.0;
    if (e >= 1.0)
        return v;
    return std::copysign(std::pow(std::fabs(v), e), v);
}

// Returns entry [r][c] of the rotation matrix of q; the formula holds only for a unit quaternion.
double rowCol(const Quat& q, int r, int c)
{
    const double xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const double xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const double xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
    const double m[3][3] = {{1.0 - 2.0 * (yy + zz), 2.0 * (xy - zw), 2.0 * (xz + yw)},
                            {2.0 * (xy + zw), 1.0 - 2.0 * (xx + zz), 2.0 * (yz - xw)},
                            {2.0 * (xz - yw), 2.0 * (yz + xw), 1.0 - 2.0 * (xx + yy)}};
    return m[r][c];
}

struct AxisOrder {
    int first, second, third;
};

AxisOrder axesOf(RotationOrder order)
{
    // XYZ, and any value not listed here, maps to the axes 0, 1, 2.
    switch (order) {
    case RotationOrder::XZY: return {0, 2, 1};
    case RotationOrder::YZX: return {1, 2, 0};
    case RotationOrder::YXZ: return {1, 0, 2};
    case RotationOrder::ZXY: return {2, 0, 1};
    case RotationOrder::ZYX: return {2, 1, 0};
    default: return {0, 1, 2};
    }
}

void outOfMemory(Error& error)
{
    error.type = ErrorType::Unknown;
    error.description = "Out of memory";
    error.detail = "Out of memory while evaluating the scene";
}

struct AnimatedProperty {
    ElementRef element;
    std::string name;
};

} // namespace

Vec3 quatToEuler(const Quat& q, RotationOrder order)
{
    const AxisOrder ax = axesOf(order);
    // Orders that are cyclic shifts of XYZ keep the signs of the XYZ formulas; the others flip them.
    const bool even = (ax.second == (ax.first + 1) % 3);
    const double sign = even ? 1.0 : -1.0;
    const double m20 = rowCol(q, ax.third, ax.first);
    const double s1 = std::clamp(-sign * m20, -1.0, 1.0);
    double a0, a1, a2;
    a1 = std::asin(s1);
    // Near plus or minus 90 degrees on the middle axis, the atan2 arguments shrink toward zero and
    // stop giving reliable outer angles.
    if (std::fabs(s1) < 0.9999999) {
        a0 = std::atan2(sign * rowCol(q, ax.third, ax.second), rowCol(q, ax.third, ax.third));
        a2 = std::atan2(sign * rowCol(q, ax.second, ax.first), rowCol(q, ax.first, ax.first));
    } else {
        // Gimbal lock: only the sum of the outer angles is defined; put it all on the first one.
        a0 = std::atan2(-sign * rowCol(q, ax.second, ax.third), rowCol(q, ax.second, ax.second));
        a2 = 0.0;
    }
    const double r = 180.0 / std::numbers::pi;
    Vec3 out;
    component(out, ax.first) = a0 * r;
    component(out, ax.second) = a1 * r;
    component(out, ax.third) = a2 * r;
    return out;
}

Quat quatSlerp(const Quat& a, const Quat& bIn, double t)
{
    Quat b = bIn;
    double dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation, so b is negated when needed to interpolate along the shorter
    // arc.
    if (dot < 0.0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    double wa, wb;
    // For nearly equal quaternions, plain linear weights avoid dividing by a sinTheta close to
    // zero; the renormalization below brings the result back to unit length.
    if (dot > 0.9999999) {
        wa = 1.0 - t;
        wb = t;
    } else {
        const double theta = std::acos(std::min(dot, 1.0));
        const double sinTheta = std::sin(theta);
        wa = std::sin((1.0 - t) * theta) / sinTheta;
        wb = std::sin(t * theta) / sinTheta;
    }
    Quat q{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
    const double len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (len > 0.0)
        q = {q.x / len, q.y / len, q.z / len, q.w / len};
    return q;
}

double layerWeightFactor(double percent)
{
    double w = percent / 100.0;
    // NaN fails the >= test and so becomes 0, as does any negative weight. For example, 50 gives
    // 0.5 and 99.9995 snaps to 1.
    if (!(w >= 0.0))
        w = 0.0;
    if (w > 0.99999)
        w = 1.0;
    return w;
}

Vec3 blendLayerValue(std::string_view propName, const Vec3& below, const Vec3& layer, const LayerBlend& blend,
                     RotationOrder order)
{
    const double w = blend.weight;
    const bool isScaling = propName == "Lcl Scaling";
    const bool isRotation = propName == "Lcl Rotation";
    Vec3 out = below;
    // Mode 0 adds onto the value below. Scaling multiplies by layer^w, rotation composes with w of
    // the layer's rotation, and anything else adds layer*w, so below 10, layer 20, w 0.25 gives
    // 15.
    if (blend.blendMode == 0) {
        if (isScaling && blend.scaleAccumulationMode == 0) {
            for (int i = 0; i < 3; ++i)
                component(out, i) = component(below, i) * weightedPower(component(layer, i), w);
        } else if (isRotation && blend.rotationAccumulationMode == 0) {
            const Quat qb = eulerToQuat(below, order);
            const Quat ql = quatSlerp(Quat{}, eulerToQuat(layer, order), w);
            out = quatToEuler(quatMultiply(qb, ql), order);
        } else {
            for (int i = 0; i < 3; ++i)
                component(out, i) = component(below, i) + component(layer, i) * w;
        }
    } else if (blend.blendMode == 2) {
        // Mode 2 interpolates between the two values: the same numbers give 10*0.75 + 20*0.25 =
        // 12.5. Scaling interpolates geometrically and rotation by slerp.
        if (isScaling) {
            for (int i = 0; i < 3; ++i)
                component(out, i) = weightedPower(component(below, i), 1.0 - w) * weightedPower(component(layer, i), w);
        } else if (isRotation) {
            out = quatToEuler(quatSlerp(eulerToQuat(below, order), eulerToQuat(layer, order), w), order);
        } else {
            for (int i = 0; i < 3; ++i)
                component(out, i) = component(below, i) * (1.0 - w) + component(layer, i) * w;
        }
    } else {
        // For any other blend mode, the layer's value replaces the one below.
        out = layer;
    }
    return out;
}

void updateSceneDerived(Scene& scene)
{
    // Called after properties change, so that node matrices and the derived camera values match
    // the new properties.
    updateNodeMatrices(scene.nodes);
    for (Camera& camera : scene.cameras)
        deriveCamera(camera);
}

bool evaluateSceneInPlace(Scene& scene, const Anim& anim, double time, Error& error)
{
    // The error is cleared first so that a successful call leaves an empty Error.
    error = Error{};
    try {
        // Each curve is decoded at most once per evaluation.
        std::vector<std::optional<DecodedCurve>> decoded(scene.animCurves.size());
        // An out-of-range curve index returns the fallback. A curve that fails to decode keeps its
        // slot with no keys, so it is not decoded again.
        auto curveValue = [&](std::uint32_t curveIndex, double fallback) {
            if (curveIndex >= scene.animCurves.size())
                return fallback;
            std::optional<DecodedCurve>& slot = decoded[curveIndex];
            if (!slot) {
                slot.emplace();
                std::string ignored;
                if (!decodeCurve(scene.animCurves[curveIndex], scene.ticksPerSecond, *slot, ignored))
                    slot->keys.clear();
            }
            return evaluateDecodedCurve(*slot, time, fallback);
        };
        // An out-of-range value index gives a default Vec3; each component without a curve uses
        // its default value.
        auto animValueAt = [&](std::uint32_t valueIndex) {
            Vec3 v;
            if (valueIndex >= scene.animValues.size())
                return v;
            const AnimValue& av = scene.animValues[valueIndex];
            for (int c = 0; c < 3; ++c) {
                const double d = component(av.defaultValue, c);
                component(v, c) = av.curves[c] ? curveValue(*av.curves[c], d) : d;
            }
            return v;
        };

        // Every animated property once, in the order the layers first mention it, with the curve node
        // each layer drives it by (the first one a layer lists).
        struct LayerInput {
            std::size_t layerPosition;
            std::uint32_t animValue;
        };
        std::vector<AnimatedProperty> animated;
        std::vector<std::vector<LayerInput>> inputs;
        std::unordered_map<std::string, std::size_t> known;
        // Layers missing from the scene are skipped, but they keep their position li, and only
        // position 0 replaces instead of blending.
        for (std::size_t li = 0; li < anim.layers.size(); ++li) {
            if (anim.layers[li] >= scene.animLayers.size())
                continue;
            for (const AnimProp& prop : scene.animLayers[anim.layers[li]].props) {
                // The element kind, element index and property name joined by ':' make one key, so
                // the same property driven from several layers shares one entry.
                std::string key = std::to_string(static_cast<int>(prop.element.kind)) + ':' +
                                  std::to_string(prop.element.index) + ':' + prop.propName;
                const auto [it, inserted] = known.try_emplace(std::move(key), animated.size());
                if (inserted) {
                    animated.push_back({prop.element, prop.propName});
                    inputs.emplace_back();
                }
                std::vector<LayerInput>& in = inputs[it->second];
                // li only grows, so comparing with back() keeps only a layer's first curve node
                // for a property.
                if (in.empty() || in.back().layerPosition != li)
                    in.push_back({li, prop.animValue});
            }
        }

        std::vector<Vec3> values;
        values.reserve(animated.size());
        for (std::size_t a = 0; a < animated.size(); ++a) {
            const AnimatedProperty& target = animated[a];
            // Blending starts from the property's current value, or from a default Vec3 when it
            // has none; the rotation order comes from the node, and XYZ is used otherwise.
            Vec3 value = getPropertyValue(scene, target.element, target.name).value_or(Vec3{});
            RotationOrder order = RotationOrder::XYZ;
            if (target.element.kind == ElementKind::Node && target.element.index < scene.nodes.size())
                order = scene.nodes[target.element.index].props.rotationOrder;
            for (const LayerInput& input : inputs[a]) {
                const AnimLayer& layer = scene.animLayers[anim.layers[input.layerPosition]];
                const Vec3 layerValue = animValueAt(input.animValue);
                // The bottom layer replaces the static value; a property first animated higher up
                // still blends onto the static value.
                if (input.layerPosition == 0) {
                    value = layerValue;
                    continue;
                }
                LayerBlend blend;
                blend.blendMode = layer.blendMode;
                blend.rotationAccumulationMode = layer.rotationAccumulationMode;
                blend.scaleAccumulationMode = layer.scaleAccumulationMode;
                double percent = layer.weight.value_or(100.0);
                // An animated layer weight is used only in blend modes 0 and 2, and its x
                // component is read as the percentage.
                if (layer.weightAnimValue && (layer.blendMode == 0 || layer.blendMode == 2))
                    percent = animValueAt(*layer.weightAnimValue).x;
                blend.weight = layerWeightFactor(percent);
                value = blendLayerValue(target.name, value, layerValue, blend, order);
            }
            values.push_back(value);
        }

        // Only nodes, cameras and layers change (never the meshes, the bulk of a scene): they are
        // evaluated in copies and swapped in at the end, so a failure leaves the scene as it was.
        Scene work;
        // All values were computed from the original scene above; only these three lists are
        // copied to receive them.
        work.nodes = scene.nodes;
        work.cameras = scene.cameras;
        work.animLayers = scene.animLayers;
        for (std::size_t a = 0; a < animated.size(); ++a)
            setPropertyValue(work, animated[a].element, animated[a].name, values[a]);
        updateSceneDerived(work);
        // The swaps run only after every step has succeeded, so on bad_alloc the scene keeps its
        // old nodes, cameras and layers.
        scene.nodes.swap(work.nodes);
        scene.cameras.swap(work.cameras);
        scene.animLayers.swap(work.animLayers);
        return true;
    } catch (const std::bad_alloc&) {
        outOfMemory(error);
        return false;
    }
}

std::unique_ptr<Scene> evaluateScene(const Scene& scene, const Anim& anim, double time, Error& error)
{
    error = Error{};
    std::unique_ptr<Scene> result;
    try {
        // The whole scene is copied, meshes included; if the copy runs out of memory, the function
        // returns nullptr with the error set.
        result = std::make_unique<Scene>(scene);
    } catch (const std::bad_alloc&) {
        outOfMemory(error);
        return nullptr;
    }
    // On failure the copy is released and nullptr is returned, with the error already filled in by
    // evaluateSceneInPlace.
    if (!evaluateSceneInPlace(*result, anim, time, error))
        return nullptr;
    return result;
}

} // namespace fbxr
