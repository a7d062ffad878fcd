// The HDF5 screening on Windows under every way it can fail: no program known, the program missing,
// not a program, not startable, crashing, hanging, ending without a verdict or with a failure, or
// saying "intact" and then crashing. Valid archives must still load, damaged ones must be refused, a
// file that could not be screened must never be read in this process, no screening process may be
// left running, and nothing here may crash or hang. And the bytes opened are the bytes screened: a
// file replaced after its screening is judged and read by its own bytes.

#include "TestSupport.h"

#include "Hdf5Screening.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <windows.h>

#include <tlhelp32.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace abcread;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string kProgram = ABCREAD_SCREEN_PROGRAM;
const std::string kStandIn = ABCREAD_SCREEN_STAND_IN;

// The test's own folder, removed when each test ends.
fs::path testDir()
{
    return fs::temp_directory_path() / ("abcread-screening-test-" + std::to_string(GetCurrentProcessId()));
}

std::string utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The stand-in program under a name that says how it fails (ScreeningStandIn.cpp).
std::string standIn(const std::string& name)
{
    fs::create_directories(testDir());
    const fs::path path = testDir() / name;
    fs::copy_file(kStandIn, path, fs::copy_options::overwrite_existing);
    return utf8(path);
}

// A copy of a fixture in the test's folder, under `name`.
std::string copyFixture(const std::string& fixture, const std::string& name)
{
    fs::create_directories(testDir());
    const fs::path path = testDir() / name;
    fs::copy_file(abctest::dataPath(fixture), path, fs::copy_options::overwrite_existing);
    return utf8(path);
}

// How many processes of this executable file name are running.
int processesNamed(const std::wstring& name)
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        count += _wcsicmp(entry.szExeFile, name.c_str()) == 0 ? 1 : 0;
    CloseHandle(snapshot);
    return count;
}

// Windows has no screening without the program: every test of this binary uses the real one unless it
// sets another.
class UseScreeningProgram : public ::testing::Environment {
public:
    void SetUp() override { setScreeningHelper(kProgram); }
};
[[maybe_unused]] ::testing::Environment* const kUseScreeningProgram =
    ::testing::AddGlobalTestEnvironment(new UseScreeningProgram);

class Screening : public ::testing::Test {
protected:
    void SetUp() override { detail::forgetScreeningVerdicts(); }
    void TearDown() override
    {
        detail::setScreeningHooks({});
        detail::forgetScreeningVerdicts();
        setScreeningHelper(kProgram);
        std::error_code ec;
        fs::remove_all(testDir(), ec);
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
    fs::create_directories(testDir());
    const std::string notArchive = utf8(testDir() / "plain.h5");
    H5Fclose(H5Fcreate(notArchive.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT));
    const std::vector<std::uint8_t> whole = abctest::readFile(abctest::dataPath("camera_static_hdf5.abc"));
    const std::string cut = utf8(testDir() / "cut.abc");
    std::ofstream(cut, std::ios::binary)
        .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(whole.size() / 2));
    return {notArchive, cut};
}

struct Case {
    const char* what;
    std::string program;
    detail::ScreeningHooks hooks;
    bool validLoads;
    const char* why; // part of the reason the valid archive is refused
};

TEST_F(Screening, EachFailureEndsInALoadOrACleanRefusal)
{
    detail::ScreeningHooks failStart;
    failStart.failSpawn = true;
    detail::ScreeningHooks shortLimit;
    shortLimit.timeLimit = 300ms;
    fs::create_directories(testDir());
    const std::string notAProgram = utf8(testDir() / "text.exe");
    std::ofstream(notAProgram) << "not a program\n";

    const Case cases[] = {
        {"screening program", kProgram, {}, true, ""},
        {"no program known", "", {}, false, "could not be screened first (no HDF5 screening program is known)"},
        {"program missing",
         utf8(testDir() / "missing" / "abcread-screen.exe"),
         {},
         false,
         "could not be screened first (cannot start the HDF5 screening program"},
        {"not a program", notAProgram, {}, false, "could not be screened first (cannot start"},
        {"program cannot be started", kProgram, failStart, false, "could not be screened first (cannot start"},
        {"program crashes", standIn("crash.exe"), {}, false, "no verdict: it crashed (exception 0xC0000005)"},
        {"program hangs", standIn("hang.exe"), shortLimit, false, "did not finish within 0.3 s"},
        {"program ends without a verdict", standIn("silent.exe"), {}, false, "exited with status 0 without a verdict"},
        {"program fails", standIn("fails.exe"), {}, false, "exited with status 3 without a verdict"},
        {"program says intact, then crashes", standIn("late.exe"), {}, false, "crashed (exception 0xC0000005)"},
    };
    const std::string valid = abctest::dataPath("camera_static_hdf5.abc");
    const std::vector<std::string> damaged = damagedFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        detail::setScreeningHooks(c.hooks);
        detail::forgetScreeningVerdicts();
        setScreeningHelper(c.program);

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
    // The program that hung was killed with its job, not left behind.
    EXPECT_EQ(processesNamed(L"hang.exe"), 0);
}

