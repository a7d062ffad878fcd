/*
 * Turns a curve's stored key arrays into keys with Bézier tangents and evaluates them at a time.
 * decodeCurve expands the shared key attributes into one attribute per key and converts tick times
 * to seconds. buildCurveKeys then walks the keys in order, choosing each key's interpolation and
 * its left and right tangent from the flags, with AutoContext supplying automatic slopes.
 * evaluateDecodedCurve either holds a single key, extrapolates outside the key range, or calls
 * evaluateInside to interpolate between the bracketing keys. Keys are expected sorted by time,
 * because upper_bound and the extrapolation both treat the first and last key as the ends.
 */
#include "AnimCurve.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace fbxr {

namespace {

// Tangent weight for any side without an explicit weight; a tangent's dx is this fraction of the
// gap to the neighbouring key.
const float kDefaultWeight = 0.333333f;

double signOf(double v)
{
    // Zero counts as positive, so a zero bias or difference still yields a push direction.
    return v < 0.0 ? -1.0 : 1.0;
}

// View of key i and its neighbours for automatic tangents: tp/vp, tc/vc and tx/vx are the time and
// value of the previous, current and next key, so i must have a neighbour on each side that is
// read. wL and wR are the weights of the current key's two sides.
struct AutoContext {
    const std::vector<CurveKey>& keys;
    std::size_t i;
    std::uint32_t flags;
    float wL, wR;
    double tp() const { return keys[i - 1].time; }
    double vp() const { return keys[i - 1].value; }
    double tc() const { return keys[i].time; }
    double vc() const { return keys[i].value; }
    double tx() const { return keys[i + 1].time; }
    double vx() const { return keys[i + 1].value; }
    bool has(std::uint32_t bit) const { return (flags & bit) != 0; }

    double biasPush(double bias) const
    {
        // Bias is a percentage, so beta is a fraction; only beyond 5 (bias above 500) is an extra
        // quadratic push added, e.g. bias 700 adds (7 - 5)^2 * 40 = 160 to the slope, signed like
        // the bias.
        const double beta = std::fabs(bias) / 100.0;
        if (has(keyflag::TimeIndependent) || !(beta - 5.0 > 0.0))
            return 0.0;
        return (beta - 5.0) * (beta - 5.0) * signOf(bias) * 40.0;
    }

    float both(double bias) const
    {
        // With Clamp, a key whose value equals either neighbour gets a flat tangent.
        if (has(keyflag::Clamp) && std::min(std::fabs(vp() - vc()), std::fabs(vx() - vc())) <= 0.0)
            return 0.0f;
        // Start from the chord slope between the two neighbours; without TimeIndependent it is
        // averaged with a blend of the one-sided slopes weighted by where the key sits in time,
        // e.g. keys at 0, 1 and 4 give delta 0.25, so the left slope counts 0.75 and the right
        // 0.25 in that blend.
        double g = (vx() - vp()) / (tx() - tp());
        if (!has(keyflag::TimeIndependent)) {
            const double gl = (vc() - vp()) / (tc() - tp());
            const double gr = (vx() - vc()) / (tx() - tc());
            const double delta = (tc() - tp()) / (tx() - tp());
            g = g * 0.5 + (gl * (1.0 - delta) + gr * delta) * 0.5;
            const double beta = std::fabs(bias) / 100.0;
            if (beta > 0.0001) {
                // Positive bias leans the slope by beta toward the right-hand slope, negative
                // toward the left; the push beyond 5 follows the direction of that change, or the
                // bias sign when the change is negligible.
                const double target = bias > 0.0 ? gr : gl;
                const double diff = target - g;
                g = g * (1.0 - beta) + target * beta;
                if (beta - 5.0 > 0.0) {
                    const double sigma = std::fabs(diff) <= 0.00001 ? signOf(bias) : signOf(diff);
                    g += (beta - 5.0) * (beta - 5.0) * sigma * 40.0;
                }
            }
        }
        // ClampProgressive caps the slope so that neither handle's height (slope times wL or wR
        // times the gap) exceeds the value change to that neighbour; a cap pointing the other way,
        // or a NaN cap, becomes zero through the negated comparisons, which flattens the tangent.
        if (has(keyflag::ClampProgressive)) {
            const double sigma = g >= 0.0 ? 1.0 : -1.0;
            const double dl = wL * (tc() - tp());
            const double dr = wR * (tx() - tc());
            double lmax = dl > 0.0 ? sigma * (vc() - vp()) / dl : 0.0;
            double rmax = dr > 0.0 ? sigma * (vx() - vc()) / dr : 0.0;
            if (!(lmax >= 0.0))
                lmax = 0.0;
            if (!(rmax >= 0.0))
                rmax = 0.0;
            g = sigma * std::min({sigma * g, lmax, rmax});
        }
        return static_cast<float>(g);
    }

