/*
 * Tests the command-line tool end to end through runTool against the built bundle, and tests its
 * option parsers and image conversion directly. Each TEST_F derives from ToolTest, so it gets a
 * fresh scratch folder and passes paths inside it as arguments. It then checks the exit code, both
 * output streams, the plug-in's log and the files written. The parameterised suites replace
 * placeholders in their arguments with paths in that folder, and the OpenCL tests skip themselves
 * when the tool reports no OpenCL device. Small helpers write RGBA textures and count file opens
 * through inotify.
 */
#include "ToolRun.h"

#include "ClaimedSizePng.h"
#include "HostImage.h"
#include "ToolOptions.h"

#include <OpenImageIO/imageio.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>

namespace tooltest {
namespace {

namespace fs = std::filesystem;

using Tool = ToolTest;

TEST_F(Tool, ListNamesThePluginOfTheBundle)
{
    // Runs with the default 60-second limit and no run controls.
    const RunResult r = runTool({"list", kBundlePath}, dir_);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("1 plug-in"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("com.velmar.ofx  version 1.1"), std::string::npos) << r.out;
}

// A shared library that is certainly present and exports no OpenFX entry points.
std::string librarySharedObject()
{
    // dladdr on puts gives the file of the C library that defines it: a loadable library that is
    // no OpenFX bundle. The name is empty if dladdr finds nothing, which the test asserts against.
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
    // A missing path, a folder without the bundle layout and a loadable library without the entry
    // point must each be refused, with its own reason on standard error and nothing on standard
    // output.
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
    // Frames 3-5 are three frames, inclusive; faceCulling is set by its menu label.
    const RunResult r = runTool({"render", "--bundle", kBundlePath, "--frames", "3-5", "--size", "64x36", "--out",
                                 (dir_ / "frames").string(), "--set", "faceCulling=Front Only"},
                                dir_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Quiet by default: a line a frame and the summary, and nothing of the plug-in's log.
    EXPECT_EQ(countOf(r.out, "\n"), 4) << r.out;
    EXPECT_EQ(countOf(r.out, "[velmar] frame "), 3) << r.out;
    EXPECT_EQ(r.err, "");
    // The effect's default frame offset of 1: host frame 4 shows scene frame 5, and the line says so.
    EXPECT_NE(r.out.find("frame 3 (1/3) scene frame 4 -> "), std::string::npos) << r.out;
    // "(2/3)" is the frame's place in the run, not its number.
    EXPECT_NE(r.out.find("frame 4 (2/3) scene frame 5 -> "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[velmar] 3 frames written, 0 failed, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" frames/s\n"), std::string::npos) << r.out;
    // Output names follow the default pattern: the host frame padded to four digits. Four channels
    // means RGBA is written.
    for (const char* name : {"velmar_0003.png", "velmar_0004.png", "velmar_0005.png"}) {
        auto input = OIIO::ImageInput::open((dir_ / "frames" / name).string());
        ASSERT_TRUE(input) << name;
        EXPECT_EQ(input->spec().width, 64);
        EXPECT_EQ(input->spec().height, 36);
        EXPECT_EQ(input->spec().nchannels, 4);
    }
}

// One destination case for the plug-in's log: the extra options and where the log must land.
struct LogCase {
    const char* name;
    std::vector<std::string> args;
    bool onTerminal; // the plug-in's log on standard error
    bool inFile;     // the plug-in's log in {dir}/render.log
};

// Lets gtest print a failing parameter as its name rather than as raw bytes.
void PrintTo(const LogCase& c, std::ostream* os)
{
    *os << c.name;
}

class PluginLog : public ToolTest, public ::testing::WithParamInterface<LogCase> {};

TEST_P(PluginLog, GoesWhereTheOptionsSay)
{
    const LogCase& c = GetParam();
    const fs::path log = dir_ / "render.log";
    std::vector<std::string> args = {
        "render", "--bundle", kBundlePath, "--frames", "4", "--size", "32x18", "--out", (dir_ / "frames").string()};
    // "{log}" is replaced by this test's render.log path, which is known only once dir_ exists.
    for (const std::string& arg : c.args)
        args.push_back(arg == "{log}" ? log.string() : arg);
    const RunResult r = runTool(args, dir_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With the default offset of 1, host frame 4 is shown as scene frame 5.
    EXPECT_EQ(countOf(r.out, "[velmar] frame 4 (1/1) scene frame 5 -> "), 1) << r.out;
    // The plug-in rendered the demo scene at scene frame 5, and its log says so where it goes.
    const std::string rendered = "[OFX] === Render called at time 4.00 ===\n";
    // The Render line carries the host time 4.00 while adjustedTime reads 5.000, so the log shows
    // the offset added after the host time.
    EXPECT_EQ(countOf(r.err, rendered), c.onTerminal ? 1 : 0) << r.err.substr(0, 2000);
    EXPECT_EQ(countOf(r.err, "adjustedTime=5.000"), c.onTerminal ? 1 : 0);
    EXPECT_EQ(r.err.find("/data/demo_scene.abc") != std::string::npos, c.onTerminal);
    if (!c.onTerminal) {
        // Without -v, standard error must hold nothing at all, not even tool lines.
        EXPECT_EQ(r.err, "");
    }
    // The file exists only with --log. With --log and -v together, the log goes to the file alone
    // and standard error stays empty, as the last case expects.
    EXPECT_EQ(fs::exists(log), c.inFile);
    if (c.inFile) {
        const std::string text = slurp(log);
        EXPECT_EQ(countOf(text, rendered), 1);
        EXPECT_NE(text.find("/data/demo_scene.abc"), std::string::npos);
        // The tool's own progress lines stay out of the plug-in's log file.
        EXPECT_EQ(countOf(text, "[velmar]"), 0);
    }
}

// Test names come from the case names, e.g. Options/PluginLog.GoesWhereTheOptionsSay/log_file,
// which currentTestName flattens into a folder name.
INSTANTIATE_TEST_SUITE_P(Options, PluginLog,
                         ::testing::Values(LogCase{"quiet_by_default", {}, false, false},
                                           LogCase{"v", {"-v"}, true, false},
                                           LogCase{"verbose", {"--verbose"}, true, false},
                                           LogCase{"log_file", {"--log", "{log}"}, false, true},
                                           LogCase{"log_file_and_v", {"--log", "{log}", "-v"}, false, true}),
                         [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

// The bundle's Info.plist names the version the plug-in describes to hosts.
TEST_F(Tool, TheBundleVersionIsThePluginVersion)
{
    // The plug-in line must start a line after the first one, since the searched text begins with
    // a newline.
    const RunResult r = runTool({"--version", "--bundle", kBundlePath}, dir_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\ncom.velmar.ofx 1.1 ("), std::string::npos) << r.out;
    const std::string plist = slurp(fs::path(kBundlePath) / "Contents" / "Info.plist");
    for (const char* key : {"CFBundleShortVersionString", "CFBundleVersion"}) {
        const std::string entry = std::string("<key>") + key + "</key>";
        const std::size_t at = plist.find(entry);
        ASSERT_NE(at, std::string::npos) << key;
        // 8 is the length of "<string>"; the text up to the next "</string>" is the key's value,
        // and both keys must hold "1.1".
        const std::size_t open = plist.find("<string>", at) + 8;
        EXPECT_EQ(plist.substr(open, plist.find("</string>", open) - open), "1.1") << key;
    }
}

TEST_F(Tool, TheOpenCLOptionRendersOnTheDeviceQueue)
{
    const fs::path log = dir_ / "render.log";
    const RunResult r =
        runTool({"render", "--bundle", kBundlePath, "--frames", "2", "--size", "48x27", "--depth", "float", "--name",
                 "gpu_####.exr", "--out", (dir_ / "frames").string(), "--log", log.string(), "--opencl"},
                dir_);
    // The skip depends on the tool's message text and is checked before the exit code.
    if (r.err.find("no OpenCL") != std::string::npos)
        GTEST_SKIP() << "no OpenCL device on this machine";
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string text = slurp(log);
    // One frame is rendered, so exactly one OpenCL call and one completed wireframe must appear in
    // the log. Frame 2 with the "####" pattern gives gpu_0002.exr.
    EXPECT_EQ(countOf(text, "[OpenCL GPU] === processImagesOpenCL called ===\n"), 1);
    EXPECT_EQ(countOf(text, "[OpenCL GPU] Wireframe render complete\n"), 1) << text.substr(0, 2000);
    EXPECT_TRUE(fs::exists(dir_ / "frames" / "gpu_0002.exr"));
}

TEST_F(Tool, AFrameOffsetOfZeroRendersEachHostFrameAtTheSameSceneFrame)
{
    // "7,9" is a list of two single frames, so frame 8 is skipped and must leave no file.
    const RunResult r = runTool({"render", "--bundle", kBundlePath, "--frames", "7,9", "--size", "32x18", "--out",
                                 (dir_ / "frames").string(), "--set", "frameOffset=0", "-v"},
                                dir_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("frame 7 (1/2) scene frame 7 -> "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frame 9 (2/2) scene frame 9 -> "), std::string::npos) << r.out;
    // -v puts the plug-in log on standard error, where with offset 0 each frame's adjustedTime
    // equals its host frame.
    EXPECT_EQ(countOf(r.err, "adjustedTime=7.000"), 1);
    EXPECT_EQ(countOf(r.err, "adjustedTime=9.000"), 1);
    EXPECT_FALSE(fs::exists(dir_ / "frames" / "velmar_0008.png"));
}

// An RGBA PNG of `size` x `size` pixels with the given alpha everywhere.
void writeTexture(const fs::path& path, int size, float alpha)
{
    // Every sample starts at 0.5, then every fourth one (the alpha) is set: 16 x 16 pixels give
    // 1024 floats. The file stores 8-bit samples, so an alpha of 0.5 is kept only to byte
    // precision.
    std::vector<float> pixels(static_cast<std::size_t>(size) * size * 4, 0.5f);
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = alpha;
    auto out = OIIO::ImageOutput::create(path.string());
    ASSERT_TRUE(out);
    OIIO::ImageSpec spec(size, size, 4, OIIO::TypeDesc::UINT8);
    ASSERT_TRUE(out->open(path.string(), spec));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()));
    ASSERT_TRUE(out->close());
}

// Counts the opens of the files in one folder while alive, as the kernel reports them.
class OpenCounter {
public:
    // The descriptor is non-blocking, so take() returns once the queue is empty instead of
    // waiting. IN_OPEN reports each open of a file in the folder, with that file's name.
    explicit OpenCounter(const fs::path& dir) : fd_(inotify_init1(IN_NONBLOCK))
    {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(inotify_add_watch(fd_, dir.c_str(), IN_OPEN), 0);
    }
    ~OpenCounter() { close(fd_); }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    // Opens by file name since the last call.
    std::map<std::string, int> take()
    {
        std::map<std::string, int> opens;
        // Events vary in size: a header followed by len bytes of name, so the cursor moves past
        // both. Reading goes on until read returns nothing more.
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                // An event with no name concerns the folder itself and is not counted.
                if (event->len > 0)
                    ++opens[event->name];
                p += sizeof(inotify_event) + event->len;
            }
        return opens;
    }

private:
    int fd_;
};

TEST_F(Tool, AStillInputIsReadOnceAndASequenceOnceAFrame)
{
    const fs::path inputs = dir_ / "inputs";
    fs::create_directories(inputs);
    writeTexture(inputs / "texture.png", 16, 1.0f);
    for (const char* name : {"matte_0001.png", "matte_0002.png", "matte_0003.png", "matte_0004.png"})
        writeTexture(inputs / name, 16, 1.0f);
    // The counter is made after the inputs are written, so writeTexture's own opens are not
    // counted.
    OpenCounter opens(inputs);
    const RunResult r =
        runTool({"render", "--bundle", kBundlePath, "--frames", "1-4", "--size", "32x18", "--mode", "rewrap",
                 "--uv-texture", (inputs / "texture.png").string(), "--matte", (inputs / "matte_####.png").string(),
                 "--out", (dir_ / "frames").string(), "--log", (dir_ / "render.log").string()},
                dir_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The still texture is opened once for four frames and each matte frame once, so no file is
    // reopened per frame or opened twice.
    const std::map<std::string, int> expected = {{"texture.png", 1},
                                                 {"matte_0001.png", 1},
                                                 {"matte_0002.png", 1},
                                                 {"matte_0003.png", 1},
                                                 {"matte_0004.png", 1}};
    EXPECT_EQ(opens.take(), expected);
}

TEST_F(Tool, AnInputTooLargeToDecodeIsRefusedFromItsHeaderOnce)
{
    // 40 bytes that claim 32768 x 32768 RGBA at 16 bits: 16 GiB as the tool's float samples, 4 GiB more
    // as the byte RGBA image the effect gets, and 8 MiB for 16 rows being decoded.
    const fs::path huge = dir_ / "huge.png";
    pngfixture::writeClaimedSizePng(huge, 32768, 32768, 16, 6);
    // Three frames are asked for, yet the refusal must come once.
    const RunResult r = runTool({"render", "--bundle", kBundlePath, "--frames", "1-3", "--size", "32x18",
                                 "--uv-texture", huge.string(), "--out", (dir_ / "frames").string()},
                                dir_);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<std::string> lines = toolLines(r.err);
    // Exactly one tool line over three frames: the header is judged once, not once per frame.
    ASSERT_EQ(lines.size(), 1u) << r.err;
    // The total: 2^30 pixels x 4 channels x 4 bytes is 16 GiB; adding 4 GiB of byte RGBA and 8 MiB
    // of rows gives 20.0078 GiB, printed as 20.01.
    EXPECT_EQ(lines[0], "velmar: error: image '" + huge.string() +
                            "' is 32768x32768 with 4 channels: 20.01 GiB to read and hold, over the 4 GiB input limit "
                            "(--max-input-memory); no frame was rendered");
    // The input is refused before the first frame, so no output file appears.
    EXPECT_FALSE(fs::exists(dir_ / "frames" / "velmar_0001.png"));
    // Nothing was allocated for the claim.
    EXPECT_LT(r.peakMemoryKb, 1024 * 1024);
}

// One GPU warning case: the extra inputs, and how many times each of the two warnings must appear.
struct GpuWarningCase {
    const char* name;
    std::vector<std::string> inputs; // "{texture}", "{opaque}", "{matte}" name the files the test makes
    int warnings;                    // that transparent areas come out opaque
    int copyWarnings = 0;            // that the Source is copied for want of a UV texture
};

void PrintTo(const GpuWarningCase& c, std::ostream* os)
{
    *os << c.name;
}

class GpuWarning : public ToolTest, public ::testing::WithParamInterface<GpuWarningCase> {};

TEST_P(GpuWarning, SaysOnceWhereTheGpuRewrapDiffers)
{
    const GpuWarningCase& c = GetParam();
    // texture.png and matte.png carry alpha 0.5; opaque.png carries alpha 1.
    writeTexture(dir_ / "texture.png", 16, 0.5f);
    writeTexture(dir_ / "opaque.png", 16, 1.0f);
    writeTexture(dir_ / "matte.png", 16, 0.5f);
    std::vector<std::string> args = {"render",
                                     "--bundle",
                                     kBundlePath,
                                     "--frames",
                                     "1-2",
                                     "--size",
                                     "48x27",
                                     "--depth",
                                     "float",
                                     "--name",
                                     "gpu_####.exr",
                                     "--mode",
                                     "rewrap",
                                     "--out",
                                     (dir_ / "frames").string(),
                                     "--log",
                                     (dir_ / "render.log").string(),
                                     "--opencl"};
    for (const std::string& input : c.inputs)
        args.push_back(input.front() == '{' ? (dir_ / (input.substr(1, input.size() - 2) + ".png")).string() : input);
    const RunResult r = runTool(args, dir_);
    if (r.err.find("no OpenCL") != std::string::npos)
        GTEST_SKIP() << "no OpenCL device on this machine";
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The counts of 0 or 1 over two frames mean each warning is said once per run, not once per
    // frame.
    EXPECT_EQ(countOf(r.err, "velmar: warning: with --opencl, UV Rewrap ignores the matte and the UV texture's "
                             "alpha and writes alpha 1: transparent areas come out opaque (the CPU render keeps "
                             "them transparent)\n"),
              c.warnings)
        << r.err;
    EXPECT_EQ(countOf(r.err, "velmar: warning: with --opencl, UV Rewrap without --uv-texture copies the Source: "
                             "the GPU render has no internal unwrap (the CPU render unwraps the Source itself)\n"),
              c.copyWarnings)
        << r.err;
    // No tool lines other than these warnings may appear.
    EXPECT_EQ(toolLines(r.err).size(), static_cast<std::size_t>(c.warnings + c.copyWarnings)) << r.err;
}

// An opaque texture without a matte gives no warning. Any transparency, from the texture or the
// matte, gives one warning, still only one when both are present. Rewrap without a texture gives
// the copy warning, also when the mode is set by label. Unwrap mode gives neither.
INSTANTIATE_TEST_SUITE_P(
    Inputs, GpuWarning,
    ::testing::Values(GpuWarningCase{"transparent_texture", {"--uv-texture", "{texture}"}, 1},
                      GpuWarningCase{"opaque_texture", {"--uv-texture", "{opaque}"}, 0},
                      GpuWarningCase{"matte", {"--uv-texture", "{opaque}", "--matte", "{matte}"}, 1},
                      GpuWarningCase{
                          "matte_and_transparent_texture", {"--uv-texture", "{texture}", "--matte", "{matte}"}, 1},
                      GpuWarningCase{"no_texture", {}, 0, 1},
                      GpuWarningCase{"no_texture_mode_by_label", {"--set", "uvMode=UV Rewrap"}, 0, 1},
                      GpuWarningCase{"no_texture_with_matte", {"--matte", "{matte}"}, 1, 1},
                      GpuWarningCase{"no_texture_in_unwrap", {"--mode", "unwrap"}, 0, 0}),
    [](const ::testing::TestParamInfo<GpuWarningCase>& info) { return std::string(info.param.name); });

struct RangeCase {
    const char* text;
    int first;
    int last;
};

class FrameRangeText : public ::testing::TestWithParam<RangeCase> {};

TEST_P(FrameRangeText, Parses)
{
    // The range's first and last ends are both included: "12" gives 12 to 12.
    const velmartool::FrameRange range = velmartool::parseFrameRange(GetParam().text);
    EXPECT_EQ(range.first, GetParam().first);
    EXPECT_EQ(range.last, GetParam().last);
}

// A dash or a colon separates the ends. A leading minus makes the first end negative, so "-3-2" is
// -3 to 2 and "-4" is the single frame -4.
INSTANTIATE_TEST_SUITE_P(Ranges, FrameRangeText,
                         ::testing::Values(RangeCase{"12", 12, 12}, RangeCase{"1-10", 1, 10}, RangeCase{"5:7", 5, 7},
                                           RangeCase{"-3-2", -3, 2}, RangeCase{"-4", -4, -4}));

TEST(FrameRangeTextErrors, AreRefused)
{
    // Refused: empty or non-numeric text, an open end, three parts, a reversed range, ends beyond
    // int, and "-2000000000-2000000000" even though both its ends fit in int.
    for (const char* bad :
         {"", "a-b", "3-", "-", "1-2-3", "4-1", "99999999999", "-2000000000-2000000000", "2147483648", "-2147483649"})
        EXPECT_THROW(velmartool::parseFrameRange(bad), std::invalid_argument) << bad;
}

TEST(FrameListText, ParsesRangesInOrderAndBoundsTheTotal)
{
    const velmartool::FrameList list = velmartool::parseFrameList("1,13,25-27,-2147483648,2147483646-2147483647");
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[2].first, 25);
    EXPECT_EQ(list[2].last, 27);
    EXPECT_EQ(list[3].first, INT_MIN);
    EXPECT_EQ(list[4].last, INT_MAX);
    // 1 + 1 + 3 + 1 + 2 = 8 frames. Ends at INT_MIN and INT_MAX are accepted, and the last range
    // counts 2.
    EXPECT_EQ(velmartool::frameCount(list), 1 + 1 + 3 + 1 + 2);
    // Empty entries are refused, as is "1-999999,2000000-2999999", which holds 999999 + 1000000 =
    // 1999999 frames in total.
    for (const char* bad : {"1,", ",1", "1,,2", "1-999999,2000000-2999999"})
        EXPECT_THROW(velmartool::parseFrameList(bad), std::invalid_argument) << bad;
}

TEST(NumberText, IsTakenWholeAndWithinItsType)
{
    // parseNumber gives a result that tests false when refused; INT_MIN itself is in range.
    EXPECT_EQ(velmartool::parseNumber<int>("-2147483648"), INT_MIN);
    EXPECT_EQ(velmartool::parseNumber<long long>("99999999999"), 99999999999LL);
    EXPECT_EQ(velmartool::parseNumber<double>("1e308"), 1e308);
    EXPECT_EQ(velmartool::parseNumber<double>("-0.25"), -0.25);
    // The whole text must be the number: no spaces, no '+' sign, no trailing characters and no
    // hex. One past INT_MAX is refused.
    for (const char* bad : {"", " 1", "1 ", "12x", "+1", "2147483648", "0x10"})
        EXPECT_FALSE(velmartool::parseNumber<int>(bad)) << bad;
    EXPECT_FALSE(velmartool::parseNumber<long long>("9223372036854775808"));
    // Doubles must be finite: infinities, NaN and 1e309 (past the largest double) are refused.
    for (const char* bad : {"", "inf", "nan", "-inf", "1e309", "1.5.2", "wide"})
        EXPECT_FALSE(velmartool::parseNumber<double>(bad)) << bad;
    EXPECT_EQ(velmartool::lower("UV Unwrap-1"), "uv unwrap-1");
}

TEST(ByteSizeText, TakesBytesOrPowersOf1024)
{
    // A size is plain bytes, or a number with a K, M, G or T suffix in either case, each a power
    // of 1024. A fraction with a suffix is taken: 1.5K is 1.5 x 1024 = 1536.
    EXPECT_EQ(velmartool::parseByteSize("65536"), 65536u);
    EXPECT_EQ(velmartool::parseByteSize("4G"), std::uint64_t{4} << 30);
    EXPECT_EQ(velmartool::parseByteSize("512m"), std::uint64_t{512} << 20);
    EXPECT_EQ(velmartool::parseByteSize("1.5K"), 1536u);
    EXPECT_EQ(velmartool::parseByteSize("2T"), std::uint64_t{2} << 40);
    // Refused: zero, negatives, a bare 0.5, a lone suffix, a two-letter suffix, exponent notation,
    // inf and 9000000T.
    for (const char* bad : {"", "0", "-1", "0.5", "K", "4GB", "x", "1e30", "inf", "9000000T"})
        EXPECT_THROW(velmartool::parseByteSize(bad), std::invalid_argument) << bad;
}

TEST(RasterToHostImage, KeepsOrDropsChannelsAsTheComponentsSay)
{
    velmartool::Raster colour;
    colour.width = 2;
    colour.height = 1;
    colour.channels = 4;
    // Two RGBA pixels side by side: (0.1, 0.2, 0.3, 0.4) and (1.0, 0.5, 0.0, 0.25).
    colour.samples = {0.1f, 0.2f, 0.3f, 0.4f, 1.0f, 0.5f, 0.0f, 0.25f};
    const ofxhost::ImagePtr rgba = velmartool::toHostImage(colour, ofxhost::BitDepth::Float, ofxhost::Components::RGBA);
    EXPECT_EQ(rgba->pixel(1, 0), (std::array<float, 4>{1.0f, 0.5f, 0.0f, 0.25f}));
    // RGB keeps the first three channels of each pixel: pixel 0's blue is 0.3 and pixel 1's red is
    // 1.0.
    const ofxhost::ImagePtr rgb = velmartool::toHostImage(colour, ofxhost::BitDepth::Float, ofxhost::Components::RGB);
    ASSERT_EQ(rgb->components(), ofxhost::Components::RGB);
    EXPECT_EQ(rgb->pixel(0, 0)[2], 0.3f);
    EXPECT_EQ(rgb->pixel(1, 0)[0], 1.0f);
    // At byte depth, the green of pixel 1 is read through its raw address as an unsigned byte.
    const ofxhost::ImagePtr bytes = velmartool::toHostImage(colour, ofxhost::BitDepth::Byte, ofxhost::Components::RGBA);
    EXPECT_EQ(static_cast<const unsigned char*>(bytes->pixelAddress(1, 0))[1], 128); // 0.5 * 255 rounded

    // A copy reduced to one channel, two samples for its two pixels, converted to an Alpha image.
    velmartool::Raster matte = colour;
    matte.channels = 1;
    matte.samples = {0.75f, 0.0f};
    const ofxhost::ImagePtr alpha =
        velmartool::toHostImage(matte, ofxhost::BitDepth::Float, ofxhost::Components::Alpha);
    EXPECT_EQ(alpha->pixel(0, 0)[0], 0.75f);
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

// A run of '#' sets the minimum width, as %0Nd does, and a '#' in the folder part stays as it is.
// A negative frame keeps its sign ahead of the padded digits ("-002"), and a value wider than the
// pattern is written in full.
INSTANTIATE_TEST_SUITE_P(Patterns, FramePattern,
                         ::testing::Values(PatternCase{"plate_####.exr", 7, "plate_0007.exr"},
                                           PatternCase{"plate_#.png", 123, "plate_123.png"},
                                           PatternCase{"v#/plate_##.png", 5, "v#/plate_05.png"},
                                           PatternCase{"plate_%04d.tif", 42, "plate_0042.tif"},
                                           PatternCase{"plate_%d.jpg", 42, "plate_42.jpg"},
                                           PatternCase{"still.png", 9, "still.png"},
                                           PatternCase{"neg_###.exr", -2, "neg_-002.exr"},
                                           PatternCase{"min_####.exr", INT_MIN, "min_-2147483648.exr"},
                                           PatternCase{"max_%04d.png", INT_MAX, "max_2147483647.png"}));

} // namespace
} // namespace tooltest
