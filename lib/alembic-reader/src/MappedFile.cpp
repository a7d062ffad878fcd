#include "MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace abcread::detail {

MappedFile::~MappedFile()
{
    if (data_)
        munmap(const_cast<std::uint8_t*>(data_), static_cast<std::size_t>(size_));
}

bool MappedFile::open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    if (ok) {
        void* p = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        ok = p != MAP_FAILED;
        if (ok) {
            data_ = static_cast<const std::uint8_t*>(p);
            size_ = static_cast<std::uint64_t>(st.st_size);
        }
    }
    ::close(fd);
    return ok;
}

} // namespace abcread::detail
