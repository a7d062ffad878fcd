// The HDF5 screening under every way it can fail: the screening program or the fork cannot start,
// the host ignores SIGCHLD, the screening process crashes, hangs or ends without a verdict, the
// program is missing, another process holds the verdict pipe open. Valid archives must still load,
// damaged ones must be refused, a file that could not be screened must never be read in this
// process, and nothing here may crash or hang. And the bytes opened are the bytes screened: a file
// replaced after its screening, or named through a descriptor, is judged and read by its own bytes.
// Verdicts are remembered by a digest no file can be shaped to match, only when the screening process
// reached them itself, and an unchanged file is read from disk once.

#include "TestSupport.h"

#include "Hdf5Screening.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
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

// The verdict key of earlier builds: the size and libstdc++'s std::hash of the bytes (MurmurHash64A
// with a fixed seed), which can be inverted one 8-byte block at a time. These undo its steps.
constexpr std::uint64_t kMurmurMul = 0xc6a4a7935bd1e995ull;

std::uint64_t inverseOf(std::uint64_t odd)
{
    std::uint64_t inverse = odd; // Newton's iteration: each step doubles the correct low bits
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - odd * inverse;
    return inverse;
}

std::uint64_t shiftMix(std::uint64_t v)
{
    return v ^ (v >> 47); // its own inverse: 47 + 47 > 64
}

std::uint64_t block(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    std::uint64_t v;
    std::memcpy(&v, bytes.data() + at, 8);
    return v;
}

// The hash state after the first `blocks` 8-byte blocks, as libstdc++'s std::hash<string_view> has it.
std::uint64_t murmurState(const std::vector<std::uint8_t>& bytes, std::size_t blocks)
{
    std::uint64_t hash = 0xc70f6907ull ^ (bytes.size() * kMurmurMul);
    for (std::size_t b = 0; b < blocks; ++b)
        hash = (hash ^ shiftMix(block(bytes, 8 * b) * kMurmurMul) * kMurmurMul) * kMurmurMul;
    return hash;
}

// `damaged` with its 8-byte block `b` rewritten so that its hash equals `valid`'s: the two must agree
// after block b.
std::vector<std::uint8_t> forgeFastHash(std::vector<std::uint8_t> damaged, const std::vector<std::uint8_t>& valid,
                                        std::size_t b)
{
    const std::uint64_t mulInverse = inverseOf(kMurmurMul);
    const std::uint64_t wanted = murmurState(valid, b + 1) * mulInverse ^ murmurState(damaged, b);
    const std::uint64_t forged = shiftMix(wanted * mulInverse) * mulInverse;
    std::memcpy(damaged.data() + 8 * b, &forged, 8);
    return damaged;
}

