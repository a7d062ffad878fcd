#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ProcessorFixture.h"
#include "TestMeshes.h"
#include "render/PixelTraits.h"
#include "render/UVUnwrap.h"

namespace {

using namespace rendertest;
using FloatRGBA = CameraProjectionProcessor<float, 4, 1>;

class UVUnwrapRender : public ProcessorTest {
protected:
    // Source and Output of their own sizes (the unwrap reads the Source at its own resolution).
    void makeSized(OfxRectI srcBounds, OfxRectI dstBounds, ofxhost::BitDepth depth = ofxhost::BitDepth::Float,
                   ofxhost::Components components = ofxhost::Components::RGBA)
    {
        src = makeRigImage(rig, "Source", depth, components, srcBounds);
        src.pixels->fillPattern(7);
        dst = makeRigImage(rig, "Output", depth, components, dstBounds);
        dst.pixels->fill(kSentinel);
    }

    template <class Processor>
    void setUp(Processor& p)
    {
        useOrthographicCamera(p);
        p.setUVMode(1);
    }

    std::vector<std::array<float, 4>> outputPixels() const
    {
        std::vector<std::array<float, 4>> out;
        const OfxRectI b = dst.pixels->bounds();
        for (int y = b.y1; y < b.y2; ++y)
            for (int x = b.x1; x < b.x2; ++x)
                out.push_back(dst.pixels->pixel(x, y));
        return out;
    }

    int nonZeroPixels() const
    {
        int count = 0;
        for (const auto& p : outputPixels())
            count += p != std::array<float, 4>{0, 0, 0, 0};
        return count;
    }
};

// Vertices at output pixels `screen` (y up, under the orthographic camera of a W x H output) carrying
// the texture coordinates `uv`, one triangle per three corners.
SceneMesh unwrapMesh(int width, int height, const std::vector<Vec2>& screen, const std::vector<Vec2>& uv)
{
    SceneMesh mesh;
    const std::vector<Vec3> corners = orthoCorners(width, height, screen);
    for (size_t i = 0; i < corners.size(); ++i)
        mesh.vertices.emplace_back(corners[i], uv[i]);
    for (int i = 0; i + 2 < int(corners.size()); i += 3)
        mesh.triangles.emplace_back(i, i + 1, i + 2);
    mesh.isLoaded = true;
    return mesh;
}

// The whole view as two triangles whose UVs equal their place in the view (u = x / W, v = y / H, y up):
// the unwrap then shows output pixel (x, y) the screen point ((x + 0.5) / W, (y + 0.5) / H).
SceneMesh viewQuadMesh(int width, int height)
{
    const float w = float(width);
    const float h = float(height);
    const std::vector<Vec2> screen = {Vec2(0, 0), Vec2(w, 0), Vec2(w, h), Vec2(0, 0), Vec2(w, h), Vec2(0, h)};
    std::vector<Vec2> uv;
    for (const Vec2& s : screen)
        uv.emplace_back(s.x / w, s.y / h);
    return unwrapMesh(width, height, screen, uv);
}

TEST_F(UVUnwrapRender, EachOutputPixelSamplesTheSourcePointItsUVShows)
{
    // Output 32 x 16 over a 65 x 33 Source: output pixel (x, y) sees screen point ((x + 0.5) / 32,
    // (y + 0.5) / 16), that is Source position (64 (x + 0.5) / 32, 32 (y + 0.5) / 16) = (2x + 1, 2y + 1),
    // a whole pixel, where the cubic filter gives that pixel back. Orvane mirrors the columns.
    for (bool orvane : {false, true}) {
        SCOPED_TRACE(orvane ? "Orvane" : "plain");
        clearLog();
        makeSized(OfxRectI{0, 0, 65, 33}, OfxRectI{0, 0, 32, 16});
        FloatRGBA p(rig.effect());
        setUp(p);
        p.isOrvane = orvane;
        p.mesh = viewQuadMesh(32, 16);
        run(p, whole());
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                const std::array<float, 4> want = src.pixels->pixel(2 * x + 1, 2 * y + 1);
                const std::array<float, 4> got = dst.pixels->pixel(orvane ? 31 - x : x, y);
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(got[c], want[c], 1e-4f) << "pixel " << x << "," << y << " channel " << c;
            }
        EXPECT_EQ(countLine("[OFX] Rendered 2/2 triangles with UVs\n"),
                  countLine("[OFX] === UV UNWRAP MODE (OPTIMIZED) ===\n"));
    }
}

