/*
 * Tests transform operations. makeOp builds an XformOp from channel values given in order,
 * transform applies a matrix to a point as a row vector, and expectNear compares points to within
 * 1e-12. The cases check the matrix each op type produces, the channel count per type, the order
 * in which a sample's ops act, and that an empty sample gives the identity.
 */
#include "abcread/Xform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

using abcread::XformOp;
using abcread::XformOpType;
using abcread::XformSample;

namespace {

XformOp makeOp(XformOpType type, std::initializer_list<double> values)
{
    XformOp op(type, 0);
    std::size_t i = 0;
    // Channel i takes the i-th value in the list.
    for (double v : values)
        op.setChannelValue(i++, v);
    return op;
}

Imath::V3d transform(const Imath::M44d& m, const Imath::V3d& p)
{
    Imath::V3d out;
    // Imath multiplies the point as a row vector by m and divides by w, so translation comes from
    // the bottom row.
    m.multVecMatrix(p, out);
    return out;
}

void expectNear(const Imath::V3d& a, const Imath::V3d& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    EXPECT_NEAR(a.z, b.z, 1e-12);
}

// ops [translate (5,0,0), rotate 90 deg about z, scale 2]: the last op acts first, so
// (1,0,0) -> (2,0,0) -> (0,2,0) -> (5,2,0).
TEST(XformSample, LastOpActsOnPointsFirst)
{
    XformSample s;
    s.ops() = {makeOp(XformOpType::Translate, {5, 0, 0}), makeOp(XformOpType::Rotate, {0, 0, 1, 90}),
               makeOp(XformOpType::Scale, {2, 2, 2})};
    expectNear(transform(s.getMatrix(), {1, 0, 0}), {5, 2, 0});
}

TEST(XformOp, EachKindGivesItsMatrix)
{
    // h is both cos 45° and sin 45°, so rotating (1,0,0) by 45° about z gives (h, h, 0).
    const double h = std::sqrt(0.5);
    const struct {
        const char* what;
        XformOp op;
        Imath::V3d in;
        Imath::V3d out;
    } cases[] = {
        {"scale", makeOp(XformOpType::Scale, {2, 3, 4}), {1, 1, 1}, {2, 3, 4}},
        {"translate", makeOp(XformOpType::Translate, {1, -2, 3}), {1, 1, 1}, {2, -1, 4}},
        {"rotateX +y to +z", makeOp(XformOpType::RotateX, {90}), {0, 1, 0}, {0, 0, 1}},
        {"rotateY +z to +x", makeOp(XformOpType::RotateY, {90}), {0, 0, 1}, {1, 0, 0}},
        {"rotateZ +x to +y", makeOp(XformOpType::RotateZ, {90}), {1, 0, 0}, {0, 1, 0}},
        {"axis is normalised", makeOp(XformOpType::Rotate, {0, 0, 10, 90}), {1, 0, 0}, {0, 1, 0}},
        {"45 degrees", makeOp(XformOpType::RotateZ, {45}), {1, 0, 0}, {h, h, 0}},
        {"zero axis, angle 0: identity", makeOp(XformOpType::Rotate, {0, 0, 0, 0}), {1, 2, 3}, {1, 2, 3}},
        {"matrix row by row",
         makeOp(XformOpType::Matrix, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}),
         {1, 0, 0},
         {7, 9, 9}},
        {"scale without values is a zero scale", XformOp(XformOpType::Scale, 0), {1, 2, 3}, {0, 0, 0}},
    };
    // In the matrix case, (1,0,0) picks out the first row (0,1,0), and the bottom row then adds
    // (7,8,9), giving (7,9,9). A Rotate op needs a unit axis only in the sense that the axis
    // (0,0,10) acts like (0,0,1).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectNear(transform(c.op.getMatrix(), c.in), c.out);
    }
}

TEST(XformOp, ChannelCounts)
{
    // Rotate takes three axis values plus an angle, and Matrix takes 16 values row by row.
    const std::pair<XformOpType, std::size_t> cases[] = {
        {XformOpType::Scale, 3},   {XformOpType::Translate, 3}, {XformOpType::Rotate, 4},  {XformOpType::Matrix, 16},
        {XformOpType::RotateX, 1}, {XformOpType::RotateY, 1},   {XformOpType::RotateZ, 1},
    };
    for (const auto& [type, n] : cases)
        EXPECT_EQ(abcread::xformOpChannelCount(type), n);
}

TEST(XformSample, NoOpsIsIdentity)
{
    // A default-constructed Imath M44d is the identity, so a sample with no ops must leave points
    // unchanged.
    EXPECT_EQ(XformSample().getMatrix(), Imath::M44d());
}

} // namespace
