/*
 * Carries out the stepped sort: start takes over the two lists and sizes the output buffers and
 * the per-part digit table. Each pass then counts every part, turns the counts into positions,
 * places every part's pairs and swaps the buffers. sortNearestFirst calls these steps in that
 * order on one thread.
 */
#include "render/NearestFirstSort.h"

#include <algorithm>
#include <utility>

void NearestFirstSort::start(std::vector<std::uint32_t> keys, std::vector<int> values)
{
    _keys = std::move(keys);
    _values = std::move(values);
    _keysOut.resize(_keys.size());
    _valuesOut.resize(_values.size());
    // The part count is rounded up: 65536 keys make one part, and 65537 make two.
    _parts = (_keys.size() + kPartSize - 1) / kPartSize;
    _start.assign(_parts * kDigits, 0);
}

void NearestFirstSort::countPart(int pass, std::size_t part)
{
    std::size_t* const counts = _start.data() + part * kDigits;
    // The counts are cleared each pass because layOut has turned the last pass's counts into
    // positions.
    std::fill(counts, counts + kDigits, 0);
    const std::size_t end = std::min(_keys.size(), (part + 1) * kPartSize);
    for (std::size_t i = part * kPartSize; i < end; ++i)
        ++counts[digit(_keys[i], pass)];
}

void NearestFirstSort::layOut(int)
{
    std::size_t total = 0;
    _skip = false;
    for (std::size_t d = 0; d < kDigits; ++d) {
        const std::size_t digitStart = total;
        // Digit-major and then part order puts part 0's keys with a digit ahead of part 1's, so
        // input order holds among equal digits.
        for (std::size_t part = 0; part < _parts; ++part) {
            std::size_t& slot = _start[part * kDigits + d];
            const std::size_t count = slot;
            slot = total;
            total += count;
        }
        // When one digit holds every key, the pass would leave the order as it is. The test total
        // > digitStart keeps an empty list from counting as that case.
        _skip = _skip || (total > digitStart && total - digitStart == _keys.size());
    }
}

void NearestFirstSort::placePart(int pass, std::size_t part)
{
    if (_skip)
        return;
    std::size_t* const next = _start.data() + part * kDigits;
    const std::size_t end = std::min(_keys.size(), (part + 1) * kPartSize);
    for (std::size_t i = part * kPartSize; i < end; ++i) {
        // Incrementing the part's own slot places its keys that share a digit one after another,
        // in input order.
        const std::size_t at = next[digit(_keys[i], pass)]++;
        _keysOut[at] = _keys[i];
        _valuesOut[at] = _values[i];
    }
}

void NearestFirstSort::finish(int)
{
    if (_skip)
        return;
    // The swap makes the placed list current; the old buffers keep their sizes and take the next
    // pass's output.
    _keys.swap(_keysOut);
    _values.swap(_valuesOut);
}

void sortNearestFirst(std::vector<std::uint32_t>& keys, std::vector<int>& values)
{
    NearestFirstSort sort;
    sort.start(std::move(keys), std::move(values));
    for (int pass = 0; pass < NearestFirstSort::kPasses; ++pass) {
        for (std::size_t part = 0; part < sort.parts(); ++part)
            sort.countPart(pass, part);
        sort.layOut(pass);
        for (std::size_t part = 0; part < sort.parts(); ++part)
            sort.placePart(pass, part);
        sort.finish(pass);
    }
    // keys() is a const reference, so the keys are copied out, while the values are moved.
    keys = sort.keys();
    values = std::move(sort.values());
}
