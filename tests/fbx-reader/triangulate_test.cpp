// Face triangulation: quad diagonal choice and ear clipping of larger polygons.
#include "Triangulate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using fbxr::Vec3;
using Tris = std::vector<std::array<std::uint32_t, 3>>;

Tris triangulate(const std::vector<Vec3>& corners, std::uint32_t base = 0)
{
    std::vector<std::uint32_t> out(corners.size() >= 3 ? 3 * (corners.size() - 2) : 0);
    fbxr::TriangulationScratch scratch;
    const std::uint32_t count = fbxr::triangulatePolygon(corners, base, out, scratch);
    Tris tris;
    for (std::uint32_t i = 0; i < count; ++i)
        tris.push_back({out[3 * i], out[3 * i + 1], out[3 * i + 2]});
    return tris;
}

std::vector<Vec3> flat(std::initializer_list<std::pair<double, double>> xy)
{
    std::vector<Vec3> v;
    for (auto [x, y] : xy)
        v.push_back({x, y, 0.0});
    return v;
}

struct PolygonCase {
    const char* name;
    std::vector<Vec3> corners;
    Tris expected;
};

class PolygonTest : public ::testing::TestWithParam<PolygonCase> {};

TEST_P(PolygonTest, MatchesReferenceTriangles)
{
    EXPECT_EQ(triangulate(GetParam().corners), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Reference, PolygonTest,
    ::testing::Values(
        PolygonCase{"Triangle", flat({{0, 0}, {1, 0}, {0, 1}}), {{0, 1, 2}}},
        PolygonCase{"UnitSquareTiesTakeDiagonal02", flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), {{0, 1, 2}, {2, 3, 0}}},
        PolygonCase{"RectangleEqualDiagonals", flat({{0, 0}, {1, 0}, {1, 3}, {0, 3}}), {{0, 1, 2}, {2, 3, 0}}},
        PolygonCase{"Dart", flat({{0, 0}, {3, 0}, {1, 1}, {0, 3}}), {{0, 1, 2}, {2, 3, 0}}},
        // Diagonal 1-3 is shorter and the quad is convex: it is used.
        PolygonCase{"ShorterDiagonal13", flat({{0, 0}, {2, -1}, {4, 0}, {2, 1}}), {{1, 2, 3}, {3, 0, 1}}},
        // Diagonal 1-3 is shorter but runs outside the quad (corner 0 is reflex): the other is used.
        PolygonCase{
            "ConcaveOverridesShorterDiagonal", flat({{0, -0.5}, {1, 0}, {0, -5}, {-1, 0}}), {{0, 1, 2}, {2, 3, 0}}},
        PolygonCase{"Pentagon", flat({{0, 0}, {2, 0}, {2, 2}, {1, 1}, {0, 2}}), {{4, 0, 3}, {0, 1, 3}, {1, 2, 3}}},
        PolygonCase{"LShape",
                    flat({{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}}),
                    {{5, 0, 3}, {0, 1, 3}, {1, 2, 3}, {4, 5, 3}}},
        PolygonCase{"RectangleWithCollinearMidpoints",
                    flat({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}),
                    {{5, 0, 4}, {0, 1, 4}, {1, 2, 3}, {1, 3, 4}}}),
    [](const ::testing::TestParamInfo<PolygonCase>& info) { return std::string(info.param.name); });

TEST(TriangulateTest, ResultDoesNotDependOnThePolygonsPlane)
{
    // The L shape stood up in the XZ plane and moved: its own plane is found, same triangles.
    std::vector<Vec3> corners;
    for (auto [x, y] : std::initializer_list<std::pair<double, double>>{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}})
        corners.push_back({x + 10.0, 5.0, y - 2.0});
    EXPECT_EQ(triangulate(corners), (Tris{{5, 0, 3}, {0, 1, 3}, {1, 2, 3}, {4, 5, 3}}));
}

TEST(TriangulateTest, CornerIndicesAreOffsetByTheFacesFirstCorner)
{
    const Tris tris = triangulate(flat({{0, 0}, {2, 0}, {2, 2}, {1, 1}, {0, 2}}), 100);
    EXPECT_EQ(tris, (Tris{{104, 100, 103}, {100, 101, 103}, {101, 102, 103}}));
}

