#pragma once
// The FBX node transform model: local transforms from node properties, inheritance down the node
// chain, the geometric (attached-geometry) transform, and point transformation. Every operation keeps
// the documented evaluation order so results match the reference bit for bit.
#include "TransformTypes.h"

#include <cstddef>
#include <vector>

namespace fbxr {

enum class RotationOrder : int { XYZ = 0, XZY = 1, YZX = 2, YXZ = 3, ZXY = 4, ZYX = 5, Spheric = 6 };

enum class InheritMode : int { ComponentScale = 0 /* RrSs */, Normal = 1 /* RSrs */, IgnoreParentScale = 2 /* Rrs */ };

// Node properties as looked up (object, then template, then default).
struct TransformProps {
    Vec3d translation;
    Vec3d rotation; // Euler degrees in rotationOrder
    Vec3d scaling{1.0, 1.0, 1.0};
    Vec3d rotationOffset;
    Vec3d rotationPivot;
    Vec3d preRotation;  // Euler degrees, always XYZ
    Vec3d postRotation; // Euler degrees, always XYZ
    Vec3d scalingOffset;
    Vec3d scalingPivot;
    int rotationOrder = 0; // raw property value; out-of-range values mean XYZ
    int inheritType = 1;   // raw property value; out-of-range values mean normal
    Vec3d geometricTranslation;
    Vec3d geometricRotation;
    Vec3d geometricScaling{1.0, 1.0, 1.0};
};

RotationOrder rotationOrderFromInt(int value);
InheritMode inheritModeFromInt(int value);

Quatd eulerToQuat(const Vec3d& degrees, RotationOrder order);
// e applied after q.
Quatd quatMul(const Quatd& e, const Quatd& q);
Vec3d quatRotate(const Quatd& e, const Vec3d& v);

TransformTRS localTransform(const TransformProps& props);
TransformTRS geometricTransform(const TransformProps& props);
bool isIdentity(const TransformTRS& t);

Affine34 transformToMatrix(const TransformTRS& t);
Affine34 unscaledTransformToMatrix(const TransformTRS& t);
Affine34 matrixMul(const Affine34& a, const Affine34& b);
Vec3d transformPosition(const Affine34& m, const Vec3d& p);

// One node of a hierarchy in parents-first order. parent < 0 means a child of the root.
struct NodeTransformInput {
    int parent = -1;
    TransformProps props;
};

struct NodeTransformResult {
    Affine34 nodeToParent;
    Affine34 nodeToWorld;
    Affine34 unscaledNodeToWorld;
    Affine34 geometryToWorld;
    Vec3d inheritScale{1.0, 1.0, 1.0};
    int inheritScaleNode = -1; // node whose inherit scale this node's scale picks up; -1 = none
};

// Computes the world matrices of every node. Nodes must be ordered so that every parent index is
// smaller than its child's index; a node violating that is treated as a child of the root.
std::vector<NodeTransformResult> computeNodeTransforms(const std::vector<NodeTransformInput>& nodes);

} // namespace fbxr