TEST_F(UVUnwrapRender, ViewCornersSampleTheSourceCornersAndMissingTapsAddNothing)
{
    // Two UV triangles, each with a corner exactly on an output pixel centre: pixel (0, 0) shows the
    // view's bottom-left corner (screen (0, 1), y down), pixel (5, 5) its top-right corner (1, 0).
    // Source position = (source width - 1, source height - 1) x (sx, 1 - sy).
    struct Case {
        const char* name;
        OfxRectI srcBounds;
        bool bottomLeftRead; // Source pixel (0, 0) exists
        int topRightX;       // the Source column the top-right corner reads
    } cases[] = {
        {"whole Source", {0, 0, 64, 32}, true, 63},
        // Bounds from column 1: 63 columns wide, so the top-right corner reads column 62; the
        // bottom-left sample's only weighted tap, (0, 0), has no pixel and adds nothing.
        {"Source from column 1", {1, 0, 64, 32}, false, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeSized(c.srcBounds, OfxRectI{0, 0, 64, 32});
        FloatRGBA p(rig.effect());
        setUp(p);
        const auto uv = [](float x, float y) { return Vec2(x / 64, y / 32); };
        p.mesh = unwrapMesh(
            64, 32, {Vec2(0, 0), Vec2(32, 16), Vec2(16, 8), Vec2(64, 32), Vec2(32, 16), Vec2(16, 8)},
            {uv(0.5f, 0.5f), uv(10.5f, 0.5f), uv(0.5f, 10.5f), uv(5.5f, 5.5f), uv(15.5f, 5.5f), uv(5.5f, 15.5f)});
        run(p, whole());
        const std::array<float, 4> none{0, 0, 0, 0};
        EXPECT_EQ(dst.pixels->pixel(0, 0), c.bottomLeftRead ? src.pixels->pixel(0, 0) : none);
        EXPECT_EQ(dst.pixels->pixel(5, 5), src.pixels->pixel(c.topRightX, 31));
        // Pixels no triangle covers are cleared in every channel, alpha included.
        EXPECT_EQ(dst.pixels->pixel(40, 20), none);
        EXPECT_EQ(dst.pixels->pixel(63, 31), none);
    }
}

TEST_F(UVUnwrapRender, FilteredSumsConvertByClampingAndTruncating)
{
    EXPECT_EQ((PixelTraits<unsigned char, 4, 255>::fromFilteredSum(254.9f)), 254);
    EXPECT_EQ((PixelTraits<unsigned char, 1, 255>::fromFilteredSum(255.7f)), 255);
    EXPECT_EQ((PixelTraits<unsigned char, 4, 255>::fromFilteredSum(-3.0f)), 0);
    EXPECT_EQ((PixelTraits<unsigned short, 4, 65535>::fromFilteredSum(65534.99f)), 65534);
    EXPECT_EQ((PixelTraits<unsigned short, 1, 65535>::fromFilteredSum(70000.0f)), 65535);
    EXPECT_EQ((PixelTraits<float, 4, 1>::fromFilteredSum(1.25f)), 1.0f);
    EXPECT_EQ((PixelTraits<float, 1, 1>::fromFilteredSum(-0.5f)), 0.0f);
    EXPECT_EQ((PixelTraits<float, 4, 1>::fromFilteredSum(0.625f)), 0.625f);
}

TEST_F(UVUnwrapRender, WarningBoxWhenNoVertexHasUVs)
{
    // Vertices without UVs on a 1920 x 1080 float output: columns 840 to 1079, rows 510 to 569.
    makeImages(1920, 1080);
    FloatRGBA p(rig.effect());
    setUp(p);
    p.mesh = meshFromTriangles(orthoCorners(1920, 1080, {Vec2(10, 10), Vec2(500, 10), Vec2(10, 500)}));
    run(p, whole());
    const std::array<float, 4> white{1, 1, 1, 1};
    const std::array<float, 4> red{0.3f, 0, 0, 1};
    const std::array<float, 4> none{0, 0, 0, 0};
    int inBox = 0;
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) {
            const bool box = x >= 840 && x <= 1079 && y >= 510 && y <= 569;
            const bool border = box && (x == 840 || x == 1079 || y == 510 || y == 569);
            const std::array<float, 4> want = !box ? none : border ? white : red;
            inBox += box;
            ASSERT_EQ(dst.pixels->pixel(x, y), want) << x << "," << y;
        }
    EXPECT_EQ(inBox, 240 * 60);
    const int bands = countLine("[OFX] === UV UNWRAP MODE (OPTIMIZED) ===\n");
    EXPECT_GT(bands, 1);
    for (const char* line :
         {"[OFX] 0/3 vertices have UV coordinates\n", "[OFX] WARNING: No UV coordinates found in the Alembic file!\n",
          "[OFX] The mesh has 3 vertices but none have UV data.\n",
          "[OFX] Make sure your Alembic file was exported with UVs.\n", "[OFX] Rendered 0/0 triangles with UVs\n"})
        EXPECT_EQ(countLine(line), bands) << line;
}

