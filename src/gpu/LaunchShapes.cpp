/*
 * Turns the launchers' signed sizes and counts into OpenCL launch sizes and byte counts, treating
 * any negative value as zero before rounding or multiplying.
 */
#include "gpu/LaunchShapes.h"

#include <algorithm>

namespace {
std::size_t roundUp(std::size_t value, std::size_t multiple)
{
    // Smallest multiple of multiple that is not below value, for example roundUp(1080, 16) = 1088;
    // multiple must be nonzero.
    return (value + multiple - 1) / multiple * multiple;
}
} // namespace

ImageShape imageShape(int width, int height)
{
    const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
    const std::size_t h = static_cast<std::size_t>(std::max(height, 0));
    ImageShape s{roundUp(w, ImageShape::kLocal), roundUp(h, ImageShape::kLocal), 0, 0};
    s.groupsX = s.globalX / ImageShape::kLocal;
    s.groupsY = s.globalY / ImageShape::kLocal;
    return s;
}

TriangleShape triangleShape(int numTriangles)
{
    const std::size_t t = static_cast<std::size_t>(std::max(numTriangles, 0));
    // A local size of 0 is never produced. With no triangles the group is 1 and the global size 0,
    // and 300 triangles give groups of 256 and a global size of 512.
    const std::size_t local = t == 0 ? 1 : std::min<std::size_t>(t, 256);
    const std::size_t global = roundUp(t, local);
    return {local, global, global / local};
}

std::size_t bytesOf(int count, std::size_t each)
{
    return count > 0 ? static_cast<std::size_t>(count) * each : 0;
}

std::size_t depthBufferBytes(int width, int height)
{
    return 4u * static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
}
