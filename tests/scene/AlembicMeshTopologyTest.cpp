// The face and UV rules that turn one mesh sample into vertices and triangles, on hand-made arrays
// (including arrays no well-formed file holds).

#include "LogCapture.h"

#include "scene/AlembicMeshLoader.h"
#include "scene/AlembicMeshTopology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A mesh sample with storage, so cases can be written as literals.
struct Sample {
    std::vector<Imath::V3f> positions;
    std::vector<std::int32_t> counts;
    std::vector<std::int32_t> indices;
    std::vector<Imath::V2f> uvValues;
    std::vector<std::uint32_t> uvIndices;

    AlembicMeshArrays arrays() const { return {positions, indices, counts, uvValues, uvIndices}; }
};

std::vector<Imath::V3f> points(int n)
{
    std::vector<Imath::V3f> result;
    for (int i = 0; i < n; ++i)
        result.emplace_back(static_cast<float>(i), static_cast<float>(10 * i), 0.0f);
    return result;
}

using Tri = std::array<int, 3>;

std::vector<Tri> triangles(const SceneMesh& mesh)
{
    std::vector<Tri> result;
    for (const SceneTriangle& t : mesh.triangles)
        result.push_back({t.i0, t.i1, t.i2});
    return result;
}

void expectIndicesInside(const SceneMesh& mesh)
{
    for (const SceneTriangle& t : mesh.triangles)
        for (int i : {t.i0, t.i1, t.i2})
            EXPECT_TRUE(i >= 0 && static_cast<std::size_t>(i) < mesh.vertices.size()) << i;
}

enum class Road { FaceVarying, PerVertex, PositionsOnly };

VertexBounds runRoad(Road road, const Sample& sample, SceneMesh& mesh)
{
    const Imath::M44d identity;
    VertexBounds bounds;
    switch (road) {
    case Road::FaceVarying: appendFaceVaryingMesh(sample.arrays(), identity, mesh, bounds); break;
    case Road::PerVertex: appendPerVertexMesh(sample.arrays(), identity, mesh, bounds, true); break;
    case Road::PositionsOnly: appendPositionsOnlyMesh(sample.arrays(), identity, mesh, bounds, true); break;
    }
    return bounds;
}

struct TopologyCase {
    const char* name;
    Road road;
    int pointCount;
    std::vector<std::int32_t> counts;
    std::vector<std::int32_t> indices;
    std::size_t expectedVertices;
    std::vector<Tri> expectedTriangles;
};

std::vector<std::uint32_t> identityIndices(std::size_t n)
{
    std::vector<std::uint32_t> result(n);
    for (std::size_t i = 0; i < n; ++i)
        result[i] = static_cast<std::uint32_t>(i);
    return result;
}

class Topology : public testing::TestWithParam<TopologyCase> {};

