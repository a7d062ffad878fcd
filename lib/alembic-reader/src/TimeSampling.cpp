/*
 * Maps sample indices to times, and times back to indices, for three kinds of sampling chosen at
 * construction. Uniform sampling is one stored time plus a fixed step. Cyclic sampling is several
 * stored times repeated every timePerCycle. Acyclic sampling is the stored times themselves,
 * marked by a reserved timePerCycle bit pattern. floorWithTime is the core lookup: floorIndex,
 * ceilIndex and nearIndex build on it, and SampleSelector turns a time with a rule, or a plain
 * index, into an index clamped to the available samples.
 */
#include "abcread/TimeSampling.h"

#include "abcread/Error.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

namespace abcread {

namespace {

// Two times closer than this are the same sample time.
constexpr double kTimeEpsilon = 1e-5;

// Used wherever two times or a cycle fraction should count as equal despite rounding, so a time a
// hair below a sample still selects that sample.
bool isClose(double a, double b)
{
    return std::abs(a - b) <= kTimeEpsilon;
}

} // namespace

double acyclicTimePerCycle()
{
    return std::bit_cast<double>(std::uint64_t{0x7F9FFFFFFFFFFFFFull});
}

TimeSampling::TimeSampling() = default;

TimeSampling::TimeSampling(double timePerCycle, std::vector<double> storedTimes)
    : timePerCycle_(timePerCycle), storedTimes_(std::move(storedTimes))
{
    // Construction keeps these invariants: at least one stored time, all finite and strictly
    // increasing. The lookups below index storedTimes_[0] without checking because of them.
    if (storedTimes_.empty())
        throw Error("time sampling without stored times");
    for (std::size_t i = 0; i < storedTimes_.size(); ++i) {
        if (!std::isfinite(storedTimes_[i]))
            throw Error("time sampling stored time " + std::to_string(i) + " is not finite");
        if (i > 0 && !(storedTimes_[i] > storedTimes_[i - 1]))
            throw Error("time sampling stored times are not strictly increasing");
    }
    const double marker = acyclicTimePerCycle();
    // Compared by bit pattern, so only exactly this marker value selects Acyclic; every other
    // value must pass the range check below.
    if (std::bit_cast<std::uint64_t>(timePerCycle) == std::bit_cast<std::uint64_t>(marker)) {
        kind_ = TimeSamplingKind::Acyclic;
        return;
    }
    // The negated form also rejects NaN, which fails both comparisons.
    if (!(timePerCycle > 0.0 && timePerCycle < marker))
        throw Error("time sampling with an invalid time per cycle");
    // With one stored time the sampling is uniform. With several it is cyclic, and the stored
    // times must fit inside one period.
    if (storedTimes_.size() == 1) {
        kind_ = TimeSamplingKind::Uniform;
    } else {
        kind_ = TimeSamplingKind::Cyclic;
        if (storedTimes_.back() - storedTimes_.front() > timePerCycle)
            throw Error("cyclic time sampling spans more than one cycle");
    }
}

double TimeSampling::sampleTime(std::int64_t index) const
{
    if (index < 0)
        throw Error("negative sample index " + std::to_string(index));
    switch (kind_) {
    // Example: stored time 1.0, period 0.5, index 4 gives 1.0 + 0.5 * 4 = 3.0.
    case TimeSamplingKind::Uniform: return storedTimes_[0] + timePerCycle_ * static_cast<double>(index);
    case TimeSamplingKind::Cyclic: {
        const auto n = static_cast<std::int64_t>(storedTimes_.size());
        // Example: stored {0, 0.25}, period 1, index 5 gives n = 2, slot 5 % 2 = 1 and cycle 5 / 2
        // = 2, so 0.25 + 2 = 2.25.
        return storedTimes_[static_cast<std::size_t>(index % n)] + timePerCycle_ * static_cast<double>(index / n);
    }
    case TimeSamplingKind::Acyclic: break;
    }
    // Acyclic times cannot be extrapolated, so an index past the stored list throws instead of
    // reading out of range.
    if (static_cast<std::uint64_t>(index) >= storedTimes_.size())
        throw Error("sample index " + std::to_string(index) + " beyond the " + std::to_string(storedTimes_.size()) +
                    " times of an acyclic time sampling");
    return storedTimes_[static_cast<std::size_t>(index)];
}

std::int64_t TimeSampling::floorWithTime(double t, std::int64_t n, double& floorTime) const
{
    // With no samples, index 0 and the first stored time are reported, without calling sampleTime.
    if (n < 1) {
        floorTime = storedTimes_[0];
        return 0;
    }
    const double first = sampleTime(0);
    // NaN and times at or before the first sample clamp to index 0, and times at or after sample n
    // - 1 clamp to it. The branches below therefore only see times strictly inside the range.
    if (t <= first || std::isnan(t)) {
        floorTime = first;
        return 0;
    }
    const double last = sampleTime(n - 1);
    if (t >= last) {
        floorTime = last;
        return n - 1;
    }
    const double period = timePerCycle_;
    const double t0 = storedTimes_[0];
    switch (kind_) {
    case TimeSamplingKind::Acyclic: {
        // Bisect for lo with T[lo] <= t < T[lo + 1]; t lies strictly inside the sampled range here.
        std::size_t lo = 0;
        std::size_t hi = storedTimes_.size() - 1;
        // Invariant: storedTimes_[lo] < t < storedTimes_[hi]. The loop stops when they are
        // neighbours, unless a midpoint hits t exactly.
        while (hi - lo > 1) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (storedTimes_[mid] == t) {
                floorTime = t;
                return static_cast<std::int64_t>(mid);
            }
            if (storedTimes_[mid] < t)
                lo = mid;
            else
                hi = mid;
        }
        // A time within epsilon of the next sample counts as that sample rather than the one
        // before.
        if (isClose(t, storedTimes_[lo + 1])) {
            floorTime = storedTimes_[lo + 1];
            return static_cast<std::int64_t>(lo + 1);
        }
        floorTime = storedTimes_[lo];
        return static_cast<std::int64_t>(lo);
    }
    case TimeSamplingKind::Uniform: {
        // Truncation may land one step off through rounding, so the checks below correct it.
        // Example: t0 0, period 0.5, t 1.2 gives i = 2, s = 1.0 and h = 1.5. Neither correction
        // applies, so the result is index 2 at time 1.0.
        std::int64_t i = static_cast<std::int64_t>((t - t0) / period); // t is within [first, last] here
        i = std::clamp<std::int64_t>(i, 0, n - 1);
        const double s = t0 + period * static_cast<double>(i);
        const double h = t0 + period * static_cast<double>(i + 1);
        // Step back when the computed sample lies clearly after t; step forward when t is within
        // epsilon of the next sample.
        if (s > t && i > 0 && !isClose(t, s))
            --i;
        else if (i < n - 1 && isClose(t, h))
            ++i;
        floorTime = t0 + period * static_cast<double>(i);
        return i;
    }
    case TimeSamplingKind::Cyclic: {
        const auto perCycle = static_cast<std::int64_t>(storedTimes_.size());
        // c counts cycles since t0, and a fraction within epsilon of 1 rounds up to the next
        // cycle. The base is k * period, because stored times are absolute within the first cycle.
        const double c = (t - t0) / period;
        double integral = 0.0;
        const double fraction = std::modf(c, &integral);
        if (isClose(fraction, 1.0))
            integral += 1.0;
        const auto k = static_cast<std::int64_t>(integral);
        const double base = static_cast<double>(k) * period;
        const double rem = t - base;
        // Example: stored {0, 0.25}, period 1, t 2.3 gives k = 2, base 2 and rem 0.3. No stored
        // time reaches 0.3, so j stays 1, s = 2.25 and t > s keeps j. The result is index 2 * 2 +
        // 1 = 5 at time 2.25.
        std::int64_t j = perCycle - 1;
        for (std::int64_t q = 0; q < perCycle; ++q) {
            if (storedTimes_[static_cast<std::size_t>(q)] >= rem) {
                j = q;
                break;
            }
        }
        const double s = base + storedTimes_[static_cast<std::size_t>(j)];
        if (!isClose(t, s) && j > 0 && t < s)
            --j;
        floorTime = base + storedTimes_[static_cast<std::size_t>(j)];
        return std::clamp<std::int64_t>(perCycle * k + j, 0, n - 1);
    }
    }
    // Reached only if kind_ holds none of the listed enumerators.
    floorTime = first;
    return 0;
}

