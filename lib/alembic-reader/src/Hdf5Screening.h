#pragma once

#include "Readers.h"

#include <chrono>
#include <memory>
#include <string>

namespace abcread::detail {

// The HDF5 library parses its own metadata and can crash on damaged files before it reports an
// error, or on a later read after reporting one. So an HDF5 archive is read into memory once
// (readHdf5FileImage), and those bytes are first read whole as an archive in another process: the
// screening program when one is set (abcread::setScreeningHelper), which gets them as its standard
// input, else a forked copy of this process. That process reports its verdict over a pipe; only a
// verdict that the archive read whole without a single error lets the same bytes be opened here,
// never the path again, so a file replaced in the meantime is not parsed unscreened. No verdict (a
// crash, a hang past the time limit, an early exit), a report of damage, or bytes that are not an
// archive at all all refuse the file, and the library never opens it in this process. A file that
// could not be screened (no process could be started) is refused too, without a verdict being
// remembered. Verdicts are remembered by the SHA-256 digest of the bytes, so the same content is
// screened once, not on every read, and a file rewritten with other bytes is screened afresh. Only
// what the screening process found itself is remembered: a verdict it wrote, a fault that ended it,
// an out-of-bounds access its sanitizer caught. A process killed from outside or stopped at the time
// limit refuses this read only.
// The bytes of the last file read are kept with their digest (only the digest, once refused) while the
// file keeps its version (FileVersion: same file, size, modification and change times), so a scene
// read on every frame is read from disk once, not once per frame.
// Returns the opened archive, or nullptr; then `why` (when given) says why, for a file worth telling
// about (a file without the HDF5 signature is simply no HDF5 archive and leaves it empty).
// On Windows the screening program is the only screening process (Hdf5ScreeningWindows.h): with none
// set, HDF5 archives are refused.
std::shared_ptr<ArchiveReader> openScreenedHdf5Archive(const std::string& path, std::string* why = nullptr);

// The screening program's work: reads the archive bytes on `imageFd` whole and writes the verdict to
// `verdictFd`. Returns the program's exit status.
int runScreeningProgram(int imageFd, int verdictFd);
// The same on bytes already in memory.
int runScreeningProgram(const FileImage& image, int verdictFd);

// How the screening program runs when it is built with AddressSanitizer: the options it is started
// with (ASAN_OPTIONS; a host's own setting is not passed on), and what it does on a report: it writes
// this verdict (writeOutOfBoundsVerdict) and exits with this status. Leaks are no damage; an
// allocation the sanitizer cannot make fails as it would without it.
constexpr const char* kScreeningSanitizerOptions =
    "detect_leaks=0:allocator_may_return_null=1:abort_on_error=0:disable_coredump=1:malloc_context_size=0:"
    "quarantine_size_mb=16:exitcode=86";
constexpr int kScreeningSanitizerExitStatus = 86;
void writeOutOfBoundsVerdict(int verdictFd);

// Hooks for tests: ways to make the screening fail, and a seam between the verdict and the open.
struct ScreeningHooks {
    bool failSpawn = false;            // starting the screening program fails
    bool failFork = false;             // fork fails (POSIX)
    void (*inForkedChild)() = nullptr; // runs first in a forked screening child
    std::chrono::milliseconds timeLimit = std::chrono::minutes(2);
    void (*beforeOpen)(const std::string& path) = nullptr; // runs between the verdict and the open here
    void (*afterRead)(const std::string& path) = nullptr;  // runs after each read of a file's bytes
};
void setScreeningHooks(const ScreeningHooks& hooks);
// Forgets every remembered verdict and the kept bytes, so the next read of each file reads and screens
// it again.
void forgetScreeningVerdicts();

} // namespace abcread::detail