TEST_P(Topology, FacesBecomeTheExpectedTriangles)
{
    const TopologyCase& c = GetParam();
    Sample sample;
    sample.positions = points(c.pointCount);
    sample.counts = c.counts;
    sample.indices = c.indices;
    if (c.road != Road::PositionsOnly) {
        // One UV per corner (face-varying) or per point (per-vertex), all in range.
        const std::size_t n = c.road == Road::FaceVarying ? c.indices.size() : sample.positions.size();
        sample.uvValues.assign(n, Imath::V2f(0.25f, 0.75f));
        sample.uvIndices = identityIndices(n);
    }
    SceneMesh mesh;
    const VertexBounds bounds = runRoad(c.road, sample, mesh);
    EXPECT_EQ(mesh.vertices.size(), c.expectedVertices);
    // Point i lies at (i, 10 i, 0): the bounds span exactly the points that became vertices.
    EXPECT_EQ(bounds.empty, mesh.vertices.empty());
    if (!mesh.vertices.empty()) {
        float lo = mesh.vertices[0].position.x, hi = lo;
        for (const SceneVertex& v : mesh.vertices) {
            lo = std::min(lo, v.position.x);
            hi = std::max(hi, v.position.x);
        }
        EXPECT_EQ(bounds.min.x, lo);
        EXPECT_EQ(bounds.max.x, hi);
        EXPECT_EQ(bounds.min.y, 10 * lo);
        EXPECT_EQ(bounds.max.y, 10 * hi);
    }
    EXPECT_EQ(triangles(mesh), c.expectedTriangles);
    expectIndicesInside(mesh);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Topology,
    testing::Values(
        // A quad keeps the file's corner order: (a, b, c, d) -> (a, b, c), (a, c, d).
        TopologyCase{"FaceVaryingQuad", Road::FaceVarying, 4, {4}, {3, 2, 1, 0}, 4, {{0, 1, 2}, {0, 2, 3}}},
        TopologyCase{"PerVertexQuad", Road::PerVertex, 4, {4}, {3, 2, 1, 0}, 4, {{3, 2, 1}, {3, 1, 0}}},
        TopologyCase{"PositionsOnlyQuad", Road::PositionsOnly, 5, {4}, {4, 2, 1, 0}, 5, {{4, 2, 1}, {4, 1, 0}}},
        // Polygons of five corners are dropped; in the point roads their points stay.
        TopologyCase{"FaceVaryingPentagon", Road::FaceVarying, 6, {5, 3}, {0, 1, 2, 3, 4, 5, 0, 1}, 3, {{0, 1, 2}}},
        TopologyCase{"PerVertexPentagon", Road::PerVertex, 6, {5, 3}, {0, 1, 2, 3, 4, 5, 0, 1}, 6, {{5, 0, 1}}},
        // Counts other than 3 and 4 (0, 2, 1) make nothing but still move the cursor.
        TopologyCase{"OddCounts",
                     Road::PositionsOnly,
                     10,
                     {3, 0, 2, 4, 1, 3},
                     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2},
                     10,
                     {{0, 1, 2}, {5, 6, 7}, {5, 7, 8}, {0, 1, 2}}},
        // Face-varying: a quad with one bad corner gives one triangle of the three others; a triangle
        // with a bad corner gives none; corners past the end of the array are rejected.
        TopologyCase{"FaceVaryingBadCorners",
                     Road::FaceVarying,
                     4,
                     {4, 3, 3, 4},
                     {0, 1, 99, 3, 0, -1, 2, 1, 2, 3, 0, 1},
                     10,
                     {{0, 1, 2}, {5, 6, 7}}},
        // Per-vertex and positions-only: a face naming a point that does not exist, or running past
        // the face-index array, is skipped whole; the faces around it are kept.
        TopologyCase{"PerVertexPointOutOfRange",
                     Road::PerVertex,
                     4,
                     {3, 3, 3},
                     {0, 1, 2, 0, 9, 2, 1, 2, 3},
                     4,
                     {{0, 1, 2}, {1, 2, 3}}},
        TopologyCase{
            "PositionsOnlyNegativeIndex", Road::PositionsOnly, 4, {4, 3}, {0, 1, -2, 3, 1, 2, 3}, 4, {{1, 2, 3}}},
        TopologyCase{"PerVertexFaceRunsPastEnd", Road::PerVertex, 4, {3, 4}, {0, 1, 2, 0, 1}, 4, {{0, 1, 2}}},
        TopologyCase{"PositionsOnlyCountsWithoutIndices", Road::PositionsOnly, 3, {3, 3}, {}, 3, {}},
        // A negative count moves the cursor back; what follows is read from there, inside the array.
        TopologyCase{"PerVertexNegativeCount", Road::PerVertex, 4, {3, -3, 3}, {0, 1, 2, 3}, 4, {{0, 1, 2}, {0, 1, 2}}},
        TopologyCase{"FaceVaryingNegativeCount", Road::FaceVarying, 4, {-2, 3, -9, 3}, {0, 1, 2, 3}, 1, {}},
        TopologyCase{"FaceVaryingHugeCount", Road::FaceVarying, 4, {2147483647, 3}, {0, 1, 2}, 0, {}}),
    [](const testing::TestParamInfo<TopologyCase>& info) { return std::string(info.param.name); });

