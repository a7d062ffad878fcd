// The tool never leaves a damaged file under a frame's name, and never destroys a good one: not on a
// full disk, not when it is interrupted. Every file a run leaves in its output folder is a whole frame.
#include "ToolRun.h"

#include <OpenImageIO/imageio.h>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>

namespace tooltest {
namespace {

namespace fs = std::filesystem;

// Every file in `dir`, by name, with its bytes.
std::map<std::string, std::string> filesIn(const fs::path& dir)
{
    // directory_iterator lists dot-named entries too and does not recurse, so hidden temporary
    // files in `dir` are caught. The map is sorted by name, so two results compare equal with ==
    // only when they have the same names with the same bytes.
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] = slurp(entry.path());
    return files;
}

// The names, for a message (the bytes are binary).
std::string namesOf(const std::map<std::string, std::string>& files)
{
    // Each entry adds "name (N bytes) " with a trailing space. The bytes themselves are never
    // printed.
    std::string names;
    for (const auto& [name, bytes] : files)
        names += name + " (" + std::to_string(bytes.size()) + " bytes) ";
    return names;
}

// The whole image decodes, at the size it was rendered.
void expectWholeImage(const fs::path& path, int width, int height)
{
    // The ASSERT below returns only from this helper, and the calling test goes on to its next
    // file.
    auto input = OIIO::ImageInput::open(path.string());
    ASSERT_TRUE(input) << path << ": " << OIIO::geterror();
    EXPECT_EQ(input->spec().width, width) << path;
    EXPECT_EQ(input->spec().height, height) << path;
    // read_image decodes every pixel, so a file that opens but is cut short or damaged past its
    // header still fails here. chend -1 asks for all of the file's channels, converted to float.
    std::vector<float> pixels(static_cast<std::size_t>(width) * height * input->spec().nchannels);
    EXPECT_TRUE(input->read_image(0, 0, 0, -1, OIIO::TypeDesc::FLOAT, pixels.data()))
        << path << ": " << input->geterror();
}

// A folder that holds little: a small tmpfs mounted on it where the tests may mount (as root), else a
// limit on the size of the tool's files, which fails its writes the same way.
class SmallDisk {
public:
    // The mount needs privileges. When mount() returns nonzero, the byte count goes into the
    // RunControl instead, so both ways the same limit reaches runTool through control().
    SmallDisk(const fs::path& dir, long long bytes) : dir_(dir)
    {
        fs::create_directories(dir);
        const std::string options = "size=" + std::to_string(bytes);
        // For 96 * 1024 this passes "size=98304".
        mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_)
            control_.fileSizeLimit = bytes;
    }
    // Only a successful mount is undone. If a plain umount fails, for example because the mount is
    // busy, MNT_DETACH detaches it lazily so the scratch folder can still be removed.
    ~SmallDisk()
    {
        if (mounted_ && umount(dir_.c_str()) != 0)
            umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // When the tmpfs is mounted, this is a default RunControl with no size limit set.
    const RunControl& control() const { return control_; }
    // This is passed to SCOPED_TRACE so a failure shows which way the disk was made small.
    const char* kind() const { return mounted_ ? "tmpfs" : "file size limit"; }

private:
    fs::path dir_;
    bool mounted_ = false;
    RunControl control_;
};

// `name` is the --name pattern, whose extension picks the format, and `depth` is the --depth value
// given with it.
struct FormatCase {
    const char* name;
    const char* depth;
};

// gtest calls this to print the parameter in failure messages.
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
    // Both runs write to the same small folder and log file. `c` and `disk` are captured by
    // reference and outlive every call.
    const auto render = [&](const std::string& frames, const std::string& size) {
        return runTool({"render", "--bundle", kBundlePath, "--frames", frames, "--size", size, "--depth", c.depth,
                        "--out", out, "--name", c.name, "--log", (dir_ / "render.log").string()},
                       dir_, std::chrono::seconds(60), disk.control());
    };
    // Small frames fit.
    const RunResult first = render("1-2", "32x18");
    // Two 32x18 frames fit in 96 KiB, which sets up good files the failed run must not touch.
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::map<std::string, std::string> before = filesIn(out);
    ASSERT_EQ(before.size(), 2u);

