// The Windows tool under Wine keeps the plug-in's log where the Linux tool does: off the terminal by
// default, on it with -v, in the --log file; and it reads the plug-in's reasons from the debug output
// (OutputDebugStringA there). Needs the Windows build (scripts/build-windows.sh); skips without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& arg)
{
    std::string q = "'";
    for (char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int countOf(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

struct LogCase {
    const char* name;
    std::vector<std::string> args; // after the common ones; "{log}" is the log file
    int exitCode;
    int logOnTerminal; // times the render's log line is on standard error
    bool logInFile;
    std::string toolLine = ""; // a line of the tool's own expected on standard error
};

void PrintTo(const LogCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowsToolLog : public ::testing::TestWithParam<LogCase> {
protected:
    void SetUp() override
    {
        const fs::path build = VELMAR_WINDOWS_BUILD_DIR;
        tool_ = build / "host" / "tool" / "velmar.exe";
        bundle_ = build / "Velmar.ofx.bundle";
        prefix_ = build / "wineprefix";
        if (!fs::exists(tool_) || !fs::exists(bundle_ / "Contents" / "Win64" / "Velmar.ofx"))
            GTEST_SKIP() << "no Windows build at " << build << " (scripts/build-windows.sh makes one)";
        if (std::system("command -v wine >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "Wine is not installed";
        work_ =
            fs::temp_directory_path() / ("velmar-windows-log-" + std::to_string(::getpid()) + "-" + GetParam().name);
        fs::remove_all(work_);
        fs::create_directories(work_);
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!work_.empty())
            fs::remove_all(work_, ec);
    }

    fs::path tool_, bundle_, prefix_, work_;
};

TEST_P(WindowsToolLog, GoesWhereTheOptionsSay)
{
    const LogCase& c = GetParam();
    const fs::path log = work_ / "render.log";
    std::vector<std::string> argv = {VELMAR_WINE_RUN, prefix_.string(), tool_.string(), "render",
                                     "--bundle",      bundle_.string(), "--frames",     "4",
                                     "--size",        "32x18",          "--out",        (work_ / "frames").string()};
    for (const std::string& arg : c.args)
        argv.push_back(arg == "{log}" ? log.string() : arg);
    std::string command;
    for (const std::string& arg : argv)
        command += quoted(arg) + " ";
    command += ">" + quoted((work_ / "out").string()) + " 2>" + quoted((work_ / "err").string());
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    const std::string out = slurp(work_ / "out");
    const std::string err = slurp(work_ / "err");
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << err.substr(0, 2000);
    EXPECT_EQ(countOf(out, "[velmar] frame 4 (1/1) scene frame 5 -> "), 1) << out;
    const std::string rendered = "[OFX] === Render called at time 4.00 ===";
    EXPECT_EQ(countOf(err, rendered), c.logOnTerminal) << err.substr(0, 2000);
    EXPECT_EQ(fs::exists(log), c.logInFile);
    if (c.logInFile) {
        EXPECT_EQ(countOf(slurp(log), rendered), 1);
    }
    if (!c.toolLine.empty()) {
        EXPECT_NE(err.find(c.toolLine), std::string::npos) << err.substr(0, 2000);
    }
    if (c.logOnTerminal == 0) {
        EXPECT_EQ(err.find("[OFX]"), std::string::npos) << err.substr(0, 2000);
    }
}

const std::string kNotFbx = std::string(VELMAR_TEST_DATA_DIR) + "/fbx/not_fbx.fbx";

INSTANTIATE_TEST_SUITE_P(
    Options, WindowsToolLog,
    ::testing::Values(LogCase{"quiet_by_default", {}, 0, 0, false}, LogCase{"verbose", {"-v"}, 0, 1, false},
                      LogCase{"log_file", {"--log", "{log}"}, 0, 0, true},
                      // The reason comes from the debug output, which the Windows plug-in writes with
                      // OutputDebugStringA.
                      LogCase{"unreadable_scene",
                              {"--scene", kNotFbx},
                              1,
                              0,
                              false,
                              "the plug-in cannot read the scene file '" + kNotFbx +
                                  "': Not an FBX file; the frames show its no-camera message"}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

} // namespace
