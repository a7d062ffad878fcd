/*
 * Opens an input image path for reading, keeping it open only when the opened handle is a regular
 * file, and otherwise records a short reason instead of throwing. openImageInput turns that reason
 * into an exception. On POSIX the descriptor is opened non-blocking and checked with fstat before
 * it is wrapped in a FILE, so the check and the later reads use the same open file.
 * checkInputMemory estimates one image's peak bytes from its header values and rejects the image
 * when that is over the budget, and byteSize formats both figures for the message.
 */
#include "InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace velmartool {

namespace {

std::string openProblem(int error)
{
    // ENOTDIR counts as missing too: a path through a regular file, such as "a.exr/b", names
    // nothing.
    if (error == ENOENT || error == ENOTDIR)
        return "does not exist";
    return std::string("cannot be opened (") + std::strerror(error) + ")";
}

} // namespace

InputFile::InputFile(const std::string& path)
{
#if defined(_WIN32)
    // No O_NONBLOCK here, and no open of a file name waits for a pipe's writer; the type is still
    // checked on the open file.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        problem_ = openProblem(errno);
        return;
    }
    file_.reset(file);
    struct _stat64 st {};
    if (_fstat64(_fileno(file), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        file_.reset();
        problem_ = "is not a regular file";
        return;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problem_ = openProblem(errno);
        return;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        problem_ = "is not a regular file";
        return;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        // errno is read before close, which could overwrite it; until fdopen succeeds the
        // descriptor is still this code's to close.
        problem_ = openProblem(errno);
        ::close(fd);
        return;
    }
    file_.reset(file);
    size_ = static_cast<std::uint64_t>(st.st_size);
#endif
}

InputFile openImageInput(const std::string& path)
{
    InputFile file(path);
    if (!file.problem().empty())
        throw std::runtime_error("image '" + path + "' " + file.problem());
    // InputFile is move-only through its unique_ptr member, so it is returned by move.
    return file;
}

std::string byteSize(std::uint64_t bytes)
{
    static const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Example: 1536 bytes divides once to 1.5, giving "1.5 KiB"; the loop stops at EiB, the last
    // unit.
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    char text[64];
    if (unit == 0)
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(text, sizeof text, "%.4g %s", value, units[unit]);
    return text;
}

void checkInputMemory(const std::string& path, std::uint64_t width, std::uint64_t height, std::uint64_t channels,
                      std::uint64_t rasterChannels, std::uint64_t readerBytes, const InputMemory& budget)
{
    // Width and height come from 32-bit header fields and the per-pixel bytes are small, so only the
    // last product can overflow; it is checked before it is formed.
    constexpr std::uint64_t most = ~std::uint64_t{0};
    const std::uint64_t pixels = width * height;
    const std::uint64_t perPixel = rasterChannels * sizeof(float) + budget.heldBytesPerPixel;
    std::uint64_t bytes = most;
    // This guard keeps pixels * perPixel + readerBytes within 64 bits; when it would not fit,
    // bytes stays at the largest value. Example: a 1000x1000 raster of 4 channels with no held
    // bytes gives perPixel 16, so bytes is 16,000,000 plus readerBytes.
    if (perPixel == 0 || pixels <= (most - readerBytes) / perPixel)
        bytes = pixels * perPixel + readerBytes;
    if (bytes <= budget.maxBytes)
        return;
    throw std::runtime_error("image '" + path + "' is " + std::to_string(width) + "x" + std::to_string(height) +
                             " with " + std::to_string(channels) + (channels == 1 ? " channel" : " channels") + ": " +
                             byteSize(bytes) + " to read and hold, over the " + byteSize(budget.maxBytes) +
                             " input limit (--max-input-memory)");
}

} // namespace velmartool