    // Frames of a few megabytes do not: frames 1 and 2 again, and a new frame 3.
    const RunResult second = render("1-3", "1024x768");
    EXPECT_EQ(second.exitCode, 1) << second.err;
    EXPECT_NE(second.out.find("[velmar] 0 frames written, 3 failed"), std::string::npos) << second.out;
    // One "failed: cannot " line is expected per frame: 3.
    EXPECT_EQ(countOf(second.err, "failed: cannot "), 3) << second.err;
    // The good frames are as they were; nothing else is there, no temporary file either.
    const std::map<std::string, std::string> after = filesIn(out);
    // Map equality checks names and bytes, so a truncated overwrite, a half-written frame 3 or a
    // leftover temporary file each fails here.
    EXPECT_TRUE(after == before) << "before: " << namesOf(before) << "\nafter: " << namesOf(after);
    for (const auto& [name, bytes] : before)
        expectWholeImage(fs::path(out) / name, 32, 18);
}

INSTANTIATE_TEST_SUITE_P(Formats, FullDisk,
                         ::testing::Values(FormatCase{"f_####.exr", "float"}, FormatCase{"f_####.png", "short"},
                                           FormatCase{"f_####.jpg", "byte"}, FormatCase{"f_####.tif", "short"}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             // Drops the 7 characters "f_####." so the instances are named by
                             // extension, for example "exr" from "f_####.exr".
                             return std::string(info.param.name).substr(7);
                         });

// `exitCode` is 128 plus the signal number as Linux numbers them, for example SIGINT 2 gives 130
// and SIGTERM 15 gives 143. `name` is the text the tool prints after "interrupted by ".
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
    // The signal is tied to frame 1's progress text, so it comes after rendering has started and
    // before all 12 frames can finish.
    control.signalAfter = "[velmar] frame 1 ";
    const RunResult r =
        runTool({"render", "--bundle", kBundlePath, "--frames", "1-12", "--size", "1280x720", "--depth", "float",
                 "--name", "f_####.exr", "--out", out.string(), "--log", (dir_ / "render.log").string()},
                dir_, std::chrono::seconds(120), control);
    // A timeout would mean the signal did not stop the run, and nothing after this could be
    // judged.
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(std::string("velmar: interrupted by ") + c.name + " after "), std::string::npos) << r.err;
    // It stopped early, and each file it left is a whole frame under its own name.
    const std::map<std::string, std::string> files = filesIn(out);
    EXPECT_GE(files.size(), 1u);
    // At least one frame is done and fewer than all 12 are, so the run really stopped partway.
    EXPECT_LT(files.size(), 12u);
    // Each written frame prints one " -> " line. The count must equal the files found, so no file
    // exists that was not reported.
    EXPECT_EQ(countOf(r.out, " -> "), static_cast<int>(files.size())) << r.out;
    for (const auto& [name, bytes] : files) {
        // Every name must have the pattern's length, 10 as in "f_0001.exr", and rfind(..., 0) == 0
        // checks the "f_" prefix. Together they reject temporary names.
        EXPECT_EQ(name.size(), std::string("f_0001.exr").size()) << name;
        EXPECT_EQ(name.rfind("f_", 0), 0u) << name;
        expectWholeImage(out / name, 1280, 720);
    }
}

