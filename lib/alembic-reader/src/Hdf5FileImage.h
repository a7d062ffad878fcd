#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace abcread::detail {

class FileReader;

// The bytes of a whole file, read once through one descriptor. The HDF5 back end screens and opens
// these bytes and never the path, so a file replaced between the two (a re-export during a render)
// cannot reach the HDF5 library unscreened.
struct FileImage {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::shared_ptr<const void> owner; // keeps `data` alive
};

// HDF5 archives are held whole in memory (twice while they are screened), so their size is capped.
// The cap matches the largest array the reader reads from an HDF5 archive (2 GiB).
constexpr std::uint64_t kMaxHdf5FileBytes = std::uint64_t{2} << 30;

// Reads the file at `path` into memory when it carries the HDF5 signature. Opened once, without
// blocking, and only when it is a regular file. An empty image when it is no HDF5 file or cannot be
// read; `why` (when given) then says why for a file worth telling about (larger than the cap, out of
// memory, shorter than when opened).
FileImage readHdf5FileImage(const std::string& path, std::string* why = nullptr);
// The same for a file already open (and found to carry the signature); `path` names it in `why`.
FileImage readHdf5FileImage(const FileReader& file, const std::string& path, std::string* why = nullptr);

// The screening program's input: the bytes on descriptor `fd` (a regular file, mapped, or a pipe,
// read to its end), up to the cap. An empty image when there are more or they cannot be read.
FileImage readFileImage(int fd);

} // namespace abcread::detail
