#include "FileReader.h"

#include "abcread/Error.h"
#include "abcread/FileCheck.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace abcread::detail {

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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

std::string fileProblem(const std::string& path)
{
    const FileCheck check = checkFile(path);
    if (check.error != 0)
        return std::string("cannot open: ") + std::strerror(check.error);
    if (!check.regular)
        return std::string("not a regular file (") + check.kind + ")";
    return {};
}

bool FileReader::open(const std::string& path)
{
    struct stat st {};
    const int fd = openWithoutBlocking(path, st);
    if (fd < 0)
        return false;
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
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw Error("cannot read " + std::to_string(bytes) + " bytes at file offset " + std::to_string(offset) +
                        ": the file is shorter than when it was opened or unreadable");
        done += static_cast<std::size_t>(n);
    }
}

} // namespace abcread::detail

namespace abcread {

FileCheck checkFile(const std::string& path)
{
    FileCheck check;
    struct stat st {};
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

} // namespace abcread
