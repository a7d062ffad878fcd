/*
 * Implements FileReader and the path checks separately for each platform. On Windows it uses CRT
 * descriptors and the Win32 handle behind them; elsewhere it uses POSIX open, pread and fstat.
 * open keeps the descriptor and the size seen at that moment. read loops positioned reads until
 * every byte has arrived, or throws. version asks the system again on each call. checkFile and
 * fileProblem look at a path before any back end opens it, so that a caller can be told why it is
 * not a regular file.
 */
#include "FileReader.h"

#include "abcread/Error.h"
#include "abcread/FileCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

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
    // Directories, devices and empty files are refused here, and the descriptor is closed so that
    // it does not leak.
    if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG || st.st_size <= 0) {
        ::_close(fd);
        return false;
    }
    // fd_ and size_ are set only after every check has passed.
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
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xffffffffu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        // ReadFile takes a DWORD count, so each call asks for at most 1 GiB; 3 GiB still to read
        // takes three calls.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes - done, 1u << 30));
        DWORD got = 0;
        // got == 0 means the end of the file came before all the bytes did. Without this test the
        // loop would spin forever on a file that has shrunk.
        if (handle == INVALID_HANDLE_VALUE || !ReadFile(handle, out + done, want, &got, &where) || got == 0)
            throw Error("cannot read " + std::to_string(bytes) + " bytes at file offset " + std::to_string(offset) +
                        ": the file is shorter than when it was opened or unreadable");
        done += got;
    }
}

bool FileReader::version(FileVersion& out) const
{
    // The file index names the file on its volume; the change time (NTFS's, like ctime) moves on any
    // write, also when a writer sets the last-write time back.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return false;
    // FILETIME counts 100 ns ticks since 1601. Subtracting this constant moves the origin to 1970,
    // and multiplying by 100 gives nanoseconds, so 116444736000000001 becomes 100.
    constexpr std::int64_t kUnixEpochIn100ns = 116444736000000000;
    const auto ns = [](std::int64_t fileTime) { return (fileTime - kUnixEpochIn100ns) * 100; };
    // The volume serial number fills the device field and the 64-bit file index fills the inode
    // field, matching the POSIX fields below.
    out = FileVersion{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                      (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow, ns(basic.LastWriteTime.QuadPart),
                      ns(basic.ChangeTime.QuadPart)};
    return true;
}

#else

FileReader::~FileReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

namespace {

const char* fileKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return "directory";
    if (S_ISFIFO(mode))
        return "named pipe";
    if (S_ISCHR(mode))
        return "character device";
    if (S_ISBLK(mode))
        return "block device";
    if (S_ISSOCK(mode))
        return "socket";
    return "special file";
}

// Opens without blocking (a named pipe would otherwise wait for a writer forever) and reports what
// the opened file is. -1 with errno set when it does not open.
int openWithoutBlocking(const std::string& path, struct stat& st)
{
    // O_NONBLOCK keeps the open of a FIFO with no writer from waiting. O_CLOEXEC keeps the
    // descriptor out of programs this process starts.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0) {
        // errno is saved across close, because close may change it and checkFile reports errno to
        // its caller.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

bool FileReader::open(const std::string& path)
{
    struct stat st {};
    const int fd = openWithoutBlocking(path, st);
    if (fd < 0)
        return false;
    // The non-blocking flag stays set on the kept descriptor, but POSIX reads of a regular file
    // are not affected by it.
    if (!S_ISREG(st.st_mode) || st.st_size <= 0) {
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
        // A read interrupted by a signal before it moved any data is simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        // n == 0 is end of file before `bytes` was reached, which happens when the file has become
        // shorter since open.
        if (n <= 0)
            throw Error("cannot read " + std::to_string(bytes) + " bytes at file offset " + std::to_string(offset) +
                        ": the file is shorter than when it was opened or unreadable");
        done += static_cast<std::size_t>(n);
    }
}

bool FileReader::version(FileVersion& out) const
{
    struct stat st {};
    if (fstat(fd_, &st) != 0)
        return false;
    // Seconds and nanoseconds are combined into one count of nanoseconds since 1970, the same unit
    // the Windows code produces.
    const auto ns = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
    out = FileVersion{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
    return true;
}

#endif

std::string fileProblem(const std::string& path)
{
    const FileCheck check = checkFile(path);
    // An open failure is reported before the file kind is looked at, using the system's text for
    // errno.
    if (check.error != 0)
        return std::string("cannot open: ") + std::strerror(check.error);
    if (!check.regular)
        return std::string("not a regular file (") + check.kind + ")";
    // The empty string is the only result that means the path can be read.
    return {};
}

} // namespace abcread::detail

namespace abcread {

#if defined(_WIN32)

FileCheck checkFile(const std::string& path)
{
    // Windows has no named pipes or devices in the file system's ordinary namespace to block on; a
    // look at what the path names is enough.
    FileCheck check;
    struct _stat64 st {};
    // This stats the path itself; nothing is opened.
    if (_stat64(path.c_str(), &st) != 0) {
        check.error = errno;
        return check;
    }
    check.regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    if (!check.regular)
        check.kind = (st.st_mode & _S_IFMT) == _S_IFDIR ? "directory" : "not a file";
    return check;
}

#else

FileCheck checkFile(const std::string& path)
{
    FileCheck check;
    struct stat st {};
    // The path is opened without blocking rather than only stat'd, so the kind reported is the
    // kind of the file that actually opens.
    const int fd = detail::openWithoutBlocking(path, st);
    if (fd < 0) {
        check.error = errno;
        return check;
    }
    ::close(fd);
    check.regular = S_ISREG(st.st_mode);
    if (!check.regular)
        check.kind = detail::fileKind(st.st_mode);
    return check;
}

#endif

} // namespace abcread