    // Slope for a key with only one neighbour: the chord slope to it plus any large-bias push;
    // ClampProgressive always flattens such a key, and Clamp flattens it when the value does not
    // change.
    float oneSided(double dv, double dt, double bias) const
    {
        if (has(keyflag::ClampProgressive))
            return 0.0f;
        if (has(keyflag::Clamp) && std::fabs(dv) <= 0.0)
            return 0.0f;
        return static_cast<float>(dv / dt + biasPush(bias));
    }
    float left(double bias) const { return oneSided(vc() - vp(), tc() - tp(), bias); }
    float right(double bias) const { return oneSided(vx() - vc(), tx() - tc(), bias); }
};

double evaluateInside(const std::vector<CurveKey>& keys, double time)
{
    // upper_bound returns the first key strictly later than time, so the key before it is the last
    // one at or before time; times before the first or after the last key hold the end values.
    auto it = std::upper_bound(keys.begin(), keys.end(), time, [](double t, const CurveKey& k) { return t < k.time; });
    if (it == keys.begin())
        return it->value;
    if (it == keys.end())
        return keys.back().value;
    const CurveKey& next = *it;
    const CurveKey& key = *(it - 1);
    if (key.time == time)
        return key.value;

    // u is the fraction of the way from key to next, in [0, 1).
    const double r = 1.0 / (next.time - key.time);
    const double u = (time - key.time) * r;
    switch (key.interpolation) {
    case KeyInterpolation::ConstantPrevious: return key.value;
    case KeyInterpolation::ConstantNext: return next.value;
    case KeyInterpolation::Linear: return key.value * (1.0 - u) + next.value * u;
    case KeyInterpolation::Cubic: break;
    }

    // Cubic segments are Béziers in both time and value; x1 and x2 are the normalised times of the
    // two inner handles and a, b, c the coefficients of x(s). With handles of exactly one third
    // and two thirds, a = b = 0 and c = 1, so x(s) = s and s equals u.
    const double x1 = key.right.dx * r;
    const double x2 = 1.0 - next.left.dx * r;
    const double a = (3.0 * x1 - 3.0 * x2) + 1.0;
    const double b = (3.0 * x2 - 3.0 * x1) - 3.0 * x1;
    const double c = 3.0 * x1;
    double s = u;
    // One Newton step toward x(s) = u; it returns the error measured before the step.
    auto step = [&]() {
        const double s2 = s * s, s3 = s2 * s;
        const double e = ((a * s3 + b * s2) + c * s) - u;
        s = s - e / (((3.0 * a) * s2 + (2.0 * b) * s) + c);
        return e;
    };
    const double tolerance = 8.881784197001252e-16;
    // Three steps always run, then up to four rounds of two more while the last error exceeds the
    // tolerance, eleven steps at most; a NaN error keeps looping until the rounds run out.
    step();
    step();
    double e = step();
    for (int round = 0; round < 4 && !(std::fabs(e) <= tolerance); ++round) {
        step();
        e = step();
    }
    // The value Bézier uses the key values as ends and the handle dy offsets for its inner control
    // points, evaluated at the solved s.
    const double y0 = key.value, y3 = next.value;
    const double y1 = y0 + key.right.dy;
    const double y2 = y3 - next.left.dy;
    const double t = 1.0 - s;
    const double t2 = t * t, t3 = t2 * t;
    const double s2 = s * s, s3 = s2 * s;
    return (t3 * y0 + 3.0 * ((t2 * s) * y1 + (t * s2) * y2)) + s3 * y3;
}

double extrapolate(const DecodedCurve& curve, double time, bool before)
{
    const std::vector<CurveKey>& keys = curve.keys;
    const Extrapolation& ex = before ? curve.pre : curve.post;
    // before selects the first key and the pre settings, otherwise the last key and the post
    // settings.
    const CurveKey& K = before ? keys.front() : keys.back();
    switch (ex.mode) {
    case ExtrapolationMode::Constant: return K.value;
    case ExtrapolationMode::Slope: {
        // Slope extends the end key's outward handle as a straight line: the first key's right
        // handle, the last key's left handle.
        const CurveTangent& tan = before ? K.right : K.left;
        return K.value + tan.dy * ((time - K.time) / tan.dx);
    }
    default: break;
    }
    // The remaining modes cycle the key range; a repetition of zero holds the end value and a
    // negative one repeats without limit.
    if (ex.repetition == 0)
        return K.value;

    // Cycle arithmetic runs in ticks with the ends rounded to whole ticks; d is the distance
    // beyond the end and D the span, and a span under one tick holds the end value.
    const double s = curve.ticksPerSecond;
    const double t0 = std::rint(keys.front().time * s);
    const double t1 = std::rint(keys.back().time * s);
    const double t = time * s;
    const double d = before ? t0 - t : t - t1;
    const double D = t1 - t0;
    if (!(D >= 1.0))
        return K.value;
    // n counts whole spans passed and m is the offset into the current one, e.g. keys at 0 s and 1
    // s and a time of 2.5 s give n = 1 and m = 0.5 D; once n reaches the repetition count, the
    // position is pinned to the end of the last allowed cycle.
    double n = std::floor(d / D);
    double m = d - n * D;
    if (ex.repetition > 0 && n >= ex.repetition) {
        n = ex.repetition - 1;
        m = D;
    }
    // Mirror plays cycles with even n backwards, including the first one past the end.
    if (ex.mode == ExtrapolationMode::Mirror && n * 0.5 - std::floor(n * 0.5) <= 0.25)
        m = D - m;
    // Before the range, the offset is counted back from the last key so cycles extend leftward
    // from the first key.
    if (before)
        m = D - m;
    double value = evaluateInside(keys, (t0 + m) / s);
    // RepeatRelative shifts a cycle by the curve's total value change times n + 1, e.g. first
    // value 0, last 2 and n = 1 add 4 after the end and subtract 4 before it.
    if (ex.mode == ExtrapolationMode::RepeatRelative) {
        const double shift = (keys.back().value - keys.front().value) * (n + 1.0);
        value += before ? -shift : shift;
    }
    return value;
}

} // namespace