std::string writeInTestDir(const std::vector<std::uint8_t>& bytes, const std::string& name)
{
    mkdir(scriptDir().c_str(), 0755);
    const std::string path = scriptDir() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST_F(Screening, AFileShapedToMatchAScreenedFilesKeyIsScreenedItself)
{
    // The valid archive with its middle zeroed, then one block of the zeroed part chosen so that its
    // size and fast hash equal the valid archive's: a damaged file made to pass for it.
    const std::vector<std::uint8_t> valid = abctest::readFile(abctest::dataPath("camera_static_hdf5.abc"));
    const std::size_t from = 1024;
    const std::size_t to = valid.size() / 8 * 8 - 1024;
    std::vector<std::uint8_t> damaged = valid;
    std::fill(damaged.begin() + from, damaged.begin() + to, 0);
    const std::vector<std::uint8_t> forged = forgeFastHash(damaged, valid, to / 8 - 1);
    const auto asText = [](const std::vector<std::uint8_t>& bytes) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    ASSERT_EQ(forged.size(), valid.size());
    ASSERT_NE(forged, valid);
    ASSERT_EQ(std::hash<std::string_view>{}(asText(forged)), std::hash<std::string_view>{}(asText(valid)));

    setScreeningHelper(kProgram);
    const std::string validPath = writeInTestDir(valid, "valid.abc");
    const std::string forgedPath = writeInTestDir(forged, "forged.abc");
    const Opened first = open(validPath);
    ASSERT_TRUE(first.valid) << first.why;
    const Opened o = open(forgedPath);
    EXPECT_FALSE(o.valid);
    EXPECT_NE(o.why.find("screening found damage"), std::string::npos) << o.why;
}

TEST_F(Screening, OnlyWhatTheScreeningFoundItselfIsRemembered)
{
    detail::ScreeningHooks shortLimit;
    shortLimit.timeLimit = 300ms;
    const struct {
        const char* what;
        std::string program;
        detail::ScreeningHooks hooks;
        const char* why;
        bool remembered;
    } cases[] = {
        {"killed (SIGKILL)", script("killed", "kill -KILL $$"), {}, "ended by signal 9", false},
        {"ended by SIGTERM", script("terminated", "kill -TERM $$"), {}, "ended by signal 15", false},
        {"stopped at the time limit", script("hang", "exec sleep 30"), shortLimit, "did not finish within 0.3 s",
         false},
        {"crashed", script("crash", "kill -SEGV $$"), {}, "crashed (signal 11)", true},
        // As the sanitizer's runtime ends when it cannot start (a limit on address space): not the file.
        {"aborted", script("abort", "kill -ABRT $$"), {}, "crashed (signal 6)", false},
    };
    const std::string valid = abctest::dataPath("camera_static_hdf5.abc");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        detail::forgetScreeningVerdicts();
        detail::setScreeningHooks(c.hooks);
        setScreeningHelper(c.program);
        const Opened first = open(valid);
        EXPECT_FALSE(first.valid);
        EXPECT_NE(first.why.find(c.why), std::string::npos) << first.why;
        // The next load, with a screening program that works: a cut-short screening said nothing about
        // the file, a crash did.
        detail::setScreeningHooks({});
        setScreeningHelper(kProgram);
        const Opened second = open(valid);
        EXPECT_EQ(second.valid, !c.remembered) << second.why;
        if (c.remembered) {
            EXPECT_EQ(second.why, first.why);
        }
    }
}

// Counts the reads of a file's bytes.
int reads = 0;
void countRead(const std::string&)
{
    ++reads;
}