TEST(FaceVaryingRoad, UvIndexOutOfRangeGivesZeroUvButKeepsHasUV)
{
    Sample sample;
    sample.positions = points(3);
    sample.counts = {3, 3};
    sample.indices = {0, 1, 2, 0, 1, 2};
    sample.uvValues = {Imath::V2f(0.1f, 0.2f), Imath::V2f(0.3f, 0.4f)};
    sample.uvIndices = {1, 0, 7, 1}; // index 7 names no value; corners 4 and 5 have no index at all
    SceneMesh mesh;
    VertexBounds bounds;
    appendFaceVaryingMesh(sample.arrays(), Imath::M44d(), mesh, bounds);
    ASSERT_EQ(mesh.vertices.size(), 6u);
    const std::vector<std::pair<float, float>> expected = {{0.3f, 0.4f}, {0.1f, 0.2f}, {0.0f, 0.0f},
                                                           {0.3f, 0.4f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(mesh.vertices[i].uv.x, expected[i].first) << i;
        EXPECT_EQ(mesh.vertices[i].uv.y, expected[i].second) << i;
        EXPECT_TRUE(mesh.vertices[i].hasUV) << i;
        EXPECT_EQ(mesh.vertices[i].normal.z, 1.0f);
    }
}

TEST(PerVertexRoad, UvLookedUpByPointNumber)
{
    Sample sample;
    sample.positions = points(4);
    sample.counts = {4};
    sample.indices = {0, 1, 2, 3};
    sample.uvValues = {Imath::V2f(0.5f, 0.5f), Imath::V2f(1.0f, 0.0f)};
    sample.uvIndices = {1, 0}; // one value per face, as a uniform-scope parameter would give
    SceneMesh mesh;
    VertexBounds bounds;
    appendPerVertexMesh(sample.arrays(), Imath::M44d(), mesh, bounds, false);
    ASSERT_EQ(mesh.vertices.size(), 4u);
    EXPECT_EQ(mesh.vertices[0].uv.x, 1.0f);
    EXPECT_EQ(mesh.vertices[1].uv.x, 0.5f);
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(mesh.vertices[i].uv.x, 0.0f);
        EXPECT_EQ(mesh.vertices[i].uv.y, 0.0f);
        EXPECT_TRUE(mesh.vertices[i].hasUV);
    }
}

TEST(PositionsOnlyRoad, VerticesCarryNoUV)
{
    Sample sample;
    sample.positions = points(3);
    sample.counts = {3};
    sample.indices = {0, 1, 2};
    SceneMesh mesh;
    VertexBounds bounds;
    appendPositionsOnlyMesh(sample.arrays(), Imath::M44d(), mesh, bounds, false);
    ASSERT_EQ(mesh.vertices.size(), 3u);
    for (const SceneVertex& v : mesh.vertices) {
        EXPECT_FALSE(v.hasUV);
        EXPECT_EQ(v.normal.z, 1.0f);
    }
}

// A second mesh's triangles are offset by what the first appended, on every road.
TEST(MeshBase, SecondMeshIndicesStartAfterTheFirst)
{
    for (Road second : {Road::FaceVarying, Road::PerVertex, Road::PositionsOnly}) {
        Sample first;
        first.positions = points(4);
        first.counts = {4};
        first.indices = {0, 1, 2, 3};
        first.uvValues.assign(4, Imath::V2f(0, 0));
        first.uvIndices = identityIndices(4);
        Sample next;
        next.positions = points(6);
        next.counts = {4, 4};
        next.indices = {0, 1, 2, 3, 2, 3, 4, 5};
        next.uvValues.assign(8, Imath::V2f(0, 0));
        next.uvIndices = identityIndices(8);

        SceneMesh mesh;
        runRoad(Road::PerVertex, first, mesh);
        runRoad(second, next, mesh);
        const std::vector<Tri> all = triangles(mesh);
        ASSERT_EQ(all.size(), 6u);
        const std::vector<Tri> expected = second == Road::FaceVarying
                                              ? std::vector<Tri>{{4, 5, 6}, {4, 6, 7}, {8, 9, 10}, {8, 10, 11}}
                                              : std::vector<Tri>{{4, 5, 6}, {4, 6, 7}, {6, 7, 8}, {6, 8, 9}};
        EXPECT_EQ(std::vector<Tri>(all.begin() + 2, all.end()), expected);
    }
}

