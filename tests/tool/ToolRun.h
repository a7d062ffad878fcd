#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tooltest {

inline const std::string kToolPath = VELMAR_TOOL_PATH;
inline const std::string kBundlePath = VELMAR_BUNDLE_PATH;
inline const std::filesystem::path kDemoData = VELMAR_DEMO_DATA_DIR;
inline const std::filesystem::path kTestData = VELMAR_TEST_DATA_DIR;

// What happens to the tool while it runs, besides the time limit.
struct RunControl {
    // Sent once, when standard output first holds `signalAfter`, or (with `signalAfter` empty) once
    // `signalAt` has passed since the start.
    int signal = 0;
    std::string signalAfter;
    std::chrono::milliseconds signalAt{0};
    // The largest file the tool may write, in bytes (0: no limit): a write past it fails with EFBIG, a
    // disk filling up at that size.
    long long fileSizeLimit = 0;
    // The most processes and threads the tool's user may have (RLIMIT_NPROC; 0: no limit). The limit
    // does not hold for root, so a run as root runs the tool as "nobody", whose only processes are
    // then the tool's: its output folder must be writable by all.
    long long processLimit = 0;
};

struct RunResult {
    int exitCode = -1;     // -1 when killed or not exited normally
    bool timedOut = false; // killed at the time limit
    double seconds = 0.0;
    long peakMemoryKb = 0; // the tool's largest resident size
    std::string out;
    std::string err;
};

// Runs the command-line tool in `workDir` with the given arguments (no shell), its two output streams
// kept apart in files there, and kills it when it runs longer than `limit`.
RunResult runTool(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                  std::chrono::seconds limit = std::chrono::seconds(60), const RunControl& control = {});

// Lines of `text` that the tool itself wrote ("velmar: ..."), without the plug-in's log.
std::vector<std::string> toolLines(const std::string& text);

int countOf(const std::string& text, const std::string& needle);

std::string slurp(const std::filesystem::path& path);

// A fresh, empty folder in the system's temporary folder, removed with all it holds when this goes
// away: also when the test fails or throws.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The running test's suite and name as one folder name ("Cases_CommandLine_..._bare_call"):
// parameterised names hold '/', which would make nested folders.
std::string currentTestName();

// A test with its own scratch folder `dir_`.
class ToolTest : public ::testing::Test {
protected:
    ScratchDir scratch_{currentTestName()};
    const std::filesystem::path dir_ = scratch_.path();
};

} // namespace tooltest