float defaultTangentWeight()
{
    return kDefaultWeight;
}

void buildCurveKeys(std::span<const double> times, std::span<const double> values,
                    std::span<const KeyAttribute> attributes, std::vector<CurveKey>& keys)
{
    // Extra entries in any of the three spans are ignored; all times and values are filled first
    // so tangent work can read the next key.
    const std::size_t n = std::min({times.size(), values.size(), attributes.size()});
    keys.assign(n, CurveKey{});
    for (std::size_t i = 0; i < n; ++i) {
        keys[i].time = times[i];
        keys[i].value = values[i];
    }

    // sL and wL hold the current key's left slope and weight, handed over from the previous key's
    // next-left fields; prevTime starts at 0, so a first key later than 0 gets a left handle
    // reaching back to time 0.
    float sL = 0.0f;
    float wL = kDefaultWeight;
    double prevTime = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        CurveKey& key = keys[i];
        const KeyAttribute& attr = attributes[i];
        const std::uint32_t flags = attr.flags;
        const bool hasNext = i + 1 < n;
        const double nextTime = hasNext ? keys[i + 1].time : key.time;

        float sR = attr.rightSlope;
        float wR = kDefaultWeight;
        // sR/wR are this key's right side and sLn/wLn the next key's left side; weights stay
        // default unless the matching weighted bit is set.
        float sLn = attr.nextLeftSlope;
        float wLn = kDefaultWeight;
        if (flags & keyflag::WeightedRight)
            wR = attr.rightWeight;
        if (flags & keyflag::WeightedNextLeft)
            wLn = attr.nextLeftWeight;

        // Constant keys step: with ConstantNextOrAuto the next value applies at once, otherwise
        // the value holds until the next key; their tangents are flat with default weights.
        if (flags & keyflag::Constant) {
            key.interpolation = (flags & keyflag::ConstantNextOrAuto) ? KeyInterpolation::ConstantNext
                                                                      : KeyInterpolation::ConstantPrevious;
            wR = wLn = kDefaultWeight;
            sR = sLn = 0.0f;
        } else if (flags & keyflag::Cubic) {
            key.interpolation = KeyInterpolation::Cubic;
            // TCB keys read tension, continuity and bias from the slope and bias words; gL and gR
            // are the chord slopes to the neighbours, and f is 0.5 except at an end key or a
            // repeated time, where only one chord exists.
            if (flags & keyflag::Tcb) {
                double gL = 0.0, gR = 0.0;
                bool edge = false;
                if (i > 0 && key.time > prevTime)
                    gL = (key.value - keys[i - 1].value) / (key.time - prevTime);
                else
                    edge = true;
                if (hasNext && nextTime > key.time)
                    gR = (keys[i + 1].value - key.value) / (nextTime - key.time);
                else
                    edge = true;
                const double f = edge ? 1.0 : 0.5;
                const double T = attr.rightSlope, Cc = attr.nextLeftSlope, Bs = attr.bias;
                const double a00 = f * (1.0 - T) * (1.0 + Bs) * (1.0 - Cc);
                const double a01 = f * (1.0 - T) * (1.0 - Bs) * (1.0 + Cc);
                const double a10 = f * (1.0 - T) * (1.0 + Bs) * (1.0 + Cc);
                const double a11 = f * (1.0 - T) * (1.0 - Bs) * (1.0 - Cc);
                sL = static_cast<float>(a00 * gL + a01 * gR);
                sR = static_cast<float>(a10 * gL + a11 * gR);
                sLn = 0.0f;
                wLn = kDefaultWeight;
            } else if (!(flags & keyflag::User)) {
                const bool prevOk = i > 0 && keys[i - 1].time < key.time;
                const bool nextOk = hasNext && nextTime > key.time;
                const AutoContext ctx{keys, i, flags, wL, wR};
                if (prevOk && nextOk) {
                    // When those two nearly cancel, both sides share the slope computed with the
                    // right bias; otherwise each side is computed with its own bias, so the sides
                    // can differ.
                    if (std::fabs(static_cast<float>(sL + sR)) <= 0.0001f) {
                        sL = sR = ctx.both(sR);
                    } else {
                        const float newL = ctx.both(-static_cast<double>(sL));
                        const float newR = ctx.both(sR);
                        sL = newL;
                        sR = newR;
                    }
                } else if (prevOk) {
                    sL = sR = ctx.left(-static_cast<double>(sL));
                } else if (nextOk) {
                    sL = sR = ctx.right(sR);
                } else {
                    // A key with no usable neighbour, such as a lone key or one whose neighbours
                    // share its time, is flat.
                    sL = sR = 0.0f;
                }
            }
        } else {
            // Linear keys store the chord slope to the next key on both this key's right and the
            // next key's left, so the cubic evaluation of neighbours stays consistent.
            key.interpolation = KeyInterpolation::Linear;
            wR = wLn = kDefaultWeight;
            if (hasNext && nextTime > key.time) {
                sR = sLn = static_cast<float>((keys[i + 1].value - key.value) / (nextTime - key.time));
            } else {
                sR = sLn = 0.0f;
            }
        }

        // Handles need a positive gap; a key sharing its time with a neighbour keeps a zero handle
        // on that side.
        if (key.time > prevTime) {
            key.left.dx = static_cast<float>(wL * (key.time - prevTime));
            key.left.dy = key.left.dx * sL;
        }
        if (hasNext && nextTime > key.time) {
            key.right.dx = static_cast<float>(wR * (nextTime - key.time));
            key.right.dy = key.right.dx * sR;
        }

        // Hand this key's next-left slope and weight on to the following key.
        sL = sLn;
        wL = wLn;
        prevTime = key.time;
    }
}

