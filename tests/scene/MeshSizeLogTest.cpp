#include "LogCapture.h"

#include "scene/MeshSizeLog.h"

#include <gtest/gtest.h>

namespace {

// A vertex is position, normal (3 floats each), uv (2 floats) and a flag: 36 bytes with padding; a
// triangle three 32-bit indices: 12 bytes.
TEST(MeshSizeLog, OnlyMeshesAboveHalfAGibibyteAreAnnounced)
{
    const struct {
        std::size_t vertices, triangles;
        const char* line; // nullptr: nothing logged
    } cases[] = {
        {0, 0, nullptr},
        {3'000'000, 1'000'000, nullptr}, // 120 MB: an ordinary big scan
        // 14,913,080 vertices are 536,870,880 bytes, 32 short of 512 MiB; 2 triangles bring it to
        // 536,870,904: still not above.
        {14'913'080, 2, nullptr},
        {14'913'080, 3, "[OFX] WARNING: Building a very large mesh: 14913080 vertices, 3 triangles, about 512 MiB\n"},
        // The compressed-array FBX: 11 million triangles of unshared vertices, 1,320,000,000 bytes.
        {33'000'000, 11'000'000,
         "[OFX] WARNING: Building a very large mesh: 33000000 vertices, 11000000 triangles, about 1258 MiB\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vertices);
        scenetest::clearLog();
        logLargeMeshSize(c.vertices, c.triangles);
        if (c.line) {
            ASSERT_EQ(scenetest::loggedMessages().size(), 1u);
            EXPECT_EQ(scenetest::loggedMessages()[0], c.line);
        } else {
            EXPECT_TRUE(scenetest::loggedMessages().empty());
        }
    }
}

} // namespace
