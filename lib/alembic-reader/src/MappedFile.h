#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace abcread::detail {

// A whole file mapped read-only. Pages are loaded on demand, so opening a big archive costs
// nothing until its samples are read.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // False when the file cannot be opened, is not a regular file, or cannot be mapped.
    bool open(const std::string& path);

    const std::uint8_t* data() const { return data_; }
    std::uint64_t size() const { return size_; }

    // Copies `bytes` bytes at `offset` (checked by the caller to lie in the file) into dst. Large
    // copies are read from the file directly, which skips faulting in every page of the mapping.
    void copyOut(void* dst, std::uint64_t offset, std::size_t bytes) const;

private:
    const std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
    int fd_ = -1; // kept open for copyOut
};

} // namespace abcread::detail