// Every pixel type: a uniform Source comes back uniform where the UV layout is covered (the filter's
// weights sum to 1, give or take rounding, which truncation may turn into one level less), zero
// elsewhere; the warning box is drawn only on four channels.
struct PixelTypeCase {
    const char* name;
    ofxhost::BitDepth depth;
    ofxhost::Components components;
    float level; // one level of the type, normalised
    std::array<float, 4> boxInterior;
};

class UVUnwrapPixelTypes : public UVUnwrapRender, public ::testing::WithParamInterface<PixelTypeCase> {
protected:
    template <class T, int N, int M>
    void render(const SceneMesh& mesh)
    {
        CameraProjectionProcessor<T, N, M> p(rig.effect());
        setUp(p);
        p.mesh = mesh;
        run(p, whole());
    }

    void renderFor(const PixelTypeCase& c, const SceneMesh& mesh)
    {
        const bool rgba = c.components == ofxhost::Components::RGBA;
        switch (c.depth) {
        case ofxhost::BitDepth::Byte:
            return rgba ? render<unsigned char, 4, 255>(mesh) : render<unsigned char, 1, 255>(mesh);
        case ofxhost::BitDepth::Short:
            return rgba ? render<unsigned short, 4, 65535>(mesh) : render<unsigned short, 1, 65535>(mesh);
        default: return rgba ? render<float, 4, 1>(mesh) : render<float, 1, 1>(mesh);
        }
    }
};

