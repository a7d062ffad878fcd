// The forms handed to the launchers, the launch shapes, the launchers' vertex pre-pass on the host, and
// the embedded OpenCL text.

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/GpuFormats.h"
#include "gpu/LaunchShapes.h"
#include "gpu/OpenCLKernelSource.h"
#include "gpu/VertexPrepass.h"
#include "ofxhost/LogCapture.h"

namespace {

// GpuVertex is expected to be 32 bytes of 4-byte floats: position at 0 to 8, one pad at 12, UV at
// 16 and 20, and two trailing pads. The total size is checked on OpenCLVertex and the offsets on
// GpuVertex.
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
    mesh.vertices.emplace_back(Vec3(4, 5, 6)); // no UVs: the stored (0, 0) travels
    mesh.vertices.emplace_back(Vec3(7, 8, 9), Vec2(1.0f, 0.5f));
    // Of the five triangles, {0, 1, 3} names vertex 3, past the three vertices, and {-1, 0, 1}
    // names an index below zero. The other three keep their order, which gives 9 indices and 2
    // dropped.
    mesh.triangles = {{0, 1, 2}, {2, 1, 0}, {0, 1, 3}, {-1, 0, 1}, {1, 2, 0}};
    const GpuGeometry g = buildGpuGeometry(mesh);
    ASSERT_EQ(g.vertices.size(), 3u);
    const GpuVertex& a = g.vertices[0];
    // All eight floats are compared, so both pads and the padding must come out zero, and the
    // first vertex's normal (0, 0, 1) must not appear anywhere in the record.
    EXPECT_EQ((std::vector<float>{a.px, a.py, a.pz, a._pad0, a.u, a.v, a._pad1, a._pad2}),
              (std::vector<float>{1, 2, 3, 0, 0.25f, 0.75f, 0, 0}));
    EXPECT_EQ(g.vertices[1].u, 0.0f);
    EXPECT_EQ(g.vertices[1].v, 0.0f);
    EXPECT_EQ(g.vertices[2].pz, 9.0f);
    EXPECT_EQ(g.indices, (std::vector<int>{0, 1, 2, 2, 1, 0, 1, 2, 0}));
    EXPECT_EQ(g.droppedTriangles, 2u);

    // An empty triangle list is not an error; it yields an empty index list.
    mesh.triangles.clear();
    EXPECT_TRUE(buildGpuGeometry(mesh).indices.empty());
}

// Expected rule: local = min(triangles, 256), groups = ceil(triangles / local), global = groups *
// local. For example, 300 gives 256, 2 groups and 512. Zero triangles still gives local 1 but zero
// groups and a global size of 0.
TEST(LaunchShapes, TriangleShapeGroupsUpTo256AndRoundsTheGlobalSizeUp)
{
    const struct {
        int triangles;
        std::size_t local, global, groups;
    } cases[] = {{300, 256, 512, 2}, {100, 100, 100, 1}, {256, 256, 256, 1},
                 {257, 256, 512, 2}, {1, 1, 1, 1},       {0, 1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.triangles);
        const TriangleShape s = triangleShape(c.triangles);
        EXPECT_EQ(s.local, c.local);
        EXPECT_EQ(s.global, c.global);
        EXPECT_EQ(s.groups, c.groups);
    }
}

