/*
 * Builds the node transform model. A node's properties become a local transform, built from
 * pivots, offsets and the pre-rotation, rotation and post-rotation, plus a separate geometric
 * transform; each is accumulated as translation, quaternion and scale. Transforms turn into 3 x 4
 * matrices stored by columns. updateNodeMatrices visits nodes parents-first to compose the
 * node-to-parent, node-to-world, unscaled node-to-world and geometry-to-world matrices, and
 * non-normal inherit modes reapply an ancestor's scale component-wise.
 */
#include "Transform.h"

#include <cmath>
#include <numbers>

namespace fbxr {

namespace {

bool isZero(const Vec3& v)
{
    return v.x == 0.0 && v.y == 0.0 && v.z == 0.0;
}

Vec3 add(const Vec3& a, const Vec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 sub(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 mulc(const Vec3& a, const Vec3& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

// Accumulating rotations replaces rather than multiplies while the accumulated w is exactly 1; keeping
// that quirk keeps tiny rotations bit-identical with files' reference values.
void applyRotation(Transform& t, const Quat& e)
{
    t.rotation = (t.rotation.w != 1.0) ? quatMultiply(e, t.rotation) : e;
    if (!isZero(t.translation))
        t.translation = quatRotate(e, t.translation);
}

// Builds scale, then rotation, then translation: each column is a rotated axis times its scale,
// and 2s·(0.5 − …) equals s·(1 − 2(…)). For q = (0, 0, 0, 1) and s = (2, 3, 4) the columns are (2,
// 0, 0), (0, 3, 0), (0, 0, 4), then t. It assumes a unit quaternion.
Matrix toMatrix(const Quat& q, const Vec3& s, const Vec3& t)
{
    const double xx = q.x * q.x, xy = q.x * q.y, xz = q.x * q.z, xw = q.x * q.w;
    const double yy = q.y * q.y, yz = q.y * q.z, yw = q.y * q.w;
    const double zz = q.z * q.z, zw = q.z * q.w;
    const double a = 2.0 * s.x, b = 2.0 * s.y, c = 2.0 * s.z;
    Matrix m;
    m.cols[0] = {a * ((-yy - zz) + 0.5), a * (xy + zw), a * (-yw + xz)};
    m.cols[1] = {b * (-zw + xy), b * ((-xx - zz) + 0.5), b * (xw + yz)};
    m.cols[2] = {c * (xz + yw), c * (-xw + yz), c * ((-xx - yy) + 0.5)};
    m.cols[3] = t;
    return m;
}

} // namespace

// Components come in x, y, z, w order. applyRotation passes the new rotation as e, so it lands
// outside the rotations already accumulated.
Quat quatMultiply(const Quat& e, const Quat& q)
{
    return {e.w * q.x + e.x * q.w + e.y * q.z - e.z * q.y, e.w * q.y - e.x * q.z + e.y * q.w + e.z * q.x,
            e.w * q.z + e.x * q.y - e.y * q.x + e.z * q.w, e.w * q.w - e.x * q.x - e.y * q.y - e.z * q.z};
}

// Computes v + 2w(u × v) + 2u × (u × v) with u = (e.x, e.y, e.z); c, −b and a are the x, y and z
// of u × v. It is only valid for a unit e, and nothing here normalises it.
Vec3 quatRotate(const Quat& e, const Vec3& v)
{
    const double a = e.x * v.y - e.y * v.x;
    const double b = e.x * v.z - e.z * v.x;
    const double c = e.y * v.z - e.z * v.y;
    return {2.0 * (e.w * c + e.y * a + e.z * b) + v.x, 2.0 * (-e.x * a - e.w * b + e.z * c) + v.y,
            2.0 * (-e.x * b - e.y * c + e.w * a) + v.z};
}

// Uses half angles in radians; each order only changes the signs that combine the eight products.
// Example: XYZ with (90, 0, 0) makes A = G ≈ 0.7071 and the rest 0, giving (0.7071, 0, 0, 0.7071),
// a quarter turn about x.
Quat eulerToQuat(const Vec3& degrees, RotationOrder order)
{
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
    // Spheric has no formula here and yields a default-constructed Quat.
    case RotationOrder::Spheric: break;
    }
    return {};
}

// Each step acts on the result so far, so later steps are outer factors: translation · rotation
// offset · rotation pivot · pre-rotation · rotation · inverse post-rotation · inverse rotation
// pivot · scaling offset · scaling pivot · scaling · inverse scaling pivot. Only the scaling step
// touches scale.
Transform localTransform(const TransformProps& p)
{
    Transform t;
    t.translation = sub(t.translation, p.scalingPivot);
    t.translation = mulc(t.translation, p.scaling);
    t.scale = mulc(t.scale, p.scaling);
    t.translation = add(t.translation, p.scalingPivot);
    t.translation = add(t.translation, p.scalingOffset);
    t.translation = sub(t.translation, p.rotationPivot);
    // Exactly zero rotations are skipped, leaving w at 1 for applyRotation's replace rule.
    // Negating x, y and z below conjugates the unit quaternion, so the post-rotation is applied
    // inverted.
    if (!isZero(p.postRotation)) {
        Quat e = eulerToQuat(p.postRotation, RotationOrder::XYZ);
        e.x = -e.x;
        e.y = -e.y;
        e.z = -e.z;
        applyRotation(t, e);
    }
    if (!isZero(p.rotation))
        applyRotation(t, eulerToQuat(p.rotation, p.rotationOrder));
    if (!isZero(p.preRotation))
        applyRotation(t, eulerToQuat(p.preRotation, RotationOrder::XYZ));
    t.translation = add(t.translation, p.rotationPivot);
    t.translation = add(t.translation, p.rotationOffset);
    t.translation = add(t.translation, p.translation);
    return t;
}

// Applies the same accumulation to the geometry offset, but the rotation always uses XYZ order,
// whatever the node's rotation order is.
Transform geometricTransform(const TransformProps& p)
{
    Transform t;
    t.translation = mulc(t.translation, p.geometricScaling);
    t.scale = mulc(t.scale, p.geometricScaling);
    if (!isZero(p.geometricRotation))
        applyRotation(t, eulerToQuat(p.geometricRotation, RotationOrder::XYZ));
    t.translation = add(t.translation, p.geometricTranslation);
    return t;
}

bool isIdentityTransform(const Transform& t)
{
    return isZero(t.translation) && t.rotation.x == 0.0 && t.rotation.y == 0.0 && t.rotation.z == 0.0 &&
           t.rotation.w == 1.0 && t.scale.x == 1.0 && t.scale.y == 1.0 && t.scale.z == 1.0;
}

Matrix transformToMatrix(const Transform& t)
{
    return toMatrix(t.rotation, t.scale, t.translation);
}

Matrix unscaledTransformToMatrix(const Transform& t)
{
    return toMatrix(t.rotation, Vec3{1.0, 1.0, 1.0}, t.translation);
}

// The product c applies b first, then a, with an implied bottom row of (0, 0, 0, 1); its
// translation is a's linear part times b's translation, plus a's own. The sums are grouped as
// written, and regrouping them changes the rounding.
Matrix matrixMultiply(const Matrix& a, const Matrix& b)
{
    Matrix c;
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col)
            at(c, r, col) = (at(a, r, 0) * at(b, 0, col) + at(a, r, 1) * at(b, 1, col)) + at(a, r, 2) * at(b, 2, col);
        at(c, r, 3) =
            ((at(a, r, 0) * at(b, 0, 3) + at(a, r, 1) * at(b, 1, 3)) + at(a, r, 2) * at(b, 2, 3)) + at(a, r, 3);
    }
    return c;
}

Vec3 transformPosition(const Matrix& m, const Vec3& p)
{
    return {m.cols[0].x * p.x + m.cols[1].x * p.y + m.cols[2].x * p.z + m.cols[3].x,
            m.cols[0].y * p.x + m.cols[1].y * p.y + m.cols[2].y * p.z + m.cols[3].y,
            m.cols[0].z * p.x + m.cols[1].z * p.y + m.cols[2].z * p.z + m.cols[3].z};
}

void updateNodeMatrices(std::vector<Node>& nodes)
{
    if (nodes.empty())
        return;
    const std::size_t count = nodes.size();
    // Parents before children: walk down from the root. The loader rejects cycles; a node that is
    // still unreached (a damaged link) is placed under the root so it gets matrices all the same.
    std::vector<std::uint32_t> order;
    order.reserve(count);
    // placed marks nodes queued for the walk, and done marks nodes whose matrices are written.
    // inheritScaleNode holds the ancestor whose inheritScale a non-normally inheriting node
    // multiplies in, or -1 for none.
    std::vector<std::uint8_t> placed(count, 0);
    std::vector<std::uint8_t> done(count, 0);
    std::vector<std::int64_t> inheritScaleNode(count, -1);
    // Walks breadth-first over the children lists, skipping out-of-range and already placed
    // indices, so each node enters order once.
    auto visitFrom = [&](std::uint32_t start) {
        std::size_t head = order.size();
        order.push_back(start);
        placed[start] = 1;
        for (; head < order.size(); ++head) {
            for (std::uint32_t child : nodes[order[head]].children) {
                if (child < count && !placed[child]) {
                    placed[child] = 1;
                    order.push_back(child);
                }
            }
        }
    };
    visitFrom(0);
    for (std::uint32_t i = 1; i < count; ++i)
        if (!placed[i])
            visitFrom(i);

    for (std::uint32_t index : order) {
        Node& node = nodes[index];
        if (node.isRoot) {
            node.localTransform = Transform{};
            node.geometricTransform = Transform{};
            node.nodeToParent = node.nodeToWorld = node.unscaledNodeToWorld = node.geometryToWorld = Matrix{};
            node.inheritScale = {1.0, 1.0, 1.0};
            node.hasGeometricTransform = false;
            done[index] = 1;
            continue;
        }
        const Node* parent = nullptr;
        std::int64_t parentIndex = -1;
        // A parent counts only when it is in range, is not the node itself and is already done.
        // Otherwise a default Node stands in and the mode is Normal.
        if (node.parent && *node.parent < count && *node.parent != index && done[*node.parent]) {
            parent = &nodes[*node.parent];
            parentIndex = *node.parent;
        }
        static const Node kRootDefaults{};
        const Node& p = parent ? *parent : kRootDefaults;
        // Children of the root always inherit normally.
        const InheritMode mode = (parent && !parent->isRoot) ? node.props.inheritMode : InheritMode::Normal;

        Transform local = localTransform(node.props);
        node.localTransform = local;
        node.nodeToParent = transformToMatrix(local);
        if (mode == InheritMode::Normal) {
            inheritScaleNode[index] = -1;
            node.nodeToWorld = matrixMultiply(p.nodeToWorld, node.nodeToParent);
            node.unscaledNodeToWorld = matrixMultiply(p.nodeToWorld, unscaledTransformToMatrix(local));
            node.inheritScale = local.scale;
        } else {
            // Reached only with a non-root parent, so parentIndex is valid. ComponentwiseScale
            // takes the parent's inheritScale; other modes reuse the parent's choice, so a
            // normally inheriting parent gives none. Example: parent scale (2, 2, 2) under Normal,
            // child scale 1, translation (1, 0, 0). ComponentwiseScale makes the child scale (2,
            // 2, 2) and other modes keep 1; both turn the translation into (2, 0, 0) before the
            // parent's unscaled matrix.
            inheritScaleNode[index] = mode == InheritMode::ComponentwiseScale
                                          ? parentIndex
                                          : inheritScaleNode[static_cast<std::size_t>(parentIndex)];
            Vec3 inherited{1.0, 1.0, 1.0};
            if (inheritScaleNode[index] >= 0)
                inherited = nodes[static_cast<std::size_t>(inheritScaleNode[index])].inheritScale;
            local.scale = mulc(local.scale, inherited);
            local.translation = mulc(local.translation, p.inheritScale);
            node.nodeToWorld = matrixMultiply(p.unscaledNodeToWorld, transformToMatrix(local));
            node.unscaledNodeToWorld = matrixMultiply(p.unscaledNodeToWorld, unscaledTransformToMatrix(local));
            node.inheritScale = local.scale;
        }

        // An exactly identity geometric transform is flagged off, and geometryToWorld then reuses
        // nodeToWorld without a multiply.
        node.geometricTransform = geometricTransform(node.props);
        node.hasGeometricTransform = !isIdentityTransform(node.geometricTransform);
        node.geometryToWorld = node.hasGeometricTransform
                                   ? matrixMultiply(node.nodeToWorld, transformToMatrix(node.geometricTransform))
                                   : node.nodeToWorld;
        done[index] = 1;
    }
}

} // namespace fbxr
