/*
 * Estimates a mesh's memory from its vertex and triangle counts and logs a warning when that
 * estimate passes kLargeMeshBytes; it neither builds nor refuses anything.
 */
#include "scene/MeshSizeLog.h"

#include "log/DebugLog.h"
#include "scene/SceneTypes.h"

std::uint64_t estimatedMeshBytes(std::size_t vertices, std::size_t triangles)
{
    // Each count is widened to 64 bits before multiplying, so the product cannot wrap where size_t
    // is 32 bits.
    return std::uint64_t{vertices} * sizeof(SceneVertex) + std::uint64_t{triangles} * sizeof(SceneTriangle);
}

void logLargeMeshSize(std::size_t vertices, std::size_t triangles)
{
    const std::uint64_t bytes = estimatedMeshBytes(vertices, triangles);
    if (bytes <= kLargeMeshBytes)
        return;
    // The shift rounds down to whole MiB: 600,000,000 bytes logs as 572.
    DebugLog("[OFX] WARNING: Building a very large mesh: %zu vertices, %zu triangles, about %llu MiB\n", vertices,
             triangles, static_cast<unsigned long long>(bytes >> 20));
}