TEST(LaunchShapes, BufferSizesAreZeroForCountsBelowOneAndDoNotWrapForLargeFrames)
{
    EXPECT_EQ(bytesOf(3, 12), 36u);
    EXPECT_EQ(bytesOf(0, 32), 0u);
    EXPECT_EQ(bytesOf(-5, 8), 0u);
    // Four bytes per pixel: 17 * 9 * 4 = 612. A zero or negative side gives 0.
    EXPECT_EQ(depthBufferBytes(17, 9), 612u);
    EXPECT_EQ(depthBufferBytes(-1, 9), 0u);
    EXPECT_EQ(depthBufferBytes(17, 0), 0u);
    // 4 x 40000 x 40000 = 6.4e9 bytes, past what 32 bits hold.
    EXPECT_EQ(depthBufferBytes(40000, 40000), std::size_t{6400000000});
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

// Row-major 4 x 4 identity, the pre-pass's matrix form.
std::vector<float> identity16()
{
    std::vector<float> m(16, 0.0f);
    // In a row-major 4 x 4, element (i, i) sits at 5 * i, so this sets indices 0, 5, 10 and 15.
    for (int i = 0; i < 4; ++i)
        m[std::size_t(5 * i)] = 1.0f;
    return m;
}

// Position only; the pad and UV are zero.
GpuVertex vertexAt(float x, float y, float z)
{
    return GpuVertex{x, y, z, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
}

// Identity view, unit scale, no offset, an 8 x 8 destination.
PrepassInputs prepassOf(const std::vector<float>& view, const std::vector<float>& projection,
                        const std::vector<GpuVertex>& vertices, bool isOrvane)
{
    // The vertex count is narrowed to int, as makePrepassInputs takes it.
    return makePrepassInputs(8, 8, view.data(), projection.data(), 1, 1, 1, 0, 0, 0, vertices.data(),
                             int(vertices.size()), isOrvane);
}

// The threshold lies between 1e-4 and 2e-4: a |w| of 1e-4 leaves the clip position undivided,
// while 2e-4 divides it.
TEST(VertexPrepass, DividesByClipWOnlyWhenItsSizeExceedsTheThreshold)
{
    // Vertex (0.5, 0.25, -1) under the identity except P[3][3]: clip (0.5, 0.25) and w = P[3][3].
    // Undivided, pixel ((0.5 + 1) / 2 * 8, (0.25 + 1) / 2 * 8) = (6, 5); divided by 2e-4, ndc
    // (2500, 1250) and pixel (2501 * 4, 1251 * 4).
    const struct {
        float w;
        float x, y;
    } cases[] = {{1e-4f, 6.0f, 5.0f}, {2e-4f, 10004.0f, 5004.0f}};
    const std::vector<float> view = identity16();
    const std::vector<GpuVertex> vertices = {vertexAt(0.5f, 0.25f, -1.0f)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        std::vector<float> projection = identity16();
        // Index 15 is P[3][3] in row-major order. With the identity view and z = -1, this makes
        // clip w equal to c.w.
        projection[15] = c.w;
        const VertexArrays a =
            projectGpuVertices(prepassOf(view, projection, vertices, false), PrepassTarget::ScreenPixels);
        // The identity view passes z = -1 through as viewZ, and clip w is stored as it is, divided
        // or not.
        EXPECT_EQ(a.visible, std::vector<int>{1});
        EXPECT_EQ(a.clipW, std::vector<float>{c.w});
        EXPECT_EQ(a.viewZ, std::vector<float>{-1.0f});
        ASSERT_EQ(a.positions.size(), 2u);
        EXPECT_FLOAT_EQ(a.positions[0], c.x);
        EXPECT_FLOAT_EQ(a.positions[1], c.y);
    }
}

// UV Unwrap's visibility report goes to standard error; the text of one call.
std::string unwrapReport(const PrepassInputs& in, const std::vector<int>& indices)
{
    // The projection runs before the capture starts, so the returned text holds only what
    // logUnwrapVisibility writes.
    const VertexArrays a = projectGpuVertices(in, PrepassTarget::SourceUnit);
    ofxhost::StderrCapture capture;
    // The triangle count is the index count / 3; an empty list reports 0/0 triangles.
    logUnwrapVisibility("[OpenCL GPU]", in, a, indices.data(), int(indices.size() / 3));
    return capture.stop();
}

// A vertex at z = 1 falls under the z >= 0 cull rule. Source position: ((0.5 + 1) / 2, 1 - (0.25 +
// 1) / 2) = (0.75, 0.375). When culled, the position becomes -9999 and no per-vertex line is
// logged.
TEST(VertexPrepass, OrvaneKeepsAVertexBehindTheCameraVisible)
{
    const struct {
        bool isOrvane;
        int visible;
        float u, v;
        const char* report;
    } cases[] = {
        {true, 1, 0.75f, 0.375f,
         "[OpenCL GPU] Vert 0: pos(0.500,0.250,1.000) -> viewZ=1.000, clip(0.500,0.250) w=1.000, src(0.750,0.375)\n"
         "[OpenCL GPU] Vertex visibility: 1 visible, 0 culled (z>=0), 1 in-bounds, 0 out-of-bounds\n"
         "[OpenCL GPU] Triangle visibility: 0/0 culled by z-test\n"},
        {false, 0, -9999.0f, -9999.0f,
         "[OpenCL GPU] Vertex visibility: 0 visible, 1 culled (z>=0), 0 in-bounds, 0 out-of-bounds\n"
         "[OpenCL GPU] Triangle visibility: 0/0 culled by z-test\n"},
    };
    const std::vector<float> identity = identity16();
    const std::vector<GpuVertex> vertices = {vertexAt(0.5f, 0.25f, 1.0f)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isOrvane);
        const PrepassInputs in = prepassOf(identity, identity, vertices, c.isOrvane);
        const VertexArrays a = projectGpuVertices(in, PrepassTarget::SourceUnit);
        EXPECT_EQ(a.visible, std::vector<int>{c.visible});
        EXPECT_EQ(a.positions, (std::vector<float>{c.u, c.v}));
        EXPECT_EQ(a.viewZ, std::vector<float>{1.0f});
        EXPECT_EQ(unwrapReport(in, {}), c.report);
    }
}

TEST(VertexPrepass, UnwrapReportLogsTheVisibleOnesOfTheFirstThreeAndCountsTrianglesWithAHiddenCorner)
{
    // Source positions ((x + 1) / 2, 1 - (y + 1) / 2): vertex 1 is behind the camera, 3 lies on the
    // corner (1, 1) (in bounds) and 4 at u = 2 (out of bounds); 3 and 4 are past the logged three.
    const std::vector<GpuVertex> vertices = {vertexAt(0.0f, 0.0f, -1.0f), vertexAt(0.5f, 0.5f, 1.0f),
                                             vertexAt(-0.5f, 0.5f, -2.0f), vertexAt(1.0f, -1.0f, -1.0f),
                                             vertexAt(3.0f, 0.0f, -1.0f)};
    const std::vector<float> identity = identity16();
    // Vertex 1 is among the first three but is culled, so only 0 and 2 are logged. That leaves 4
    // visible; of those, 3 are in bounds (0, 2, 3) and 1 is out (4). Triangle {0, 1, 2} has the
    // hidden corner and {0, 2, 3} does not, so 1/2 are culled.
    EXPECT_EQ(unwrapReport(prepassOf(identity, identity, vertices, false), {0, 1, 2, 0, 2, 3}),
              "[OpenCL GPU] Vert 0: pos(0.000,0.000,-1.000) -> viewZ=-1.000, clip(0.000,0.000) w=1.000, "
              "src(0.500,0.500)\n"
              "[OpenCL GPU] Vert 2: pos(-0.500,0.500,-2.000) -> viewZ=-2.000, clip(-0.500,0.500) w=1.000, "
              "src(0.250,0.250)\n"
              "[OpenCL GPU] Vertex visibility: 4 visible, 1 culled (z>=0), 3 in-bounds, 1 out-of-bounds\n"
              "[OpenCL GPU] Triangle visibility: 1/2 culled by z-test\n");
}

// Reads in binary so the bytes compare unchanged. A file that cannot be opened yields an empty
// string, which the test's emptiness asserts catch.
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
    // The embedded text must equal the core, one newline and the kernel header exactly.
    // EXPECT_TRUE on == prints only the message on mismatch, instead of both full texts as
    // EXPECT_EQ would.
    EXPECT_TRUE(std::string(kOpenCLKernelSource) == core + "\n" + kernels)
        << "the embedded OpenCL program differs from src/math/RenderMath.h + src/gpu/GpuKernels.h";
}

} // namespace
