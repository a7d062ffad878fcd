// Node transforms: local transform order, rotation orders, inheritance modes, geometric transforms.
#include "Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using fbxr::InheritMode;
using fbxr::Matrix;
using fbxr::Node;
using fbxr::RotationOrder;
using fbxr::Vec3;

// Compares component by component so a failure names the axis, and the label tells which vector
// failed; a tolerance of 0.0 demands exact equality.
void expectVec(const Vec3& got, const Vec3& want, double tol, const char* what)
{
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// Node 0 of every hierarchy below; its parent and children are left empty for link() to fill.
Node makeRoot()
{
    Node root;
    root.isRoot = true;
    return root;
}

// root -> nodes in the given order; parent indices refer to positions in the returned vector.
void link(std::vector<Node>& nodes, std::uint32_t child, std::uint32_t parent)
{
    // Sets both directions of the link so parent and children stay consistent; calling it twice
    // for one pair would list the child twice.
    nodes[child].parent = parent;
    nodes[parent].children.push_back(child);
}

// One hierarchy per inherit mode, with the expected x axis of the child's world matrix.
struct InheritCase {
    const char* name;
    InheritMode mode;
    Vec3 xAxis;
};

class InheritTest : public ::testing::TestWithParam<InheritCase> {};

// Parent scaled (2,3,4) and rotated 30 degrees about Z; child translated (1,0,0) and rotated 45 about Z.
TEST_P(InheritTest, ChildWorldMatrixFollowsInheritMode)
{
    const InheritCase& c = GetParam();
    // Root, then the parent at index 1 and the child at index 2; only the child's inherit mode
    // varies.
    std::vector<Node> nodes{makeRoot(), Node{}, Node{}};
    link(nodes, 1, 0);
    link(nodes, 2, 1);
    nodes[1].props.scaling = {2, 3, 4};
    nodes[1].props.rotation = {0, 0, 30};
    nodes[2].props.translation = {1, 0, 0};
    nodes[2].props.rotation = {0, 0, 45};
    nodes[2].props.inheritMode = c.mode;
    fbxr::updateNodeMatrices(nodes);
    expectVec(nodes[2].nodeToWorld.cols[0], c.xAxis, 1e-7, "x axis");
    // Every mode places the child's origin with the parent's rotation and scale: R30 * (2,0,0) =
    // (2 cos 30, 2 sin 30) = (1.7320508, 1.0, 0). So the parent scale still moves the child even
    // where IgnoreParentScale drops it from the axes.
    expectVec(nodes[2].nodeToWorld.cols[3], {1.7320508, 1.0, 0.0}, 1e-7, "translation");
}

// Worked x axes: Normal is R30*S*R45*(1,0,0) = R30*(1.41421, 2.12132) = (0.16408, 2.54422);
// ComponentwiseScale is R75*S*(1,0,0) = (2 cos 75, 2 sin 75); IgnoreParentScale drops S, leaving
// (cos 75, sin 75). The lambda makes each case's string its test name.
INSTANTIATE_TEST_SUITE_P(
    Modes, InheritTest,
    ::testing::Values(InheritCase{"RSrs", InheritMode::Normal, {0.1640847, 2.5442241, 0}},
                      InheritCase{"RrSs", InheritMode::ComponentwiseScale, {0.5176381, 1.9318517, 0}},
                      InheritCase{"Rrs", InheritMode::IgnoreParentScale, {0.2588190, 0.9659258, 0}}),
    [](const ::testing::TestParamInfo<InheritCase>& info) { return std::string(info.param.name); });

TEST(TransformTest, ChildListedBeforeItsParentStillSeesTheParentMatrix)
{
    // Models come in file order, so a child may precede its parent in the node list.
    std::vector<Node> nodes{makeRoot(), Node{}, Node{}};
    // Node 1 is parented to node 2, so the child's index is lower than its parent's;
    // updateNodeMatrices must still have node 2's matrix ready when it places node 1.
    link(nodes, 2, 0);
    link(nodes, 1, 2);
    nodes[2].props.translation = {5, 0, 0};
    nodes[1].props.translation = {0, 1, 0};
    fbxr::updateNodeMatrices(nodes);
    // Pure translations add without rounding, so (5,0,0) + (0,1,0) is checked exactly.
    expectVec(nodes[1].nodeToWorld.cols[3], {5, 1, 0}, 0.0, "child translation");
}

TEST(TransformTest, PivotsAndPreRotationCombineInDocumentedOrder)
{
    fbxr::TransformProps p;
    p.translation = {1, 2, 3};
    p.rotation = {90, 0, 0};
    p.scaling = {2, 2, 2};
    p.rotationPivot = {0, 1, 0};
    p.preRotation = {0, 0, 90};
    const Matrix m = fbxr::transformToMatrix(fbxr::localTransform(p));
    // The linear part is preRotation * rotation * scaling = Z90 * X90 * 2: x goes to 2y, y goes to
    // 2z and z goes to 2x. The 4.4e-16 terms are rounding residue within the 1e-15 tolerance.
    expectVec(m.cols[0], {4.4e-16, 2, 0}, 1e-15, "x axis");
    expectVec(m.cols[1], {-4.4e-16, 0, 2}, 1e-15, "y axis");
    expectVec(m.cols[2], {2, -4.4e-16, 4.4e-16}, 1e-15, "z axis");
    // The translation is T + Rp - M*Rp, with M the two rotations. M takes the pivot (0,1,0) to
    // (0,0,1), so (1,2,3) + (0,1,0) - (0,0,1) = (1,3,2). The exact comparisons fix the last bit of
    // x.
    EXPECT_EQ(m.cols[3].x, 1.0000000000000002);
    EXPECT_EQ(m.cols[3].y, 3.0);
    EXPECT_EQ(m.cols[3].z, 2.0);
}

TEST(TransformTest, PostRotationIsUndoneAndScalingPivotKeepsItsPoint)
{
    // A post-rotation equal to the rotation cancels it; a scaling pivot is a fixed point of the scale.
    fbxr::TransformProps p;
    p.rotation = {0, 0, 40};
    p.postRotation = {0, 0, 40};
    p.scaling = {3, 3, 3};
    p.scalingPivot = {1, 1, 1};
    const Matrix m = fbxr::transformToMatrix(fbxr::localTransform(p));
    // With the rotation cancelled, a point p goes to Sp + 3*(p - Sp), so p = Sp = (1,1,1) maps to
    // itself.
    expectVec(fbxr::transformPosition(m, {1, 1, 1}), {1, 1, 1}, 1e-12, "pivot stays");
    // The x axis is scaled by 3 but not turned, which shows the 40 degree rotation is fully
    // undone.
    expectVec(m.cols[0], {3, 0, 0}, 1e-12, "x axis unrotated");
}

// The expected x axis of the local matrix for rotation (10, 20, 30) under one order.
struct OrderCase {
    RotationOrder order;
    Vec3 xAxis;
};

class RotationOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(RotationOrderTest, XAxisOfTenTwentyThirty)
{
    fbxr::TransformProps p;
    p.rotation = {10, 20, 30};
    p.rotationOrder = GetParam().order;
    const Matrix m = fbxr::transformToMatrix(fbxr::localTransform(p));
    expectVec(m.cols[0], GetParam().xAxis, 1e-7, "x axis");
}

// XYZ applies X, then Y, then Z. The x axis first goes to (cos 20, 0, -sin 20) and then to (cos 30
// cos 20, sin 30 cos 20, -sin 20) = (0.8138, 0.4698, -0.3420). Spheric leaves it at (1,0,0).
INSTANTIATE_TEST_SUITE_P(Checked, RotationOrderTest,
                         ::testing::Values(OrderCase{RotationOrder::XYZ, {0.8137977, 0.4698463, -0.3420201}},
                                           OrderCase{RotationOrder::ZYX, {0.8137977, 0.5438381, -0.2048741}},
                                           OrderCase{RotationOrder::Spheric, {1, 0, 0}}));

// Each order names the axis applied first: XYZ is Z * Y * X on column vectors, and so on.
TEST(TransformTest, EulerOrdersComposeSingleAxisRotations)
{
    const Vec3 angles{25, -70, 130};
    // Each quaternion has one nonzero angle, which makes it a rotation about a single axis.
    const fbxr::Quat qx = fbxr::eulerToQuat({angles.x, 0, 0}, RotationOrder::XYZ);
    const fbxr::Quat qy = fbxr::eulerToQuat({0, angles.y, 0}, RotationOrder::XYZ);
    const fbxr::Quat qz = fbxr::eulerToQuat({0, 0, angles.z}, RotationOrder::XYZ);
    struct Case {
        RotationOrder order;
        fbxr::Quat first, second, third;
    };
    const Case cases[] = {{RotationOrder::XYZ, qx, qy, qz}, {RotationOrder::XZY, qx, qz, qy},
                          {RotationOrder::YZX, qy, qz, qx}, {RotationOrder::YXZ, qy, qx, qz},
                          {RotationOrder::ZXY, qz, qx, qy}, {RotationOrder::ZYX, qz, qy, qx}};
    for (const Case& c : cases) {
        // quatMultiply(third, quatMultiply(second, first)) applies first, then second, then third
        // to a vector, matching the axis order each enum value names.
        const fbxr::Quat want = fbxr::quatMultiply(c.third, fbxr::quatMultiply(c.second, c.first));
        const fbxr::Quat got = fbxr::eulerToQuat(angles, c.order);
        // Tags failures with the order's integer value, since all six cases share these
        // expectations.
        SCOPED_TRACE(static_cast<int>(c.order));
        EXPECT_NEAR(got.x, want.x, 1e-12);
        EXPECT_NEAR(got.y, want.y, 1e-12);
        EXPECT_NEAR(got.z, want.z, 1e-12);
        EXPECT_NEAR(got.w, want.w, 1e-12);
    }
}

TEST(TransformTest, GeometricTransformAffectsOnlyGeometryToWorld)
{
    std::vector<Node> nodes{makeRoot(), Node{}, Node{}};
    link(nodes, 1, 0);
    link(nodes, 2, 1);
    nodes[1].props.translation = {0, 0, 5};
    nodes[1].props.geometricTranslation = {1, 0, 0};
    nodes[1].props.geometricRotation = {0, 90, 0};
    nodes[1].props.geometricScaling = {1, 1, 2};
    fbxr::updateNodeMatrices(nodes);
    const Node& n = nodes[1];
    EXPECT_TRUE(n.hasGeometricTransform);
    // The node matrix ignores the geometric values: its axes stay unit length and its translation
    // stays (0,0,5).
    expectVec(n.nodeToWorld.cols[0], {1, 0, 0}, 0.0, "node x");
    expectVec(n.nodeToWorld.cols[3], {0, 0, 5}, 0.0, "node translation");
    // geometryToWorld is the node matrix times the geometric transform. Y90 sends x to -z and the
    // doubled z to 2x, and the origin moves to (0,0,5) + (1,0,0) = (1,0,5).
    expectVec(n.geometryToWorld.cols[0], {2.2e-16, 0, -1}, 1e-17, "geometry x");
    expectVec(n.geometryToWorld.cols[1], {0, 1, 0}, 1e-17, "geometry y");
    expectVec(n.geometryToWorld.cols[2], {2, 0, 4.4e-16}, 1e-16, "geometry z");
    expectVec(n.geometryToWorld.cols[3], {1, 0, 5}, 0.0, "geometry translation");
    // The child is placed by the node matrix, not the geometry matrix.
    expectVec(nodes[2].nodeToWorld.cols[3], {0, 0, 5}, 0.0, "child translation");
}

TEST(TransformTest, IdentityGeometricTransformCopiesNodeMatrix)
{
    std::vector<Node> nodes{makeRoot(), Node{}};
    link(nodes, 1, 0);
    nodes[1].props.rotation = {12, 34, 56};
    nodes[1].props.translation = {7, 8, 9};
    fbxr::updateNodeMatrices(nodes);
    // With every geometric value left at its default, the flag stays false and geometryToWorld
    // equals nodeToWorld exactly.
    EXPECT_FALSE(nodes[1].hasGeometricTransform);
    for (int c = 0; c < 4; ++c)
        expectVec(nodes[1].geometryToWorld.cols[c], nodes[1].nodeToWorld.cols[c], 0.0, "col");
}

TEST(TransformTest, MatrixProductAndPointTransformAgree)
{
    fbxr::TransformProps a, b;
    a.rotation = {30, 40, 50};
    a.translation = {1, -2, 3};
    a.scaling = {2, 1, 0.5};
    b.rotation = {-10, 80, 5};
    b.translation = {0.5, 4, -1};
    const Matrix ma = fbxr::transformToMatrix(fbxr::localTransform(a));
    const Matrix mb = fbxr::transformToMatrix(fbxr::localTransform(b));
    const Vec3 p{0.3, -1.7, 2.2};
    // Applying matrixMultiply(ma, mb) must act like applying mb first and ma second, so the
    // product follows column-vector order.
    expectVec(fbxr::transformPosition(fbxr::matrixMultiply(ma, mb), p),
              fbxr::transformPosition(ma, fbxr::transformPosition(mb, p)), 1e-12, "A*(B*p)");
}

} // namespace
