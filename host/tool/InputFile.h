#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace velmartool {

// The default for the most memory the tool gives one input image (--max-input-memory): 4 GiB.
inline constexpr std::uint64_t kDefaultMaxInputBytes = std::uint64_t{4} << 30;

// The memory the tool holds for one input image at its peak, counted against --max-input-memory before
// anything is allocated for the pixels: the reader's buffer (the file's bytes, or the rows being
// decoded), the float raster, and what the caller holds besides (the host image made from it).
struct InputMemory {
    InputMemory(std::uint64_t maxBytes_ = kDefaultMaxInputBytes, std::uint64_t heldBytesPerPixel_ = 0)
        : maxBytes(maxBytes_), heldBytesPerPixel(heldBytesPerPixel_)
    {
    }
    std::uint64_t maxBytes;
    std::uint64_t heldBytesPerPixel; // the caller's, besides the raster
};

// An input file open for reading, or the reason it is not. Only a regular file is kept open. The open
// never waits (a named pipe would block it until a writer came) and the check is made on the opened
// descriptor, so a path swapped for a pipe or a device after any earlier look cannot reach a reader.
class InputFile {
public:
    explicit InputFile(const std::string& path);

    std::FILE* get() const { return file_.get(); }
    // "does not exist", "is not a regular file" or "cannot be opened (reason)"; empty when open.
    const std::string& problem() const { return problem_; }
    std::uint64_t size() const { return size_; }

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
    std::string problem_;
    std::uint64_t size_ = 0;
};

// The input image at `path`, open; throws std::runtime_error "image 'path' <problem>" otherwise.
InputFile openImageInput(const std::string& path);

// Throws std::runtime_error naming the image, its size, what it would take and the limit when a
// `width` x `height` image of `channels` file channels, read into a raster of `rasterChannels` floats
// through a reader holding `readerBytes`, takes more than the budget allows. Called with the header's
// values, before anything is allocated for the pixels.
void checkInputMemory(const std::string& path, std::uint64_t width, std::uint64_t height, std::uint64_t channels,
                      std::uint64_t rasterChannels, std::uint64_t readerBytes, const InputMemory& budget);

// A byte count for a message: "16 GiB", "512 MiB", "1.5 KiB", "100 bytes".
std::string byteSize(std::uint64_t bytes);

} // namespace velmartool