TEST_F(Screening, AFileThatCouldNotBeScreenedIsTriedAgainNextTime)
{
    setScreeningHelper(kProgram);
    detail::ScreeningHooks failStart;
    failStart.failSpawn = true;
    detail::setScreeningHooks(failStart);
    const std::string valid = abctest::dataPath("camera_static_hdf5.abc");
    EXPECT_FALSE(open(valid).valid);
    // The failure was no verdict on the file: once the program starts again, it loads.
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
    setScreeningHelper(standIn("crash.exe"));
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

// What the file at the path turns into between its screening and its open, as a re-export does.
int replacements = 0;
void replaceWithAnotherArchive(const std::string& path)
{
    ++replacements;
    fs::rename(fs::u8path(copyFixture("meshes_mixed_hdf5.abc", "replacement.abc")), fs::u8path(path));
}
void replaceWithDamagedArchive(const std::string& path)
{
    ++replacements;
    std::vector<std::uint8_t> bytes = abctest::readFile(path);
    bytes.resize(bytes.size() / 2);
    std::ofstream(fs::u8path(path), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
void removeTheFile(const std::string& path)
{
    ++replacements;
    fs::remove(fs::u8path(path));
}

TEST_F(Screening, TheBytesOpenedAreTheBytesScreened)
{
    setScreeningHelper(kProgram);
    const std::vector<std::string> screened = objectNames(openArchive(abctest::dataPath("camera_static_hdf5.abc")));
    ASSERT_FALSE(screened.empty());
    ASSERT_NE(screened, objectNames(openArchive(abctest::dataPath("meshes_mixed_hdf5.abc"))));
    const struct {
        const char* what;
        void (*replace)(const std::string&);
    } cases[] = {{"another archive renamed over it", replaceWithAnotherArchive},
                 {"cut short in place", replaceWithDamagedArchive},
                 {"removed", removeTheFile}};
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
        std::error_code ec;
        fs::remove(fs::u8path(path), ec);
    }
}

// The file's version on Windows (its volume, file index, size, last-write and change times): an
// unchanged archive is read from disk once, and one rewritten with the same bytes and its last-write
// time put back, or grown, is read again.
int reads = 0;
void countRead(const std::string&)
{
    ++reads;
}

TEST_F(Screening, AnUnchangedFileIsReadOnce)
{
    const std::string path = copyFixture("camera_static_hdf5.abc", "scene.abc");
    const std::vector<std::uint8_t> bytes = abctest::readFile(path);
    detail::ScreeningHooks counting;
    counting.afterRead = countRead;
    detail::setScreeningHooks(counting);
    // A file changed within the last moments is read again each time, so each change settles first.
    const auto settle = [] { std::this_thread::sleep_for(250ms); };
    settle();
    reads = 0;
    ASSERT_TRUE(open(path).valid);
    ASSERT_TRUE(open(path).valid);
    EXPECT_EQ(reads, 1) << "an unchanged file was read again";

    const fs::file_time_type written = fs::last_write_time(fs::u8path(path));
    std::ofstream(fs::u8path(path), std::ios::binary | std::ios::in)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    fs::last_write_time(fs::u8path(path), written);
    settle();
    reads = 0;
    EXPECT_TRUE(open(path).valid);
    EXPECT_EQ(reads, 1) << "rewritten in place with its last-write time put back, and not read again";

    std::ofstream(fs::u8path(path), std::ios::binary | std::ios::app).put('\0');
    settle();
    reads = 0;
    open(path);
    EXPECT_EQ(reads, 1) << "grown by a byte, and not read again";
}

// Copies of a real archive with bytes overwritten: some crash the HDF5 library (1.10), which then
// happens in the screening program. Each copy is refused with a reason or read whole here, and this
// process goes on.
TEST_F(Screening, DamagedArchivesAreRefusedAndTheCallerSurvives)
{
    const std::vector<std::uint8_t> whole = abctest::readFile(abctest::dataPath("camera_static_hdf5.abc"));
    ASSERT_GT(whole.size(), 64u);
    std::mt19937 rng(20261213);
    int crashed = 0;
    for (int m = 0; m < 60; ++m) {
        SCOPED_TRACE(m);
        std::vector<std::uint8_t> bytes = whole;
        const int changes = 1 + static_cast<int>(rng() % 4);
        for (int c = 0; c < changes; ++c)
            bytes[16 + rng() % (bytes.size() - 16)] = static_cast<std::uint8_t>(rng()); // past the signature
        const std::string path = abctest::writeTemp(bytes, "flip");
        std::string why;
        const Archive archive = openArchive(path, nullptr, &why);
        abctest::removeTemp(path);
        if (archive.valid()) {
            try {
                abctest::readEverything(archive, 0.0);
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()), "");
            }
        } else {
            EXPECT_NE(why, "");
            crashed += why.find("it crashed (exception 0x") != std::string::npos ? 1 : 0;
        }
    }
    // The copies reach the library's crashes (five of these sixty do), not only its error returns.
    EXPECT_GT(crashed, 0);
}

} // namespace