// SIGPIPE: whoever read the tool's output went away (`velmar ... | head`); SIGQUIT: Ctrl-\.
INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(SignalCase{SIGINT, 130, "SIGINT"}, SignalCase{SIGTERM, 143, "SIGTERM"},
                                           SignalCase{SIGPIPE, 141, "SIGPIPE"}, SignalCase{SIGQUIT, 131, "SIGQUIT"}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// An ASCII FBX scene whose every triangle covers the whole frame: a camera at (100, 200, 300) looking
// down -Z and `triangles` stacked triangles in front of it, so one UV Rewrap frame takes minutes.
std::string stackedTrianglesScene(int triangles)
{
    std::ostringstream vertices, corners, uvs;
    for (int i = 0; i < triangles; ++i) {
        // Depth cycles every 997 triangles from z 290 down to 290 - 996 * 0.03 = 260.12. That is
        // 10 to 39.88 units in front of the camera at z 300.
        const double z = 290.0 - (i % 997) * 0.03, x = 100.0, y = 200.0, l = 1e5;
        // The corners are (x-l, y-l), (x+3l, y-l) and (x-l, y+3l). Their hypotenuse is the line dx
        // + dy = 2l, so the whole square |dx|, |dy| <= 1e5 around the camera axis lies inside.
        vertices << (i ? "," : "") << x - l << ',' << y - l << ',' << z << ',' << x + 3 * l << ',' << y - l << ',' << z
                 << ',' << x - l << ',' << y + 3 * l << ',' << z;
        // FBX ends each polygon by storing its last index as -(k)-1. For i = 0 this writes 0, 1,
        // -3.
        corners << (i ? "," : "") << 3 * i << ',' << 3 * i + 1 << ',' << -(3 * i + 2) - 1;
        uvs << (i ? "," : "") << "0,0,1,0,0,1";
    }
    // The array counts must match what the loop wrote: 9 numbers per triangle for vertices, 3 for
    // indices and 6 for UVs. The connections hang the camera model and mesh model on the root, the
    // camera attribute on 1000 and the geometry on 4000.
    return "; FBX 7.4.0 project file\n"
           "FBXHeaderExtension:  {\n FBXHeaderVersion: 1003\n FBXVersion: 7400\n}\n"
           "GlobalSettings:  {\n Version: 1000\n Properties70:  {\n"
           "  P: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1\n }\n}\n"
           "Objects:  {\n"
           " Model: 1000, \"Model::Cam\", \"Camera\" {\n  Properties70:  {\n"
           "   P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",100,200,300\n  }\n }\n"
           " NodeAttribute: 2000, \"NodeAttribute::Cam\", \"Camera\" {\n  Properties70:  {\n"
           "   P: \"FocalLength\", \"Number\", \"\", \"A\",35\n  }\n }\n"
           " Geometry: 3000, \"Geometry::Stack\", \"Mesh\" {\n"
           "  Vertices: *" +
           std::to_string(9 * triangles) + " {\n   a: " + vertices.str() +
           "\n  }\n"
           "  PolygonVertexIndex: *" +
           std::to_string(3 * triangles) + " {\n   a: " + corners.str() +
           "\n  }\n"
           "  LayerElementUV: 0 {\n   Version: 101\n   Name: \"UVMap\"\n"
           "   MappingInformationType: \"ByPolygonVertex\"\n   ReferenceInformationType: \"Direct\"\n"
           "   UV: *" +
           std::to_string(6 * triangles) + " {\n    a: " + uvs.str() +
           "\n   }\n  }\n }\n"
           " Model: 4000, \"Model::Stack\", \"Mesh\" {\n  Properties70:  {\n  }\n }\n"
           "}\n"
           "Connections:  {\n C: \"OO\",1000,0\n C: \"OO\",2000,1000\n C: \"OO\",4000,0\n C: \"OO\",3000,4000\n}\n";
}

// Ctrl-C during a frame that would take minutes: the frame is abandoned through the host's abort, not
// finished first, and nothing of it is written.
TEST_F(ToolTest, AnInterruptStopsTheFrameBeingRendered)
{
    const fs::path scene = dir_ / "stacked.fbx";
    // The temporary stream is destroyed, and so flushed and closed, at the end of this statement,
    // before the tool reads the scene.
    std::ofstream(scene) << stackedTrianglesScene(60000);
    const fs::path out = dir_ / "frames";
    RunControl control;
    control.signal = SIGINT;
    // The signal comes at 3 seconds, inside a frame that would take minutes. Finishing within the
    // 40 second timeout therefore shows the frame was abandoned, not completed.
    control.signalAt = std::chrono::seconds(3);
    const RunResult r = runTool({"render", "--bundle", kBundlePath, "--scene", scene.string(), "--set", "uvMode=2",
                                 "--frames", "1-2", "--out", out.string(), "--log", (dir_ / "render.log").string()},
                                dir_, std::chrono::seconds(40), control);
    ASSERT_FALSE(r.timedOut) << "the frame being rendered was not abandoned";
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_NE(r.err.find("velmar: interrupted by SIGINT"), std::string::npos) << r.err;
    EXPECT_TRUE(filesIn(out).empty());
}

