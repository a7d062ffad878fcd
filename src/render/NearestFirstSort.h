#pragma once

// The UV Rewrap list's sort: depth keys descending (nearest first), equal keys keeping the order they
// came in. An LSD radix sort of (key, value) pairs in three passes of 11 bits, cut into steps so that
// the bands of a render can share it without starting threads of their own: in each pass every part
// of the list is counted (any thread, any order), the counts are laid out (one thread), and every part
// is placed (any thread), a part's entries in order, so the sort is stable.

#include <cstddef>
#include <cstdint>
#include <vector>

class NearestFirstSort {
public:
    static constexpr int kPasses = 3;
    static constexpr std::size_t kPartSize = 65536;

    // Takes the list to sort. Serial.
    void start(std::vector<std::uint32_t> keys, std::vector<int> values);
    // Parts of the list, each counted and placed as a unit.
    std::size_t parts() const { return _parts; }

    // Pass `pass` over one part: how many of its keys have each digit. Parts in parallel.
    void countPart(int pass, std::size_t part);
    // Where each part's keys of each digit go. Serial, after every count of the pass.
    void layOut(int pass);
    // The part's pairs to their places. Parts in parallel, after layOut.
    void placePart(int pass, std::size_t part);
    // The placed list becomes the list. Serial, after every place of the pass.
    void finish(int pass);

    const std::vector<std::uint32_t>& keys() const { return _keys; }
    std::vector<int>& values() { return _values; }

private:
    static constexpr int kDigitBits = 11;
    static constexpr std::size_t kDigits = std::size_t(1) << kDigitBits;
    static std::size_t digit(std::uint32_t key, int pass) { return (~key >> (pass * kDigitBits)) & (kDigits - 1); }

    std::vector<std::uint32_t> _keys;
    std::vector<int> _values;
    std::vector<std::uint32_t> _keysOut;
    std::vector<int> _valuesOut;
    std::vector<std::size_t> _start; // per part (major) and digit: a count, then a place
    std::size_t _parts = 0;
    bool _skip = false; // every key has the same digit in this pass: the order stands
};

// The whole sort on the calling thread.
void sortNearestFirst(std::vector<std::uint32_t>& keys, std::vector<int>& values);
