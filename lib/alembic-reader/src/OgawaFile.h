#pragma once

#include "FileReader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace abcread::detail {

// The generic Ogawa tree of groups and data blocks. Every position and size is checked against the
// file size before anything is read or allocated.
class OgawaFile {
public:
    static constexpr std::uint64_t kDataFlag = 0x8000000000000000ull;
    static bool isData(std::uint64_t word) { return (word & kDataFlag) != 0; }

    struct Group {
        std::uint64_t position = 0; // 0 for an empty group
        std::uint64_t count = 0;
        std::vector<std::uint64_t> words;                                                         // the child words
        std::uint64_t child(std::uint64_t i) const { return words[static_cast<std::size_t>(i)]; } // i < count
    };
    struct Data {
        std::uint64_t position = 0; // of the size field; payload at position + 8
        std::uint64_t size = 0;
    };

    // nullptr when the file is missing or has no valid Ogawa header (magic, frozen flag, version 1).
    static std::shared_ptr<OgawaFile> open(const std::string& path);

    std::uint64_t size() const { return file_.size(); }
    std::uint64_t rootWord() const { return rootWord_; }

    // The group a child word names. `referrer` is the position of the group holding the word (a group
    // may not contain itself). Throws Error for data words, bad positions and oversized counts.
    Group group(std::uint64_t word, std::uint64_t referrer, const std::string& what) const;
    // The data block a child word names. Throws Error for group words and blocks past the end.
    Data data(std::uint64_t word, const std::string& what) const;
    // A block's whole payload.
    std::vector<std::uint8_t> payload(const Data& d) const;
    // Part of a block's payload (offset + bytes checked by the caller against its size).
    void copyPayload(const Data& d, std::uint64_t offset, void* dst, std::size_t bytes) const
    {
        file_.read(d.position + 8 + offset, dst, bytes);
    }

private:
    FileReader file_;
    std::uint64_t rootWord_ = 0;
};

} // namespace abcread::detail
