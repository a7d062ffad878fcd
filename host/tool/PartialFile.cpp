#include "PartialFile.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace velmartool {

namespace {

// Unique among the process's writers, and across processes through the process id: two runs writing
// into one folder never share a temporary file.
std::string partialName(const std::string& path)
{
    static std::atomic<unsigned long> counter{0};
#if defined(_WIN32)
    const long long pid = _getpid();
#else
    const long long pid = getpid();
#endif
    const std::filesystem::path final(path);
    const std::string name =
        "." + final.filename().string() + "." + std::to_string(pid) + "-" + std::to_string(++counter) + ".partial";
    return (final.parent_path() / name).string();
}

// Puts `from` in the place of `to` in one step; empty when done, else the reason. Windows' rename()
// refuses an existing target, MoveFileEx replaces it.
std::string replaceFile(const std::string& from, const std::string& to)
{
#if defined(_WIN32)
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
        return "cannot replace it (Windows error " + std::to_string(GetLastError()) + ")";
#else
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return std::strerror(errno);
#endif
    return {};
}

} // namespace

PartialFile::PartialFile(std::string path) : path_(std::move(path)), partialPath_(partialName(path_))
{
    // Readable too: some writers read back what they wrote (TIFF directories).
    file_.reset(std::fopen(partialPath_.c_str(), "w+b"));
    if (!file_)
        throw std::runtime_error("cannot write '" + path_ + "': " + std::strerror(errno));
}

PartialFile::~PartialFile()
{
    if (committed_)
        return;
    file_.reset();
    std::remove(partialPath_.c_str());
}

void PartialFile::writeFailed(int error)
{
    if (writeError_ == 0)
        writeError_ = error != 0 ? error : EIO;
}

void PartialFile::commit()
{
    const auto fail = [&](int error) {
        throw std::runtime_error("cannot write '" + path_ + "': " + std::strerror(error != 0 ? error : EIO));
    };
    if (writeError_ != 0)
        fail(writeError_);
    errno = 0;
    if (std::fflush(file_.get()) != 0 || std::ferror(file_.get()))
        fail(errno);
    errno = 0;
    if (std::fclose(file_.release()) != 0)
        fail(errno);
    if (const std::string problem = replaceFile(partialPath_, path_); !problem.empty())
        throw std::runtime_error("cannot write '" + path_ + "': " + problem);
    committed_ = true;
}

} // namespace velmartool
