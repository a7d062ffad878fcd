// What the tool reads in the plug-in's log of a frame when the log is not shown: the log lines are the
// plug-in's own (as its loaders and GPU road write them), one debug-output entry each.
#include "PluginLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using velmartool::logSaysNoCamera;
using velmartool::pluginComplaints;
using velmartool::sceneReadFailure;

// The lines around a scene load, as the plug-in logs them, with `failure` in the middle.
std::vector<std::string> sceneLoad(const std::vector<std::string>& failure)
{
    // These are the lines logged before the failure point: the scene file, its time (frame 2 at 24
    // fps gives 2/24 = 0.083333 s), an empty mesh load and the start of the camera load.
    std::vector<std::string> log = {
        "[OFX] Loading scene file: shot.abc\n", "[OFX]   Input: frame=2.000, fps=24.000 -> time=0.083333 seconds\n",
        "[Bench]   MeshLoad: 0.095 ms (0 verts, 0 tris)\n", "[OFX] Loading camera from: shot.abc at time 0.083\n"};
    // The failure lines go right after the camera load starts, so each reason has to be found
    // among ordinary lines on both sides.
    log.insert(log.end(), failure.begin(), failure.end());
    // Every log ends with the generic "Failed to load mesh" and "No camera found" lines. The
    // reason must come from the failure lines and not from these, and the no-camera line is
    // present in every case.
    log.insert(log.end(),
               {"[Bench]   CameraLoad: 0.045 ms\n", "[OFX] File extension detected: '.abc'\n",
                "[OFX] Failed to load mesh\n", "[OFX] No camera found, using manual FOV/Position controls\n"});
    return log;
}

// One scene case: its label for failure messages, the lines put in the middle, and the reason
// sceneReadFailure must return (empty when nothing failed).
struct SceneCase {
    const char* name;
    std::vector<std::string> failure;
    std::string reason;
};

TEST(PluginLogScene, TheReasonTheSceneWasNotReadInAFewWords)
{
    // A detail line that follows the generic "cannot read this file format" line, or an ERROR line
    // that comes before it, wins over it. The archive type line alone is no reason. An open
    // failure drops the file name and becomes "cannot be opened" with its parenthesis. A read
    // without a camera gives no reason.
    const SceneCase cases[] = {
        {"not an archive",
         {"[OFX] Archive core type: 3 (0=HDF5, 1=Ogawa)\n",
          "[OFX] Failed to open archive - Alembic library cannot read this file format\n"},
         "Alembic library cannot read this file format"},
        {"refused by the screening",
         {"[OFX] Failed to open archive - Alembic library cannot read this file format\n",
          "[OFX]   shot.abc: the HDF5 screening found damage (or the file is HDF5 but not an archive)\n"},
         "the HDF5 screening found damage (or the file is HDF5 but not an archive)"},
        {"no HDF5 in this build",
         {"[OFX] ERROR: HDF5 Alembic archives are not supported by this build; export the scene as Ogawa\n",
          "[OFX] Failed to open archive - Alembic library cannot read this file format\n"},
         "HDF5 Alembic archives are not supported by this build"},
        {"damaged Ogawa",
         {"[OFX] Error loading camera: object '/cam' at byte 1234: child count past the end\n"},
         "object '/cam' at byte 1234: child count past the end"},
        {"FBX", {"[OFX] Failed to load FBX file: Not an FBX file\n"}, "Not an FBX file"},
        {"gone since the check",
         {"[OFX] Cannot open file for reading: shot.abc (errno=2)\n"},
         "cannot be opened (errno=2)"},
        {"swapped for a pipe",
         {"[OFX] Cannot open file for reading: shot.abc (not a regular file: a named pipe)\n"},
         "cannot be opened (not a regular file: a named pipe)"},
        {"read, without a camera", {"[OFX] No camera found in archive\n"}, ""},
    };
    for (const SceneCase& c : cases) {
        const std::vector<std::string> log = sceneLoad(c.failure);
        EXPECT_EQ(sceneReadFailure(log, "shot.abc"), c.reason) << c.name;
        EXPECT_TRUE(logSaysNoCamera(log)) << c.name;
    }
    // A log with a camera position and no no-camera line must give false.
    EXPECT_FALSE(logSaysNoCamera({"[OFX] Camera position: (0.00, 1.00, 5.00)\n"}));
}

struct ComplaintCase {
    const char* name;
    std::vector<std::string> log;
    std::vector<std::string> complaints;
};

TEST(PluginLogComplaints, AreTheWarningAndErrorLinesWithTheirDetail)
{
    // Expected: tags are stripped. An indented [OFX] line is joined to the complaint above it with
    // ": ", but the indented [Bench] line is not. An identical repeat is kept once, and lines are
    // split inside one entry. Only the first three are kept, in order, and progress lines give
    // nothing.
    const ComplaintCase cases[] = {
        {"GPU failure",
         {"[OpenCL GPU] === processImagesOpenCL called ===\n", "[OpenCL GPU] Error: No OpenCL command queue\n",
          "[OpenCL GPU] Wireframe FAILED!\n"},
         {"Error: No OpenCL command queue", "Wireframe FAILED!"}},
        {"detail under its line, other tags' indents left out",
         {"[OFX] Failed to open archive - Alembic library cannot read this file format\n",
          "[OFX]   shot.abc: the HDF5 screening found damage\n", "[Bench]   CameraLoad: 0.045 ms\n"},
         {"Failed to open archive - Alembic library cannot read this file format: shot.abc: the HDF5 screening "
          "found damage"}},
        {"repeats said once",
         {"[OFX] Failed to load FBX file: Not an FBX file\n", "[OFX] Failed to load FBX file: Not an FBX file\n"},
         {"Failed to load FBX file: Not an FBX file"}},
        {"several lines in one entry",
         {"[OFX] WARNING: No triangles visible!\n[OFX] ERROR: No output image!\n"},
         {"WARNING: No triangles visible!", "ERROR: No output image!"}},
        {"at most three",
         {"[OFX] ERROR: a\n", "[OFX] ERROR: b\n", "[OFX] ERROR: c\n", "[OFX] ERROR: d\n"},
         {"ERROR: a", "ERROR: b", "ERROR: c"}},
        {"nothing wrong",
         {"[OFX] === Render called at time 4.00 ===\n", "[OFX] Loading camera from: shot.abc at time 0.083\n"},
         {}},
    };
    // Vectors compare element by element, so the order and the number of complaints matter too.
    for (const ComplaintCase& c : cases)
        EXPECT_EQ(pluginComplaints(c.log), c.complaints) << c.name;
}

} // namespace
