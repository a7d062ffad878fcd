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

struct RunResult {
    int exitCode = -1;     // -1 when killed or not exited normally
    bool timedOut = false; // killed at the time limit
    double seconds = 0.0;
    std::string out;
    std::string err;
};

// Runs the command-line tool in `workDir` with the given arguments (no shell), its two output streams
// kept apart in files there, and kills it when it runs longer than `limit`.
RunResult runTool(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                  std::chrono::seconds limit = std::chrono::seconds(60));

// Lines of `text` that the tool itself wrote ("velmar: ..."), without the plug-in's log.
std::vector<std::string> toolLines(const std::string& text);

int countOf(const std::string& text, const std::string& needle);

std::string slurp(const std::filesystem::path& path);

// A fresh, empty folder per test, removed afterwards.
std::filesystem::path scratchDir(const std::string& name);

// A test with its own scratch folder `dir_`.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
};

} // namespace tooltest
