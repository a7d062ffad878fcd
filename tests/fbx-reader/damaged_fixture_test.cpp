// Real files cut short or with bytes changed: an error value or a consistent scene, never a crash.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fbxr/fbxr.h"
#include "fixture_files.h"
#include "scene_invariants.h"

namespace {

std::vector<unsigned char> readFixture(const std::string& name)
{
    std::ifstream in(fbxtest::fixturePath(name), std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::unique_ptr<fbxr::Scene> load(const std::vector<unsigned char>& bytes, std::size_t size, fbxr::Error& error)
{
    return fbxr::loadMemory(std::as_bytes(std::span<const unsigned char>(bytes.data(), size)), error);
}

// Everything after the top-level null record of an SDK-written binary file is a footer of at
// least 160 bytes plus up to 16 of padding, so any cut before that loses the null record.
TEST(DamagedFixtures, BinaryCutBeforeItsEndFails)
{
    for (const char* file : {"quad_plane.fbx", "camera_animated.fbx"}) {
        const std::vector<unsigned char> bytes = readFixture(file);
        ASSERT_GT(bytes.size(), 1000u);
        const std::size_t limit = bytes.size() - 176;
        for (std::size_t size = 1; size < limit; size += (size < 300 ? 1 : 11)) {
            fbxr::Error error;
            const auto scene = load(bytes, size, error);
            EXPECT_FALSE(scene) << file << " cut at " << size;
            // Shorter than the magic, the bytes are not recognisable as FBX at all.
            EXPECT_EQ(size < 22 ? "Not an FBX file" : "Failed to load", error.description)
                << file << " cut at " << size;
        }
    }
}

TEST(DamagedFixtures, AsciiCutAnywhereIsHandled)
{
    const std::vector<unsigned char> bytes = readFixture("assimp_box_ascii_zup.FBX");
    ASSERT_GT(bytes.size(), 1000u);
    for (std::size_t size = 1; size < bytes.size(); size += 997) {
        fbxr::Error error;
        const auto scene = load(bytes, size, error);
        if (scene)
            fbxtest::expectSceneInvariants(*scene);
        else
            EXPECT_FALSE(error.description.empty()) << "cut at " << size;
    }
}

// Deterministic pseudo-random byte changes.
TEST(DamagedFixtures, ChangedBytesAreHandled)
{
    struct Case {
        const char* file;
        int rounds;
    };
    for (const Case c :
         {Case{"quad_plane.fbx", 1500}, Case{"camera_animated.fbx", 800}, Case{"assimp_box_ascii_zup.FBX", 60}}) {
        const std::vector<unsigned char> original = readFixture(c.file);
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        auto next = [&] {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        for (int round = 0; round < c.rounds; ++round) {
            std::vector<unsigned char> bytes = original;
            const int changes = 1 + static_cast<int>(next() % 4);
            for (int k = 0; k < changes; ++k) {
                const std::size_t at = next() % bytes.size();
                // Mostly small changes to numbers (lengths, offsets); sometimes extreme values.
                switch (next() % 4) {
                case 0: bytes[at] ^= static_cast<unsigned char>(1u << (next() % 8)); break;
                case 1: bytes[at] = 0xFF; break;
                case 2: bytes[at] = 0x00; break;
                default: bytes[at] = static_cast<unsigned char>(next()); break;
                }
            }
            fbxr::Error error;
            const auto scene = load(bytes, bytes.size(), error);
            if (scene)
                fbxtest::expectSceneInvariants(*scene);
            else
                EXPECT_FALSE(error.description.empty());
            if (::testing::Test::HasFatalFailure()) {
                ADD_FAILURE() << c.file << " round " << round;
                return;
            }
        }
    }
}

TEST(DamagedFixtures, EveryFixtureSatisfiesTheInvariants)
{
    for (const char* file : {"three_meshes.fbx", "demo_shot.fbx", "assimp_spider.fbx", "assimp_box_ascii_zup.FBX",
                             "no_faces.fbx", "edited_unconnected.fbx"}) {
        fbxr::Error error;
        const auto scene = fbxr::loadFile(fbxtest::fixturePath(file), error);
        ASSERT_TRUE(scene) << file;
        fbxtest::expectSceneInvariants(*scene);
    }
}

} // namespace
