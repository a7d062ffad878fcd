// Animation curves: key decoding, interpolation, tangents, extrapolation, layer blending.
#include "AnimCurve.h"
#include "Evaluate.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

namespace {

// Scale from seconds to integer key ticks; decode() also passes it to decodeCurve as the tick
// rate, so the evaluation times below are given in seconds.
constexpr double kTicks = 46186158000.0;

// Rounds to the nearest tick, so a time such as 0.25 s maps to one exact integer tick count rather
// than a truncated one.
std::int64_t ticks(double seconds)
{
    return static_cast<std::int64_t>(std::llround(seconds * kTicks));
}

// A curve written in seconds for the tests; flags and data describe key attributes, and decode()
// gives each flag a ref count of 1, so flags need one entry per key.
struct CurveSpec {
    std::vector<double> times;
    std::vector<double> values;
    std::vector<std::int32_t> flags; // one attribute per key
    std::vector<float> data;         // four words per key; zeros when empty
};

// Pads data with zeros to four words per flag and gives every flag a ref count of 1, so each flag
// covers exactly one key. A failed decode is reported through EXPECT_TRUE with the error text, and
// the (possibly empty) curve is still returned.
fbxr::DecodedCurve decode(const CurveSpec& spec)
{
    std::vector<std::int64_t> keyTime;
    for (double t : spec.times)
        keyTime.push_back(ticks(t));
    std::vector<float> data = spec.data;
    data.resize(4 * spec.flags.size(), 0.0f);
    const std::vector<std::int32_t> refs(spec.flags.size(), 1);
    fbxr::DecodedCurve curve;
    std::string error;
    const bool ok =
        fbxr::decodeCurve(fbxr::CurveArrays{keyTime, spec.values, spec.flags, data, refs}, kTicks, curve, error);
    EXPECT_TRUE(ok) << error;
    return curve;
}

// One sampled point: curve, time in seconds and the expected value; name becomes the test-name
// suffix, so it must be a unique identifier.
struct SampleCase {
    const char* name;
    CurveSpec curve;
    double time;
    double value;
};

class CurveSampleTest : public ::testing::TestWithParam<SampleCase> {};

// EXPECT_DOUBLE_EQ allows only a few ULPs, so expected values keep the digits left by
// single-precision tangents, e.g. 5.937499038875103 rather than 5.9375.
TEST_P(CurveSampleTest, ValueAtTime)
{
    const fbxr::DecodedCurve curve = decode(GetParam().curve);
    EXPECT_DOUBLE_EQ(fbxr::evaluateDecodedCurve(curve, GetParam().time, -1.0), GetParam().value);
}

// Three keys (0,0), (1,10), (2,5) with the same flag on each; the middle key's slope is (5 − 0) /
// (2 − 0) = 2.5, which AutoTangentSlopesOfTheMiddleKey checks.
const CurveSpec kAuto{{0, 1, 2}, {0, 10, 5}, {0x108, 0x108, 0x108}, {}};
// Tension, continuity and bias all zero make a TCB key the same Catmull-Rom slope as an auto key.
const CurveSpec kTcbZero{{0, 1, 2}, {0, 10, 5}, {0x208, 0x208, 0x208}, {}};
// Two keys (0,0) and (1,10), with only the first key carrying nonzero data (30 in its first word).
// The expected 5.78 at 0.25 s, far above the 2.5 of a straight line between the keys, comes from
// that data.
const CurveSpec kUser{{0, 1}, {0, 10}, {0x408, 0x408}, {30, 0, 0, 0}};
// ConstantPrevious expects 1.0 at 0.5 s (the first key held); LinearAfterConstant expects 3.0 at
// 1.5 s, halfway between 2 and 4. With default extrapolation, −3 s holds 1 and 7 s holds 4.
const CurveSpec kConstThenLinear{{0, 1, 2}, {1, 2, 4}, {0x2, 0x4, 0x4}, {}};
// ConstantNext expects 2.0 at 0.5 s, the second key's value, not the first's.
const CurveSpec kConstNext{{0, 1}, {1, 2}, {0x102, 0x4}, {}};
// A straight line from 0 to 10 over one second: 0.3 s gives 3.0, and the extrapolation tests build
// on it.
const CurveSpec kLinear{{0, 1}, {0, 10}, {0x4, 0x4}, {}};

// The name generator returns each case's name, so failures read as e.g.
// Checked/CurveSampleTest.ValueAtTime/AutoHalf.
INSTANTIATE_TEST_SUITE_P(Checked, CurveSampleTest,
                         ::testing::Values(SampleCase{"AutoQuarter", kAuto, 0.25, 2.8515623855343857},
                                           SampleCase{"AutoHalf", kAuto, 0.5, 5.937499038875103},
                                           SampleCase{"AutoOneAndHalf", kAuto, 1.5, 8.437499038875103},
                                           SampleCase{"AutoOnKey", kAuto, 1.0, 10.0},
                                           SampleCase{"TcbQuarter", kTcbZero, 0.25, 2.8515623855343857},
                                           SampleCase{"TcbOneAndHalf", kTcbZero, 1.5, 8.437499038875103},
                                           SampleCase{"UserTangent", kUser, 0.25, 5.7812472245413051},
                                           SampleCase{"ConstantPrevious", kConstThenLinear, 0.5, 1.0},
                                           SampleCase{"LinearAfterConstant", kConstThenLinear, 1.5, 3.0},
                                           SampleCase{"ConstantNext", kConstNext, 0.5, 2.0},
                                           SampleCase{"HoldBeforeFirstKey", kConstThenLinear, -3.0, 1.0},
                                           SampleCase{"HoldAfterLastKey", kConstThenLinear, 7.0, 4.0},
                                           SampleCase{"Linear", kLinear, 0.3, 3.0}),
                         [](const ::testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

// Tangents are stored as handle offsets: dx is the default weight times the one-second key
// interval, and dy is dx times the slope 2.5. Both sides of the middle key share that slope.
TEST(AnimCurveTest, AutoTangentSlopesOfTheMiddleKey)
{
    const fbxr::DecodedCurve curve = decode(kAuto);
    ASSERT_EQ(curve.keys.size(), 3u);
    const float dx = static_cast<float>(fbxr::defaultTangentWeight() * 1.0);
    EXPECT_EQ(curve.keys[1].left.dx, dx);
    EXPECT_EQ(curve.keys[1].left.dy, dx * 2.5f);
    EXPECT_EQ(curve.keys[1].right.dy, dx * 2.5f);
    // The last key has no right tangent.
    EXPECT_EQ(curve.keys[2].right.dx, 0.0f);
}

// Weights are packed as two 16-bit fields in units of 0.0001. The expected handle length is weight
// × key interval: 0.5 × 2 s = 1.0 for the first key's right handle and 0.25 × 2 s = 0.5 for the
// second key's left handle.
TEST(AnimCurveTest, WeightedTangentsUnpackFromTheThirdDataWord)
{
    // Right weight 0.5 (5000) and next-left weight 0.25 (2500) packed into one 32-bit word.
    const std::uint32_t packed = 5000u | (2500u << 16);
    // The data array holds floats, so std::bit_cast places the packed integer's bits into the
    // third word unchanged.
    const CurveSpec spec{{0, 2},
                         {0, 10},
                         {0x408 | 0x01000000 | 0x02000000, 0x408},
                         {0, 0, std::bit_cast<float>(packed), 0}};
    const fbxr::DecodedCurve curve = decode(spec);
    EXPECT_EQ(curve.keys[0].right.dx, static_cast<float>(static_cast<float>(5000.0f * 0.0001f) * 2.0));
    EXPECT_EQ(curve.keys[1].left.dx, static_cast<float>(static_cast<float>(2500.0f * 0.0001f) * 2.0));
}

// Ref counts let one attribute cover several consecutive keys, so flags and data are sized per
// attribute rather than per key.
TEST(AnimCurveTest, SharedAttributesApplyToRunsOfKeys)
{
    // One constant attribute for the first two keys, one linear for the third.
    const std::vector<std::int64_t> keyTime{ticks(0), ticks(1), ticks(2)};
    const std::vector<double> values{1, 2, 4};
    const std::vector<std::int32_t> flags{0x2, 0x4};
    const std::vector<float> data(8, 0.0f);
    // The first attribute covers keys 0 and 1 and the second covers key 2; together the counts add
    // up to the three keys.
    const std::vector<std::int32_t> refs{2, 1};
    fbxr::DecodedCurve curve;
    std::string error;
    ASSERT_TRUE(fbxr::decodeCurve(fbxr::CurveArrays{keyTime, values, flags, data, refs}, kTicks, curve, error));
    // At 1.5 s the segment starts at key 1, which takes the first attribute, so the value holds at
    // 2 instead of the linear 3.
    EXPECT_EQ(fbxr::evaluateDecodedCurve(curve, 1.5, 0.0), 2.0);
    EXPECT_EQ(fbxr::evaluateDecodedCurve(curve, 0.5, 0.0), 1.0);
}

struct BadArraysCase {
    const char* name;
    std::vector<std::int64_t> keyTime;
    std::vector<double> values;
    std::vector<std::int32_t> flags;
    std::vector<float> data;
    std::vector<std::int32_t> refs;
};

class BadCurveArraysTest : public ::testing::TestWithParam<BadArraysCase> {};

// Every inconsistent input must fail and leave a non-empty error message.
TEST_P(BadCurveArraysTest, FailsWithADescription)
{
    const BadArraysCase& c = GetParam();
    fbxr::DecodedCurve curve;
    std::string error;
    EXPECT_FALSE(
        fbxr::decodeCurve(fbxr::CurveArrays{c.keyTime, c.values, c.flags, c.data, c.refs}, kTicks, curve, error));
    EXPECT_FALSE(error.empty());
}

// Cases in order: 2 times but 1 value; 3 data words for one attribute; 2 flags but 1 ref count; a
// run of 2 covering only 2 of 3 keys; a key with no attribute at all.
INSTANTIATE_TEST_SUITE_P(
    Inconsistent, BadCurveArraysTest,
    ::testing::Values(BadArraysCase{"FewerValuesThanTimes", {0, 1}, {0}, {4}, {0, 0, 0, 0}, {2}},
                      BadArraysCase{"DataNotFourPerAttribute", {0}, {0}, {4}, {0, 0, 0}, {1}},
                      BadArraysCase{"RefCountsShorterThanFlags", {0}, {0}, {4, 4}, std::vector<float>(8), {1}},
                      BadArraysCase{"RunsDoNotCoverKeys", {0, 1, 2}, {0, 1, 2}, {4}, {0, 0, 0, 0}, {2}},
                      BadArraysCase{"KeysWithoutAttributes", {0}, {0}, {}, {}, {}}),
    [](const ::testing::TestParamInfo<BadArraysCase>& info) { return std::string(info.param.name); });

// pre selects which end gets the mode; repetition −1 is used by most cases, while 0 and 1 test the
// count limit.
struct ExtrapolationCase {
    const char* name;
    fbxr::ExtrapolationMode mode;
    std::int32_t repetition;
    bool pre;
    double time;
    double value;
};

class ExtrapolationTest : public ::testing::TestWithParam<ExtrapolationCase> {};

// Linear keys (0 s, 0) -> (1 s, 10).
TEST_P(ExtrapolationTest, ValueOutsideTheKeys)
{
    const ExtrapolationCase& c = GetParam();
    // The extrapolation is overwritten after decoding, so only that end of kLinear changes. Repeat
    // at 1.25 s wraps to 0.25 s (2.5); Mirror reflects to 0.75 s (7.5); Slope and RepeatRelative
    // both give 10 + 2.5 = 12.5.
    fbxr::DecodedCurve curve = decode(kLinear);
    (c.pre ? curve.pre : curve.post) = fbxr::Extrapolation{c.mode, c.repetition};
    // Tangents are single precision, so slopes carry float rounding.
    EXPECT_NEAR(fbxr::evaluateDecodedCurve(curve, c.time, -1.0), c.value, 1e-6);
}

using Mode = fbxr::ExtrapolationMode;
// More traces: RepeatPost at 2.75 s wraps to 0.75 s (7.5); MirrorPost at 2.25 s runs forward again
// to 0.25 s (2.5); RepeatRelativePre at −0.25 s gives 7.5 − 10 = −2.5. With repetition 1, 2.5 s is
// past the single repeat, so it holds 10.
INSTANTIATE_TEST_SUITE_P(
    Modes, ExtrapolationTest,
    ::testing::Values(ExtrapolationCase{"ConstantPost", Mode::Constant, -1, false, 1.25, 10.0},
                      ExtrapolationCase{"ConstantPre", Mode::Constant, -1, true, -0.25, 0.0},
                      ExtrapolationCase{"SlopePost", Mode::Slope, -1, false, 1.25, 12.5},
                      ExtrapolationCase{"SlopePre", Mode::Slope, -1, true, -0.5, -5.0},
                      ExtrapolationCase{"RepeatPost", Mode::Repeat, -1, false, 1.25, 2.5},
                      ExtrapolationCase{"RepeatPostSecondCycle", Mode::Repeat, -1, false, 2.75, 7.5},
                      ExtrapolationCase{"RepeatPre", Mode::Repeat, -1, true, -0.25, 7.5},
                      ExtrapolationCase{"MirrorPost", Mode::Mirror, -1, false, 1.25, 7.5},
                      ExtrapolationCase{"MirrorPostSecondCycle", Mode::Mirror, -1, false, 2.25, 2.5},
                      ExtrapolationCase{"MirrorPre", Mode::Mirror, -1, true, -0.25, 2.5},
                      ExtrapolationCase{"RepeatRelativePost", Mode::RepeatRelative, -1, false, 1.25, 12.5},
                      ExtrapolationCase{"RepeatRelativePre", Mode::RepeatRelative, -1, true, -0.25, -2.5},
                      ExtrapolationCase{"RepetitionZeroHolds", Mode::Repeat, 0, false, 1.25, 10.0},
                      ExtrapolationCase{"RepetitionLimitHoldsEnd", Mode::Repeat, 1, false, 2.5, 10.0}),
    [](const ::testing::TestParamInfo<ExtrapolationCase>& info) { return std::string(info.param.name); });

// With the default blend settings the expected x is 0 + 100 × 0.5 = 50, while y and z keep the
// lower layer's 8 and 9 because the layer adds 0 there.
TEST(AnimLayerTest, AdditiveLayerAtHalfWeight)
{
    // Layer 0 gives (0, 8, 9) at 0 s; a second additive layer of (100, 0, 0) at weight 50.
    fbxr::LayerBlend blend;
    blend.weight = fbxr::layerWeightFactor(50.0);
    const fbxr::Vec3 v =
        fbxr::blendLayerValue("Lcl Translation", {0, 8, 9}, {100, 0, 0}, blend, fbxr::RotationOrder::XYZ);
    EXPECT_EQ(v.x, 50.0);
    EXPECT_EQ(v.y, 8.0);
    EXPECT_EQ(v.z, 9.0);
}

// blendMode values 0, 1 and 2 are the modes the case names call additive, override and
// passthrough; weightPercent is converted with layerWeightFactor like a layer's weight.
struct BlendCase {
    const char* name;
    const char* prop;
    std::int64_t blendMode;
    double weightPercent;
    fbxr::Vec3 below, layer, expected;
};

class BlendTest : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendTest, Combines)
{
    const BlendCase& c = GetParam();
    fbxr::LayerBlend blend;
    blend.blendMode = c.blendMode;
    blend.weight = fbxr::layerWeightFactor(c.weightPercent);
    const fbxr::Vec3 v = fbxr::blendLayerValue(c.prop, c.below, c.layer, blend, fbxr::RotationOrder::XYZ);
    EXPECT_NEAR(v.x, c.expected.x, 1e-9);
    EXPECT_NEAR(v.y, c.expected.y, 1e-9);
    EXPECT_NEAR(v.z, c.expected.z, 1e-9);
}

// Traces: scale 2 · 4^0.5 = 4 and 3 · 9^0.5 = 9, with z expecting −16 = 4 × −4; full-weight scale
// gives 2·2, 3·2, 4·0.5. Passthrough 25%: 0 + 0.25·4 = 1, 4 + 0.25·4 = 5, 8 − 0.25·8 = 6.
// Rotation: 30 + 15 = 45, 30 + 0.5·40 = 50, and the slerp of 10° and 50° at half weight gives 30°.
INSTANTIATE_TEST_SUITE_P(
    Modes, BlendTest,
    ::testing::Values(
        BlendCase{"ScaleMultipliesByPoweredLayer", "Lcl Scaling", 0, 50, {2, 3, 4}, {4, 9, -16}, {4, 9, -16}},
        BlendCase{"ScaleFullWeight", "Lcl Scaling", 0, 100, {2, 3, 4}, {2, 2, 0.5}, {4, 6, 2}},
        BlendCase{"WeightAboveHundredIsFull", "Lcl Translation", 0, 250, {1, 1, 1}, {1, 2, 3}, {2, 3, 4}},
        BlendCase{"NegativeWeightIsNone", "FocalLength", 0, -20, {35, 0, 0}, {10, 0, 0}, {35, 0, 0}},
        BlendCase{"OverrideReplaces", "Lcl Translation", 1, 30, {1, 2, 3}, {7, 8, 9}, {7, 8, 9}},
        BlendCase{"PassthroughMixes", "Lcl Translation", 2, 25, {0, 4, 8}, {4, 8, 0}, {1, 5, 6}},
        BlendCase{"AdditiveRotationComposes", "Lcl Rotation", 0, 100, {0, 0, 30}, {0, 0, 15}, {0, 0, 45}},
        BlendCase{"AdditiveRotationHalfWeight", "Lcl Rotation", 0, 50, {0, 0, 30}, {0, 0, 40}, {0, 0, 50}},
        BlendCase{"PassthroughRotationSlerps", "Lcl Rotation", 2, 50, {10, 0, 0}, {50, 0, 0}, {30, 0, 0}}),
    [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

TEST(AnimLayerTest, QuaternionToEulerGivesTheSameRotationInEveryOrder)
{
    // The middle angle is beyond 90 degrees for some orders, so compare rotations, not angles. The
    // right-angle sets put every order's middle axis into gimbal lock once.
    const fbxr::Vec3 angleSets[] = {{20, -35, 110}, {30, 90, 30}, {30, -90, 30}, {90, 30, 30},
                                    {-90, 30, 30},  {30, 30, 90}, {30, 30, -90}};
    for (const fbxr::Vec3& angles : angleSets) {
        for (int o = 0; o < 6; ++o) {
            const auto order = static_cast<fbxr::RotationOrder>(o);
            const fbxr::Quat q = fbxr::eulerToQuat(angles, order);
            const fbxr::Quat back = fbxr::eulerToQuat(fbxr::quatToEuler(q, order), order);
            SCOPED_TRACE(testing::Message()
                         << "order " << o << " angles " << angles.x << "," << angles.y << "," << angles.z);
            // q and −q describe the same rotation, so the test compares |dot| with 1 rather than
            // the components.
            const double dot = q.x * back.x + q.y * back.y + q.z * back.z + q.w * back.w;
            EXPECT_NEAR(std::fabs(dot), 1.0, 1e-12);
        }
    }
}

} // namespace
