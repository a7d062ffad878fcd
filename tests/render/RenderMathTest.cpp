#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "RenderMathC.h"
#include "math/RenderMath.h"
#include "render/CameraProjectionProcessor.h"
#include "render/ScreenGeometry.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One axis of Keys' kernel (a = -0.5) at fractions 0, 0.25 and 0.5, for taps at -1, 0, 1, 2.
struct AxisWeights {
    float fraction;
    float w[4];
};
constexpr AxisWeights kAxisWeights[] = {
    {0.0f, {0.0f, 1.0f, 0.0f, 0.0f}},
    {0.25f, {-0.0703125f, 0.8671875f, 0.2265625f, -0.0234375f}},
    {0.5f, {-0.0625f, 0.5625f, 0.5625f, -0.0625f}},
};

TEST(RenderMath, CubicWeightsAreTheOuterProductOfTheAxisWeights)
{
    for (const AxisWeights& x : kAxisWeights)
        for (const AxisWeights& y : kAxisWeights) {
            SCOPED_TRACE(testing::Message() << "fx " << x.fraction << " fy " << y.fraction);
            float weights[4][4];
            computeCubicWeights(weights, x.fraction, y.fraction);
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    EXPECT_NEAR(weights[j][i], y.w[j] * x.w[i], 1e-6f) << "row " << j << " column " << i;
        }
    // Exact positions reproduce the pixel: one weight of exactly 1.
    float exact[4][4];
    computeCubicWeights(exact, 0.0f, 0.0f);
    EXPECT_EQ(exact[1][1], 1.0f);
}