// Sets the file's modification time `seconds` from now.
void setModified(const std::string& path, int seconds)
{
    const timespec now{std::time(nullptr) + seconds, 0};
    const timespec times[2] = {now, now};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST_F(Screening, AnUnchangedFileIsReadOnce)
{
    const std::vector<std::uint8_t> whole = abctest::readFile(abctest::dataPath("camera_static_hdf5.abc"));
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + whole.size() / 2);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool intact;
    } files[] = {{"intact", whole, true}, {"damaged", cut, false}};
    const struct {
        const char* what;
        std::function<void(const std::string& path, const std::vector<std::uint8_t>& bytes)> change;
    } changes[] = {
        {"modification time changed", [](const std::string& path, const auto&) { setModified(path, -100); }},
        {"rewritten in place, same bytes, modification time put back",
         [](const std::string& path, const std::vector<std::uint8_t>& bytes) {
             struct stat st {};
             stat(path.c_str(), &st);
             std::ofstream(path, std::ios::binary | std::ios::in)
                 .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
             const timespec times[2] = {st.st_atim, st.st_mtim};
             utimensat(AT_FDCWD, path.c_str(), times, 0);
         }},
        {"replaced by a copy (another file), modification time put back",
         [](const std::string& path, const std::vector<std::uint8_t>& bytes) {
             struct stat st {};
             stat(path.c_str(), &st);
             const std::string copy = writeInTestDir(bytes, "copy.abc");
             const timespec times[2] = {st.st_atim, st.st_mtim};
             utimensat(AT_FDCWD, copy.c_str(), times, 0);
             std::rename(copy.c_str(), path.c_str());
         }},
        {"grown by a byte",
         [](const std::string& path, const auto&) { std::ofstream(path, std::ios::binary | std::ios::app).put('\0'); }},
    };
    setScreeningHelper(kProgram);
    detail::ScreeningHooks counting;
    counting.afterRead = countRead;
    detail::setScreeningHooks(counting);
    // A file changed within the last moments is read again each time (its next change could keep the
    // same times), so each change is left to settle before the loads that count.
    const auto settle = [] { std::this_thread::sleep_for(250ms); };
    for (const auto& f : files) {
        const std::string path = writeInTestDir(f.bytes, "scene.abc");
        setModified(path, -200);
        settle();
        reads = 0;
        const Opened first = open(path);
        EXPECT_EQ(first.valid, f.intact) << f.what << ": " << first.why;
        EXPECT_EQ(reads, 1) << f.what;
        const Opened again = open(path);
        EXPECT_EQ(again.valid, f.intact) << f.what << ": " << again.why;
        EXPECT_EQ(again.why, first.why) << f.what;
        EXPECT_EQ(reads, 1) << f.what << ": an unchanged file was read again";
        for (const auto& c : changes) {
            c.change(path, f.bytes);
            settle();
            reads = 0;
            const Opened changed = open(path);
            EXPECT_EQ(reads, 1) << f.what << ", " << c.what << ": not read again";
            EXPECT_EQ(open(path).valid, changed.valid) << f.what << ", " << c.what;
            EXPECT_EQ(reads, 1) << f.what << ", " << c.what << ": read again unchanged";
        }
        std::remove(path.c_str());
    }
}

// camera_anim_hdf5.abc with one byte of an attribute's datatype changed: the HDF5 library reads past
// the end of a heap block when it converts the attribute (found by mutating the fixture under
// AddressSanitizer). Neither crashes it.
struct OutOfBoundsCase {
    const char* what;
    std::size_t offset;
    std::uint8_t was;
    std::uint8_t now;
};
constexpr OutOfBoundsCase kOutOfBounds[] = {
    {"integer attribute's type", 5306, 0x01, 0xff},
    {"float attribute's type", 49158, 0x00, 0x80},
};

std::string outOfBoundsArchive(const OutOfBoundsCase& c)
{
    std::vector<std::uint8_t> bytes = abctest::readFile(abctest::dataPath("camera_anim_hdf5.abc"));
    EXPECT_EQ(bytes.at(c.offset), c.was) << "the fixture has changed";
    bytes.at(c.offset) = c.now;
    return writeInTestDir(bytes, "out-of-bounds.abc");
}

TEST_F(Screening, AFileThatMakesTheLibraryReadOutOfBoundsIsRefused)
{
    setScreeningHelper(kProgram);
    for (const OutOfBoundsCase& c : kOutOfBounds) {
        SCOPED_TRACE(c.what);
        detail::forgetScreeningVerdicts();
        const std::string path = outOfBoundsArchive(c);
        const Opened o = open(path);
        EXPECT_FALSE(o.valid);
        EXPECT_NE(o.why.find("reading or writing outside its memory"), std::string::npos) << o.why;

        // Run by hand, with whatever sanitizer options this process has: the same verdict, and the
        // sanitizer's exit status.
        std::FILE* out = popen((kProgram + " < '" + path + "' 2>/dev/null").c_str(), "r");
        ASSERT_NE(out, nullptr);
        char line[128] = {};
        const std::size_t n = std::fread(line, 1, sizeof line - 1, out);
        const int status = pclose(out);
        EXPECT_EQ(std::string(line, n), "abcread-screen: out-of-bounds access\n");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == detail::kScreeningSanitizerExitStatus) << status;
        std::remove(path.c_str());
    }
}

} // namespace
