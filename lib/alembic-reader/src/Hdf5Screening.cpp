#include "Hdf5Screening.h"

#include "ArchiveWalk.h"
#include "Hdf5Handle.h"
#include "Readers.h"

#if defined(_WIN32)

namespace abcread::detail {
bool hdf5ArchiveSurvivesFullRead(const std::string&) { return true; }
} // namespace abcread::detail

#else

#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <functional>
#include <thread>
#include <tuple>

namespace abcread::detail {

namespace {

// How long the child may take to read a whole archive before it counts as hung on the file.
constexpr auto kChildTimeLimit = std::chrono::seconds(120);
// Verdicts kept; past this the memory starts over (a host session rarely reads that many files).
constexpr std::size_t kMaxVerdicts = 4096;
// Files up to this size are recognised by their whole content; larger ones by their file-system
// identity and modification time alone, to spare reading them once more per render.
constexpr off_t kMaxHashedBytes = off_t{256} << 20;

// (size, content hash) for hashed files; (size, device, inode, mtime) otherwise.
using FileVersion = std::tuple<off_t, std::uint64_t, std::uint64_t, std::int64_t, long>;

std::mutex verdictMutex;                    // guards verdicts
std::map<FileVersion, bool> verdicts;       // file version -> survived a full read

// The HDF5 signature sits at byte 0 or after a user block of 512, 1024, 2048, ... bytes.
bool hasHdf5Signature(const std::string& path, off_t size)
{
    static const unsigned char signature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return false;
    for (off_t at = 0; at + 8 <= size; at = at == 0 ? 512 : at * 2) {
        unsigned char bytes[8];
        if (fseeko(file.get(), at, SEEK_SET) != 0 || std::fread(bytes, 1, 8, file.get()) != 8)
            return false;
        if (std::memcmp(bytes, signature, 8) == 0)
            return true;
    }
    return false;
}

// A hash of the whole file; 0 when it cannot be read (then the identity key is used).
std::uint64_t contentHash(const std::string& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return 0;
    std::string chunk(1 << 20, '\0');
    std::uint64_t hash = 1469598103934665603ull;
    for (;;) {
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
        if (n == 0)
            break;
        hash = (hash ^ std::hash<std::string_view>{}(std::string_view(chunk.data(), n))) * 1099511628211ull;
    }
    return std::ferror(file.get()) ? 0 : (hash | 1);
}

// 0 when the file opens as an archive every time and reads whole without a single error; 1
// otherwise. Any damage the reader reports counts against the file: the HDF5 library's faults lie
// on its error paths, and a later read that goes down the same path again (a second listing of a
// damaged attribute table, or a second open after a failed one) can crash where the first failed
// cleanly. Damage that corrupts the library's memory may only show on a later pass, so the archive
// is read more than once, from two separate opens, and the heap is checked at the end. A file that is not an archive is also refused
// here, so the caller never hands it to the library at all.
int readInChild(const std::string& path)
{
    try {
        for (int open = 0; open < 2; ++open) {
            const std::shared_ptr<ArchiveReader> reader = openHdf5Archive(path);
            if (!reader)
                return 1;
            const Archive archive(reader);
            for (int pass = 0; pass <= open; ++pass)
                readWholeArchive(archive);
        }
        // Memory the library overwrote without failing a read must count against the file too:
        // hand the library's own free lists back to the C heap and consolidate it, which walks the
        // free chunks; glibc aborts on a damaged one.
        H5garbage_collect();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
        return 0;
    } catch (...) {
        return 1;
    }
}

bool waitForChild(pid_t child)
{
    const auto deadline = std::chrono::steady_clock::now() + kChildTimeLimit;
    auto pause = std::chrono::microseconds(200);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

bool screen(const std::string& path)
{
    pid_t child = -1;
    {
        // Held across fork so that no thread of ours is inside the HDF5 library at that moment: the
        // child then starts from a consistent library state. The child is single-threaded and its
        // copy of the mutex belongs to a thread it does not have, so it gets a fresh one.
        std::lock_guard lock(hdf5Mutex());
        child = fork();
        if (child == 0) {
            new (&hdf5Mutex()) std::recursive_mutex;
            _exit(readInChild(path));
        }
    }
    if (child < 0)
        return true; // cannot fork (process limit): read in-process as if screening did not exist
    return waitForChild(child);
}

} // namespace

bool hdf5ArchiveSurvivesFullRead(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !hasHdf5Signature(path, st.st_size))
        return true; // nothing the HDF5 library would parse: the open itself reports it
    const std::uint64_t hash = st.st_size <= kMaxHashedBytes ? contentHash(path) : 0;
    const FileVersion version = hash != 0
        ? FileVersion{st.st_size, hash, 0, 0, 0}
        : FileVersion{st.st_size, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
    {
        std::lock_guard lock(verdictMutex);
        if (auto it = verdicts.find(version); it != verdicts.end())
            return it->second;
    }
    const bool survived = screen(path);
    std::lock_guard lock(verdictMutex);
    if (verdicts.size() >= kMaxVerdicts)
        verdicts.clear();
    verdicts[version] = survived;
    return survived;
}

} // namespace abcread::detail

#endif