TEST(RenderMath, CubicKernelOverItsSupport)
{
    struct Case {
        float x, expected;
    } cases[] = {{0.0f, 1.0f},    {1.0f, 0.0f},     {-1.0f, 0.0f},    {2.0f, 0.0f},         {-2.5f, 0.0f},
                 {0.5f, 0.5625f}, {-0.5f, 0.5625f}, {1.5f, -0.0625f}, {-1.75f, -0.0234375f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(cubicWeight(c.x), c.expected) << "x " << c.x;
        EXPECT_EQ(renderMathCCubicWeight(c.x), cubicWeight(c.x)) << "C build, x " << c.x;
    }
}

// The shared function, the kernels' name for it, its C build and the processor's static member that
// UV Rewrap's depth keys go through.
TEST(RenderMath, SortableKeysFollowTheFloatOrder)
{
    using Processor = CameraProjectionProcessor<float, 4, 1>;
    // Increasing floats with their keys: the sign bit flipped, or all bits for negative values.
    struct Case {
        float value;
        std::uint32_t key;
    } cases[] = {
        {-kInf, 0x007FFFFFu}, {-1e10f, 0x2FEAFD06u}, {-100.0f, 0x3D37FFFFu}, {-1.0f, 0x407FFFFFu}, {-0.5f, 0x40FFFFFFu},
        {-0.0f, 0x7FFFFFFFu}, {0.0f, 0x80000000u},   {1.0f, 0xBF800000u},    {kInf, 0xFF800000u},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        EXPECT_EQ(floatToSortableU32(c.value), c.key) << "value " << c.value;
        EXPECT_EQ(floatToSortable(c.value), c.key) << "value " << c.value;
        EXPECT_EQ(renderMathCSortableKey(c.value), c.key) << "C build, value " << c.value;
        EXPECT_EQ(Processor::floatToSortableU32(c.value), c.key) << "processor, value " << c.value;
        // Unsigned order is numeric order, so a larger key is nearer the camera (view z runs toward 0).
        if (k > 0) {
            EXPECT_LT(floatToSortableU32(cases[k - 1].value), floatToSortableU32(c.value)) << "value " << c.value;
            EXPECT_LT(Processor::floatToSortableU32(cases[k - 1].value), Processor::floatToSortableU32(c.value))
                << "processor, value " << c.value;
        }
    }
    EXPECT_EQ(VELMAR_EMPTY_DEPTH_KEY, floatToSortableU32(-1e10f));
    EXPECT_EQ(Processor::floatToSortableU32(-1e10f), VELMAR_EMPTY_DEPTH_KEY);
}

// Culling on the signed area, through the area itself and both forms of the triangle test (the shared
// function on Float2 and the renderer's on Vec2).
TEST(RenderMath, FaceCullingOnTheSignedArea)
{
    const Float2 a = makeFloat2(0, 0), b = makeFloat2(1, 0), c = makeFloat2(0, 1);
    EXPECT_FLOAT_EQ(signedArea(a, b, c), 1.0f); // counter-clockwise with y up
    EXPECT_FLOAT_EQ(signedArea(a, c, b), -1.0f);
    const Float2 d = makeFloat2(2, 2), e = makeFloat2(4, 4); // a, d, e collinear: area 0
    const Float2 nanCorner = makeFloat2(kNaN, 0);
    struct Case {
        Float2 s0, s1, s2;
        float area;
        int culling;
        int kept;
    } cases[] = {
        {a, b, c, 1.0f, 0, 1},   {a, c, b, -1.0f, 0, 1},        {a, b, c, 1.0f, 1, 1}, {a, c, b, -1.0f, 1, 0},
        {a, d, e, 0.0f, 1, 0},   {a, b, nanCorner, kNaN, 1, 0}, {a, b, c, 1.0f, 2, 0}, {a, c, b, -1.0f, 2, 1},
        {a, d, e, 0.0f, 2, 1},   {a, b, nanCorner, kNaN, 2, 1}, {a, b, c, 1.0f, 3, 1}, {a, c, b, -1.0f, 3, 1},
        {a, c, b, -1.0f, -1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "area " << k.area << " culling " << k.culling);
        const float area = signedArea(k.s0, k.s1, k.s2);
        if (std::isnan(k.area))
            EXPECT_TRUE(std::isnan(area));
        else
            EXPECT_EQ(area, k.area);
        EXPECT_EQ(faceCullingKeeps(k.area, k.culling), k.kept);
        EXPECT_EQ(shouldRenderTriangle(k.s0, k.s1, k.s2, k.culling), k.kept);
        EXPECT_EQ(shouldRenderTriangle(Vec2(k.s0.x, k.s0.y), Vec2(k.s1.x, k.s1.y), Vec2(k.s2.x, k.s2.y), k.culling),
                  k.kept != 0);
    }
}

TEST(RenderMath, BarycentricWeightsInsideOutsideAndDegenerate)
{
    // Right triangle with legs of 4: at (x, y) the weights are 1 - x/4 - y/4, x/4 and y/4.
    const Float2 c0 = makeFloat2(0, 0), c1 = makeFloat2(4, 0), c2 = makeFloat2(0, 4);
    const float d = barycentricDenominator(c0, c1, c2);
    EXPECT_FLOAT_EQ(d, 16.0f);
    EXPECT_FALSE(isDegenerateDenominator(d));
    struct Case {
        float px, py;
        float w0, w1, w2;
        int insideExact, insideTolerant;
    } cases[] = {
        {1.0f, 1.0f, 0.5f, 0.25f, 0.25f, 1, 1},        {3.0f, 3.0f, -0.5f, 0.75f, 0.75f, 0, 0},
        {2.0f, 0.0f, 0.5f, 0.5f, 0.0f, 1, 1},          // on an edge: covered
        {2.0f, -0.01f, 0.5025f, 0.5f, -0.0025f, 0, 1}, // just outside: only within the tolerance
        {2.0f, -0.04f, 0.51f, 0.5f, -0.01f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "point (" << c.px << ", " << c.py << ")");
        const BaryWeights divided = barycentricWeights(c0, c1, c2, d, c.px, c.py);
        const BaryWeights reciprocal = barycentricWeightsReciprocal(c0, c1, c2, 1.0f / d, c.px, c.py);
        for (const BaryWeights& w : {divided, reciprocal}) {
            EXPECT_NEAR(w.w0, c.w0, 1e-6f);
            EXPECT_NEAR(w.w1, c.w1, 1e-6f);
            EXPECT_NEAR(w.w2, c.w2, 1e-6f);
            EXPECT_EQ(barycentricInside(w, 0.0f), c.insideExact);
            EXPECT_EQ(barycentricInside(w, BARY_EPS), c.insideTolerant);
        }
    }
    // Either winding: the other order gives the same weights for the same corners.
    const float reversed = barycentricDenominator(c0, c2, c1);
    EXPECT_FLOAT_EQ(reversed, -16.0f);
    const BaryWeights w = barycentricWeights(c0, c2, c1, reversed, 1.0f, 1.0f);
    EXPECT_NEAR(w.w1, 0.25f, 1e-6f);
    EXPECT_NEAR(w.w2, 0.25f, 1e-6f);

    // |d| below 1e-4 draws nothing; a NaN corner is not degenerate but no point is inside.
    EXPECT_TRUE(isDegenerateDenominator(barycentricDenominator(c0, makeFloat2(1, 1), makeFloat2(2, 2))));
    EXPECT_TRUE(
        isDegenerateDenominator(barycentricDenominator(c0, makeFloat2(0.01f, 0), makeFloat2(0, 0.009f)))); // d = 9e-5
    EXPECT_FALSE(
        isDegenerateDenominator(barycentricDenominator(c0, makeFloat2(0.01f, 0), makeFloat2(0, 0.011f)))); // d = 1.1e-4
    const Float2 bad = makeFloat2(kNaN, 0);
    const float dBad = barycentricDenominator(c0, bad, c2);
    EXPECT_FALSE(isDegenerateDenominator(dBad));
    EXPECT_EQ(barycentricInside(barycentricWeights(c0, bad, c2, dBad, 1.0f, 1.0f), BARY_EPS), 0);
}

// The box's rounding without the library calls equals pinning the library's floor and ceiling, over
// every float in steps of an eighth, the edges of the range, huge values and the non-finite ones.
TEST(RenderMath, FloorAndCeilingPinnedEqualTheLibrarysPinned)
{
    std::vector<float> values{0.0f,
                              -0.0f,
                              kNaN,
                              INFINITY,
                              -INFINITY,
                              1e30f,
                              -1e30f,
                              2e9f,
                              -2e9f,
                              std::nextafter(-1.0f, 0.0f),
                              std::nextafter(-2.0f, -3.0f),
                              0.49999997f};
    for (int i = -200; i <= 200; ++i)
        values.push_back(float(i) / 8.0f);
    for (float edge : {-1.0f, -2.0f, 9.0f, 10.0f, 11.0f})
        for (float v : {std::nextafter(edge, -100.0f), edge, std::nextafter(edge, 100.0f)})
            values.push_back(v);
    for (float v : values)
        for (const auto& [lo, hi] : std::vector<std::pair<int, int>>{{0, 9}, {0, 0}, {-3, 3}}) {
            EXPECT_EQ(floorToIntPinned(v, lo, hi), truncateToIntPinned(std::floor(v), lo, hi))
                << v << " in " << lo << ".." << hi;
            EXPECT_EQ(ceilToIntPinned(v, lo, hi), truncateToIntPinned(std::ceil(v), lo, hi))
                << v << " in " << lo << ".." << hi;
        }
}

TEST(RenderMath, BoundingBoxesTruncateOrRoundOutwardAndClip)
{
    const Float2 a = makeFloat2(1.7f, 2.2f), b = makeFloat2(5.9f, 3.1f), c = makeFloat2(3.0f, 7.99f);
    struct Case {
        PixelBox box;
        PixelBox expected;
        const char* name;
    } cases[] = {
        {truncatedBoundingBox(a, b, c, 0, 0, 9, 9), {1, 2, 5, 7}, "truncated"},
        {truncatedBoundingBox(a, b, c, 2, 0, 4, 5), {2, 2, 4, 5}, "truncated, clipped to a band"},
        {outwardBoundingBox(a, b, c, 10, 10), {1, 2, 6, 8}, "outward"},
        {outwardBoundingBox(a, b, c, 5, 5), {1, 2, 4, 4}, "outward, clipped to the frame"},
        // Far-away and non-finite corners stay defined: clipped, or empty.
        {truncatedBoundingBox(makeFloat2(-1e30f, 0), makeFloat2(1e30f, 1), makeFloat2(0, 2e9f), 0, 0, 9, 9),
         {0, 0, 9, 9},
         "huge corners"},
        {truncatedBoundingBox(makeFloat2(kNaN, kNaN), makeFloat2(kNaN, kNaN), makeFloat2(kNaN, kNaN), 0, 0, 9, 9),
         {0, 0, -1, -1},
         "NaN corners"},
        {outwardBoundingBox(makeFloat2(20, 20), makeFloat2(30, 20), makeFloat2(20, 30), 10, 10),
         {10, 10, 9, 9},
         "wholly outside: empty"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.box.x0, k.expected.x0) << k.name;
        EXPECT_EQ(k.box.y0, k.expected.y0) << k.name;
        EXPECT_EQ(k.box.x1, k.expected.x1) << k.name;
        EXPECT_EQ(k.box.y1, k.expected.y1) << k.name;
    }
}

// Segments with an end beyond the far limit are cut to the box and pinned inside it; nearer ones are
// left as they are, even outside the box. The box is the GPU line walk's: the frame 320 x 180 and 4 px.
TEST(RenderMath, FarSegmentsAreCutToTheBox)
{
    const float box[4] = {-4.0f, -4.0f, 324.0f, 184.0f};
    struct Case {
        const char* name;
        Float2 a, b;
        int kept;
        Float2 cutA, cutB; // checked when kept
    } cases[] = {
        {"far both ways along a row", {-1e7f, 5}, {1e7f, 5}, 1, {-4, 5}, {324, 5}},
        {"the same, reversed", {1e7f, 5}, {-1e7f, 5}, 1, {324, 5}, {-4, 5}},
        {"far along the diagonal", {-2e6f, -2e6f}, {2e6f, 2e6f}, 1, {-4, -4}, {184, 184}},
        {"one far end: the near one stays", {160, 90}, {160, 2e7f}, 1, {160, 90}, {160, 184}},
        {"an end at exactly the far limit is cut", {10, 5}, {VELMAR_FAR_SCREEN, 5}, 1, {10, 5}, {324, 5}},
        {"an end just inside the far limit is not", {10, 5}, {1048575.0f, 5}, 1, {10, 5}, {1048575.0f, 5}},
        {"far, wholly above the box", {-1e7f, 500}, {1e7f, 500}, 0, {}, {}},
        {"short, inside", {10, 20}, {30, 40}, 1, {10, 20}, {30, 40}},
        {"short, outside the box: left alone", {400, 400}, {500, 500}, 1, {400, 400}, {500, 500}},
        {"a NaN end", {kNaN, 5}, {10, 5}, 0, {}, {}},
        {"an infinite end", {-kInf, 5}, {10, 5}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Float2 a = c.a;
        Float2 b = c.b;
        const int kept = clipSegmentToBox(&a, &b, box[0], box[1], box[2], box[3], VELMAR_FAR_SCREEN);
        EXPECT_EQ(kept, c.kept);
        if (c.kept) {
            EXPECT_EQ(a.x, c.cutA.x);
            EXPECT_EQ(a.y, c.cutA.y);
            EXPECT_EQ(b.x, c.cutB.x);
            EXPECT_EQ(b.y, c.cutB.y);
        }
        float segment[4] = {c.a.x, c.a.y, c.b.x, c.b.y};
        EXPECT_EQ(renderMathCClipSegment(segment, box, VELMAR_FAR_SCREEN), kept) << "C build";
        if (kept) {
            EXPECT_EQ(segment[0], a.x) << "C build";
            EXPECT_EQ(segment[1], a.y) << "C build";
            EXPECT_EQ(segment[2], b.x) << "C build";
            EXPECT_EQ(segment[3], b.y) << "C build";
        }
    }
}

TEST(RenderMath, BilinearTapsAndWeights)
{
    // A 3 x 2 texture: u maps to column 2u, v to row v.
    struct Case {
        float u, v;
        int x0, y0, x1, y1;
        float ax, ay;
    } cases[] = {
        {0.5f, 0.25f, 1, 0, 2, 1, 0.0f, 0.25f},  {0.75f, 0.5f, 1, 0, 2, 1, 0.5f, 0.5f},
        {1.0f, 1.0f, 2, 1, 2, 1, 0.0f, 0.0f},    // the last texel, with weight 0 on the clamped neighbour
        {-0.3f, 0.0f, 0, 0, 0, 1, 0.4f, 0.0f},   // left of the texture: both columns are the edge
        {1e30f, -1e30f, 2, 0, 2, 0, 0.0f, 0.0f}, // far outside: the corner texel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "uv (" << c.u << ", " << c.v << ")");
        const BilinearTaps t = bilinearTaps(c.u, c.v, 3, 2);
        EXPECT_EQ(t.x0, c.x0);
        EXPECT_EQ(t.y0, c.y0);
        EXPECT_EQ(t.x1, c.x1);
        EXPECT_EQ(t.y1, c.y1);
        EXPECT_NEAR(t.ax, c.ax, 1e-6f);
        EXPECT_NEAR(t.ay, c.ay, 1e-6f);
    }
    // Weights (1-ax)(1-ay), ax(1-ay), (1-ax)ay, ax·ay on texels (x0,y0), (x1,y0), (x0,y1), (x1,y1).
    const BilinearTaps half = bilinearTaps(0.75f, 0.5f, 3, 2);
    EXPECT_FLOAT_EQ(bilinearBlend(half, 1.0f, 0.0f, 0.0f, 0.0f), 0.25f);
    EXPECT_FLOAT_EQ(bilinearBlend(half, 10.0f, 20.0f, 30.0f, 40.0f), 25.0f);
    const BilinearTaps quarter = bilinearTaps(0.5f, 0.25f, 3, 2);
    EXPECT_FLOAT_EQ(bilinearBlend(quarter, 10.0f, 99.0f, 20.0f, 99.0f), 12.5f);
    // A NaN coordinate still addresses texels inside the texture.
    const BilinearTaps nan = bilinearTaps(kNaN, kNaN, 3, 2);
    EXPECT_TRUE(nan.x0 >= 0 && nan.x1 <= 2 && nan.y0 >= 0 && nan.y1 <= 1);
}

// Camera at the origin looking down -z with the classic projection of f = 1 / tan(fov / 2).
Float4x4 simpleProjection(float f, float aspect)
{
    Float4x4 p = {};
    p.m[0][0] = f / aspect;
    p.m[1][1] = f;
    p.m[2][2] = -1.0f;
    p.m[2][3] = -1.0f;
    p.m[3][2] = -0.2f;
    return p;
}

Float4x4 identity4()
{
    Float4x4 m = {};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

TEST(RenderMath, VertexToScreenConventions)
{
    const Float4x4 view = identity4();
    const Float4x4 projection = simpleProjection(1.0f, 2.0f); // 90 degrees vertically on a 2:1 frame
    struct Case {
        Float3 world;
        int visible;
        float sx, sy; // pixels of a 200 x 100 frame, y up
    } cases[] = {
        {{0, 0, -10}, 1, 100.0f, 50.0f},        {{20, 10, -10}, 1, 200.0f, 100.0f}, // ndc (1, 1): the top-right corner
        {{-5, -2.5f, -5}, 1, 50.0f, 25.0f},     {{0, 0, 0}, 0, -9999.0f, -9999.0f}, // on the camera plane
        {{0, 0, 5}, 0, -9999.0f, -9999.0f},                                         // behind
        {{kInf, 0, -1}, 0, -9999.0f, -9999.0f},
    };
    float viewArray[16], projectionArray[16];
    for (int i = 0; i < 16; ++i) {
        viewArray[i] = view.m[i / 4][i % 4];
        projectionArray[i] = projection.m[i / 4][i % 4];
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "world (" << c.world.x << ", " << c.world.y << ", " << c.world.z << ")");
        Float3 v;
        Float2 s;
        EXPECT_EQ(projectVertexToPixel(view, projection, c.world, 200, 100, &v, &s), c.visible);
        EXPECT_NEAR(s.x, c.sx, 1e-4f);
        EXPECT_NEAR(s.y, c.sy, 1e-4f);
        float cx = 0, cy = 0;
        EXPECT_EQ(
            renderMathCProjectToPixel(viewArray, projectionArray, c.world.x, c.world.y, c.world.z, 200, 100, &cx, &cy),
            c.visible);
        EXPECT_EQ(cx, s.x) << "C build";
        EXPECT_EQ(cy, s.y) << "C build";
    }
    // The y-down unit square of the UV passes: top-left is ndc (-1, 1).
    const Float2 topLeft = ndcToUnitYDown(makeFloat2(-1, 1));
    const Float2 bottomRight = ndcToUnitYDown(makeFloat2(1, -1));
    EXPECT_EQ(topLeft.x, 0.0f);
    EXPECT_EQ(topLeft.y, 0.0f);
    EXPECT_EQ(bottomRight.x, 1.0f);
    EXPECT_EQ(bottomRight.y, 1.0f);
    // The divide is skipped when |w| is not above 1e-7.
    const Float3 undivided = transformPointDivided(simpleProjection(1.0f, 1.0f), makeFloat3(3, 4, 0.0f));
    EXPECT_FLOAT_EQ(undivided.x, 3.0f);
    EXPECT_FLOAT_EQ(undivided.y, 4.0f);
}

TEST(RenderMath, FilmOffsetsShiftBothAxesByTheirFocalTerm)
{
    const Float4x4 p = simpleProjection(2.0f, 1.5f);
    const Float4x4 shifted = applyFilmOffsets(p, 3.5f, -7.0f, 35.0f);
    EXPECT_FLOAT_EQ(shifted.m[2][0], 0.1f * p.m[0][0]);
    EXPECT_FLOAT_EQ(shifted.m[2][1], -0.2f * p.m[1][1]);
    const Float4x4 noFocal = applyFilmOffsets(p, 3.5f, -7.0f, 0.0f);
    EXPECT_EQ(noFocal.m[2][0], 0.0f);
    EXPECT_EQ(noFocal.m[2][1], 0.0f);
}

// Half way along an edge on screen from view z -1 to z -3 is a quarter of the way along it in 3D:
// weights (0.75, 0.25), depth -1.5 (the harmonic mean).
TEST(RenderMath, ScreenWeightsBecomeSurfaceWeights)
{
    BaryWeights screen;
    screen.w0 = 0.5f;
    screen.w1 = 0.5f;
    screen.w2 = 0.0f;
    const BaryWeights surface = perspectiveCorrectWeights(screen, -1.0f, -3.0f, -2.0f);
    EXPECT_FLOAT_EQ(surface.w0, 0.75f);
    EXPECT_FLOAT_EQ(surface.w1, 0.25f);
    EXPECT_EQ(surface.w2, 0.0f);
    EXPECT_FLOAT_EQ(surface.w0 * -1.0f + surface.w1 * -3.0f, -1.5f);
    // At equal depths nothing changes.
    screen.w2 = 0.25f;
    screen.w1 = 0.25f;
    const BaryWeights flat = perspectiveCorrectWeights(screen, -4.0f, -4.0f, -4.0f);
    EXPECT_FLOAT_EQ(flat.w0, 0.5f);
    EXPECT_FLOAT_EQ(flat.w1, 0.25f);
    EXPECT_FLOAT_EQ(flat.w2, 0.25f);
}

// A pixel centre in the tolerance strip takes the depth of a point of the triangle itself: its negative
// weights go to 0 and the rest are renormalised, so its depth stays between the corners' even next to a
// corner just in front of the camera plane (clip w 0.001, where the unclamped sum of w / clip w changes
// sign just past the edge). Weights inside the triangle pass unchanged, bit for bit.
TEST(RenderMath, StripWeightsAreClampedOntoTheTriangleBeforeTheDivision)
{
    struct Case {
        const char* name;
        BaryWeights screen;
        BaryWeights clamped;
    };
    const Case cases[] = {
        {"inside", {0.2f, 0.3f, 0.5f}, {0.2f, 0.3f, 0.5f}},
        {"on an edge", {0.0f, 0.25f, 0.75f}, {0.0f, 0.25f, 0.75f}},
        {"past one edge", {-0.004f, 0.5f, 0.504f}, {0.0f, 0.5f / 1.004f, 0.504f / 1.004f}},
        {"past a corner", {-0.002f, -0.003f, 1.005f}, {0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BaryWeights got = clampWeightsToTriangle(c.screen);
        EXPECT_FLOAT_EQ(got.w0, c.clamped.w0);
        EXPECT_FLOAT_EQ(got.w1, c.clamped.w1);
        EXPECT_FLOAT_EQ(got.w2, c.clamped.w2);
    }
    const BaryWeights inside{0.1f, 0.7f, 0.2f};
    const BaryWeights same = surfaceWeights(inside, 0.001f, 20.0f, 20.0f);
    const BaryWeights direct = perspectiveCorrectWeights(inside, 0.001f, 20.0f, 20.0f);
    EXPECT_EQ(std::memcmp(&same, &direct, sizeof same), 0);

    // Just past the edge opposite the near corner.
    const BaryWeights strip{-0.001f, 0.5f, 0.501f};
    const float depth = surfaceDepth(surfaceWeights(strip, 0.001f, 20.0f, 20.0f), -0.001f, -20.0f, -20.0f);
    EXPECT_FLOAT_EQ(depth, -20.0f);
    const float unclamped =
        surfaceDepth(perspectiveCorrectWeights(strip, 0.001f, 20.0f, 20.0f), -0.001f, -20.0f, -20.0f);
    EXPECT_GT(unclamped, 0.0f) << "the fault the clamp prevents: a depth in front of the camera";
    // There the plane's continuation is past its horizon: the texture coordinate is the clamped point's.
    const BaryWeights pastHorizon = textureWeights(strip, 0.001f, 20.0f, 20.0f);
    const BaryWeights clamped = surfaceWeights(strip, 0.001f, 20.0f, 20.0f);
    EXPECT_EQ(std::memcmp(&pastHorizon, &clamped, sizeof clamped), 0);
    // Past an ordinary edge the texture coordinate follows the plane on, as a neighbour of the same
    // surface samples it; only the depth is the edge's.
    const BaryWeights past{-0.004f, 0.5f, 0.504f};
    const BaryWeights onward = textureWeights(past, 2.0f, 4.0f, 3.0f);
    const BaryWeights continued = perspectiveCorrectWeights(past, 2.0f, 4.0f, 3.0f);
    EXPECT_EQ(std::memcmp(&onward, &continued, sizeof onward), 0);
    EXPECT_LT(onward.w0, 0.0f);
    EXPECT_EQ(surfaceWeights(past, 2.0f, 4.0f, 3.0f).w0, 0.0f);
}

// Clip w rather than view depth: under an orthographic projection (clip w 1) the surface weights are the
// screen weights, whatever the corners' depths; under a pinhole (clip w = -z) they are the perspective ones.
TEST(RenderMath, SurfaceWeightsFollowTheClipW)
{
    const BaryWeights screen{0.5f, 0.25f, 0.25f};
    const BaryWeights ortho = surfaceWeights(screen, 1.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(ortho.w0, 0.5f);
    EXPECT_FLOAT_EQ(ortho.w1, 0.25f);
    const Float2 uv = surfaceTexCoord(ortho, makeFloat2(0, 0), makeFloat2(1, 0), makeFloat2(0, 1));
    EXPECT_FLOAT_EQ(uv.x, 0.25f);
    EXPECT_FLOAT_EQ(uv.y, 0.25f);
    const BaryWeights pinhole = surfaceWeights(screen, 1.0f, 50.0f, 50.0f);
    const BaryWeights byDepth = perspectiveCorrectWeights(screen, -1.0f, -50.0f, -50.0f);
    EXPECT_EQ(std::memcmp(&pinhole, &byDepth, sizeof pinhole), 0);
}

// A surface point given by weights over a triangle whose corners lie at different depths lands where a
// pinhole (x / -z, y / -z) puts the point itself, not at the weighted mean of the corners' images.
TEST(RenderMath, SurfacePointsProjectPerspectiveCorrectly)
{
    const float corners[3][3] = {{-1.0f, 0.5f, -1.0f}, {2.0f, 1.0f, -4.0f}, {0.5f, -3.0f, -10.0f}};
    Float2 image[3];
    for (int k = 0; k < 3; ++k)
        image[k] = makeFloat2(corners[k][0] / -corners[k][2], corners[k][1] / -corners[k][2]);
    const float weights[][3] = {{1.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.0f}, {0.2f, 0.3f, 0.5f}, {0.0f, 0.1f, 0.9f}};
    for (const auto& w : weights) {
        BaryWeights b;
        b.w0 = w[0];
        b.w1 = w[1];
        b.w2 = w[2];
        double point[3];
        for (int a = 0; a < 3; ++a)
            point[a] = w[0] * corners[0][a] + w[1] * corners[1][a] + w[2] * corners[2][a];
        const Float2 seen =
            projectSurfacePoint(b, image[0], image[1], image[2], -corners[0][2], -corners[1][2], -corners[2][2]);
        EXPECT_NEAR(seen.x, point[0] / -point[2], 1e-6) << w[0] << " " << w[1] << " " << w[2];
        EXPECT_NEAR(seen.y, point[1] / -point[2], 1e-6) << w[0] << " " << w[1] << " " << w[2];
        // With equal w (an orthographic camera) it is plain interpolation.
        const Float2 flat = projectSurfacePoint(b, image[0], image[1], image[2], 1.0f, 1.0f, 1.0f);
        EXPECT_NEAR(flat.x, w[0] * image[0].x + w[1] * image[1].x + w[2] * image[2].x, 1e-6);
        EXPECT_NEAR(flat.y, w[0] * image[0].y + w[1] * image[1].y + w[2] * image[2].y, 1e-6);
    }
    // Halfway along the first edge: the mean of the two images, (-0.25, 0.375), is far off.
    BaryWeights half;
    half.w0 = 0.5f;
    half.w1 = 0.5f;
    half.w2 = 0.0f;
    const Float2 mid = projectSurfacePoint(half, image[0], image[1], image[2], 1.0f, 4.0f, 10.0f);
    EXPECT_NEAR(mid.x, 0.5 / 2.5, 1e-6);
    EXPECT_NEAR(mid.y, 0.75 / 2.5, 1e-6);
}

} // namespace
