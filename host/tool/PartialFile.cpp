#include "PartialFile.h"

#if defined(_WIN32)
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

namespace velmartool {

namespace {

namespace fs = std::filesystem;

constexpr const char* kPartialPrefix = ".velmar-";
constexpr const char* kPartialSuffix = ".partial";

long long processId()
{
#if defined(_WIN32)
    return _getpid();
#else
    return getpid();
#endif
}

// The process that wrote a temporary file has ended (a process that cannot be asked counts as running).
bool processGone(long long pid)
{
    if (pid == processId())
        return false;
#if defined(_WIN32)
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
#else
    return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

// The process id in a temporary file's name ".velmar-<pid>-<n>.partial", or -1 for any other name.
long long partialNameProcess(const std::string& name)
{
    const std::size_t prefix = std::strlen(kPartialPrefix);
    const std::size_t suffix = std::strlen(kPartialSuffix);
    if (name.size() <= prefix + suffix || name.compare(0, prefix, kPartialPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, kPartialSuffix) != 0)
        return -1;
    const std::string middle = name.substr(prefix, name.size() - prefix - suffix);
    const std::size_t dash = middle.find('-');
    const auto digits = [](const std::string& s) {
        return !s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string::npos;
    };
    if (dash == std::string::npos || !digits(middle.substr(0, dash)) || !digits(middle.substr(dash + 1)))
        return -1;
    return std::stoll(middle.substr(0, dash));
}

// Sweeps each folder once per process, on its first temporary file.
void sweepOnce(const fs::path& folder)
{
    static std::mutex mutex; // guards `swept`
    static std::set<std::string> swept;
    const std::string key = (folder.empty() ? fs::path(".") : folder).string();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!swept.insert(key).second)
            return;
    }
    removeStalePartialFiles(key);
}

// The file a chain of symbolic links ends at (the name itself when it is none): a link is written
// through, not replaced. A chain that loops is left to the rename to report.
fs::path linkTarget(const fs::path& path)
{
    fs::path current = path;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec)))
            return current;
        const fs::path next = fs::read_symlink(current, ec);
        if (ec)
            return current;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current;
}

// An existing file the user may not write: its permissions say no write, or the system does.
bool readOnly(const std::string& path)
{
#if defined(_WIN32)
    struct _stat64 st {};
    return _stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG && (st.st_mode & _S_IWRITE) == 0;
#else
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0;
#endif
}

// Unique among the process's writers, and across processes through the process id: two runs writing
// into one folder never share a temporary file. Short whatever the file's own name, so a name near the
// file system's limit can still be written.
std::string partialName(const fs::path& target)
{
    static std::atomic<unsigned long> counter{0};
    const std::string name =
        kPartialPrefix + std::to_string(processId()) + "-" + std::to_string(++counter) + kPartialSuffix;
    return (target.parent_path() / name).string();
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

int removeStalePartialFiles(const std::string& folder)
{
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const long long pid = partialNameProcess(it->path().filename().string());
        if (pid < 0 || !it->is_regular_file(ec) || !processGone(pid))
            continue;
        std::error_code removeError;
        if (fs::remove(it->path(), removeError))
            ++removed;
    }
    return removed;
}

PartialFile::PartialFile(std::string path) : path_(std::move(path))
{
    const fs::path target = linkTarget(path_);
    target_ = target.string();
    if (readOnly(target_))
        throw std::runtime_error("cannot write '" + path_ + "': the file is read-only");
    sweepOnce(target.parent_path());
    partialPath_ = partialName(target);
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
    // Made read-only while this frame was written: still not replaced.
    if (readOnly(target_))
        throw std::runtime_error("cannot write '" + path_ + "': the file is read-only");
    if (const std::string problem = replaceFile(partialPath_, target_); !problem.empty())
        throw std::runtime_error("cannot write '" + path_ + "': " + problem);
    committed_ = true;
}

} // namespace velmartool
