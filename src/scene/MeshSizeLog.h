#pragma once

// A scene file of a few hundred kilobytes can describe a mesh of gigabytes (compressed arrays, or
// faces of many corners each split into triangles). Such a mesh is announced in the log before it is
// built, so that a user who sees the memory or the time go knows why.

#include <cstddef>
#include <cstdint>

// Meshes whose vertex and triangle lists are estimated above this are announced: 512 MiB, about
// 4.5 million triangles of unshared vertices (the FBX road) or 14 million vertices.
inline constexpr std::uint64_t kLargeMeshBytes = std::uint64_t{512} << 20;

// Bytes of the vertex and triangle lists of a mesh of this size.
std::uint64_t estimatedMeshBytes(std::size_t vertices, std::size_t triangles);

// Logs "[OFX] WARNING: Building a very large mesh: ..." when the estimate is above kLargeMeshBytes.
void logLargeMeshSize(std::size_t vertices, std::size_t triangles);
