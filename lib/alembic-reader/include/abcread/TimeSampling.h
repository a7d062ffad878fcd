#pragma once

#include <cstdint>
#include <vector>

namespace abcread {

enum class TimeSamplingKind { Uniform, Cyclic, Acyclic };

// The time-per-cycle value that marks an acyclic sampling (bit pattern 0x7F9FFFFFFFFFFFFF).
double acyclicTimePerCycle();

// When the samples of a property lie in time. Sample times are computed in double with fixed
// formulas, because which sample is "nearest" at a near-tie depends on their rounding.
class TimeSampling {
public:
    // Uniform, one sample per second starting at 0 (index 0 of every archive).
    TimeSampling();
    // Validates and throws Error: timePerCycle must be > 0 and finite (or the acyclic marker),
    // stored times non-empty, finite and strictly increasing, a cycle's times within one period.
    TimeSampling(double timePerCycle, std::vector<double> storedTimes);

    TimeSamplingKind kind() const { return kind_; }
    double timePerCycle() const { return timePerCycle_; }
    const std::vector<double>& storedTimes() const { return storedTimes_; }

    // Time of sample index i (i >= 0; for acyclic samplings i must be below the stored-time count,
    // otherwise Error).
    double sampleTime(std::int64_t index) const;

    // Index choice for a property with numSamples samples; each returns 0 when numSamples < 1.
    std::int64_t floorIndex(double time, std::int64_t numSamples) const;
    std::int64_t ceilIndex(double time, std::int64_t numSamples) const;
    std::int64_t nearIndex(double time, std::int64_t numSamples) const;

private:
    // Floor index together with the time computed for it (the nearest rule compares against it).
    std::int64_t floorWithTime(double time, std::int64_t numSamples, double& floorTime) const;

    TimeSamplingKind kind_ = TimeSamplingKind::Uniform;
    double timePerCycle_ = 1.0;
    std::vector<double> storedTimes_{0.0};
};

enum class SampleRule { Floor, Ceil, Near };

// Which sample to read: either a fixed index or a time with a rule (nearest by default).
class SampleSelector {
public:
    SampleSelector() = default; // index 0
    explicit SampleSelector(double time, SampleRule rule = SampleRule::Near);
    static SampleSelector atIndex(std::int64_t index);

    // The index this selector picks for a property, clamped to [0, numSamples - 1];
    // -1 when the property has no samples (reading it then fails).
    std::int64_t indexFor(const TimeSampling& sampling, std::int64_t numSamples) const;

    bool usesTime() const { return usesTime_; }
    double time() const { return time_; }
    SampleRule rule() const { return rule_; }

private:
    bool usesTime_ = false;
    std::int64_t index_ = 0;
    double time_ = 0.0;
    SampleRule rule_ = SampleRule::Near;
};

} // namespace abcread