// The process id of a process that has ended.
long long endedProcess()
{
    // The parent reaps the child with waitpid, so the returned id names no running process, unless
    // the system hands it out again later.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

TEST_F(ToolTest, TheNextRunRemovesTheTemporaryFilesOfKilledRunsOnly)
{
    const fs::path out = dir_ / "frames";
    fs::create_directories(out);
    const auto touch = [&](const std::string& name) { std::ofstream(out / name) << "part of a frame"; };
    // This is the temporary-file name of a writer that has ended, so the next run should remove
    // it.
    const std::string dead = ".velmar-" + std::to_string(endedProcess()) + "-3.partial";
    // The test process itself stays alive through the whole run, so its file must survive.
    const std::string alive = ".velmar-" + std::to_string(getpid()) + "-1.partial"; // a run still writing
    touch(dead);
    touch(alive);
    // Names that are not the tool's temporary files, however close.
    const std::vector<std::string> others = {".velmar-x1-1.partial",     ".velmar--1.partial",
                                             ".velmar-1-1.partial.keep", "velmar-1-1.partial",
                                             ".f_0001.png.1-1.partial",  "notes.txt"};
    for (const std::string& name : others)
        touch(name);

    const RunResult r = runTool({"render", "--bundle", kBundlePath, "--frames", "1", "--size", "32x18", "--name",
                                 "f_####.png", "--out", out.string(), "--log", (dir_ / "render.log").string()},
                                dir_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The expected folder holds everything planted except `dead`.
    std::map<std::string, std::string> expected;
    for (const std::string& name : others)
        expected[name] = "part of a frame";
    expected[alive] = "part of a frame";
    std::map<std::string, std::string> files = filesIn(out);
    // The frame must be there exactly once. Removing it leaves exactly the survivors to compare.
    EXPECT_EQ(files.erase("f_0001.png"), 1u);
    EXPECT_TRUE(files == expected) << namesOf(files);
}

TEST_F(ToolTest, AFolderARunWasKilledInHoldsOnlyWholeFramesAfterTheNextRun)
{
    const fs::path out = dir_ / "frames";
    const auto render = [&](const std::string& frames, const RunControl& control) {
        return runTool({"render", "--bundle", kBundlePath, "--frames", frames, "--size", "1280x720", "--depth", "float",
                        "--name", "f_####.exr", "--out", out.string(), "--log", (dir_ / "render.log").string()},
                       dir_, std::chrono::seconds(120), control);
    };
    RunControl kill;
    kill.signal = SIGKILL;
    // SIGKILL cannot be handled, so the killed run gets no chance to remove its own temporary file
    // while frame 3 is being written.
    kill.signalAfter = "[velmar] frame 2 ";
    const RunResult killed = render("1-12", kill);
    // The test only goes on if this run was killed, which runTool reports as exit code -1.
    ASSERT_EQ(killed.exitCode, -1) << killed.err;
    // A later run into the same folder, here of frame 20, must clean up after the killed one.
    ASSERT_TRUE(render("20", {}).exitCode == 0);
    // After that run, no ".partial" name remains, and every file, from either run, decodes whole
    // at 1280x720.
    for (const auto& [name, bytes] : filesIn(out)) {
        EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
        expectWholeImage(out / name, 1280, 720);
    }
}

struct TargetCase {
    const char* name;
    std::string frameName;                                                       // --name, one frame
    std::function<void(const fs::path& out, const fs::path& elsewhere)> prepare; // before the run
    int exitCode;
    // `*c.message` tests the first character, so an empty string means the run must succeed and
    // print no tool lines.
    const char* message;                                                       // the failure line's reason, or empty
    std::function<void(const fs::path& out, const fs::path& elsewhere)> check; // after the run
};

void PrintTo(const TargetCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameTarget : public ToolTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(FrameTarget, IsWrittenOrRefusedAsItsKindSays)
{
    const TargetCase& c = GetParam();
    const fs::path out = dir_ / "frames";
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directories(out);
    fs::create_directories(elsewhere);
    c.prepare(out, elsewhere);
    const RunResult r = runTool({"render", "--bundle", kBundlePath, "--frames", "1", "--size", "32x18", "--name",
                                 c.frameName, "--out", out.string(), "--log", (dir_ / "render.log").string()},
                                dir_);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const std::vector<std::string> lines = toolLines(r.err);
    if (*c.message) {
        // On failure exactly two tool lines are expected, and the first names the target path and
        // the reason.
        ASSERT_EQ(lines.size(), 2u) << r.err;
        EXPECT_EQ(lines[0],
                  "velmar: frame 1 failed: cannot write '" + (out / c.frameName).string() + "': " + c.message);
    } else {
        EXPECT_TRUE(lines.empty()) << r.err;
    }
    c.check(out, elsewhere);
    // No temporary file stays anywhere.
    for (const fs::path& folder : {out, elsewhere})
        for (const auto& [name, bytes] : filesIn(folder))
            EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
}

// 251 + 4 = 255 bytes, the limit for one name component on common Linux filesystems.
const std::string kLongName = std::string(251, 'n') + ".png"; // 255 bytes, the longest a name can be

INSTANTIATE_TEST_SUITE_P(
    Kinds, FrameTarget,
    ::testing::Values(
        TargetCase{"read_only_frame", "f_0001.png",
                   [](const fs::path& out, const fs::path&) {
                       std::ofstream(out / "f_0001.png") << "kept";
                       // With no write bit set, the tool must refuse with exit code 1 and leave
                       // "kept" as it was.
                       fs::permissions(out / "f_0001.png", fs::perms::owner_read | fs::perms::group_read);
                   },
                   1, "the file is read-only",
                   [](const fs::path& out, const fs::path&) { EXPECT_EQ(slurp(out / "f_0001.png"), "kept"); }},
        TargetCase{"symlink_to_a_frame_elsewhere", "f_0001.png",
                   [](const fs::path& out, const fs::path&) {
                       // "out/../elsewhere" reaches the sibling folder. The link stores a relative
                       // target, resolved from `out`, that names the same file.
                       std::ofstream(out / "../elsewhere/shot.png") << "old";
                       fs::create_symlink("../elsewhere/shot.png", out / "f_0001.png");
                   },
                   0, "",
                   [](const fs::path& out, const fs::path& elsewhere) {
                       // The link itself must survive and keep its target, while the file it
                       // points to is replaced by the new frame.
                       EXPECT_TRUE(fs::is_symlink(out / "f_0001.png"));
                       EXPECT_EQ(fs::read_symlink(out / "f_0001.png"), "../elsewhere/shot.png");
                       expectWholeImage(elsewhere / "shot.png", 32, 18);
                   }},
        TargetCase{"symlink_to_a_missing_file", "f_0001.png",
                   [](const fs::path& out, const fs::path& elsewhere) {
                       // The absolute target does not exist yet. The check expects the tool to
                       // create it and keep the link.
                       fs::create_symlink(elsewhere / "new.png", out / "f_0001.png");
                   },
                   0, "",
                   [](const fs::path& out, const fs::path& elsewhere) {
                       EXPECT_TRUE(fs::is_symlink(out / "f_0001.png"));
                       expectWholeImage(elsewhere / "new.png", 32, 18);
                   }},
        TargetCase{"name_of_255_bytes", kLongName, [](const fs::path&, const fs::path&) {}, 0, "",
                   [](const fs::path& out, const fs::path&) { expectWholeImage(out / kLongName, 32, 18); }},
        TargetCase{"name_of_239_bytes", std::string(235, 'n') + ".png", [](const fs::path&, const fs::path&) {}, 0, "",
                   [](const fs::path& out, const fs::path&) {
                       expectWholeImage(out / (std::string(235, 'n') + ".png"), 32, 18);
                   }}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tooltest
