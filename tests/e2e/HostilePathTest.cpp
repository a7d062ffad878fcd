// Scene paths that are no readable scene file, through the bundle: each render returns within a
// bound, succeeds (a missing scene only changes what is drawn) and says in the log why nothing was
// loaded. A named pipe must never block the render: it would hold the process-wide scene-load lock
// and stall every other instance with it.

#include "BundleFixture.h"

#include "ofx/c/OfxApi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <vector>

namespace e2e {
namespace {

namespace fs = std::filesystem;

class HostilePath : public BundleTest {
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        dir_ = fs::temp_directory_path() / ("velmar-hostile-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        fs::remove_all(dir_);
        BundleTest::TearDown();
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::string fifo(const std::string& name) const
    {
        const std::string p = path(name);
        EXPECT_EQ(mkfifo(p.c_str(), 0644), 0);
        return p;
    }

    std::string file(const std::string& name, const std::string& bytes = {}) const
    {
        const std::string p = path(name);
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    // Renders one frame with `scene` as the scene path, on another thread so that a render blocked on
    // a named pipe fails the test instead of hanging it: after the bound, a writer is opened on each
    // pipe, which releases a reader waiting in open().
    struct Outcome {
        bool inTime;
        OfxStatus status;
        std::string log;
    };
    Outcome renderWith(const std::string& scene, const std::vector<std::string>& pipes)
    {
        auto instance = makeInstance(kFilter);
        ofxhost::ImagePtr source = ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 64, 36);
        source->fill({0.5f, 0.5f, 0.5f, 1.0f});
        instance->connect("Source", source);
        instance->setOutput(ofxhost::makeImage(ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 64, 36));
        instance->setParam("alembicFile", scene);
        ofxhost::LogCapture log;
        std::future<OfxStatus> render = std::async(std::launch::async, [&] {
            ofxhost::RenderRequest request;
            request.time = 1.0;
            return instance->render(request).status;
        });
        Outcome o{};
        o.inTime = render.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (!o.inTime) {
            for (const std::string& p : pipes) {
                const int fd = open(p.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    close(fd);
            }
        }
        o.status = render.get();
        o.log = log.debugText();
        return o;
    }

    fs::path dir_;
};

TEST_F(HostilePath, EachReturnsInTimeAndSaysWhy)
{
    const std::string fifoAbc = fifo("shot.abc");
    const std::string fifoFbx = fifo("shot.fbx");
    const std::string dirAbc = path("folder.abc");
    const std::string dirFbx = path("folder.fbx");
    fs::create_directories(dirAbc);
    fs::create_directories(dirFbx);
    const std::string loop = path("loop.abc");
    fs::create_symlink(loop, loop); // opens with ELOOP, for root as well
    const struct {
        std::string scene;
        std::vector<std::string> lines; // each once per loader that reads the path (FBX: both)
    } cases[] = {
        {fifoAbc, {"[OFX] Cannot open file for reading: " + fifoAbc + " (not a regular file: named pipe)\n"}},
        {fifoFbx,
         {"[OFX] Failed to load FBX file: File not found\n",
          "[OFX]   Not a regular file (named pipe): " + fifoFbx + "\n"}},
        {dirAbc, {"[OFX] Cannot open file for reading: " + dirAbc + " (not a regular file: directory)\n"}},
        {dirFbx,
         {"[OFX] Failed to load FBX file: File not found\n",
          "[OFX]   Not a regular file (directory): " + dirFbx + "\n"}},
        {"/dev/zero", {"[OFX] Cannot open file for reading: /dev/zero (not a regular file: character device)\n"}},
        {"/dev/urandom", {"[OFX] Cannot open file for reading: /dev/urandom (not a regular file: character device)\n"}},
        {file("empty.abc"),
         {"[OFX] Archive core type: 3 (0=HDF5, 1=Ogawa)\n",
          "[OFX] Failed to open archive - Alembic library cannot read this file format\n"}},
        {file("empty.fbx"), {"[OFX] Failed to load FBX file: Empty file\n"}},
        {loop, {"[OFX] Cannot open file for reading: " + loop + " (errno=40)\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        const Outcome o = renderWith(c.scene, {fifoAbc, fifoFbx});
        EXPECT_TRUE(o.inTime) << "the render blocked on the scene path";
        EXPECT_EQ(o.status, kOfxStatOK);
        const int readers = c.scene.ends_with(".fbx") ? 2 : 1;
        for (const std::string& line : c.lines)
            EXPECT_EQ(countOf(o.log, line), readers) << line << "\n" << o.log;
        EXPECT_EQ(countOf(o.log, "[OFX] Failed to load mesh\n"), 1);
        EXPECT_EQ(countOf(o.log, "[OFX] No camera found, using manual FOV/Position controls\n"), 1);
    }
}

TEST_F(HostilePath, AnUnreadableFileSaysSo)
{
    // Permission bits do not stop root, which the test may run as: then there is nothing to test.
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: permission bits do not make a file unreadable";
    const std::string scene = file("locked.abc", "Ogawa");
    chmod(scene.c_str(), 0);
    const Outcome o = renderWith(scene, {});
    EXPECT_TRUE(o.inTime);
    EXPECT_EQ(o.status, kOfxStatOK);
    EXPECT_EQ(countOf(o.log, "[OFX] Cannot open file for reading: " + scene + " (errno=13)\n"), 1) << o.log;
}

TEST_F(HostilePath, HdfFiveArchivesAreScreenedByTheProgramInTheBundle)
{
    const Outcome o = renderWith(kDataDir + "/alembic/camera_static_hdf5.abc", {});
    EXPECT_TRUE(o.inTime);
    EXPECT_EQ(o.status, kOfxStatOK);
    EXPECT_EQ(
        countOf(o.log, "[OFX] HDF5 screening program: " + kBundlePath + "/Contents/Linux-x86-64/abcread-screen\n"), 1)
        << o.log;
    EXPECT_EQ(countOf(o.log, "[OFX] Archive core type: 0 (0=HDF5, 1=Ogawa)\n"), 1) << o.log;
    EXPECT_EQ(countOf(o.log, "[OFX] Camera loaded from scene file\n"), 1);
}

TEST_F(HostilePath, ADamagedHdfFiveArchiveIsRefusedWithTheScreeningsReason)
{
    std::ifstream in(kDataDir + "/alembic/camera_static_hdf5.abc", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 1000u);
    const std::string cut = file("cut_hdf5.abc", whole.substr(0, whole.size() / 2));
    const Outcome o = renderWith(cut, {});
    EXPECT_TRUE(o.inTime);
    EXPECT_EQ(o.status, kOfxStatOK);
    EXPECT_EQ(countOf(o.log, "[OFX]   " + cut +
                                 ": the HDF5 screening found damage (or the file is HDF5 but not an archive)\n"),
              1)
        << o.log;
    EXPECT_EQ(countOf(o.log, "[OFX] Failed to load mesh\n"), 1);
}

} // namespace
} // namespace e2e