TEST_P(UVUnwrapPixelTypes, UniformSourceAndWarningBox)
{
    const PixelTypeCase c = GetParam();
    const bool rgba = c.components == ofxhost::Components::RGBA;
    const std::array<float, 4> colour{0.8f, 0.4f, 0.2f, 0.6f};
    makeImages(64, 32, c.depth, c.components);
    src.pixels->fill(colour);
    const std::array<float, 4> stored = src.pixels->pixel(0, 0); // the level the type holds
    // The whole view, laid out over u in [0.25, 0.75], v in [0.25, 0.75]: pixel centres of columns 16
    // to 47 and rows 8 to 23.
    SceneMesh mesh = unwrapMesh(64, 32, {Vec2(0, 0), Vec2(64, 0), Vec2(64, 32), Vec2(0, 0), Vec2(64, 32), Vec2(0, 32)},
                                {Vec2(0.25f, 0.25f), Vec2(0.75f, 0.25f), Vec2(0.75f, 0.75f), Vec2(0.25f, 0.25f),
                                 Vec2(0.75f, 0.75f), Vec2(0.25f, 0.75f)});
    renderFor(c, mesh);
    const int channels = rgba ? 4 : 1;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool covered = x >= 16 && x <= 47 && y >= 8 && y <= 23;
            const std::array<float, 4> got = dst.pixels->pixel(x, y);
            for (int ch = 0; ch < channels; ++ch) {
                if (covered) {
                    ASSERT_LE(got[ch], stored[ch] + 1e-6f) << x << "," << y << " channel " << ch;
                    ASSERT_GE(got[ch], stored[ch] - c.level - 1e-6f) << x << "," << y << " channel " << ch;
                } else {
                    ASSERT_EQ(got[ch], 0.0f) << x << "," << y << " channel " << ch;
                }
            }
        }

    // The same mesh without UVs on a 320 x 180 output: the warning box around the centre (160, 90).
    clearLog();
    makeImages(320, 180, c.depth, c.components);
    for (SceneVertex& v : mesh.vertices)
        v.hasUV = false;
    renderFor(c, mesh);
    // Centre (160, 90): columns 40 to 279, rows 60 to 119.
    const std::array<float, 4> none{0, 0, 0, 0};
    EXPECT_EQ(dst.pixels->pixel(39, 90), none);
    EXPECT_EQ(dst.pixels->pixel(160, 120), none);
    if (rgba) {
        EXPECT_EQ(dst.pixels->pixel(40, 60), (std::array<float, 4>{1, 1, 1, 1}));
        EXPECT_EQ(dst.pixels->pixel(279, 119), (std::array<float, 4>{1, 1, 1, 1}));
        EXPECT_EQ(dst.pixels->pixel(41, 61), c.boxInterior);
        EXPECT_EQ(dst.pixels->pixel(278, 118), c.boxInterior);
    } else {
        EXPECT_EQ(nonZeroPixels(), 0);
    }
    EXPECT_GT(countLine("[OFX] WARNING: No UV coordinates found in the Alembic file!\n"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    AllSix, UVUnwrapPixelTypes,
    ::testing::Values(
        PixelTypeCase{
            "ByteRGBA", ofxhost::BitDepth::Byte, ofxhost::Components::RGBA, 1.0f / 255, {76.0f / 255, 0, 0, 1}},
        PixelTypeCase{"ShortRGBA",
                      ofxhost::BitDepth::Short,
                      ofxhost::Components::RGBA,
                      1.0f / 65535,
                      {19660.0f / 65535, 0, 0, 1}},
        PixelTypeCase{"FloatRGBA", ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 1e-6f, {0.3f, 0, 0, 1}},
        PixelTypeCase{"ByteAlpha", ofxhost::BitDepth::Byte, ofxhost::Components::Alpha, 1.0f / 255, {}},
        PixelTypeCase{"ShortAlpha", ofxhost::BitDepth::Short, ofxhost::Components::Alpha, 1.0f / 65535, {}},
        PixelTypeCase{"FloatAlpha", ofxhost::BitDepth::Float, ofxhost::Components::Alpha, 1e-6f, {}}),
    [](const ::testing::TestParamInfo<PixelTypeCase>& info) { return std::string(info.param.name); });

TEST_F(UVUnwrapRender, NothingQualifiesLeavesTheBandCleared)
{
    // Screen corners that run counter-clockwise with y up run clockwise with y down: the unwrap's
    // setting 1 culls them (Wireframe's keeps them), setting 2 keeps them.
    const std::vector<Vec2> ccwUp = {Vec2(0, 0), Vec2(64, 0), Vec2(0, 32)};
    const std::vector<Vec2> uv = {Vec2(0.1f, 0.1f), Vec2(0.9f, 0.1f), Vec2(0.1f, 0.9f)};
    struct Case {
        const char* name;
        int culling;
        bool triangles; // false: the vertices only
        bool behind;    // the first vertex behind the camera
        bool orvane;
        const char* summary;
        bool drawn;
    } cases[] = {
        {"zero triangles", 0, false, false, false, "[OFX] Rendered 0/0 triangles with UVs\n", false},
        {"culled by front only", 1, true, false, false, "[OFX] Rendered 0/1 triangles with UVs\n", false},
        {"kept by back only", 2, true, false, false, "[OFX] Rendered 1/1 triangles with UVs\n", true},
        {"a vertex behind the camera", 0, true, true, false, "[OFX] Rendered 0/0 triangles with UVs\n", false},
        // An Orvane camera projects vertices behind it too (the orthographic view puts it where it was).
        {"a vertex behind the camera, Orvane", 0, true, true, true, "[OFX] Rendered 1/1 triangles with UVs\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        makeImages(64, 32);
        FloatRGBA p(rig.effect());
        setUp(p);
        p.setFaceCulling(c.culling);
        p.isOrvane = c.orvane;
        p.mesh = unwrapMesh(64, 32, ccwUp, uv);
        if (!c.triangles)
            p.mesh.triangles.clear();
        if (c.behind)
            p.mesh.vertices[0].position.z = 150.0f;
        run(p, whole());
        EXPECT_EQ(nonZeroPixels() > 0, c.drawn);
        const int bands = countLine("[OFX] === UV UNWRAP MODE (OPTIMIZED) ===\n");
        EXPECT_GE(bands, 1);
        EXPECT_EQ(countLine(c.summary), bands);
        EXPECT_EQ(countLine("[OFX] 3/3 vertices have UV coordinates\n"), bands);
        EXPECT_EQ(countPrefix("[BENCH] Vertex transform (3 verts): "), bands);
        EXPECT_EQ(
            countPrefix("[BENCH] Triangle rasterization (" + std::to_string(c.triangles ? 1 : 0) + " triangles): "),
            bands);
        EXPECT_EQ(countPrefix("[OFX] WARNING"), 0);
        EXPECT_EQ(countPrefix("[BENCH] === TOTAL RENDER TIME"), 0);
    }
}

TEST_F(UVUnwrapRender, AlmostFlatUVTriangleWritesNothingButIsCounted)
{
    // UV corners (in output pixels) (-9.5, 5.5), (30.5, 5.5), (10.5, 5.5 + e): pixel centre (10.5, 5.5)
    // lies on the long edge (weights 1/2, 1/2, 0). d = 40 e: below 1e-4 for e = 2e-6, above for e = 4e-6.
    struct Case {
        float e;
        bool written;
    } cases[] = {{2e-6f, false}, {4e-6f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.e);
        clearLog();
        makeImages(64, 32);
        FloatRGBA p(rig.effect());
        setUp(p);
        p.mesh =
            unwrapMesh(64, 32, {Vec2(0, 0), Vec2(64, 0), Vec2(0, 32)},
                       {Vec2(-9.5f / 64, 5.5f / 32), Vec2(30.5f / 64, 5.5f / 32), Vec2(10.5f / 64, (5.5f + c.e) / 32)});
        run(p, whole());
        EXPECT_EQ(nonZeroPixels() > 0, c.written);
        if (c.written) {
            EXPECT_NE(dst.pixels->pixel(10, 5), (std::array<float, 4>{0, 0, 0, 0}));
        }
        EXPECT_EQ(countLine("[OFX] Rendered 1/1 triangles with UVs\n"),
                  countLine("[OFX] === UV UNWRAP MODE (OPTIMIZED) ===\n"));
    }
}

TEST_F(UVUnwrapRender, OneBandAndEightBandsGiveTheSameImage)
{
    // 1 and 8 bands through the host's threads share their band-independent work; 9 runs eight bands
    // one by one outside a multiThread call, where each does all of its own work.
    std::vector<std::array<float, 4>> oneBand;
    std::vector<std::string> oneBandSummary;
    for (unsigned run : {1u, 8u, 9u}) {
        const unsigned bands = run == 9u ? 8u : run;
        clearLog();
        makeImages(200, 120);
        FloatRGBA p(rig.effect());
        p.setCameraParams(true, 60.0f, 0, 0, 100.0f, 0, 0, 0);
        p.setDebugParams(0, 1, 1, 1, 0, 0, 0);
        p.setUVMode(1);
        p.mesh = scatteredMesh(300, 777u, true);
        p.setSrcImg(src.ofx.get());
        p.setDstImg(dst.ofx.get());
        p.setRenderWindow(whole());
        if (run == 9u) {
            for (int y = 0; y < 120; y += 15)
                p.multiThreadProcessImages(OfxRectI{0, y, 200, y + 15});
        } else {
            p.multiThread(bands);
        }
        EXPECT_EQ(countLine("[OFX] === UV UNWRAP MODE (OPTIMIZED) ===\n"), int(bands));
        std::vector<std::string> summary;
        for (const std::string& line : loggedLines())
            if (line.rfind("[OFX] Rendered ", 0) == 0)
                summary.push_back(line);
        ASSERT_EQ(summary.size(), bands);
        const std::vector<std::array<float, 4>> image = outputPixels();
        if (bands == 1) {
            oneBand = image;
            oneBandSummary = summary;
            EXPECT_GT(nonZeroPixels(), 2000);
        } else {
            // Every band counts the whole mesh.
            for (const std::string& line : summary)
                EXPECT_EQ(line, oneBandSummary[0]);
            ASSERT_EQ(image.size(), oneBand.size());
            for (size_t i = 0; i < image.size(); ++i)
                ASSERT_EQ(image[i], oneBand[i]) << "pixel " << i % 200 << "," << i / 200;
        }
    }
}

} // namespace
