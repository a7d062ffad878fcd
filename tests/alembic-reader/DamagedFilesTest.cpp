// Real fixtures, truncated and with bytes overwritten: opening and reading everything must end in
// an invalid archive or an abcread::Error, never a crash or another kind of exception.
// The HDF5 library itself (1.10) can crash on some overwritten metadata bytes before our code sees
// anything; the reader screens HDF5 archives in a child process first, and these copies check that
// every one of them still ends cleanly here. Well-formed but hostile HDF5 files: Hdf5HostileTest.cpp.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <string>
#include <vector>

using namespace abcread;

namespace {

// Opens and reads the whole archive; true when it opened.
bool openAndReadAll(const std::vector<std::uint8_t>& bytes, const std::string& tag)
{
    const std::string path = abctest::writeTemp(bytes, tag);
    const Archive a = openArchive(path);
    abctest::removeTemp(path);
    if (!a.valid())
        return false;
    for (double t : {0.0, 0.5, 3.0}) {
        try {
            abctest::readEverything(a, t);
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()), "");
        }
    }
    return true;
}

struct Fixture {
    const char* name;
    std::size_t truncations; // how many cut points to try
    std::size_t mutants;     // how many overwritten copies to try
};

const Fixture kFixtures[] = {
    {"camera_static.abc", 200, 400},    {"meshes_mixed.abc", 200, 400}, {"time_sampling.abc", 200, 400},
    {"schema_matching.abc", 100, 200},  {"demo_scene.abc", 100, 200},   {"camera_static_hdf5.abc", 40, 300},
    {"meshes_mixed_hdf5.abc", 40, 150},
};

bool isHdf5(const std::string& name)
{
    return name.find("_hdf5") != std::string::npos;
}

TEST(DamagedFiles, TruncatedCopiesFailCleanly)
{
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const std::vector<std::uint8_t> whole = abctest::readFile(abctest::dataPath(f.name));
        ASSERT_GT(whole.size(), 64u);
        std::vector<std::size_t> cuts;
        for (std::size_t i = 0; i < f.truncations; ++i)
            cuts.push_back(whole.size() * i / f.truncations);
        for (std::size_t back : {1, 7, 8, 9, 16, 17})
            cuts.push_back(whole.size() - back);
        for (std::size_t cut : cuts) {
            SCOPED_TRACE(cut);
            const bool opened = openAndReadAll(std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut), "cut");
            // Ogawa writes the root group last, so any truncation loses it.
            if (!isHdf5(f.name)) {
                EXPECT_FALSE(opened);
            }
        }
    }
}

// A file rewritten in place while it is open (an export over the scene being rendered) must give
// errors, not a bus error.
TEST(DamagedFiles, FileTruncatedWhileOpen)
{
    for (const char* name : {"camera_static.abc", "meshes_mixed.abc"}) {
        SCOPED_TRACE(name);
        const std::string path = abctest::writeTemp(abctest::readFile(abctest::dataPath(name)), "shrink");
        const Archive a = openArchive(path);
        ASSERT_TRUE(a.valid());
        ASSERT_EQ(truncate(path.c_str(), 100), 0);
        EXPECT_THROW(abctest::readEverything(a, 0.0), Error);
        abctest::removeTemp(path);
    }
}

TEST(DamagedFiles, OverwrittenBytesFailCleanly)
{
    std::mt19937 rng(20261212);
    for (const Fixture& f : kFixtures) {
        if (f.mutants == 0)
            continue;
        SCOPED_TRACE(f.name);
        const std::vector<std::uint8_t> whole = abctest::readFile(abctest::dataPath(f.name));
        ASSERT_GT(whole.size(), 64u);
        std::size_t opened = 0;
        for (std::size_t m = 0; m < f.mutants; ++m) {
            std::vector<std::uint8_t> bytes = whole;
            const int changes = 1 + static_cast<int>(rng() % 4);
            for (int c = 0; c < changes; ++c) {
                const std::size_t at = 16 + rng() % (bytes.size() - 16); // keep the header: reach deeper code
                switch (rng() % 3) {
                case 0: bytes[at] = static_cast<std::uint8_t>(rng()); break;
                case 1: bytes[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
                default: bytes[at] = (rng() % 2) ? 0xFF : 0x00; break;
                }
            }
            SCOPED_TRACE(m);
            opened += openAndReadAll(bytes, "flip") ? 1 : 0;
        }
        // Most single-byte damage hits sample data, not structure: the test must reach the readers.
        EXPECT_GT(opened, 0u);
    }
}

} // namespace
