/*
 * Runs the command-line tool at VELMAR_TOOL_PATH through the shell in a fresh directory for each
 * test, with stdout and stderr redirected to files and read back. It also calls the frame-range
 * parser and the file-name pattern expander from ToolOptions.h directly. The tool cases cover
 * listing a bundle, refusing things that are not bundles, rendering frames that OpenImageIO reads
 * back, moving the plug-in log into a file, an OpenCL render that is skipped when no device
 * exists, and bad requests that must fail with a given exit code and message.
 */
#include "BundleFixture.h"

#include "ToolOptions.h"

#include <OpenImageIO/imageio.h>

#include <dlfcn.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// exitCode stays -1 unless the shell exited normally.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Wraps arg in single quotes for the shell. An embedded quote becomes '\'' (close, escaped quote,
// reopen), so it's turns into 'it'\''s'.
std::string quoted(const std::string& arg)
{
    std::string q = "'";
    for (char c : arg) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Reads the whole file as bytes; a missing file yields an empty string rather than an error.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the command-line tool as a user would, with its two output streams kept apart.
RunResult runTool(const std::vector<std::string>& args, const fs::path& workDir)
{
    // cd into workDir first, so that relative paths and any output the tool writes by default land
    // in the test's own directory.
    std::string command = "cd " + quoted(workDir.string()) + " && " + quoted(VELMAR_TOOL_PATH);
    for (const std::string& arg : args)
        command += " " + quoted(arg);
    const fs::path outFile = workDir / "tool.out";
    const fs::path errFile = workDir / "tool.err";
    // Each stream gets its own file so tests can assert on them separately; both files are
    // overwritten on each run.
    command += " >" + quoted(outFile.string()) + " 2>" + quoted(errFile.string());
    RunResult result;
    const int status = std::system(command.c_str());
    // std::system returns a wait status; when the child died from a signal, WIFEXITED is false and
    // -1 is reported.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = slurp(outFile);
    result.err = slurp(errFile);
    return result;
}

class Tool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory is named after the current test so tests never share files, and remove_all
        // clears anything left by an earlier run.
        dir_ = fs::temp_directory_path() /
               ("velmar-tool-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(Tool, ListNamesThePluginOfTheBundle)
{
    const RunResult r = runTool({"list", kBundlePath}, dir_);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("1 plug-in"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("com.velmar.ofx  version 1.1"), std::string::npos) << r.out;
}

// A shared library that is certainly present and exports no OpenFX entry points.
std::string librarySharedObject()
{
    // dladdr on puts gives the path of the shared object that defines it; an empty name stops the
    // test at the ASSERT below.
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&::puts), &info);
    return info.dli_fname ? info.dli_fname : "";
}

TEST_F(Tool, ListRefusesWhatIsNotABundle)
{
    fs::create_directories(dir_ / "plain");
    const std::string library = librarySharedObject();
    ASSERT_FALSE(library.empty());
    struct Case {
        std::string path;
        std::string reason;
    };
    // Each case must exit nonzero, name its reason on stderr and write nothing to stdout.
    const Case cases[] = {
        {(dir_ / "missing.ofx.bundle").string(), "does not exist"},
        {(dir_ / "plain").string(), "not an OpenFX bundle"},
        {library, "does not export OfxGetNumberOfPlugins"},
    };
    for (const Case& c : cases) {
        const RunResult r = runTool({"list", c.path}, dir_);
        EXPECT_NE(r.exitCode, 0) << c.path;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.path << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.path;
    }
}

