/*
 * Tests TimeSampling and SampleSelector. A sampling is built from a time per cycle and a list of
 * stored times, and its kind (Uniform, Cyclic or Acyclic) follows from those two inputs. The tests
 * check floor, nearest and ceiling index lookups against a sample count, and the sample times of a
 * repeating pattern. They also check that invalid definitions are refused with abcread::Error and
 * how a selector clamps out-of-range times and indices.
 */
#include "abcread/Error.h"
#include "abcread/TimeSampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using abcread::SampleSelector;
using abcread::TimeSampling;
using abcread::TimeSamplingKind;

namespace {

// Expected floor and nearest sample indices for one query time.
struct IndexCase {
    double time;
    std::int64_t floor;
    std::int64_t near;
};

// Uniform 24 fps whose first sample is frame 1; times are frame / 24 computed in double.
TEST(TimeSampling, UniformNearestAndFloor)
{
    // A single stored time with period 1/24 gives Uniform sampling. Sample i sits at frame i + 1,
    // so index 0 is at frame 1.
    const TimeSampling ts(1.0 / 24.0, {1.0 / 24.0});
    EXPECT_EQ(ts.kind(), TimeSamplingKind::Uniform);
    const struct {
        double frame;
        std::int64_t floor;
        std::int64_t near;
    } cases[] = {
        {-24, 0, 0}, {0, 0, 0},      {1, 0, 0},   {1.5, 0, 1}, {2, 1, 1}, {2.5, 1, 2},
        {3.4, 2, 2}, {4.9999, 4, 4}, {5.5, 4, 5}, {6, 5, 5},   {7, 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        const double t = c.frame / 24.0;
        // With 6 samples, frames before frame 1 clamp to index 0, and frames past frame 6 clamp to
        // index 5. Frame 3.4 lies between index 2 (frame 3) and index 3 (frame 4) and is nearer
        // the earlier one. Frame 4.9999 floors to 4, not 3, because it is within snapping distance
        // of frame 5.
        EXPECT_EQ(ts.floorIndex(t, 6), c.floor);
        EXPECT_EQ(ts.nearIndex(t, 6), c.near);
    }
}

TEST(TimeSampling, AcyclicNearestBreaksTiesTowardsEarlier)
{
    // acyclicTimePerCycle marks the stored times as the exact sample times, one per index.
    const TimeSampling ts(abcread::acyclicTimePerCycle(), {0, 0.05, 0.3, 0.31, 1});
    EXPECT_EQ(ts.kind(), TimeSamplingKind::Acyclic);
    const IndexCase cases[] = {
        {0.02, 0, 0},  {0.025, 0, 0},      {0.0250001, 0, 1}, {0.175, 1, 1},
        {0.305, 2, 2}, {0.30500001, 2, 3}, {2, 4, 4},         {0.3, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // 0.025 is exactly midway between 0 and 0.05 and gives 0, while 0.0250001 gives 1. The
        // same happens at 0.305, between 0.3 and 0.31. Time 2 lies past the last stored time and
        // clamps to index 4.
        EXPECT_EQ(ts.floorIndex(c.time, 5), c.floor);
        EXPECT_EQ(ts.nearIndex(c.time, 5), c.near);
    }
}

TEST(TimeSampling, CyclicRepeatsItsPatternEveryCycle)
{
    // Three times inside a period of 0.04 give Cyclic sampling. Sample i is at times[i % 3] + (i /
    // 3) × 0.04; for example, index 4 is at 0.01 + 0.04 = 0.05.
    const TimeSampling ts(0.04, {0, 0.01, 0.02});
    EXPECT_EQ(ts.kind(), TimeSamplingKind::Cyclic);
    const double times[] = {0, 0.01, 0.02, 0.04, 0.05, 0.06, 0.08};
    for (std::int64_t i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(ts.sampleTime(i), times[i]) << i;
    const IndexCase cases[] = {{0.02, 2, 2}, {0.039999, 2, 3}, {0.0599999, 5, 5}, {0.1, 6, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // 0.039999 lies between index 2 (0.02) and index 3 (0.04) and is nearer 3. 0.0599999
        // floors to 5 (0.06) by snapping. 0.1 lies past index 6 (0.08) and clamps to 6.
        EXPECT_EQ(ts.floorIndex(c.time, 7), c.floor);
        EXPECT_EQ(ts.nearIndex(c.time, 7), c.near);
    }
}

TEST(TimeSampling, CeilPicksTheNextSampleUnlessOnOne)
{
    const TimeSampling ts(abcread::acyclicTimePerCycle(), {0, 0.05, 0.3, 0.31, 1});
    // A time before the first sample clamps to 0. 0.02 rounds up to index 1 (0.05), and 0.05,
    // which is already on a sample, stays at 1.
    EXPECT_EQ(ts.ceilIndex(-1, 5), 0);
    EXPECT_EQ(ts.ceilIndex(0.02, 5), 1);
    EXPECT_EQ(ts.ceilIndex(0.05, 5), 1);
    EXPECT_EQ(ts.ceilIndex(0.3000001, 5), 2); // within the snapping distance of 0.3
    EXPECT_EQ(ts.ceilIndex(5, 5), 4);
}

TEST(TimeSampling, RejectsInvalidDefinitions)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        double timePerCycle;
        std::vector<double> times;
    } cases[] = {
        {"no stored times", 1.0, {}},
        {"zero period", 0.0, {0.0}},
        {"negative period", -1.0 / 24.0, {0.0}},
        {"NaN period", nan, {0.0}},
        {"infinite period", inf, {0.0}},
        {"NaN time", abcread::acyclicTimePerCycle(), {0.0, nan}},
        {"infinite time", 1.0, {inf}},
        {"decreasing times", abcread::acyclicTimePerCycle(), {0.0, 1.0, 0.5}},
        {"repeated time", abcread::acyclicTimePerCycle(), {0.0, 0.0}},
        {"cycle longer than its period", 0.01, {0.0, 0.02}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each definition must throw when constructed. Stored times must be finite and strictly
        // increasing, and the period must be finite, positive and no shorter than the span of the
        // times: 0.02 exceeds 0.01.
        EXPECT_THROW(TimeSampling(c.timePerCycle, c.times), abcread::Error);
    }
}

TEST(TimeSampling, AcyclicIndexBeyondItsTimesThrows)
{
    const TimeSampling ts(abcread::acyclicTimePerCycle(), {0, 1});
    // Acyclic sampling has exactly as many samples as stored times, so index 2 of two times throws
    // instead of extrapolating.
    EXPECT_THROW(ts.sampleTime(2), abcread::Error);
    // A property claiming more samples than its sampling has times cannot be resolved.
    EXPECT_THROW(ts.nearIndex(0.5, 3), abcread::Error);
}

TEST(SampleSelector, ClampsAndReportsMissingSamples)
{
    const TimeSampling ts(1.0 / 24.0, {1.0 / 24.0});
    // With zero samples the selector returns -1. Times and indices outside the range clamp to 0 or
    // 47, and a NaN time gives 0.
    EXPECT_EQ(SampleSelector(0.5).indexFor(ts, 0), -1);
    EXPECT_EQ(SampleSelector(-100.0).indexFor(ts, 48), 0);
    EXPECT_EQ(SampleSelector(100.0).indexFor(ts, 48), 47);
    EXPECT_EQ(SampleSelector(std::numeric_limits<double>::quiet_NaN()).indexFor(ts, 48), 0);
    EXPECT_EQ(SampleSelector::atIndex(99).indexFor(ts, 48), 47);
    EXPECT_EQ(SampleSelector::atIndex(-5).indexFor(ts, 48), 0);
    // 1.5/24 lies between sample 0 (1/24) and sample 1 (2/24). The Floor rule gives 0, while the
    // default rule gives 1, as nearIndex does for the uniform case above.
    EXPECT_EQ(SampleSelector(1.5 / 24.0, abcread::SampleRule::Floor).indexFor(ts, 48), 0);
    EXPECT_EQ(SampleSelector(1.5 / 24.0).indexFor(ts, 48), 1);
    // A constant property gives its single value at every time.
    EXPECT_EQ(SampleSelector(7.0).indexFor(ts, 1), 0);
}

} // namespace
