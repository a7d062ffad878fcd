#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace velmartool {

// The default for the largest input image the tool decodes (--max-input-memory): 4 GiB of float samples.
inline constexpr std::uint64_t kDefaultMaxInputBytes = std::uint64_t{4} << 30;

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

// Throws std::runtime_error naming the image, its size and the limit when `width` x `height` x
// `channels` float samples (the image as the tool decodes it) take more than `maxBytes`. Called with
// the header's values, before anything is allocated for the pixels.
void checkDecodedSize(const std::string& path, std::uint64_t width, std::uint64_t height, std::uint64_t channels,
                      std::uint64_t maxBytes);

// A byte count for a message: "16 GiB", "512 MiB", "1.5 KiB", "100 bytes".
std::string byteSize(std::uint64_t bytes);

} // namespace velmartool
