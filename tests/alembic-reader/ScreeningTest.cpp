// The HDF5 screening under every way it can fail: the screening program or the fork cannot start,
// the host ignores SIGCHLD, the screening process crashes, hangs or ends without a verdict, the
// program is missing, another process holds the verdict pipe open. Valid archives must still load,
// damaged ones must be refused, a file that could not be screened must never be read in this
// process, and nothing here may crash or hang.

#include "TestSupport.h"

#include "Hdf5Screening.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace abcread;
using namespace std::chrono_literals;

namespace {

const std::string kProgram = ABCREAD_SCREEN_PROGRAM;

// Where the stand-in screening programs are written; removed when each test ends.
std::string scriptDir()
{
    return "/tmp/abcread-screening-test-" + std::to_string(getpid());
}

// A stand-in screening program: a shell script with the given body.
std::string script(const std::string& name, const std::string& body)
{
    const std::string dir = scriptDir();
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + name;
    std::ofstream(path) << "#!/bin/sh\nulimit -c 0\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
}

void noCoreDump()
{
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

void crashInChild()
{
    noCoreDump();
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
}

void hangInChild()
{
    for (;;)
        pause();
}

// Processes left holding a verdict pipe wait for the end of file on this pipe: they end once the test
// has closed its write end (and every screening child its copy).
int pipeHolderRelease[2] = {-1, -1};

// Leaves a process behind that keeps the verdict pipe open after the screening child has written its
// verdict and exited, as a child forked at the same moment by another thread does.
void leavePipeHolder()
{
    if (fork() == 0) {
        close(pipeHolderRelease[1]);
        char c;
        while (read(pipeHolderRelease[0], &c, 1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }
}

// Opens the release pipe for the test's lifetime and lets the holders go at its end.
struct PipeHolderRelease {
    PipeHolderRelease() { EXPECT_EQ(pipe2(pipeHolderRelease, O_CLOEXEC), 0); }
    ~PipeHolderRelease()
    {
        for (int& fd : pipeHolderRelease) {
            close(fd);
            fd = -1;
        }
    }
};

// Each test starts from no remembered verdicts and restores the defaults (and removes its stand-in
// programs) when it ends.
class Screening : public ::testing::Test {
protected:
    void SetUp() override { detail::forgetScreeningVerdicts(); }
    void TearDown() override
    {
        detail::setScreeningHooks({});
        detail::forgetScreeningVerdicts();
        setScreeningHelper("");
        signal(SIGCHLD, SIG_DFL);
        std::error_code ec;
        std::filesystem::remove_all(scriptDir(), ec);
    }

    struct Opened {
        bool valid;
        CoreType core;
        std::string why;
        double seconds;
    };

    static Opened open(const std::string& path)
    {
        Opened o{};
        const auto start = std::chrono::steady_clock::now();
        o.core = CoreType::Unknown;
        o.valid = openArchive(path, &o.core, &o.why).valid();
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return o;
    }
};

// A valid HDF5 file that is no archive, and an HDF5 archive cut short: both damaged as archives.
std::vector<std::string> damagedFiles()
{
    const std::string notArchive = "/tmp/abcread-screening-test-" + std::to_string(getpid()) + "-plain.h5";
    H5Fclose(H5Fcreate(notArchive.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT));
    const std::vector<std::uint8_t> whole = abctest::readFile(abctest::dataPath("camera_static_hdf5.abc"));
    const std::string cut =
        abctest::writeTemp(std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2), "screen-cut");
    return {notArchive, cut};
}

struct Case {
    const char* what;
    std::string program; // empty: screened in a forked child
    detail::ScreeningHooks hooks;
    bool ignoreSigchld;
    bool validLoads;
    const char* why; // part of the reason the valid archive is refused
};

TEST_F(Screening, EachFailureEndsInALoadOrACleanRefusal)
{
    detail::ScreeningHooks failSpawn;
    failSpawn.failSpawn = true;
    detail::ScreeningHooks failFork;
    failFork.failFork = true;
    detail::ScreeningHooks forkedCrash;
    forkedCrash.inForkedChild = crashInChild;
    detail::ScreeningHooks forkedHang;
    forkedHang.inForkedChild = hangInChild;
    forkedHang.timeLimit = 300ms;
    detail::ScreeningHooks shortLimit;
    shortLimit.timeLimit = 300ms;
    const PipeHolderRelease release;
    detail::ScreeningHooks pipeHeld;
    pipeHeld.inForkedChild = leavePipeHolder;
    pipeHeld.timeLimit = 10s; // reached only when the verdict waits for the end of file

    const Case cases[] = {
        {"screening program", kProgram, {}, false, true, ""},
        {"screening program, SIGCHLD ignored", kProgram, {}, true, true, ""},
        {"forked child", "", {}, false, true, ""},
        {"forked child, SIGCHLD ignored", "", {}, true, true, ""},
        {"forked child, another process holds the pipe", "", pipeHeld, false, true, ""},
        {"program missing: forked child instead", "/nonexistent/abcread-screen", {}, false, true, ""},
        {"program cannot be started", kProgram, failSpawn, false, false, "could not be screened"},
        {"fork fails", "", failFork, false, false, "could not be screened"},
        {"program crashes", script("crash", "kill -SEGV $$"), {}, false, false, "crashed (signal 11)"},
        {"program crashes, SIGCHLD ignored", script("crash", "kill -SEGV $$"), {}, true, false, "no verdict"},
        {"forked child crashes", "", forkedCrash, false, false, "crashed (signal 11)"},
        {"forked child crashes, SIGCHLD ignored", "", forkedCrash, true, false, "no verdict"},
        {"program hangs", script("hang", "exec sleep 30"), shortLimit, false, false, "did not finish within 0.3 s"},
        {"program hangs, SIGCHLD ignored", script("hang", "exec sleep 30"), shortLimit, true, false, "did not finish"},
        {"forked child hangs", "", forkedHang, false, false, "did not finish"},
        {"program ends without a verdict", script("silent", "exit 0"), {}, false, false, "no verdict"},
        {"program fails", script("fails", "exit 3"), {}, false, false, "exited with status 3"},
        {"program says intact, then crashes", script("late", "printf 'abcread-screen: intact\\n'; kill -SEGV $$"), {},
         false, false, "crashed (signal 11)"},
    };
    const std::string valid = abctest::dataPath("camera_static_hdf5.abc");
    const std::vector<std::string> damaged = damagedFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        detail::setScreeningHooks(c.hooks);
        detail::forgetScreeningVerdicts();
        setScreeningHelper(c.program);
        signal(SIGCHLD, c.ignoreSigchld ? SIG_IGN : SIG_DFL);

        const Opened o = open(valid);
        EXPECT_EQ(o.valid, c.validLoads) << o.why;
        EXPECT_EQ(o.core, c.validLoads ? CoreType::Hdf5 : CoreType::Unknown);
        EXPECT_NE(o.why.find(c.why), std::string::npos) << o.why;
        if (c.validLoads) {
            EXPECT_EQ(o.why, "");
        }
        EXPECT_LT(o.seconds, 20.0);
        for (const std::string& path : damaged) {
            const Opened d = open(path);
            EXPECT_FALSE(d.valid) << path;
            if (c.validLoads) {
                EXPECT_NE(d.why.find("screening found damage"), std::string::npos) << d.why;
            }
        }
    }
    for (const std::string& path : damaged)
        abctest::removeTemp(path);
}

TEST_F(Screening, AFileThatCouldNotBeScreenedIsTriedAgainNextTime)
{
    detail::ScreeningHooks failFork;
    failFork.failFork = true;
    detail::setScreeningHooks(failFork);
    const std::string valid = abctest::dataPath("camera_static_hdf5.abc");
    EXPECT_FALSE(open(valid).valid);
    // The failure was no verdict on the file: once a process can be started again, it loads.
    detail::setScreeningHooks({});
    const Opened o = open(valid);
    EXPECT_TRUE(o.valid) << o.why;
}

TEST_F(Screening, VerdictsAreRememberedPerFile)
{
    setScreeningHelper(kProgram);
    const std::string valid = abctest::dataPath("camera_static_hdf5.abc");
    ASSERT_TRUE(open(valid).valid);
    // A remembered verdict needs no process: a program that would crash is never started.
    setScreeningHelper(script("crash", "kill -SEGV $$"));
    EXPECT_TRUE(open(valid).valid);
}

TEST_F(Screening, TheProgramReportsItsVerdictOnStandardOutput)
{
    // Run as the reader runs it, by hand: one verdict line for an archive, another for damage.
    const std::vector<std::string> damaged = damagedFiles();
    struct {
        std::string path;
        const char* verdict;
    } runs[] = {{abctest::dataPath("camera_static_hdf5.abc"), "abcread-screen: intact\n"},
                {damaged[0], "abcread-screen: damaged\n"},
                {damaged[1], "abcread-screen: damaged\n"}};
    for (const auto& r : runs) {
        std::FILE* out = popen((kProgram + " < '" + r.path + "'").c_str(), "r");
        ASSERT_NE(out, nullptr);
        char line[128] = {};
        const std::size_t n = std::fread(line, 1, sizeof line - 1, out);
        EXPECT_EQ(pclose(out), 0);
        EXPECT_EQ(std::string(line, n), r.verdict) << r.path;
    }
    for (const std::string& path : damaged)
        abctest::removeTemp(path);
}

} // namespace