// Checks that values match times and that the three attribute arrays agree, with four data words
// per flag, before expanding the shared attributes to one per key.
bool decodeCurve(const CurveArrays& a, double ticksPerSecond, DecodedCurve& out, std::string& error)
{
    const std::size_t n = a.keyTime.size();
    const std::size_t m = a.attrFlags.size();
    if (a.keyValue.size() != n) {
        error =
            "KeyValueFloat has " + std::to_string(a.keyValue.size()) + " entries for " + std::to_string(n) + " keys";
        return false;
    }
    if (a.attrRefCount.size() != m || a.attrData.size() != 4 * m) {
        error = "key attribute arrays disagree in length (" + std::to_string(m) + " flags, " +
                std::to_string(a.attrData.size()) + " data words, " + std::to_string(a.attrRefCount.size()) +
                " reference counts)";
        return false;
    }

    std::vector<KeyAttribute> attributes(n);
    std::vector<double> times(n);
    std::size_t attr = 0;
    // left counts how many more keys the current attribute covers; counts are read as unsigned
    // 32-bit and zero counts are skipped, e.g. counts 2, 0, 1 give keys 0 and 1 attribute 0 and
    // key 2 attribute 2, and running out of attributes before the keys is an error.
    std::uint64_t left = m > 0 ? static_cast<std::uint32_t>(a.attrRefCount[0]) : 0;
    for (std::size_t i = 0; i < n; ++i) {
        while (left == 0) {
            if (++attr >= m) {
                error = "key attribute reference counts cover only " + std::to_string(i) + " of " + std::to_string(n) +
                        " keys";
                return false;
            }
            left = static_cast<std::uint32_t>(a.attrRefCount[attr]);
        }
        --left;
        KeyAttribute& k = attributes[i];
        k.flags = static_cast<std::uint32_t>(a.attrFlags[attr]);
        k.rightSlope = a.attrData[4 * attr + 0];
        k.nextLeftSlope = a.attrData[4 * attr + 1];
        k.bias = a.attrData[4 * attr + 2];
        // Weights are packed as two 16-bit fixed-point numbers in the third data word.
        const std::uint32_t packed = std::bit_cast<std::uint32_t>(a.attrData[4 * attr + 2]);
        k.rightWeight = static_cast<float>(packed & 0xFFFFu) * 0.0001f;
        k.nextLeftWeight = static_cast<float>(packed >> 16) * 0.0001f;
        // Times become seconds here, so buildCurveKeys and evaluation work in seconds while
        // extrapolation converts back to ticks.
        times[i] = static_cast<double>(a.keyTime[i]) / ticksPerSecond;
    }

    out.ticksPerSecond = ticksPerSecond;
    buildCurveKeys(times, a.keyValue, attributes, out.keys);
    return true;
}

