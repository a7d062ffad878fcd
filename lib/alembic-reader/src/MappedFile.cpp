/*
 * Maps one regular, non-empty file read-only and private, and keeps its descriptor open after
 * mapping so that copyOut can serve large copies with pread instead of faulting in pages; the
 * destructor unmaps and closes whatever open managed to set.
 */
#include "MappedFile.h"

#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace abcread::detail {

namespace {

// Below this a plain copy from the mapping is cheaper than a system call.
constexpr std::size_t kDirectReadBytes = 256 * 1024;

} // namespace

MappedFile::~MappedFile()
{
    if (data_)
        munmap(const_cast<std::uint8_t*>(data_), static_cast<std::size_t>(size_));
    if (fd_ >= 0)
        ::close(fd_);
}

void MappedFile::copyOut(void* dst, std::uint64_t offset, std::size_t bytes) const
{
    auto* out = static_cast<std::uint8_t*>(dst);
    // Example: a 300 KiB copy whose pread returns 200 KiB and then 0 leaves 100 KiB, which the
    // memcpy below takes from the mapping at offset plus 200 KiB.
    if (bytes >= kDirectReadBytes && fd_ >= 0) {
        std::size_t done = 0;
        while (done < bytes) {
            const ssize_t n = pread(fd_, out + done, bytes - done, static_cast<off_t>(offset + done));
            if (n <= 0)
                break; // fall back to the mapping for whatever is left
            done += static_cast<std::size_t>(n);
        }
        out += done;
        offset += done;
        bytes -= done;
    }
    std::memcpy(out, data_ + offset, bytes);
}

bool MappedFile::open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // An empty file is refused here, since a zero-length mapping cannot be made.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    if (ok) {
        void* p = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        ok = p != MAP_FAILED;
        if (ok) {
            data_ = static_cast<const std::uint8_t*>(p);
            size_ = static_cast<std::uint64_t>(st.st_size);
        }
    }
    if (ok)
        fd_ = fd;
    else
        ::close(fd);
    return ok;
}

} // namespace abcread::detail
