#pragma once

#include <chrono>
#include <string>

namespace abcread::detail {

// The HDF5 library parses its own metadata and can crash on damaged files before it reports an
// error, or on a later read after reporting one. So an HDF5 archive is first read whole in another
// process: the screening program when one is set (abcread::setScreeningHelper), else a forked copy
// of this process. That process reports its verdict over a pipe; only a verdict that the archive
// read whole without a single error lets the file be opened here. No verdict (a crash, a hang past
// the time limit, an early exit), a report of damage, or a file that is not an archive at all all
// refuse the file, and the library never opens it in this process. A file that could not be
// screened (no process could be started) is refused too, without a verdict being remembered.
// Verdicts are remembered per file content (per identity and modification time for very large
// files), so a file is screened once, not on every read.
// Returns true when the file may be opened here; otherwise `why` (when given) says why not.
// Files that carry no HDF5 signature pass untouched: the HDF5 open itself refuses them.
// Built only with the HDF5 back end, which Windows builds do not have.
bool hdf5ArchiveSurvivesFullRead(const std::string& path, std::string* why = nullptr);

// The screening program's work: reads the archive at `path` whole and writes the verdict to
// `verdictFd`. Returns the program's exit status.
int runScreeningProgram(const std::string& path, int verdictFd);

// Failure injection for tests: each field forces one way the screening can go wrong.
struct ScreeningHooks {
    bool failSpawn = false;              // starting the screening program fails
    bool failFork = false;               // fork fails
    void (*inForkedChild)() = nullptr;   // runs first in a forked screening child
    std::chrono::milliseconds timeLimit = std::chrono::minutes(2);
};
void setScreeningHooks(const ScreeningHooks& hooks);
// Forgets every remembered verdict, so the next read of each file screens it again.
void forgetScreeningVerdicts();

} // namespace abcread::detail
