#include "FileReader.h"

#include "abcread/Error.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace abcread::detail {

#if defined(_WIN32)

FileReader::~FileReader()
{
    if (fd_ >= 0)
        ::_close(fd_);
}

bool FileReader::open(const std::string& path)
{
    const int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0)
        return false;
    struct _stat64 st {};
    if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG || st.st_size <= 0) {
        ::_close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
    return true;
}

void FileReader::read(std::uint64_t offset, void* dst, std::size_t bytes) const
{
    // Positioned reads through the file's handle (an OVERLAPPED offset), safe from several threads as
    // pread is.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    auto* out = static_cast<std::uint8_t*>(dst);
    std::size_t done = 0;
    while (done < bytes) {
        const std::uint64_t at = offset + done;
        OVERLAPPED where {};
        where.Offset = static_cast<DWORD>(at & 0xffffffffu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes - done, 1u << 30));
        DWORD got = 0;
        if (handle == INVALID_HANDLE_VALUE || !ReadFile(handle, out + done, want, &got, &where) || got == 0)
            throw Error("cannot read " + std::to_string(bytes) + " bytes at file offset " + std::to_string(offset) +
                        ": the file is shorter than when it was opened or unreadable");
        done += got;
    }
}

#else

FileReader::~FileReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileReader::open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
    return true;
}

void FileReader::read(std::uint64_t offset, void* dst, std::size_t bytes) const
{
    auto* out = static_cast<std::uint8_t*>(dst);
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t n = pread(fd_, out + done, bytes - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw Error("cannot read " + std::to_string(bytes) + " bytes at file offset " + std::to_string(offset) +
                        ": the file is shorter than when it was opened or unreadable");
        done += static_cast<std::size_t>(n);
    }
}

#endif

} // namespace abcread::detail
