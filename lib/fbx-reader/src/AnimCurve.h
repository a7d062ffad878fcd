#pragma once
// Animation curves: decoding the key arrays of a curve object into keys with tangents, and evaluating
// a curve at a time, extrapolation included.
#include "fbxr/fbxr.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fbxr {

enum class KeyInterpolation { ConstantPrevious, ConstantNext, Linear, Cubic };

struct CurveTangent {
    float dx = 0.0f; // seconds
    float dy = 0.0f;
};

struct CurveKey {
    double time = 0.0; // seconds
    double value = 0.0;
    KeyInterpolation interpolation = KeyInterpolation::Linear;
    CurveTangent left;
    CurveTangent right;
};

// A curve's keys with their tangents, ready to evaluate.
struct DecodedCurve {
    std::vector<CurveKey> keys;
    Extrapolation pre;
    Extrapolation post;
    double ticksPerSecond = 46186158000.0;
};

// The five key arrays of a curve object as stored in the file.
struct CurveArrays {
    std::span<const std::int64_t> keyTime; // ticks
    std::span<const double> keyValue;
    std::span<const std::int32_t> attrFlags;
    std::span<const float> attrData; // four words per attribute
    std::span<const std::int32_t> attrRefCount;
};

// Key attribute flag bits.
namespace keyflag {
constexpr std::uint32_t Constant = 0x2;
constexpr std::uint32_t Linear = 0x4;
constexpr std::uint32_t Cubic = 0x8;
constexpr std::uint32_t ConstantNextOrAuto = 0x100;
constexpr std::uint32_t Tcb = 0x200;
constexpr std::uint32_t User = 0x400;
constexpr std::uint32_t Broken = 0x800;
constexpr std::uint32_t Clamp = 0x1000;
constexpr std::uint32_t TimeIndependent = 0x2000;
constexpr std::uint32_t ClampProgressive = 0x4000;
constexpr std::uint32_t WeightedRight = 0x01000000;
constexpr std::uint32_t WeightedNextLeft = 0x02000000;
} // namespace keyflag

// Builds the keys of `out` and sets its ticks per second (extrapolation is left as it is). On inconsistent arrays returns false with `error` describing it.
bool decodeCurve(const CurveArrays& arrays, double ticksPerSecond, DecodedCurve& out, std::string& error);

// Decodes a curve object of a scene; extrapolation is taken from the curve.
bool decodeCurve(const AnimCurve& curve, double ticksPerSecond, DecodedCurve& out, std::string& error);

// The attribute of one key: flags, the two slopes (or tension/continuity for TCB keys), the bias of a
// TCB key, and the two tangent weights already unpacked (used only when the weighted bits are set).
struct KeyAttribute {
    std::uint32_t flags = 0;
    float rightSlope = 0.0f;    // or tension
    float nextLeftSlope = 0.0f; // or continuity
    float bias = 0.0f;          // TCB only
    float rightWeight = 0.0f;
    float nextLeftWeight = 0.0f;
};

// Default tangent weight of a key side.
float defaultTangentWeight();

// Builds keys from per-key times, values and attributes (shared by both curve encodings).
void buildCurveKeys(std::span<const double> timesSeconds, std::span<const double> values,
                    std::span<const KeyAttribute> attributes, std::vector<CurveKey>& keys);

// Value of the curve at `time` seconds; `defaultValue` when the curve has no keys.
double evaluateDecodedCurve(const DecodedCurve& curve, double time, double defaultValue);

} // namespace fbxr
