#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace abcread::detail {

// What tells one version of a file from another without reading it: which file it is, its size and
// the times of its last change. The change time (ctime) cannot be set back by a writer as the
// modification time can, so a file rewritten in place gets a new version even when its writer
// restores the modification time.
struct FileVersion {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileVersion&) const = default;
};

// A file read with positioned reads. Not memory-mapped on purpose: an archive rewritten in place
// while we read it (a re-export during a render) must give an error, not a bus error.
class FileReader {
public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // False when the file cannot be opened or is not a regular, non-empty file. Never blocks: a named
    // pipe or a device given as the path is refused, not waited on.
    bool open(const std::string& path);
    // The size when opened; every position is checked against it.
    std::uint64_t size() const { return size_; }

    // Reads exactly `bytes` bytes at `offset` (caller checked them against size()); throws Error
    // when the file has become shorter.
    void read(std::uint64_t offset, void* dst, std::size_t bytes) const;

    // The open file's version as it is now (asked again, not remembered from the open); false when
    // the system cannot tell. Times are nanoseconds since 1970 on every system.
    bool version(FileVersion& out) const;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Why `path` cannot be read as an archive file: empty when it names a regular file that opens for
// reading; otherwise "not a regular file (named pipe)" and the like, or the system's reason. Checked
// on the opened file, which is opened without blocking.
std::string fileProblem(const std::string& path);

} // namespace abcread::detail