TEST(TriangulateTest, ConvexPolygonIsCoveredExactlyOnce)
{
    // A large regular polygon: n - 2 triangles of consistent winding whose areas add up to the polygon's.
    const std::uint32_t n = 200;
    std::vector<Vec3> corners;
    for (std::uint32_t i = 0; i < n; ++i) {
        const double a = 2.0 * std::numbers::pi * i / n;
        corners.push_back({std::cos(a), std::sin(a), 0.0});
    }
    const Tris tris = triangulate(corners);
    ASSERT_EQ(tris.size(), n - 2);
    double area = 0.0;
    for (const auto& t : tris) {
        const Vec3 &a = corners[t[0]], &b = corners[t[1]], &c = corners[t[2]];
        const double signedArea = 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
        EXPECT_GT(signedArea, 0.0);
        area += signedArea;
    }
    EXPECT_NEAR(area, 0.5 * n * std::sin(2.0 * std::numbers::pi / n), 1e-9);
}

TEST(TriangulateTest, DegeneratePolygonsStillGiveValidTriangles)
{
    const std::vector<std::vector<Vec3>> polygons = {
        std::vector<Vec3>(7, Vec3{1, 1, 1}),                       // every corner the same point
        flat({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}),    // all on one line
        flat({{0, 0}, {2, 0}, {0, 0}, {2, 2}, {0, 2}, {2, 0}}),    // self-touching
        {{0, 0, 0}, {1, 0, NAN}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}}, // a NaN coordinate
    };
    for (const auto& corners : polygons) {
        const Tris tris = triangulate(corners);
        ASSERT_EQ(tris.size(), corners.size() - 2);
        std::vector<int> tips(corners.size(), 0);
        for (const auto& t : tris) {
            for (std::uint32_t i : t)
                EXPECT_LT(i, corners.size());
            EXPECT_NE(t[0], t[1]);
            EXPECT_NE(t[1], t[2]);
            EXPECT_NE(t[0], t[2]);
            ++tips[t[1]];
        }
        for (int count : tips)
            EXPECT_LE(count, 1);
    }
}

TEST(TriangulateTest, TooFewCornersOrTooSmallBufferWritesNothing)
{
    fbxr::TriangulationScratch scratch;
    std::vector<std::uint32_t> out(3, 0xEEEEEEEEu);
    const std::vector<Vec3> line = flat({{0, 0}, {1, 0}});
    EXPECT_EQ(fbxr::triangulatePolygon(line, 0, out, scratch), 0u);
    const std::vector<Vec3> quad = flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    EXPECT_EQ(fbxr::triangulatePolygon(quad, 0, out, scratch), 0u);
    EXPECT_EQ(out, std::vector<std::uint32_t>(3, 0xEEEEEEEEu));
}

TEST(TriangulateTest, FaceOfAMeshUsesItsPositionIndices)
{
    fbxr::Mesh mesh;
    mesh.vertexPosition.values = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 1, 0}, {0, 2, 0}};
    // Corners 3..7 hold the pentagon in a rotated order: local corner 0 is vertex 3.
    mesh.vertexPosition.indices = {0, 1, 2, 3, 4, 0, 1, 2};
    const fbxr::Face face{3, 5};
    std::vector<std::uint32_t> out(9);
    ASSERT_EQ(fbxr::triangulateFace(out, mesh, face), 3u);
    // Local corners of (1,1),(0,2),(0,0),(2,0),(2,2): ears cut around the reflex corner 0.
    for (std::uint32_t i : out) {
        EXPECT_GE(i, 3u);
        EXPECT_LT(i, 8u);
    }
    // A position index past the vertex list makes the face untriangulable, not a read out of bounds.
    mesh.vertexPosition.indices[5] = 99;
    EXPECT_EQ(fbxr::triangulateFace(out, mesh, face), 0u);
    EXPECT_EQ(fbxr::triangulateFace(out, mesh, fbxr::Face{6, 5}), 0u); // runs past the corner list
}

} // namespace
