// links: fbx_reader
// Loads arbitrary bytes as an FBX file; what loads is triangulated, placed and evaluated.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fbxr/fbxr.h"

// Returns 0 on every path, so a failing input shows up only as a crash or sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fbxr::Error error;
    const auto scene = fbxr::loadMemory(std::as_bytes(std::span<const std::uint8_t>(data, size)), error);
    if (!scene)
        return 0;
    for (const fbxr::Mesh& mesh : scene->meshes) {
        // A mesh with no instances uses a default-constructed Matrix; otherwise the first
        // instance's node supplies the placement.
        const fbxr::Matrix g =
            mesh.instances.empty() ? fbxr::Matrix{} : scene->nodes[mesh.instances[0]].geometryToWorld;
        // Sized for maxFaceTriangles triangles of three indices; triangulateFace returns a count
        // n, and only the first 3 * n entries are read.
        std::vector<std::uint32_t> indices(3 * mesh.maxFaceTriangles);
        for (const fbxr::Face& face : mesh.faces) {
            const std::uint32_t n = fbxr::triangulateFace(indices, mesh, face);
            for (std::uint32_t k = 0; k < 3 * n; ++k)
                (void)fbxr::transformPosition(g, mesh.vertexPosition.values[mesh.vertexPosition.indices[indices[k]]]);
        }
    }
    // Evaluated once at time 0.5; both the result and evalError are ignored.
    if (scene->anim) {
        fbxr::Error evalError;
        (void)fbxr::evaluateScene(*scene, *scene->anim, 0.5, evalError);
    }
    return 0;
}