bool decodeCurve(const AnimCurve& curve, double ticksPerSecond, DecodedCurve& out, std::string& error)
{
    // The extrapolation settings are copied from the curve before decoding, since the array
    // overload leaves them untouched.
    const CurveArrays arrays{curve.keyTime, curve.keyValue, curve.attrFlags, curve.attrData, curve.attrRefCount};
    out.pre = curve.preExtrapolation;
    out.post = curve.postExtrapolation;
    return decodeCurve(arrays, ticksPerSecond, out, error);
}

double evaluateCurve(const Scene& scene, const AnimCurve& curve, double time, double defaultValue)
{
    DecodedCurve decoded;
    std::string error;
    // The curve is decoded again on every call; a decode failure yields defaultValue.
    if (!decodeCurve(curve, scene.ticksPerSecond, decoded, error))
        return defaultValue;
    return evaluateDecodedCurve(decoded, time, defaultValue);
}

double evaluateDecodedCurve(const DecodedCurve& curve, double time, double defaultValue)
{
    const std::vector<CurveKey>& keys = curve.keys;
    if (keys.empty())
        return defaultValue;
    // A single key is constant everywhere, whatever the extrapolation settings; times exactly at
    // the first or last key fall through to evaluateInside.
    if (keys.size() == 1)
        return keys.front().value;
    if (time < keys.front().time)
        return extrapolate(curve, time, true);
    if (time > keys.back().time)
        return extrapolate(curve, time, false);
    return evaluateInside(keys, time);
}

} // namespace fbxr
