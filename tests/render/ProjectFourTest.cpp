/*
 * Proves that project_four::projectToPixel, which projects four points at once from per-coordinate
 * lane arrays, gives the same bits as the scalar projectVertexToPixel in every lane. Four cameras
 * project one shared list of hand-picked edge points plus seeded random ones: perspective,
 * perspective with film offsets, orthographic, and a view that divides by the point's own z.
 * Visibility, view position and screen position are compared lane by lane with sameBits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "render/ProjectFour.h"
#include "scene/CameraMath.h"

namespace {

// Comparing raw bytes lets a NaN match a NaN with the same bits and makes -0.0 differ from +0.0;
// == treats both cases the other way round.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A camera turned and moved off the origin, so the view matrix has no zero terms.
Float4x4 turnedView()
{
    Matrix4 world;
    // The upper 3×3 rotates by 0.7 radians about y, and row 3 holds the translation of the world
    // matrix given to createViewMatrix.
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    world.m[0][0] = c;
    world.m[0][2] = -s;
    world.m[2][0] = s;
    world.m[2][2] = c;
    world.m[3][0] = 12.5f;
    world.m[3][1] = -3.25f;
    world.m[3][2] = 140.0f;
    return toFloat4x4(createViewMatrix(world));
}

Float4x4 orthographic(int w, int h)
{
    Float4x4 p{};
    // 2/w and 2/h map w by h pixels onto -1..1. Taking row 3 as the translation row, z' = 2z/(f−n)
    // − (f+n)/(f−n) gives −1 at z = 0.1 and +1 at z = 10000. m[3][3] = 1 keeps w at 1.
    p.m[0][0] = 2.0f / float(w);
    p.m[1][1] = 2.0f / float(h);
    p.m[2][2] = 2.0f / (10000.0f - 0.1f);
    p.m[3][2] = -(10000.0f + 0.1f) / (10000.0f - 0.1f);
    p.m[3][3] = 1.0f;
    return p;
}

// A view whose w is the point's own z: divides by the point, by zero and by tiny values.
Float4x4 projectiveView()
{
    Float4x4 v{};
    // m[2][3] = 1, with m[3][3] left at 0, copies z into w, and m[3][2] = -1 shifts z down by one.
    // A point at z = 0 therefore gets w = 0.
    v.m[0][0] = v.m[1][1] = v.m[2][2] = 1.0f;
    v.m[3][2] = -1.0f;
    v.m[2][3] = 1.0f;
    return v;
}

TEST(ProjectFour, EveryLaneHasTheBitsOfTheScalarProjection)
{
    const int W = 1920, H = 1080;
    struct Camera {
        const char* name;
        Float4x4 view;
        Float4x4 projection;
    } cameras[] = {
        {"perspective", turnedView(), toFloat4x4(createPerspectiveMatrix(45.0f, float(W) / float(H), 0.1f, 10000.0f))},
        {"film offsets", turnedView(),
         applyFilmOffsets(toFloat4x4(createPerspectiveMatrix(30.0f, float(W) / float(H), 0.1f, 10000.0f)), 3.5f, -1.25f,
                          35.0f)},
        {"orthographic", turnedView(), orthographic(W, H)},
        {"projective view", projectiveView(), toFloat4x4(createPerspectiveMatrix(60.0f, 1.5f, 0.1f, 10000.0f))},
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Points the scalar form treats specially: on the camera plane, just in front of it, behind it, w
    // of zero or near it, huge, infinite, not a number.
    std::vector<Float3> points = {
        makeFloat3(0, 0, 0),
        makeFloat3(12.5f, -3.25f, 140.0f),
        makeFloat3(0, 0, 1e-8f),
        makeFloat3(0, 0, -1e-8f),
        makeFloat3(1, 2, 1.0f),
        makeFloat3(1, 2, 0.9999999f),
        makeFloat3(3e38f, 1, -5),
        makeFloat3(inf, 0, -5),
        makeFloat3(0, -inf, -5),
        makeFloat3(nan, 1, -5),
        makeFloat3(1, 1, nan),
        makeFloat3(-0.0f, -0.0f, -0.0f),
        makeFloat3(1e-30f, 1e-30f, 1e-38f),
    };
    // The fixed seed 7 keeps the random points, and so any failing index, the same on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> near(-300.0f, 300.0f), far(-1e6f, 1e6f), tiny(-1e-6f, 1e-6f);
    for (int k = 0; k < 20000; ++k)
        points.push_back(makeFloat3(near(rng), near(rng), near(rng)));
    for (int k = 0; k < 2000; ++k)
        points.push_back(makeFloat3(far(rng), far(rng), far(rng)));
    for (int k = 0; k < 2000; ++k)
        points.push_back(makeFloat3(near(rng), near(rng), tiny(rng)));
    // Magnitudes from 1e-30 to 3e38: products and quotients that underflow or overflow, one
    // coordinate infinite while the other stays finite.
    std::uniform_real_distribution<float> exponent(-30.0f, 38.5f);
    auto anyMagnitude = [&]() { return (rng() % 2 ? 1.0f : -1.0f) * std::pow(10.0f, exponent(rng)); };
    for (int k = 0; k < 4000; ++k)
        points.push_back(makeFloat3(anyMagnitude(), anyMagnitude(), anyMagnitude()));
    // Points are taken four at a time. The 13 fixed points plus 28000 random ones leave a
    // remainder of 1, so three (1, 1, -1) points pad the list to 28016.
    while (points.size() % 4 != 0)
        points.push_back(makeFloat3(1, 1, -1));

    for (const Camera& camera : cameras) {
        SCOPED_TRACE(camera.name);
        int visible = 0;
        for (size_t i = 0; i < points.size(); i += 4) {
            project_four::Points four;
            for (int lane = 0; lane < 4; ++lane) {
                four.x[lane] = points[i + size_t(lane)].x;
                four.y[lane] = points[i + size_t(lane)].y;
                four.z[lane] = points[i + size_t(lane)].z;
            }
            const project_four::Projected got =
                project_four::projectToPixel(camera.view, camera.projection, four, W, H);
            for (int lane = 0; lane < 4; ++lane) {
                const Float3 p = points[i + size_t(lane)];
                Float3 v;
                Float2 s;
                // The scalar result is the reference, and its visibility also feeds the totals
                // checked after the loop.
                const int shown = projectVertexToPixel(camera.view, camera.projection, p, W, H, &v, &s);
                visible += shown;
                // An ASSERT ends the test at the first differing lane instead of reporting
                // thousands of failures.
                ASSERT_EQ(got.visible[lane] != 0, shown != 0) << "point " << i + size_t(lane);
                ASSERT_TRUE(sameBits(got.view.x[lane], v.x) && sameBits(got.view.y[lane], v.y) &&
                            sameBits(got.view.z[lane], v.z))
                    << "view of point " << i + size_t(lane);
                ASSERT_TRUE(sameBits(got.screenX[lane], s.x) && sameBits(got.screenY[lane], s.y))
                    << "screen of point " << i + size_t(lane) << ": " << got.screenX[lane] << "," << got.screenY[lane]
                    << " vs " << s.x << "," << s.y;
            }
        }
        // A camera that saw every point, or none, would leave the visibility comparison proving
        // little, so both bounds are required.
        EXPECT_GT(visible, 1000) << "the camera sees part of the points";
        EXPECT_LT(size_t(visible), points.size()) << "and hides some";
    }
}

} // namespace
