#pragma once

// The HDF5 screening process on Windows (Hdf5Screening.h says why there is one). The archive's bytes
// go to the screening program in an unnamed section that only this process and the program hold a
// handle to (the program's one read-only); the program writes its verdict on an anonymous pipe, its
// standard output. It runs in a job object that kills it when the job's handle closes: at the end of
// the screening, or with this process.

#include "Hdf5FileImage.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace abcread::detail {

// How a screening process ended.
struct WindowsScreeningRun {
    enum class End {
        NotStarted, // no process could be started (`why` says why)
        TimedOut,   // still running at the time limit: killed
        Exited,     // ended by itself: `output` and `exitCode` tell what it said and how it ended
    };
    End end = End::NotStarted;
    std::string output;         // what it wrote on its standard output (at most a few hundred bytes)
    std::uint32_t exitCode = 0; // its exit code; an exception code (0xC...) when it crashed
    std::string why;
};

// Runs `program` (a UTF-8 path) on `image`, at most `timeLimit`. `failStart` makes the start fail,
// for tests.
WindowsScreeningRun runWindowsScreeningProcess(const std::string& program, const FileImage& image,
                                               std::chrono::milliseconds timeLimit, bool failStart);

// Why an exit code came with no verdict, in words ("it crashed (exception 0xC0000005)").
std::string describeWindowsExit(std::uint32_t exitCode);

// The screening program's side: the command line names the section handle and the archive's size
// (`abcread-screen.exe <handle> <size>`); the verdict goes to standard output. Returns the exit status.
int runWindowsScreeningProgram(int argc, char** argv);

} // namespace abcread::detail