TEST_F(Tool, RenderWritesOneImagePerFrameWithAProgressLine)
{
    // Frames 3-4 give two progress lines numbered 1/2 and 2/2; --set passes a parameter value by
    // name, as text.
    const RunResult r = runTool({"render", "--bundle", kBundlePath, "--frames", "3-4", "--size", "64x36", "--out",
                                 (dir_ / "frames").string(), "--set", "faceCulling=Front Only"},
                                dir_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(countOf(r.out, "[velmar] frame "), 2) << r.out;
    EXPECT_NE(r.out.find("frame 3 (1/2)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frame 4 (2/2)"), std::string::npos) << r.out;
    // The plug-in's own log goes to standard error, and it rendered the demo scene at scene frame 4.
    EXPECT_NE(r.err.find("/data/demo_scene.abc"), std::string::npos);
    EXPECT_NE(r.err.find("adjustedTime=4.000"), std::string::npos);
    // Output names carry four-digit frame numbers, and each PNG must have the requested size and
    // four channels.
    for (const char* name : {"velmar_0003.png", "velmar_0004.png"}) {
        auto input = OIIO::ImageInput::open((dir_ / "frames" / name).string());
        ASSERT_TRUE(input) << name;
        EXPECT_EQ(input->spec().width, 64);
        EXPECT_EQ(input->spec().height, 36);
        EXPECT_EQ(input->spec().nchannels, 4);
    }
}

TEST_F(Tool, TheLogOptionMovesThePluginLogIntoAFile)
{
    const fs::path log = dir_ / "render.log";
    const RunResult r = runTool({"render", "--bundle", kBundlePath, "--frames", "0", "--size", "32x18", "--out",
                                 (dir_ / "frames").string(), "--log", log.string()},
                                dir_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With --log, stderr stays empty because the plug-in's log goes to the file instead.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(countOf(r.out, "[velmar] frame 0 (1/1)"), 1) << r.out;
    EXPECT_EQ(countOf(slurp(log), "[OFX] === Render called at time 0.00 ===\n"), 1);
}

TEST_F(Tool, TheOpenCLOptionRendersOnTheDeviceQueue)
{
    const fs::path log = dir_ / "render.log";
    const RunResult r = runTool({"render", "--bundle", kBundlePath, "--frames", "2", "--size", "48x27", "--depth",
                                 "float", "--name", "gpu_####.exr", "--out", (dir_ / "frames").string(), "--log",
                                 log.string(), "--opencl"},
                                dir_);
    // The skip is decided from stderr before the exit code is checked, so a machine without OpenCL
    // does not fail.
    if (r.err.find("no OpenCL") != std::string::npos)
        GTEST_SKIP() << "no OpenCL device on this machine";
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string text = slurp(log);
    EXPECT_EQ(countOf(text, "[OpenCL GPU] === processImagesOpenCL called ===\n"), 1);
    EXPECT_EQ(countOf(text, "[OpenCL GPU] Wireframe render complete\n"), 1) << text.substr(0, 2000);
    EXPECT_TRUE(fs::exists(dir_ / "frames" / "gpu_0002.exr"));
}

TEST_F(Tool, RenderReportsBadRequestsWithoutWritingFrames)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // Exit code 2 is expected for argument errors (a reversed range, an unknown option), and 1 for
    // requests that parse but cannot be carried out.
    const std::vector<Case> cases = {
        {{"render", "--frames", "9-2"}, 2, "ends before it starts"},
        {{"render", "--bogus"}, 2, "unknown option"},
        {{"render", "--set", "noSuchParam=1", "--frames", "1"}, 1, "noSuchParam"},
        {{"render", "--set", "fov=wide", "--frames", "1"}, 1, "takes a number"},
        {{"render", "--source", "missing_####.exr", "--frames", "1"}, 1, "missing_0001.exr"},
        {{"render", "--depth", "half", "--frames", "1"}, 1, "kOfxStatErrUnsupported"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // The shared arguments are appended after each case's own, so every case uses the same
        // bundle, size and output folder.
        args.insert(args.end(), {"--bundle", kBundlePath, "--size", "32x18", "--out", (dir_ / "frames").string()});
        const RunResult r = runTool(args, dir_);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message << "\n" << r.err.substr(0, 400);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message;
        // No failing case may leave frame 1 on disk.
        EXPECT_FALSE(fs::exists(dir_ / "frames" / "velmar_0001.png")) << c.message;
    }
}

struct RangeCase {
    const char* text;
    int first;
    int last;
};

class FrameRangeText : public ::testing::TestWithParam<RangeCase> {};

TEST_P(FrameRangeText, Parses)
{
    const velmartool::FrameRange range = velmartool::parseFrameRange(GetParam().text);
    EXPECT_EQ(range.first, GetParam().first);
    EXPECT_EQ(range.last, GetParam().last);
}

// A leading minus belongs to the first number, so '-3-2' runs from -3 to 2 and '-4' is the single
// frame -4; ':' also separates the two ends.
INSTANTIATE_TEST_SUITE_P(Ranges, FrameRangeText,
                         ::testing::Values(RangeCase{"12", 12, 12}, RangeCase{"1-10", 1, 10}, RangeCase{"5:7", 5, 7},
                                           RangeCase{"-3-2", -3, 2}, RangeCase{"-4", -4, -4}));

TEST(FrameRangeTextErrors, AreRefused)
{
    // Each string must throw invalid_argument: empty text, non-numbers, a missing or extra part, a
    // reversed range, and two cases with very large numbers.
    for (const char* bad : {"", "a-b", "3-", "-", "1-2-3", "4-1", "99999999999", "-2000000000-2000000000"})
        EXPECT_THROW(velmartool::parseFrameRange(bad), std::invalid_argument) << bad;
}

struct PatternCase {
    const char* pattern;
    int frame;
    const char* expected;
};

class FramePattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(FramePattern, Expands)
{
    EXPECT_EQ(velmartool::expandFramePattern(GetParam().pattern, GetParam().frame), GetParam().expected);
}

// A run of # is zero-padded to its length, while a single # adds no padding, so 123 stays 123.
// printf-style %04d and %d work as in printf. The '#' in the folder part 'v#/' stays while '##' in
// the file name expands. A name with no marker is kept as is, and -2 becomes -002 with the sign
// inside the width.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FramePattern,
    ::testing::Values(PatternCase{"plate_####.exr", 7, "plate_0007.exr"},
                      PatternCase{"plate_#.png", 123, "plate_123.png"},
                      PatternCase{"v#/plate_##.png", 5, "v#/plate_05.png"},
                      PatternCase{"plate_%04d.tif", 42, "plate_0042.tif"},
                      PatternCase{"plate_%d.jpg", 42, "plate_42.jpg"},
                      PatternCase{"still.png", 9, "still.png"},
                      PatternCase{"neg_###.exr", -2, "neg_-002.exr"}));

} // namespace
} // namespace e2e
