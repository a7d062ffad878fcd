/*
 * Turns a legacy flat key list into per-key curve arrays. KeyCursor walks the list entry by entry.
 * decodeLegacyKeys reads each key's time, value and interpolation letter, then the extra entries
 * that letter calls for. It appends one time, one value, one flag word, four attribute floats and
 * a reference count of 1 per key. A key cut short, an unknown letter or a leftover entry fails the
 * whole decode with a reason, and curve then already holds the keys decoded before the failure.
 */
#include "LegacyKeys.h"

#include <bit>
#include <cmath>

namespace fbxr {
namespace {

// Bits OR-ed into each key's attrFlags; which ones a key gets depends on its letters.
constexpr std::int32_t kConstant = 0x2;
constexpr std::int32_t kLinear = 0x4;
constexpr std::int32_t kCubic = 0x8;
constexpr std::int32_t kConstantNext = 0x100;
constexpr std::int32_t kUserTangent = 0x400;
constexpr std::int32_t kTimeIndependent = 0x2000;
constexpr std::int32_t kProgressiveClamp = 0x4000;
constexpr std::int32_t kWeightedRight = 0x01000000;
constexpr std::int32_t kWeightedNextLeft = 0x02000000;

// Weights travel packed in 0.0001 units, 16 bits each.
std::uint32_t packWeight(double w)
{
    // Example: 0.3333 becomes 3333 units, and 7.0 becomes 70000, which is capped to 65535. Zero,
    // negative and NaN weights give 0, since the negated test also fails for NaN.
    const double units = std::round(w * 10000.0);
    if (!(units > 0.0))
        return 0;
    return units > 65535.0 ? 65535u : static_cast<std::uint32_t>(units);
}

class KeyCursor {
public:
    KeyCursor(const NumberArray& key) : key_(key) {}
    // pos_ never passes key_.size() because next checks has(1) before advancing, so the
    // subtraction cannot wrap.
    bool has(std::size_t n) const { return key_.size() - pos_ >= n; }
    bool next(Number& out)
    {
        if (!has(1))
            return false;
        out = key_[pos_++];
        return true;
    }
    bool letter(char& out)
    {
        Number n;
        if (!next(n))
            return false;
        // Codes outside 0..127 become '\0'. No interpolation or slope branch accepts that, so such
        // a letter fails as unknown there; as a weight marker it is simply ignored.
        out = n.i >= 0 && n.i < 128 ? static_cast<char>(n.i) : '\0';
        return true;
    }
    bool done() const { return pos_ == key_.size(); }

private:
    const NumberArray& key_;
    std::size_t pos_ = 0;
};

} // namespace

bool decodeLegacyKeys(const NumberArray& key, std::int64_t keyCount, AnimCurve& curve, std::string& reason)
{
    // Each key takes at least three entries: this bounds the count by the data that exists.
    if (keyCount < 0 || static_cast<std::uint64_t>(keyCount) > key.size() / 3) {
        // Example: a list of 10 entries allows at most 3 keys, so a KeyCount of 4 stops here.
        reason = "KeyCount does not match the Key list";
        return false;
    }
    KeyCursor cursor(key);
    for (std::int64_t k = 0; k < keyCount; ++k) {
        Number time, value;
        char interpolation = 0;
        if (!cursor.next(time) || !cursor.next(value) || !cursor.letter(interpolation)) {
            reason = "Key list ends inside a key";
            return false;
        }
        std::int32_t flags = 0;
        float rightSlope = 0.0f, nextLeftSlope = 0.0f;
        std::uint32_t weights = 0;
        if (interpolation == 'C') {
            char mode = 0;
            if (!cursor.letter(mode))
                return (reason = "Key list ends inside a key", false);
            // The letter 'n' as the constant mode adds kConstantNext; any other mode letter gives
            // a plain constant key.
            flags = kConstant | (mode == 'n' ? kConstantNext : 0);
        } else if (interpolation == 'L') {
            flags = kLinear;
        } else if (interpolation == 'U') {
            char slope = 0;
            if (!cursor.letter(slope))
                return (reason = "Key list ends inside a key", false);
            Number a, b, c;
            int markers = 1;
            // 's' and 'b' carry the key's right slope and the next key's left slope as two
            // numbers, followed by one weight marker.
            if (slope == 's' || slope == 'b') {
                if (!cursor.next(a) || !cursor.next(b))
                    return (reason = "Key list ends inside a key", false);
                flags = kCubic | kUserTangent;
                rightSlope = static_cast<float>(a.d);
                nextLeftSlope = static_cast<float>(b.d);
            } else if (slope == 'a' || slope == 'p' || slope == 't') {
                // The numbers after 'p' and 't' are read only to move past them. 't' is followed
                // by no marker, 'p' by two and 'a' by one.
                if (slope == 'p' && (!cursor.next(a) || !cursor.next(b)))
                    return (reason = "Key list ends inside a key", false);
                if (slope == 't' && (!cursor.next(a) || !cursor.next(b) || !cursor.next(c)))
                    return (reason = "Key list ends inside a key", false);
                markers = slope == 't' ? 0 : (slope == 'p' ? 2 : 1);
                // Automatic slopes; the first key starts flat.
                flags = k == 0 ? (kCubic | kUserTangent) : (kCubic | kTimeIndependent | kProgressiveClamp);
            } else {
                reason = "Unknown slope letter in Key list";
                return false;
            }
            // A marker other than 'a', 'r' or 'l' takes no entries and changes nothing. 'r' fills
            // the low 16 bits of weights and 'l' the high 16, so a later marker keeps the half an
            // earlier one set.
            for (int m = 0; m < markers; ++m) {
                char marker = 0;
                if (!cursor.letter(marker))
                    return (reason = "Key list ends inside a key", false);
                Number w1, w2;
                if (marker == 'a') {
                    if (!cursor.next(w1) || !cursor.next(w2))
                        return (reason = "Key list ends inside a key", false);
                    flags |= kWeightedRight | kWeightedNextLeft;
                    weights = packWeight(w1.d) | (packWeight(w2.d) << 16);
                } else if (marker == 'r') {
                    if (!cursor.next(w1))
                        return (reason = "Key list ends inside a key", false);
                    flags |= kWeightedRight;
                    weights = (weights & 0xFFFF0000u) | packWeight(w1.d);
                } else if (marker == 'l') {
                    if (!cursor.next(w1))
                        return (reason = "Key list ends inside a key", false);
                    flags |= kWeightedNextLeft;
                    weights = (weights & 0xFFFFu) | (packWeight(w1.d) << 16);
                }
            }
        } else {
            reason = "Unknown interpolation letter in Key list";
            return false;
        }
        // Each key adds four attrData floats: right slope, next-left slope, the packed weights
        // reinterpreted bit for bit as a float, and 0.
        curve.keyTime.push_back(time.i);
        curve.keyValue.push_back(value.d);
        curve.attrFlags.push_back(flags);
        curve.attrData.push_back(rightSlope);
        curve.attrData.push_back(nextLeftSlope);
        curve.attrData.push_back(std::bit_cast<float>(weights));
        curve.attrData.push_back(0.0f);
        curve.attrRefCount.push_back(1);
    }
    // Entries left over after keyCount keys fail the decode, so the list must hold exactly
    // keyCount keys.
    if (!cursor.done()) {
        reason = "Key list longer than KeyCount keys";
        return false;
    }
    return true;
}

} // namespace fbxr
