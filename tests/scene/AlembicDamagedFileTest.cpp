// Files the loaders cannot use: missing, not an archive, and real fixtures damaged by truncation or
// flipped bytes. Every one must end in a clean false (or a consistent true) with a log line, never a
// crash or an index outside the mesh.

#include "FixturePaths.h"
#include "LogCapture.h"

#include "scene/AlembicCameraLoader.h"
#include "scene/AlembicMeshLoader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using scenetest::countMessage;
using scenetest::countPrefix;
using scenetest::format;

namespace {

// Reads the file as raw bytes through stream iterators. The result is the fixture's exact content,
// which the tests then cut or alter.
std::vector<char> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// trunc matters because every round reuses one scratch path. Without it, a shorter copy would keep
// the tail of the previous, longer one.
void writeAll(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The return value must equal the mesh's own loaded flag, and every triangle corner must name an
// existing vertex. ASSERT_TRUE leaves this helper at the first bad index, so a broken mesh reports
// one failure instead of one per corner.
void expectMeshConsistent(const SceneMesh& mesh, bool result)
{
    EXPECT_EQ(mesh.isLoaded, result);
    for (const SceneTriangle& t : mesh.triangles)
        for (int i : {t.i0, t.i1, t.i2})
            ASSERT_TRUE(i >= 0 && static_cast<std::size_t>(i) < mesh.vertices.size());
}

// Runs both loaders on one damaged file; a false result must come with the loader's own failure line.
void loadDamaged(const std::string& path, const std::string& what)
{
    // Every failure inside is labelled with the cut offset or flipped positions, so the exact
    // damaged file can be rebuilt.
    SCOPED_TRACE(what);
    // The log is cleared first so the counts below see only lines from this mesh load.
    scenetest::clearLog();
    SceneMesh mesh;
    const bool meshResult = loadAlembicMeshes(path, mesh, 0.5, 0);
    expectMeshConsistent(mesh, meshResult);
    if (!meshResult) {
        // Either reason line may appear, but never both. Zero is also allowed, because an archive
        // no back end opens fails without a line of its own.
        const int reasons =
            countPrefix("[OFX] Error loading Alembic mesh: ") + countMessage("[OFX] No meshes found in Alembic file\n");
        // An archive neither back end opens fails without a line of its own.
        EXPECT_LE(reasons, 1);
    }

    // The log is cleared again so the camera counts ignore lines left by the mesh load.
    scenetest::clearLog();
    SceneCamera camera;
    const bool cameraResult = loadAlembicCamera(path, camera, 0.5);
    EXPECT_EQ(camera.isValid, cameraResult);
    if (!cameraResult) {
        const int reasons =
            countPrefix("[OFX] Error loading camera: ") + countMessage("[OFX] No camera found in archive\n") +
            countMessage("[OFX] Failed to open archive - Alembic library cannot read this file format\n");
        // Unlike the mesh loader, a failed camera load must log exactly one of its three reasons.
        EXPECT_EQ(reasons, 1);
    }
}

// A missing file stops at the readability check. The errno line carries ENOENT, and no core-type
// line appears, so no archive is ever probed. The camera keeps its default field of view of 45.
TEST(AlembicFailures, MissingFileFailsTheReadabilityTestWithErrno)
{
    const scenetest::ScratchDirectory scratch("missing");
    const std::string path = scratch.file("no_such_scene.abc");
    scenetest::clearLog();
    SceneCamera camera;
    EXPECT_FALSE(loadAlembicCamera(path, camera, 0.0));
    EXPECT_EQ(countMessage(format("[OFX] Cannot open file for reading: %s (errno=%d)\n", path.c_str(), ENOENT)), 1);
    EXPECT_EQ(countPrefix("[OFX] Archive core type"), 0);
    EXPECT_FALSE(camera.isValid);
    EXPECT_EQ(camera.fov, 45.0f);

    // The mesh is filled with a vertex, a triangle and a set flag first. This shows that a failed
    // load clears earlier contents and the flag, yet still records the source path.
    SceneMesh mesh;
    mesh.vertices.emplace_back(Vec3(1, 2, 3));
    mesh.triangles.emplace_back(0, 0, 0);
    mesh.isLoaded = true;
    EXPECT_FALSE(loadAlembicMeshes(path, mesh, 0.0, 0));
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_TRUE(mesh.triangles.empty());
    EXPECT_FALSE(mesh.isLoaded);
    EXPECT_EQ(mesh.sourcePath, path);
}

// Each input passes the readability check but is reported with core type 3. The camera loader logs
// its failure line exactly once, and the mesh loader returns false too.
TEST(AlembicFailures, FilesThatAreNoArchiveReportCoreTypeThree)
{
    const scenetest::ScratchDirectory scratch("not_archive");
    const std::string& dir = scratch.path();
    struct Case {
        const char* name;
        std::vector<char> bytes;
    };
    const std::string text = "This is not an Alembic archive.\nJust two lines of text.\n";
    // Only the five magic characters are written, with nothing after them. This is a header that
    // starts like an archive and then ends at once.
    std::vector<char> ogawaMagicOnly = {'O', 'g', 'a', 'w', 'a'};
    const std::vector<Case> cases = {
        {"empty.abc", {}},
        {"text.abc", std::vector<char>(text.begin(), text.end())},
        {"magic_only.abc", ogawaMagicOnly},
        {"scene.fbx", std::vector<char>(text.begin(), text.end())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, so the differing extension of scene.fbx is part of what is
        // tested.
        const std::string path = dir + "/" + c.name;
        writeAll(path, c.bytes);
        scenetest::clearLog();
        SceneCamera camera;
        EXPECT_FALSE(loadAlembicCamera(path, camera, 0.0));
        EXPECT_EQ(countMessage("[OFX] File exists and is readable\n"), 1);
        EXPECT_EQ(countMessage("[OFX] Archive core type: 3 (0=HDF5, 1=Ogawa)\n"), 1);
        EXPECT_EQ(countMessage("[OFX] Failed to open archive - Alembic library cannot read this file format\n"), 1);
        SceneMesh mesh;
        EXPECT_FALSE(loadAlembicMeshes(path, mesh, 0.0, 0));
        EXPECT_FALSE(mesh.isLoaded);
    }
}

TEST(AlembicFailures, Hdf5ArchiveOverTheSizeCapIsRefusedWithALogLine)
{
    // HDF5 archives are read whole into memory, up to 2 GiB. A sparse file just over that: refused by
    // its size before anything is read or allocated for it.
    const scenetest::ScratchDirectory scratch("oversized_hdf5");
    const std::string& dir = scratch.path();
    // The oversized file is built from a real HDF5 fixture, so its header still identifies the
    // core type. Only its size exceeds the cap.
    const std::string fixture = scenetest::alembicFixture("camera_static_hdf5.abc");
    ASSERT_FALSE(fixture.empty());
    const std::string path = dir + "/huge_hdf5.abc";
    writeAll(path, readAll(fixture));
    // 2 << 30 is 2147483648 bytes, and adding one puts the file one byte over the cap named in the
    // expected log line.
    const std::uintmax_t size = (std::uintmax_t{2} << 30) + 1;
    std::filesystem::resize_file(path, size);

    scenetest::clearLog();
    SceneCamera camera;
    EXPECT_FALSE(loadAlembicCamera(path, camera, 0.0));
    // %ju is the printf conversion for std::uintmax_t, the type of size.
    EXPECT_EQ(countMessage(format("[OFX]   %s: not read: the HDF5 archive is %ju bytes, more than the 2147483648 "
                                  "(2 GiB) an HDF5 archive may have, as it is read whole into memory\n",
                                  path.c_str(), size)),
              1);
    SceneMesh mesh;
    EXPECT_FALSE(loadAlembicMeshes(path, mesh, 0.0, 0));
    EXPECT_FALSE(mesh.isLoaded);
}

// The scratch directory is itself named like an archive. Both loaders must still refuse it, since
// it is not a regular file.
TEST(AlembicFailures, DirectoryIsNoArchive)
{
    const scenetest::ScratchDirectory scratch("directory.abc");
    const std::string& dir = scratch.path();
    SceneCamera camera;
    EXPECT_FALSE(loadAlembicCamera(dir, camera, 0.0));
    SceneMesh mesh;
    EXPECT_FALSE(loadAlembicMeshes(dir, mesh, 0.0, 0));
}

// The test suite is parameterised by fixture name. Each test below runs once per name in the
// instantiation at the end of this file.
class DamagedFixture : public testing::TestWithParam<const char*> {};

TEST_P(DamagedFixture, TruncatedCopiesFailCleanly)
{
    // The ASSERT below treats an empty path as a fixture absent from the test data.
    const std::string source = scenetest::alembicFixture(GetParam());
    ASSERT_FALSE(source.empty()) << GetParam() << " is missing from the test data";
    const std::vector<char> bytes = readAll(source);
    const scenetest::ScratchDirectory scratch(std::string("truncated_") + GetParam());
    const std::string path = scratch.file("cut.abc");

    // Every offset near the start (headers) and the end (the root group and indexes live at the end of
    // an Ogawa file), and a spread through the middle.
    std::vector<std::size_t> cuts;
    // Short files get every cut from 0 up to their size. Cut 0 writes an empty file.
    for (std::size_t n = 0; n < 64 && n < bytes.size(); ++n)
        cuts.push_back(n);
    // The step is size/97 + 1, so the middle gets about 97 cuts. For a 970-byte file the step is
    // 11, giving cuts at 64, 75, 86 and so on.
    for (std::size_t n = 64; n < bytes.size(); n += bytes.size() / 97 + 1)
        cuts.push_back(n);
    // These cuts can repeat offsets from the first two loops on small files. A repeat is simply
    // loaded twice.
    for (std::size_t back = 1; back <= 48 && back < bytes.size(); ++back)
        cuts.push_back(bytes.size() - back);

    for (std::size_t cut : cuts) {
        // The copy keeps bytes [0, cut), so the file ends exactly at the cut.
        writeAll(path, std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        loadDamaged(path, "cut at " + std::to_string(cut));
    }
}

TEST_P(DamagedFixture, FlippedBytesFailCleanly)
{
    const std::string source = scenetest::alembicFixture(GetParam());
    ASSERT_FALSE(source.empty()) << GetParam() << " is missing from the test data";
    const std::vector<char> bytes = readAll(source);
    const scenetest::ScratchDirectory scratch(std::string("flipped_") + GetParam());
    const std::string path = scratch.file("flip.abc");

    // A fixed pseudo-random walk over positions and bit patterns, so failures reproduce.
    std::uint32_t state = 0x9E3779B9u;
    // Each call applies the xorshift steps 13, 17 and 5 to the shared state. A nonzero state never
    // becomes zero, so the sequence does not stall.
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int round = 0; round < 160; ++round) {
        // Each round starts from an unaltered copy, so damage never piles up across rounds.
        std::vector<char> damaged = bytes;
        // Each round flips 1 to 4 bits. A byte chosen twice may have its flip undone, which is a
        // valid case too.
        const int flips = 1 + static_cast<int>(next() % 4);
        std::string what = "flips";
        for (int f = 0; f < flips; ++f) {
            const std::size_t at = next() % damaged.size();
            // The mask selects one bit among the eight in the byte.
            const auto mask = static_cast<char>(1u << (next() % 8));
            damaged[at] = static_cast<char>(damaged[at] ^ mask);
            // The flipped positions are recorded for the trace label, so a failure names where the
            // file was altered.
            what += " " + std::to_string(at);
        }
        writeAll(path, damaged);
        loadDamaged(path, what);
    }
}

// Test names may hold only letters, digits and underscores. The lambda therefore maps, for
// example, camera_static.abc to camera_static_abc.
INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedFixture,
                         testing::Values("camera_static.abc", "meshes_mixed.abc", "camera_anim.abc",
                                         "camera_static_hdf5.abc", "orvane_chain.abc"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // The char is cast to unsigned char because isalnum is undefined for
                             // negative values other than EOF.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace
