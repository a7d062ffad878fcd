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
// remembered. Verdicts are remembered by the bytes' size and hash, so the same content is screened
// once, not on every read, and a file rewritten with other bytes is screened afresh.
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

// Hooks for tests: ways to make the screening fail, and a seam between the verdict and the open.
struct ScreeningHooks {
    bool failSpawn = false;            // starting the screening program fails
    bool failFork = false;             // fork fails (POSIX)
    void (*inForkedChild)() = nullptr; // runs first in a forked screening child
    std::chrono::milliseconds timeLimit = std::chrono::minutes(2);
    void (*beforeOpen)(const std::string& path) = nullptr; // runs between the verdict and the open here
};
void setScreeningHooks(const ScreeningHooks& hooks);
// Forgets every remembered verdict, so the next read of each file screens it again.
void forgetScreeningVerdicts();

} // namespace abcread::detail
