// The forms handed to the launchers, the launch shapes, and the embedded OpenCL text.

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

#include "gpu/GpuFormats.h"
#include "gpu/LaunchShapes.h"
#include "gpu/OpenCLKernelSource.h"

namespace {

TEST(GpuFormats, VertexRecordIsEightFloatsInTheKernelsOrder)
{
    EXPECT_EQ(sizeof(OpenCLVertex), 32u);
    EXPECT_EQ(offsetof(GpuVertex, px), 0u);
    EXPECT_EQ(offsetof(GpuVertex, py), 4u);
    EXPECT_EQ(offsetof(GpuVertex, pz), 8u);
    EXPECT_EQ(offsetof(GpuVertex, _pad0), 12u);
    EXPECT_EQ(offsetof(GpuVertex, u), 16u);
    EXPECT_EQ(offsetof(GpuVertex, v), 20u);
    EXPECT_EQ(offsetof(GpuVertex, _pad1), 24u);
    EXPECT_EQ(offsetof(GpuVertex, _pad2), 28u);
}

TEST(GpuFormats, RecordsFollowTheMeshAndIndicesOutsideItNeverReachAKernel)
{
    SceneMesh mesh;
    mesh.vertices.emplace_back(Vec3(1, 2, 3), Vec3(0, 0, 1), Vec2(0.25f, 0.75f));
    mesh.vertices.emplace_back(Vec3(4, 5, 6));  // no UVs: the stored (0, 0) travels
    mesh.vertices.emplace_back(Vec3(7, 8, 9), Vec2(1.0f, 0.5f));
    mesh.triangles = {{0, 1, 2}, {2, 1, 0}, {0, 1, 3}, {-1, 0, 1}, {1, 2, 0}};
    const GpuGeometry g = buildGpuGeometry(mesh);
    ASSERT_EQ(g.vertices.size(), 3u);
    const GpuVertex& a = g.vertices[0];
    EXPECT_EQ((std::vector<float>{a.px, a.py, a.pz, a._pad0, a.u, a.v, a._pad1, a._pad2}),
              (std::vector<float>{1, 2, 3, 0, 0.25f, 0.75f, 0, 0}));
    EXPECT_EQ(g.vertices[1].u, 0.0f);
    EXPECT_EQ(g.vertices[1].v, 0.0f);
    EXPECT_EQ(g.vertices[2].pz, 9.0f);
    EXPECT_EQ(g.indices, (std::vector<int>{0, 1, 2, 2, 1, 0, 1, 2, 0}));
    EXPECT_EQ(g.droppedTriangles, 2u);

    mesh.triangles.clear();
    EXPECT_TRUE(buildGpuGeometry(mesh).indices.empty());
}

TEST(LaunchShapes, TriangleShapeGroupsUpTo256AndRoundsTheGlobalSizeUp)
{
    const struct {
        int triangles;
        std::size_t local, global, groups;
    } cases[] = {{300, 256, 512, 2}, {100, 100, 100, 1}, {256, 256, 256, 1}, {257, 256, 512, 2}, {1, 1, 1, 1},
                 {0, 1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.triangles);
        const TriangleShape s = triangleShape(c.triangles);
        EXPECT_EQ(s.local, c.local);
        EXPECT_EQ(s.global, c.global);
        EXPECT_EQ(s.groups, c.groups);
    }
}

TEST(LaunchShapes, ImageShapeRoundsBothAxesUpToWholeGroupsOf16)
{
    const ImageShape a = imageShape(17, 9);
    EXPECT_EQ(a.globalX, 32u);
    EXPECT_EQ(a.globalY, 16u);
    const ImageShape b = imageShape(17, 1);
    EXPECT_EQ(b.groupsX, 2u);
    EXPECT_EQ(b.groupsY, 1u);
    const ImageShape c = imageShape(1920, 1080);
    EXPECT_EQ(c.groupsX, 120u);
    EXPECT_EQ(c.groupsY, 68u);
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(OpenCLKernelText, IsTheArithmeticCoreFollowedByTheKernelSource)
{
    const std::string core = fileText(std::string(VELMAR_SOURCE_DIR) + "/src/math/RenderMath.h");
    const std::string kernels = fileText(std::string(VELMAR_SOURCE_DIR) + "/src/gpu/GpuKernels.h");
    ASSERT_FALSE(core.empty());
    ASSERT_FALSE(kernels.empty());
    EXPECT_TRUE(std::string(kOpenCLKernelSource) == core + "\n" + kernels)
        << "the embedded OpenCL program differs from src/math/RenderMath.h + src/gpu/GpuKernels.h";
}

} // namespace
