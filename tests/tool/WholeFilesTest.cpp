// The tool never leaves a damaged file under a frame's name, and never destroys a good one: not on a
// full disk, not when it is interrupted. Every file a run leaves in its output folder is a whole frame.
#include "ToolRun.h"

#include <OpenImageIO/imageio.h>

#include <sys/mount.h>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <ostream>

namespace tooltest {
namespace {

namespace fs = std::filesystem;

// Every file in `dir`, by name, with its bytes.
std::map<std::string, std::string> filesIn(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] = slurp(entry.path());
    return files;
}

// The names, for a message (the bytes are binary).
std::string namesOf(const std::map<std::string, std::string>& files)
{
    std::string names;
    for (const auto& [name, bytes] : files)
        names += name + " (" + std::to_string(bytes.size()) + " bytes) ";
    return names;
}

// The whole image decodes, at the size it was rendered.
void expectWholeImage(const fs::path& path, int width, int height)
{
    auto input = OIIO::ImageInput::open(path.string());
    ASSERT_TRUE(input) << path << ": " << OIIO::geterror();
    EXPECT_EQ(input->spec().width, width) << path;
    EXPECT_EQ(input->spec().height, height) << path;
    std::vector<float> pixels(static_cast<std::size_t>(width) * height * input->spec().nchannels);
    EXPECT_TRUE(input->read_image(0, 0, 0, -1, OIIO::TypeDesc::FLOAT, pixels.data()))
        << path << ": " << input->geterror();
}

// A folder that holds little: a small tmpfs mounted on it where the tests may mount (as root), else a
// limit on the size of the tool's files, which fails its writes the same way.
class SmallDisk {
public:
    SmallDisk(const fs::path& dir, long long bytes) : dir_(dir)
    {
        fs::create_directories(dir);
        const std::string options = "size=" + std::to_string(bytes);
        mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_)
            control_.fileSizeLimit = bytes;
    }
    ~SmallDisk()
    {
        if (mounted_ && umount(dir_.c_str()) != 0)
            umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const RunControl& control() const { return control_; }
    const char* kind() const { return mounted_ ? "tmpfs" : "file size limit"; }

private:
    fs::path dir_;
    bool mounted_ = false;
    RunControl control_;
};

struct FormatCase {
    const char* name;
    const char* depth;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name << " " << c.depth;
}

class FullDisk : public ToolTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FullDisk, KeepsTheFramesThereAndLeavesNoPartOfANewOne)
{
    const FormatCase& c = GetParam();
    // The scratch folder goes after the disk is unmounted.
    SmallDisk disk(dir_ / "disk", 96 * 1024);
    SCOPED_TRACE(disk.kind());
    const std::string out = (dir_ / "disk").string();
    const auto render = [&](const std::string& frames, const std::string& size) {
        return runTool({"render", "--bundle", kBundlePath, "--frames", frames, "--size", size, "--depth", c.depth,
                        "--out", out, "--name", c.name, "--log", (dir_ / "render.log").string()},
                       dir_, std::chrono::seconds(60), disk.control());
    };
    // Small frames fit.
    const RunResult first = render("1-2", "32x18");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::map<std::string, std::string> before = filesIn(out);
    ASSERT_EQ(before.size(), 2u);

    // Frames of a few megabytes do not: frames 1 and 2 again, and a new frame 3.
    const RunResult second = render("1-3", "1024x768");
    EXPECT_EQ(second.exitCode, 1) << second.err;
    EXPECT_NE(second.out.find("[velmar] 0 frames written, 3 failed"), std::string::npos) << second.out;
    EXPECT_EQ(countOf(second.err, "failed: cannot "), 3) << second.err;
    // The good frames are as they were; nothing else is there, no temporary file either.
    const std::map<std::string, std::string> after = filesIn(out);
    EXPECT_TRUE(after == before) << "before: " << namesOf(before) << "\nafter: " << namesOf(after);
    for (const auto& [name, bytes] : before)
        expectWholeImage(fs::path(out) / name, 32, 18);
}

INSTANTIATE_TEST_SUITE_P(Formats, FullDisk,
                         ::testing::Values(FormatCase{"f_####.exr", "float"}, FormatCase{"f_####.png", "short"},
                                           FormatCase{"f_####.jpg", "byte"}, FormatCase{"f_####.tif", "short"}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             return std::string(info.param.name).substr(7);
                         });

struct SignalCase {
    int signal;
    int exitCode;
    const char* name;
};

void PrintTo(const SignalCase& c, std::ostream* os)
{
    *os << c.name;
}

class Interrupted : public ToolTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(Interrupted, StopsBetweenFramesAndLeavesOnlyWholeOnes)
{
    const SignalCase& c = GetParam();
    const fs::path out = dir_ / "frames";
    RunControl control;
    control.signal = c.signal;
    control.signalAfter = "[velmar] frame 1 ";
    const RunResult r =
        runTool({"render", "--bundle", kBundlePath, "--frames", "1-12", "--size", "1280x720", "--depth", "float",
                 "--name", "f_####.exr", "--out", out.string(), "--log", (dir_ / "render.log").string()},
                dir_, std::chrono::seconds(120), control);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(std::string("velmar: interrupted by ") + c.name + " after "), std::string::npos) << r.err;
    // It stopped early, and each file it left is a whole frame under its own name.
    const std::map<std::string, std::string> files = filesIn(out);
    EXPECT_GE(files.size(), 1u);
    EXPECT_LT(files.size(), 12u);
    EXPECT_EQ(countOf(r.out, " -> "), static_cast<int>(files.size())) << r.out;
    for (const auto& [name, bytes] : files) {
        EXPECT_EQ(name.size(), std::string("f_0001.exr").size()) << name;
        EXPECT_EQ(name.rfind("f_", 0), 0u) << name;
        expectWholeImage(out / name, 1280, 720);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(SignalCase{SIGINT, 130, "SIGINT"}, SignalCase{SIGTERM, 143, "SIGTERM"}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tooltest