TEST(FaceVaryingRoad, LogsTheFirstFiveCreatedVertices)
{
    Sample sample;
    sample.positions = points(4);
    sample.counts = {4, 4};
    sample.indices = {0, 1, 2, 3, 0, 1, 2, 3};
    sample.uvValues.assign(8, Imath::V2f(0.5f, 0.25f));
    sample.uvIndices = identityIndices(8);
    scenetest::clearLog();
    SceneMesh mesh;
    VertexBounds bounds;
    EXPECT_EQ(appendFaceVaryingMesh(sample.arrays(), Imath::M44d(), mesh, bounds), 8u);
    EXPECT_EQ(scenetest::countPrefix("[OFX]   FaceVertex "), 5);
    EXPECT_EQ(scenetest::countMessage("[OFX]   FaceVertex 4: pos(0.00,0.00,0.00) uv(0.500,0.250)\n"), 1);
}

// Scale is removed from each transform before it places a mesh; translations stay as they are.
TEST(ScaleStripping, ScaledTranslatedParentPlacesPointWithoutScale)
{
    Imath::M44d local;
    local.setScale(Imath::V3d(2, 2, 2));
    local[3][0] = 5.0;
    const Imath::M44d stripped = stripAxisScale(local);
    const Vec3 p = alembicWorldPosition(Imath::V3f(1, 0, 0), stripped);
    EXPECT_EQ(p.x, 6.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(axisRowLength(local, r), 2.0);
}

TEST(ScaleStripping, RowsAtOrBelowTheThresholdAreKept)
{
    struct Case {
        double rowScale;
        double expectedAfter;
    };
    for (const Case c : {Case{0.0, 0.0}, Case{0.0005, 0.0005}, Case{0.0011, 1.0}, Case{3.0, 1.0}}) {
        Imath::M44d local;
        local.setScale(Imath::V3d(c.rowScale, 4.0, 1.0));
        local[0][3] = 0.5; // column 3 is carried unchanged
        const Imath::M44d stripped = stripAxisScale(local);
        EXPECT_DOUBLE_EQ(stripped[0][0], c.expectedAfter) << c.rowScale;
        EXPECT_EQ(stripped[0][3], 0.5);
        EXPECT_EQ(stripped[1][1], 1.0);
        EXPECT_EQ(stripped[2][2], 1.0);
    }
}

TEST(ScaleWarning, OnePercentOfTheMeanIsTheLimit)
{
    struct Case {
        double sx, sy, sz;
        bool warn;
    };
    // 1, 1, 1.01: mean 1.00333, tolerance 0.0100333, largest deviation 0.00667.
    const Case cases[] = {{1, 1, 1, false}, {1, 1, 1.01, false}, {1, 1, 1.02, true},
                          {2, 2, 2, false}, {1, 1, 0, true},     {0, 0, 0, true}};
    for (const Case& c : cases)
        EXPECT_EQ(isNonUniformScale(c.sx, c.sy, c.sz), c.warn) << c.sx << ", " << c.sy << ", " << c.sz;
}

TEST(WorldPosition, DividesByW)
{
    Imath::M44d projective;
    projective[3][3] = 2.0;
    const Vec3 p = alembicWorldPosition(Imath::V3f(2, 4, 6), projective);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 2.0f);
    EXPECT_EQ(p.z, 3.0f);
}

} // namespace
