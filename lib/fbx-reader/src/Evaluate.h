#pragma once
// Blending of animation layers and the rotation helpers it needs (see evaluateScene in fbxr.h).
#include "fbxr/fbxr.h"

#include <string_view>

namespace fbxr {

// Euler angles (degrees) of a unit quaternion for the given rotation order; the inverse of
// eulerToQuat up to the usual angle ambiguity (spheric order is treated as XYZ).
Vec3 quatToEuler(const Quat& q, RotationOrder order);

// Spherical interpolation from a to b along the shorter arc, t in [0, 1].
Quat quatSlerp(const Quat& a, const Quat& b, double t);

// Layer weight as a blending factor: percent / 100 clamped to [0, 1], values above 0.99999 become 1.
double layerWeightFactor(double percent);

// How a layer combines with the value of the layers below it.
struct LayerBlend {
    double weight = 1.0;        // blending factor, already clamped
    std::int64_t blendMode = 0; // 0 additive, 1 override, 2 override passthrough
    std::int64_t rotationAccumulationMode = 0;
    std::int64_t scaleAccumulationMode = 0;
};

// Combines `below` (the value so far) with `layer` (this layer's curve-node value) for the named
// property; rotations blend in `order`.
Vec3 blendLayerValue(std::string_view propName, const Vec3& below, const Vec3& layer, const LayerBlend& blend,
                     RotationOrder order);

} // namespace fbxr
