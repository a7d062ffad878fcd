// The HDF5 screening under every way it can fail: the screening program or the fork cannot start,
// the host ignores SIGCHLD, the screening process crashes, hangs or ends without a verdict, the
// program is missing, another process holds the verdict pipe open. Valid archives must still load,
// damaged ones must be refused, a file that could not be screened must never be read in this
// process, and nothing here may crash or hang. And the bytes opened are the bytes screened: a file
// replaced after its screening, or named through a descriptor, is judged and read by its own bytes.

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
        {"program says intact, then crashes",
         script("late", "printf 'abcread-screen: intact\\n'; kill -SEGV $$"),
         {},
         false,
         false,
         "crashed (signal 11)"},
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

// Full names of every object, in pre-order: enough to tell two archives apart.
std::vector<std::string> objectNames(const Archive& archive)
{
    std::vector<std::string> names;
    const auto walk = [&names](const auto& self, const Object& object) -> void {
        names.push_back(object.getFullName());
        for (std::size_t i = 0; i < object.getNumChildren(); ++i)
            self(self, object.getChild(i));
    };
    walk(walk, archive.getTop());
    return names;
}

// A copy of a fixture in the test's folder, under `name`.
std::string copyFixture(const std::string& fixture, const std::string& name)
{
    mkdir(scriptDir().c_str(), 0755);
    const std::string path = scriptDir() + "/" + name;
    std::filesystem::copy_file(abctest::dataPath(fixture), path, std::filesystem::copy_options::overwrite_existing);
    return path;
}

// What the file at the path turns into between its screening and its open, as a re-export does.
int replacements = 0;
void replaceWithAnotherArchive(const std::string& path)
{
    ++replacements;
    std::rename(copyFixture("meshes_mixed_hdf5.abc", "replacement.abc").c_str(), path.c_str());
}
void replaceWithNamedPipe(const std::string& path)
{
    ++replacements;
    const std::string fifo = scriptDir() + "/replacement.fifo";
    mkfifo(fifo.c_str(), 0600);
    std::rename(fifo.c_str(), path.c_str());
}
void removeTheFile(const std::string& path)
{
    ++replacements;
    std::remove(path.c_str());
}

TEST_F(Screening, TheBytesOpenedAreTheBytesScreened)
{
    const std::vector<std::string> screened = objectNames(openArchive(abctest::dataPath("camera_static_hdf5.abc")));
    ASSERT_NE(screened, objectNames(openArchive(abctest::dataPath("meshes_mixed_hdf5.abc"))));
    const struct {
        const char* what;
        void (*replace)(const std::string&);
    } cases[] = {{"another archive renamed over it", replaceWithAnotherArchive},
                 {"a named pipe renamed over it", replaceWithNamedPipe},
                 {"removed", removeTheFile}};
    setScreeningHelper(kProgram);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = copyFixture("camera_static_hdf5.abc", "scene.abc");
        detail::ScreeningHooks hooks;
        hooks.beforeOpen = c.replace;
        detail::setScreeningHooks(hooks);
        replacements = 0;
        CoreType core = CoreType::Unknown;
        std::string why;
        const Archive archive = openArchive(path, &core, &why);
        EXPECT_EQ(replacements, 1);
        ASSERT_TRUE(archive.valid()) << why;
        EXPECT_EQ(core, CoreType::Hdf5);
        EXPECT_EQ(objectNames(archive), screened);
        std::remove(path.c_str());
    }
}

// Makes the archive this process's standard input for the object's lifetime.
class StandardInputFrom {
public:
    explicit StandardInputFrom(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
    ~StandardInputFrom()
    {
        if (saved_ >= 0) {
            dup2(saved_, STDIN_FILENO);
            close(saved_);
        } else {
            close(STDIN_FILENO);
        }
    }
    StandardInputFrom(const StandardInputFrom&) = delete;
    StandardInputFrom& operator=(const StandardInputFrom&) = delete;

private:
    int saved_;
};

TEST_F(Screening, PathsThroughDescriptorsGetTheVerdictOfTheirOwnBytes)
{
    // The screening program has neither this process's standard input nor its descriptors that are
    // closed on exec: it must be given the bytes, not the path.
    const std::vector<std::string> damaged = damagedFiles();
    const struct {
        std::string file;
        bool intact;
    } files[] = {{abctest::dataPath("camera_static_hdf5.abc"), true}, {damaged[1], false}};
    setScreeningHelper(kProgram);
    for (const auto& f : files) {
        const int fd = ::open(f.file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << f.file;
        for (const bool throughStandardInput : {true, false}) {
            SCOPED_TRACE(f.file + (throughStandardInput ? " as /dev/stdin" : " as /proc/self/fd/N"));
            detail::forgetScreeningVerdicts();
            Opened o{};
            if (throughStandardInput) {
                const StandardInputFrom input(fd);
                o = open("/dev/stdin");
            } else {
                o = open("/proc/self/fd/" + std::to_string(fd));
            }
            EXPECT_EQ(o.valid, f.intact) << o.why;
            EXPECT_EQ(o.core, f.intact ? CoreType::Hdf5 : CoreType::Unknown);
            if (!f.intact) {
                EXPECT_NE(o.why.find("screening found damage"), std::string::npos) << o.why;
            }
        }
        close(fd);
    }
    for (const std::string& path : damaged)
        abctest::removeTemp(path);
}

TEST_F(Screening, AFileRewrittenWithOtherBytesGetsAFreshVerdict)
{
    setScreeningHelper(kProgram);
    const std::string path = copyFixture("camera_static_hdf5.abc", "scene.abc");
    ASSERT_TRUE(open(path).valid);

    // Re-exported as a cut-short archive: screened afresh, not taken for the intact one.
    const std::vector<std::uint8_t> whole = abctest::readFile(path);
    const std::string cut = scriptDir() + "/cut.abc";
    std::ofstream(cut, std::ios::binary)
        .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(whole.size() / 2));
    ASSERT_EQ(std::rename(cut.c_str(), path.c_str()), 0);
    const Opened rewritten = open(path);
    EXPECT_FALSE(rewritten.valid);
    EXPECT_NE(rewritten.why.find("screening found damage"), std::string::npos) << rewritten.why;

    // Back to the first bytes: their verdict is remembered, no process is started for them.
    setScreeningHelper(script("crash", "kill -SEGV $$"));
    copyFixture("camera_static_hdf5.abc", "scene.abc");
    const Opened restored = open(path);
    EXPECT_TRUE(restored.valid) << restored.why;
}

TEST_F(Screening, TheProgramReportsItsVerdictOnStandardOutput)
{
    // Run by hand with the archive on standard input, as the reader hands it over: one verdict line
    // for an archive, another for damage.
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
