// Command lines a new user or a break-it run tried: each gives its exit status and message, within a
// time limit (a command that hangs or loops is killed and fails its case).
#include "ToolRun.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <ostream>

namespace tooltest {
namespace {

namespace fs = std::filesystem;

// Picks which of the run's two outputs a case's message is searched in; the test reads r.out for
// Out and r.err for Err.
enum class Stream { Out, Err };

// One row of the table below. Only `message` has "{dir}" replaced before it is searched; `alsoErr`
// and `absent` are searched exactly as written, so they cannot name the test's folder.
struct Case {
    const char* name;
    std::vector<std::string> args; // "{dir}" is replaced by the test's folder
    // A status of 2 with a non-empty argument list also makes the test require exactly one tool
    // line on standard error and no frames/velmar_0001.png.
    int exitCode;
    Stream stream;
    std::string message;      // must appear in that stream
    // Searched on standard error whatever `stream` says, so a case can check a progress line on
    // standard output and the failure reason on standard error at once.
    std::string alsoErr = ""; // a second text expected on standard error, when given
    // Checked against both outputs, so a leaked log prefix such as "[OFX]" fails the case wherever
    // it shows up.
    std::string absent = "";  // must appear in neither stream, when given
};

// Test listings name a case rather than dump its bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Replaces every "{dir}" with the folder's path: with a folder of /tmp/t, "{dir}/fifo" becomes
// "/tmp/t/fifo" and "{dir}" alone becomes "/tmp/t".
std::string substitute(std::string arg, const fs::path& dir)
{
    // Each search starts again at the front of the string; 5 is the length of "{dir}".
    for (std::size_t at = arg.find("{dir}"); at != std::string::npos; at = arg.find("{dir}"))
        arg.replace(at, 5, dir.string());
    return arg;
}

// Fixture paths built from kTestData once, when this file's statics are set up; the table below
// copies them into its rows' arguments and expected messages.
const std::string kNoCamera = (kTestData / "fbx" / "no_camera.fbx").string();
const std::string kNotAlembic = (kTestData / "alembic" / "not_alembic.abc").string();
const std::string kNotFbx = (kTestData / "fbx" / "not_fbx.fbx").string();
// The second bundle the cases load; the rows expect it to have a "label" parameter and no scene
// parameter.
const std::string kOther = OTHER_PLUGIN_BUNDLE;

// Options most cases share: the bundle, a small generated plate, frame 1, output into the folder.
std::vector<std::string> small(std::vector<std::string> args)
{
    // "render" goes first, and "--out {dir}/frames" goes after the caller's options. For example,
    // small({"--bogus"}) gives render --bogus --out {dir}/frames --bundle kBundlePath.
    args.insert(args.begin(), "render");
    args.insert(args.end(), {"--out", "{dir}/frames"});
    // A caller that names its own --bundle (kOther) keeps it; otherwise the default bundle is
    // appended, so no command line carries two bundles.
    for (const std::string& a : args)
        if (a == "--bundle")
            return args;
    args.insert(args.end(), {"--bundle", kBundlePath});
    return args;
}

// A function-local static, so the table is built once, on the first call from
// INSTANTIATE_TEST_SUITE_P below, which runs after this file's namespace-scope paths have been set
// up.
const std::vector<Case>& cases()
{
    // Rows use aggregate initialisation, in field order. A row that stops after `message` leaves
    // `alsoErr` and `absent` empty, and "" in the fifth place skips `alsoErr` so that only
    // `absent` is checked, as in "version".
    static const std::vector<Case> table = {
        // Usage.
        {"bare call prints usage", {}, 2, Stream::Err, "usage:\n  velmar render"},
        {"help", {"--help"}, 0, Stream::Out, "Frame offset: Velmar reads scene frame = host frame + \"frameOffset\""},
        {"list finds the default bundle", {"list"}, 0, Stream::Out, "com.velmar.ofx  version 1.1"},
        {"version", {"--version"}, 0, Stream::Out, "velmar 1.1\ncom.velmar.ofx 1.1 (", "", "[OFX]"},
        {"version of another bundle",
         {"render", "--version", "--bundle", kOther},
         0,
         Stream::Out,
         "org.velmar.test.invert 1.2 (" + kOther + ")\n"},
        {"render help",
         {"render", "-h"},
         0,
         Stream::Out,
         "usage: velmar render [options]\n\nrender options (without --scene",
         "",
         "velmar list"},
        {"render help, long", small({"--frames", "1", "--help"}), 0, Stream::Out, "  -v, --verbose  "},
        {"unknown option", small({"--bogus"}), 2, Stream::Err, "velmar: unknown option '--bogus'"},
        {"backwards range", small({"--frames", "9-2"}), 2, Stream::Err, "ends before it starts"},
        {"still name on several frames", small({"--frames", "1-2", "--size", "32x18", "--name", "still.png"}), 2,
         Stream::Err, "--name 'still.png' has no frame number"},
        {"size with a source", small({"--frames", "1", "--size", "32x18", "--source", "{dir}/plate.png"}), 2,
         Stream::Err, "--size sets the generated plate's size"},
        {"half depth", small({"--frames", "1", "--size", "32x18", "--depth", "half"}), 2, Stream::Err,
         "the plug-in renders byte, short or float images, not half"},
        {"unknown colour handling", small({"--frames", "1", "--size", "32x18", "--colour", "bogus"}), 2, Stream::Err,
         "velmar: unknown colour handling 'bogus' (auto or off) (velmar --help lists the options)"},
        {"non-finite frame rate", small({"--frames", "1", "--size", "32x18", "--fps", "inf"}), 2, Stream::Err,
         "invalid frame rate: 'inf'"},
        {"OpenCL on byte images", small({"--frames", "1", "--size", "32x18", "--opencl", "--depth", "byte"}), 2,
         Stream::Err,
         "velmar: --opencl renders float RGBA images only: it needs --depth float and --components rgba, "
         "not byte rgba"},
        {"OpenCL on an alpha output",
         small({"--frames", "1", "--size", "32x18", "--opencl", "--depth", "float", "--components", "alpha"}), 2,
         Stream::Err, "not float alpha"},
        // Frame numbers at the ends of int.
        {"range ending at INT_MAX", small({"--frames", "2147483645-2147483647", "--size", "32x18"}), 0, Stream::Out,
         "[velmar] 3 frames written, 0 failed"},
        {"frame INT_MIN", small({"--frames", "-2147483648", "--size", "32x18"}), 0, Stream::Out,
         "velmar_-2147483648.png"},
        // Inputs that are not regular files.
        {"source /dev/zero", small({"--frames", "1", "--source", "/dev/zero"}), 1, Stream::Err,
         "image '/dev/zero' is not a regular file"},
        {"source /dev/urandom", small({"--frames", "1", "--source", "/dev/urandom"}), 1, Stream::Err,
         "image '/dev/urandom' is not a regular file"},
        {"source FIFO", small({"--frames", "1", "--source", "{dir}/fifo"}), 1, Stream::Err,
         "fifo' is not a regular file"},
        {"matte /dev/zero", small({"--frames", "1", "--size", "32x18", "--matte", "/dev/zero"}), 1, Stream::Err,
         "image '/dev/zero' is not a regular file"},
        {"scene FIFO", small({"--frames", "1", "--size", "32x18", "--scene", "{dir}/fifo"}), 2, Stream::Err,
         "velmar: scene file '{dir}/fifo' is not a regular file\n"},
        {"scene folder", small({"--frames", "1", "--size", "32x18", "--scene", "{dir}"}), 2, Stream::Err,
         "velmar: scene file '{dir}' is not a regular file\n"},
        {"missing source frame", small({"--frames", "1", "--source", "{dir}/missing_####.exr"}), 1, Stream::Err,
         "missing_0001.exr' does not exist"},
        // The largest input the tool decodes.
        {"input limit that is no size", small({"--frames", "1", "--size", "32x18", "--max-input-memory", "0"}), 2,
         Stream::Err, "velmar: invalid size '0' (bytes, or a number with K, M, G or T)"},
        {"source over a lowered input limit",
         small({"--frames", "1", "--source", (kDemoData / "demo_shot" / "plate_0001.png").string(),
                "--max-input-memory", "1M"}),
         1, Stream::Err,
         // 960 x 540 pixels as four floats (the raster) and four bytes (the image the effect gets), and 16
         // rows of the file's three channels as floats being decoded: 10,552,320 bytes.
         "plate_0001.png' is 960x540 with 3 channels: 10.06 MiB to read and hold, over the 1 MiB input limit "
         "(--max-input-memory); no frame was rendered"},
        // A frame that fails to render or to be written: its reason, and a FAILED progress line.
        {"frame failing to render", small({"--frames", "1", "--source", "{dir}/missing_####.exr"}), 1, Stream::Out,
         "[velmar] frame 1 (1/1) scene frame 2 FAILED ", "velmar: frame 1 failed: image '"},
        {"frame failing to be written", small({"--frames", "1", "--size", "32x18", "--name", "no/such/f_####.png"}), 1,
         Stream::Out, "[velmar] frame 1 (1/1) scene frame 2 FAILED ", "velmar: frame 1 failed: cannot write '"},
        {"no rate when nothing was written", small({"--frames", "1-2", "--source", "{dir}/missing_####.exr"}), 1,
         Stream::Out, "[velmar] 0 frames written, 2 failed, ", "", "frames/s"},
        // A plug-in's failed render: its posted error once, and its log's error line on each frame's line.
        {"a render that fails says the plug-in's reason",
         small({"--frames", "1-2", "--size", "32x18", "--bundle", kOther, "--set", "label=fail"}), 1, Stream::Err,
         "velmar: the plug-in posts an error: cannot render: the label says fail\n"
         "velmar: frame 1 failed: the render returned kOfxStatFailed; the plug-in says: ERROR: the label asks "
         "this render to fail\n"
         "velmar: frame 2 failed: the render returned kOfxStatFailed; the plug-in says: ERROR: the label asks "
         "this render to fail\n"
         "velmar: 2 of 2 frames failed\n",
         "", "[test]"},
        {"a log message the plug-in posts is in its log",
         small({"--frames", "1", "--size", "32x18", "--bundle", kOther, "-v"}), 0, Stream::Err, " bands at 1.0\n"},
        // Output names no writer takes: refused before the plug-in loads.
        {"unknown output type", small({"--frames", "1-3", "--size", "32x18", "--name", "f_####.xyz"}), 2, Stream::Err,
         "velmar: no image writer of this build knows the file type of --name 'f_####.xyz' ("},
        {"output name without a type", small({"--frames", "1", "--size", "32x18", "--name", "frame"}), 2, Stream::Err,
         "knows the file type of --name 'frame'"},
        // Parameter values.
        {"NaN", small({"--frames", "1", "--size", "32x18", "--set", "fov=nan"}), 2, Stream::Err,
         "parameter fov takes a finite number, not 'nan'"},
        {"not a number", small({"--frames", "1", "--size", "32x18", "--set", "fov=wide"}), 2, Stream::Err,
         "takes a finite number, not 'wide'"},
        {"huge fov clamped", small({"--frames", "1", "--size", "32x18", "--set", "fov=1e308"}), 0, Stream::Err,
         "velmar: warning: fov=1e308 is outside the parameter's range 10 to 120; using 120"},
        {"frame offset past int clamped",
         small({"--frames", "1", "--size", "32x18", "--set", "frameOffset=2147483648"}), 0, Stream::Out,
         "frame 1 (1/1) scene frame 1002 -> ", "using 1001"},
        {"integer past int clamped", small({"--frames", "1", "--size", "32x18", "--set", "geometryIndex=99999999999"}),
         0, Stream::Err, "geometryIndex=99999999999 is outside the parameter's range 0 to 100; using 100"},
        {"unknown parameter lists the names", small({"--frames", "1", "--size", "32x18", "--set", "noSuchParam=1"}), 2,
         Stream::Err, "no parameter 'noSuchParam'; its parameters are enableProjection, fov, "},
        // Scenes: no silent success, also with the log in a file. A scene file that is not there is refused
        // before any frame; one the plug-in cannot read is named with the plug-in's reason.
        {"missing scene",
         small({"--frames", "1-3", "--size", "32x18", "--scene", "{dir}/missing.fbx", "--log", "{dir}/l"}), 2,
         Stream::Err, "velmar: scene file '{dir}/missing.fbx' does not exist\n"},
        {"missing default scene of the demo, by --set",
         small({"--frames", "1", "--size", "32x18", "--set", "alembicFile={dir}/gone.abc"}), 2, Stream::Err,
         "velmar: scene file '{dir}/gone.abc' does not exist\n"},
        {"scene without camera",
         small({"--frames", "1-2", "--size", "32x18", "--scene", kNoCamera, "--log", "{dir}/l"}), 1, Stream::Err,
         "velmar: error: frame 1: the plug-in found no camera in '" + kNoCamera +
             "'; the frames show its no-camera message\n",
         "2 of 2 frames were rendered without a scene camera"},
        {"scene that is no Alembic archive", small({"--frames", "1-2", "--size", "32x18", "--scene", kNotAlembic}), 1,
         Stream::Err,
         "velmar: error: frame 1: the plug-in cannot read the scene file '" + kNotAlembic +
             "': Alembic library cannot read this file format; the frames show its no-camera message\n",
         "2 of 2 frames were rendered without a scene camera", "[OFX]"},
        {"scene that is no FBX file", small({"--frames", "1", "--size", "32x18", "--scene", kNotFbx}), 1, Stream::Err,
         "velmar: error: frame 1: the plug-in cannot read the scene file '" + kNotFbx +
             "': Not an FBX file; the frames show its no-camera message\n"},
        {"damaged HDF5 archive", small({"--frames", "1", "--size", "32x18", "--scene", "{dir}/cut_hdf5.abc"}), 1,
         Stream::Err,
         "velmar: error: frame 1: the plug-in cannot read the scene file '{dir}/cut_hdf5.abc': the HDF5 screening "
         "found damage"},
        {"unreadable scene with its log on the terminal",
         small({"--frames", "1", "--size", "32x18", "--scene", kNotFbx, "-v"}), 1, Stream::Err,
         "[OFX] Failed to load FBX file: Not an FBX file\n", "the plug-in cannot read the scene file"},
        {"log in a folder not made yet",
         small({"--frames", "1", "--size", "32x18", "--log", "{dir}/logs/run/render.log"}), 0, Stream::Out,
         "[velmar] 1 frame written, 0 failed"},
        // Another OpenFX plug-in: no scene parameter to set.
        {"other plug-in", small({"--frames", "1", "--size", "32x18", "--bundle", kOther}), 0, Stream::Out,
         "[velmar] 1 frame written, 0 failed", "", " bands at "},
        {"other plug-in with a scene",
         small({"--frames", "1", "--size", "32x18", "--bundle", kOther, "--scene", kNoCamera}), 2, Stream::Err,
         "the effect has no scene parameter 'alembicFile' for --scene"},
    };
    return table;
}

// ToolTest provides the per-test folder dir_, and WithParamInterface supplies GetParam(), which
// returns the row a given instance runs.
class CommandLine : public ToolTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CommandLine, GivesItsStatusAndMessageInTime)
{
    const Case& c = GetParam();
    // Every case gets a FIFO at {dir}/fifo, because some rows pass it as a source or scene. mkfifo
    // fails on an existing name, so the assertion also needs a folder that does not hold one yet.
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    {
        // An HDF5 archive cut in half.
        const std::string whole = slurp(kTestData / "alembic" / "camera_static_hdf5.abc");
        ASSERT_FALSE(whole.empty());
        // Keeps the first size / 2 bytes: a 1001-byte archive leaves 500. The temporary stream is
        // closed at the end of this statement, before the tool starts.
        std::ofstream(dir_ / "cut_hdf5.abc", std::ios::binary) << whole.substr(0, whole.size() / 2);
    }
    std::vector<std::string> args;
    for (const std::string& arg : c.args)
        args.push_back(substitute(arg, dir_));
    // The run is killed after 30 s and reported through timedOut instead of blocking the suite,
    // for example on a tool waiting on the FIFO.
    const RunResult r = runTool(args, dir_, std::chrono::seconds(30));
    // An assertion, so a killed run stops here and its exit status and messages are not checked.
    ASSERT_FALSE(r.timedOut) << "still running after 30 s";
    // Failure output is cut to 2000 characters so that a flood of error text stays readable.
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.substr(0, 2000);
    const std::string& text = c.stream == Stream::Out ? r.out : r.err;
    // The expected message gets the same substitution as the arguments, so rows such as "scene
    // FIFO" can expect the folder's real path in the text.
    EXPECT_NE(text.find(substitute(c.message, dir_)), std::string::npos) << text.substr(0, 2000);
    if (!c.alsoErr.empty()) {
        EXPECT_NE(r.err.find(c.alsoErr), std::string::npos) << r.err.substr(0, 2000);
    }
    if (!c.absent.empty()) {
        // `absent` must be missing from both outputs, each checked and reported on its own.
        EXPECT_EQ(r.out.find(c.absent), std::string::npos) << r.out.substr(0, 2000);
        EXPECT_EQ(r.err.find(c.absent), std::string::npos) << r.err.substr(0, 2000);
    }
    // A refused command line. The bare call is left out because its usage text runs over several
    // lines ("usage:\n  velmar render").
    if (c.exitCode == 2 && !c.args.empty()) {
        // A refused command line: one line of its own, and nothing rendered.
        EXPECT_EQ(toolLines(r.err).size(), 1u) << r.err;
        // velmar_0001.png is the name frame 1 gets without --name (compare
        // "velmar_-2147483648.png" in the INT_MIN row); its absence shows nothing was rendered
        // before the refusal.
        EXPECT_FALSE(fs::exists(dir_ / "frames" / "velmar_0001.png"));
    }
}

// Builds the test name from the row's name. Every character that is not a letter or digit becomes
// '_', so "render help, long" gives "render_help__long". Two rows that differ only in punctuation
// would get the same name.
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    // The cast to unsigned char keeps std::isalnum defined for bytes above 127.
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// One test per table row, under the prefix Cases, named by caseName; cases() is called here, which
// builds the table.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(cases()), caseName);

} // namespace
} // namespace tooltest
