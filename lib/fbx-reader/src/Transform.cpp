#include "Transform.h"

#include <cmath>
#include <numbers>

namespace fbxr {

namespace {

bool isZero(const Vec3d& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

Vec3d add(const Vec3d& a, const Vec3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3d sub(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3d mulc(const Vec3d& a, const Vec3d& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// The reference replaces rather than multiplies while the accumulated rotation's w is exactly 1.
void applyRotation(TransformTRS& t, const Quatd& e) {
    t.rotation = (t.rotation.w != 1.0) ? quatMul(e, t.rotation) : e;
    if (!isZero(t.translation)) t.translation = quatRotate(e, t.translation);
}

Affine34 toMatrix(const Quatd& q, const Vec3d& s, const Vec3d& t) {
    const double xx = q.x * q.x, xy = q.x * q.y, xz = q.x * q.z, xw = q.x * q.w;
    const double yy = q.y * q.y, yz = q.y * q.z, yw = q.y * q.w;
    const double zz = q.z * q.z, zw = q.z * q.w;
    const double a = 2.0 * s.x, b = 2.0 * s.y, c = 2.0 * s.z;
    Affine34 m;
    m.m[0][0] = a * ((-yy - zz) + 0.5);
    m.m[1][0] = a * (xy + zw);
    m.m[2][0] = a * (-yw + xz);
    m.m[0][1] = b * (-zw + xy);
    m.m[1][1] = b * ((-xx - zz) + 0.5);
    m.m[2][1] = b * (xw + yz);
    m.m[0][2] = c * (xz + yw);
    m.m[1][2] = c * (-xw + yz);
    m.m[2][2] = c * ((-xx - yy) + 0.5);
    m.m[0][3] = t.x;
    m.m[1][3] = t.y;
    m.m[2][3] = t.z;
    return m;
}

} // namespace

RotationOrder rotationOrderFromInt(int value) {
    return (value >= 0 && value <= 6) ? static_cast<RotationOrder>(value) : RotationOrder::XYZ;
}

InheritMode inheritModeFromInt(int value) {
    if (value == 0) return InheritMode::ComponentScale;
    if (value == 2) return InheritMode::IgnoreParentScale;
    return InheritMode::Normal;
}

Quatd eulerToQuat(const Vec3d& degrees, RotationOrder order) {
    const double k = (std::numbers::pi / 180.0) * 0.5;
    const double hx = degrees.x * k, hy = degrees.y * k, hz = degrees.z * k;
    const double cx = std::cos(hx), sx = std::sin(hx);
    const double cy = std::cos(hy), sy = std::sin(hy);
    const double cz = std::cos(hz), sz = std::sin(hz);
    const double A = (cy * cz) * sx, B = (cx * sy) * sz, C = (cx * cz) * sy, D = (cy * sx) * sz;
    const double E = (cx * cy) * sz, F = (cz * sx) * sy, G = (cx * cy) * cz, H = (sx * sy) * sz;
    switch (order) {
    case RotationOrder::XYZ: return {A - B, C + D, E - F, G + H};
    case RotationOrder::XZY: return {A + B, C + D, E - F, G - H};
    case RotationOrder::YZX: return {A - B, C - D, E + F, G + H};
    case RotationOrder::YXZ: return {A - B, C + D, E + F, G - H};
    case RotationOrder::ZXY: return {A + B, C - D, E - F, G + H};
    case RotationOrder::ZYX: return {A + B, C - D, E + F, G - H};
    case RotationOrder::Spheric: break;
    }
    return {};
}

Quatd quatMul(const Quatd& e, const Quatd& q) {
    return {e.w * q.x + e.x * q.w + e.y * q.z - e.z * q.y,
            e.w * q.y - e.x * q.z + e.y * q.w + e.z * q.x,
            e.w * q.z + e.x * q.y - e.y * q.x + e.z * q.w,
            e.w * q.w - e.x * q.x - e.y * q.y - e.z * q.z};
}

Vec3d quatRotate(const Quatd& e, const Vec3d& v) {
    const double a = e.x * v.y - e.y * v.x;
    const double b = e.x * v.z - e.z * v.x;
    const double c = e.y * v.z - e.z * v.y;
    return {2.0 * (e.w * c + e.y * a + e.z * b) + v.x,
            2.0 * (-e.x * a - e.w * b + e.z * c) + v.y,
            2.0 * (-e.x * b - e.y * c + e.w * a) + v.z};
}

TransformTRS localTransform(const TransformProps& p) {
    TransformTRS t;
    t.translation = sub(t.translation, p.scalingPivot);
    t.translation = mulc(t.translation, p.scaling);
    t.scale = mulc(t.scale, p.scaling);
    t.translation = add(t.translation, p.scalingPivot);
    t.translation = add(t.translation, p.scalingOffset);
    t.translation = sub(t.translation, p.rotationPivot);
    if (!isZero(p.postRotation)) {
        Quatd e = eulerToQuat(p.postRotation, RotationOrder::XYZ);
        e.x = -e.x;
        e.y = -e.y;
        e.z = -e.z;
        applyRotation(t, e);
    }
    if (!isZero(p.rotation)) applyRotation(t, eulerToQuat(p.rotation, rotationOrderFromInt(p.rotationOrder)));
    if (!isZero(p.preRotation)) applyRotation(t, eulerToQuat(p.preRotation, RotationOrder::XYZ));
    t.translation = add(t.translation, p.rotationPivot);
    t.translation = add(t.translation, p.rotationOffset);
    t.translation = add(t.translation, p.translation);
    return t;
}

TransformTRS geometricTransform(const TransformProps& p) {
    TransformTRS t;
    t.translation = mulc(t.translation, p.geometricScaling);
    t.scale = mulc(t.scale, p.geometricScaling);
    if (!isZero(p.geometricRotation)) applyRotation(t, eulerToQuat(p.geometricRotation, RotationOrder::XYZ));
    t.translation = add(t.translation, p.geometricTranslation);
    return t;
}

bool isIdentity(const TransformTRS& t) {
    return isZero(t.translation) && t.rotation.x == 0.0 && t.rotation.y == 0.0 && t.rotation.z == 0.0 &&
           t.rotation.w == 1.0 && t.scale.x == 1.0 && t.scale.y == 1.0 && t.scale.z == 1.0;
}

Affine34 transformToMatrix(const TransformTRS& t) { return toMatrix(t.rotation, t.scale, t.translation); }

Affine34 unscaledTransformToMatrix(const TransformTRS& t) {
    return toMatrix(t.rotation, Vec3d{1.0, 1.0, 1.0}, t.translation);
}

Affine34 matrixMul(const Affine34& a, const Affine34& b) {
    Affine34 c;
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col)
            c.m[r][col] = (a.m[r][0] * b.m[0][col] + a.m[r][1] * b.m[1][col]) + a.m[r][2] * b.m[2][col];
        c.m[r][3] = ((a.m[r][0] * b.m[0][3] + a.m[r][1] * b.m[1][3]) + a.m[r][2] * b.m[2][3]) + a.m[r][3];
    }
    return c;
}

Vec3d transformPosition(const Affine34& m, const Vec3d& p) {
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

std::vector<NodeTransformResult> computeNodeTransforms(const std::vector<NodeTransformInput>& nodes) {
    std::vector<NodeTransformResult> out(nodes.size());
    const NodeTransformResult root; // identity matrices, inherit scale 1
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const NodeTransformInput& in = nodes[i];
        NodeTransformResult& r = out[i];
        const bool hasParent = in.parent >= 0 && static_cast<std::size_t>(in.parent) < i;
        const NodeTransformResult& parent = hasParent ? out[static_cast<std::size_t>(in.parent)] : root;
        // Children of the root always inherit normally.
        const InheritMode mode = hasParent ? inheritModeFromInt(in.props.inheritType) : InheritMode::Normal;

        TransformTRS local = localTransform(in.props);
        if (mode == InheritMode::Normal) {
            r.inheritScaleNode = -1;
            r.nodeToParent = transformToMatrix(local);
            r.nodeToWorld = matrixMul(parent.nodeToWorld, r.nodeToParent);
            r.unscaledNodeToWorld = matrixMul(parent.nodeToWorld, unscaledTransformToMatrix(local));
            r.inheritScale = local.scale;
        } else {
            r.inheritScaleNode = (mode == InheritMode::ComponentScale) ? in.parent : parent.inheritScaleNode;
            r.nodeToParent = transformToMatrix(local);
            Vec3d inherited{1.0, 1.0, 1.0};
            if (r.inheritScaleNode >= 0) inherited = out[static_cast<std::size_t>(r.inheritScaleNode)].inheritScale;
            local.scale = mulc(local.scale, inherited);
            local.translation = mulc(local.translation, parent.inheritScale);
            r.nodeToWorld = matrixMul(parent.unscaledNodeToWorld, transformToMatrix(local));
            r.unscaledNodeToWorld = matrixMul(parent.unscaledNodeToWorld, unscaledTransformToMatrix(local));
            r.inheritScale = local.scale;
        }

        const TransformTRS geo = geometricTransform(in.props);
        r.geometryToWorld = isIdentity(geo) ? r.nodeToWorld : matrixMul(r.nodeToWorld, transformToMatrix(geo));
    }
    return out;
}

} // namespace fbxr