std::int64_t TimeSampling::floorIndex(double t, std::int64_t n) const
{
    double unused = 0.0;
    return floorWithTime(t, n, unused);
}

std::int64_t TimeSampling::ceilIndex(double t, std::int64_t n) const
{
    if (n < 1)
        return 0;
    if (t <= sampleTime(0) || std::isnan(t))
        return 0;
    if (t >= sampleTime(n - 1))
        return n - 1;
    double floorTime = 0.0;
    const std::int64_t f = floorWithTime(t, n, floorTime);
    // A time within epsilon of the floor sample is that sample, not a reason to move up. For
    // example, uniform sampling at 0, 0.5, 1.0 with t 0.7 gives floor 1, so ceil returns 2.
    if (f == n - 1 || isClose(t, floorTime))
        return f;
    return f + 1;
}

std::int64_t TimeSampling::nearIndex(double t, std::int64_t n) const
{
    // Only NaN is special-cased here; floorWithTime handles out-of-range times, and index n - 1
    // has no later neighbour to compare.
    if (n < 1 || std::isnan(t))
        return 0;
    double floorTime = 0.0;
    const std::int64_t f = floorWithTime(t, n, floorTime);
    if (f == n - 1)
        return f;
    const std::int64_t c = f + 1;
    // Ties go to the earlier sample.
    if (std::abs(t - floorTime) <= std::abs(sampleTime(c) - t))
        return f;
    return c;
}

SampleSelector::SampleSelector(double time, SampleRule rule) : usesTime_(true), time_(time), rule_(rule) {}

SampleSelector SampleSelector::atIndex(std::int64_t index)
{
    SampleSelector sel;
    sel.index_ = index;
    return sel;
}

std::int64_t SampleSelector::indexFor(const TimeSampling& sampling, std::int64_t numSamples) const
{
    // -1 signals that there is no sample to read. Otherwise both time lookups and plain indices
    // are clamped into [0, numSamples - 1], so an index of 99 on 10 samples gives 9.
    if (numSamples < 1)
        return -1;
    std::int64_t index = index_;
    if (usesTime_) {
        switch (rule_) {
        case SampleRule::Floor: index = sampling.floorIndex(time_, numSamples); break;
        case SampleRule::Ceil: index = sampling.ceilIndex(time_, numSamples); break;
        case SampleRule::Near: index = sampling.nearIndex(time_, numSamples); break;
        }
    }
    return std::clamp<std::int64_t>(index, 0, numSamples - 1);
}

} // namespace abcread
