#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "ProcessorFixture.h"
#include "TestMeshes.h"
#include "render/BandCamera.h"

namespace {

using namespace rendertest;
using FloatRGBA = CameraProjectionProcessor<float, 4, 1>;
using PixelList = std::vector<std::pair<int, int>>;

class WireframeRender : public ProcessorTest {};

TEST_F(WireframeRender, EdgeWalkTruncatesScreenPositions)
{
    makeImages(64, 32);
    FloatRGBA p(rig.effect());
    useOrthographicCamera(p);
    // A degenerate triangle a, b, a: its edges are a-b, b-a and the single point a.
    p.mesh = meshFromTriangles(orthoCorners(64, 32, {Vec2(10.9f, 5.2f), Vec2(13.7f, 5.9f), Vec2(10.9f, 5.2f)}));
    run(p, whole());
    const PixelList expected = {{10, 5}, {11, 5}, {12, 5}, {13, 5}};
    EXPECT_EQ(changedPixels(), expected);
    for (const auto& [x, y] : expected)
        EXPECT_TRUE(isGreen(x, y)) << x << "," << y;
    EXPECT_EQ(countLine("[OFX] Wireframe rendering: 1 triangles rendered, 0 skipped\n"), 1);
    EXPECT_EQ(countLine("[OFX] Using ORTHOGRAPHIC projection: 64x32\n"), 1);
}

TEST_F(WireframeRender, FaceCullingKeepsWindingAsSeenWithYUp)
{
    // Counter-clockwise on screen with y up: positive signed area.
    const std::vector<Vec2> ccw = {Vec2(10, 10), Vec2(30, 10), Vec2(10, 25)};
    const std::vector<Vec2> cw = {Vec2(10, 10), Vec2(10, 25), Vec2(30, 10)};
    struct Case {
        int culling;
        bool clockwise;
        bool drawn;
    } cases[] = {
        {0, false, true},  {0, true, true}, {1, false, true}, {1, true, false},
        {2, false, false}, {2, true, true}, {7, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "culling " << c.culling << (c.clockwise ? " clockwise" : " ccw"));
        clearLog();
        makeImages(64, 32);
        FloatRGBA p(rig.effect());
        useOrthographicCamera(p);
        p.setFaceCulling(c.culling);
        p.mesh = meshFromTriangles(orthoCorners(64, 32, c.clockwise ? cw : ccw));
        run(p, whole());
        EXPECT_EQ(isGreen(20, 10), c.drawn);
        EXPECT_EQ(changedPixels().empty(), !c.drawn);
        // A culled triangle is counted nowhere.
        EXPECT_EQ(countLine(c.drawn ? "[OFX] Wireframe rendering: 1 triangles rendered, 0 skipped\n"
                                    : "[OFX] Wireframe rendering: 0 triangles rendered, 0 skipped\n"),
                  1);
        EXPECT_EQ(countLine("[OFX] WARNING: No triangles visible!\n"), c.drawn ? 0 : 1);
    }
}

TEST_F(WireframeRender, OutputSizeComesFromTheFrameNeverTheWindow)
{
    struct Case {
        OfxRectI window;
        OfxRectI frame; // empty: none set, the destination's bounds
        const char* expected;
    } cases[] = {
        {{0, 0, 64, 32}, {}, "[OFX] Using ORTHOGRAPHIC projection: 64x32\n"},
        {{0, 10, 64, 32}, {}, "[OFX] Using ORTHOGRAPHIC projection: 64x32\n"},
        {{10, 0, 50, 20}, {}, "[OFX] Using ORTHOGRAPHIC projection: 64x32\n"},
        {{8, 4, 40, 20}, {}, "[OFX] Using ORTHOGRAPHIC projection: 64x32\n"},
        // A frame larger than the image (a host handing out a tile): the frame's size.
        {{8, 4, 40, 20}, {0, 0, 128, 48}, "[OFX] Using ORTHOGRAPHIC projection: 128x48\n"},
    };
    for (const Case& c : cases) {
        clearLog();
        makeImages(64, 32);
        FloatRGBA p(rig.effect());
        useOrthographicCamera(p);
        p.setFrames(c.frame, {}, {});
        p.mesh = meshFromTriangles(orthoCorners(64, 32, {Vec2(1, 1), Vec2(2, 1), Vec2(1, 2)}));
        run(p, c.window);
        EXPECT_EQ(countLine(c.expected), 1) << c.expected;
    }
    const OutputSize fromFrame = frameSizeFor(OfxRectI{0, 0, 128, 48}, OfxRectI{8, 4, 40, 20});
    EXPECT_EQ(fromFrame.width, 128);
    EXPECT_EQ(fromFrame.height, 48);
    const OutputSize fromBounds = frameSizeFor(OfxRectI{0, 0, 0, 0}, OfxRectI{8, 4, 40, 20});
    EXPECT_EQ(fromBounds.width, 32);
    EXPECT_EQ(fromBounds.height, 16);
}

TEST_F(WireframeRender, HorizontalFieldOfViewIsConvertedWithTheOutputAspect)
{
    EXPECT_NEAR(verticalFovFromHorizontal(90.0f, 1920.0f / 1080.0f), 58.7155f, 1e-3f);
    struct Case {
        bool horizontal;
        const char* conversion; // null: no conversion line
        const char* projection;
    } cases[] = {
        {true,
         "[OFX] Converting horizontal FOV 90.00\xC2\xB0 to vertical FOV 58.72\xC2\xB0 using output aspect 1.778\n",
         "[OFX] Using PERSPECTIVE projection with vFOV 58.72, aspect 1.778\n"},
        {false, nullptr, "[OFX] Using PERSPECTIVE projection with vFOV 90.00, aspect 1.778\n"},
    };
    for (const Case& c : cases) {
        clearLog();
        // A small window at row 0 of a 1920 x 1080 output: the frame size comes from the image.
        makeImages(1920, 1080, ofxhost::BitDepth::Byte, ofxhost::Components::Alpha);
        CameraProjectionProcessor<unsigned char, 1, 255> p(rig.effect());
        p.setDebugParams(0, 1, 1, 1, 0, 0, 0);
        p.fov = 90.0f;
        p.fovIsHorizontal = c.horizontal;
        p.mesh = meshFromTriangles({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)});
        run(p, OfxRectI{0, 0, 16, 2});
        EXPECT_EQ(countPrefix("[OFX] Converting horizontal FOV"), c.conversion ? 1 : 0);
        if (c.conversion) {
            EXPECT_EQ(countLine(c.conversion), 1);
        }
        EXPECT_EQ(countLine(c.projection), 1);
    }
}

TEST_F(WireframeRender, FilmOffsetsShiftTheProjectionAndOnlySceneOffsetsAreLogged)
{
    makeImages(64, 32);
    struct Case {
        float focal, manualH, manualV, sceneH, sceneV, hAperture, vAperture;
        float expectP20, expectP21; // in units of P[0][0] and P[1][1]
        bool logged;
    } cases[] = {
        {35.0f, 3.5f, 0.0f, 0.0f, 0.0f, 36.0f, 24.0f, 0.1f, 0.0f, false},
        {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 36.0f, 24.0f, 0.0f, 0.0f, true},   // no focal length: no shift, still logged
        {20.0f, 0.0f, 0.0f, 1.0f, 2.0f, 36.0f, 24.0f, 0.05f, 0.1f, true}, // the film back's shape plays no part
        {20.0f, 1.0f, 1.0f, 1.0f, 1.0f, 36.0f, 0.0f, 0.1f, 0.1f, true},   // nor does a missing vertical aperture
    };
    for (const Case& c : cases) {
        clearLog();
        FloatRGBA p(rig.effect());
        p.focalLength = c.focal;
        p.manualFilmOffsetH = c.manualH;
        p.manualFilmOffsetV = c.manualV;
        p.sceneFilmOffsetH = c.sceneH;
        p.sceneFilmOffsetV = c.sceneV;
        p.horizontalAperture = c.hAperture;
        p.verticalAperture = c.vAperture;
        const Matrix4 m = buildBandProjectionMatrix(p, 64, 32, 2.0f);
        EXPECT_NEAR(m.m[2][0], c.expectP20 * m.m[0][0], 1e-6f) << "focal " << c.focal;
        EXPECT_NEAR(m.m[2][1], c.expectP21 * m.m[1][1], 1e-6f) << "focal " << c.focal;
        EXPECT_EQ(countPrefix("[OFX] Film offsets applied: "), c.logged ? 1 : 0);
    }
    clearLog();
    FloatRGBA p(rig.effect());
    p.sceneFilmOffsetH = 1.0f;
    p.focalLength = 0.0f;
    buildBandProjectionMatrix(p, 64, 32, 2.0f);
    EXPECT_EQ(countLine("[OFX] Film offsets applied: h=1.0mm v=0.0mm (aperture 36.0x24.0mm)\n"), 1);
}

TEST_F(WireframeRender, ManualFilmOffsetMovesTheDrawnPoint)
{
    // fov 90 on a 64 x 32 output: P[0][0] = 0.5. The origin seen from z = 100 lies at ndc 0; an
    // offset of 3.5 mm at 35 mm moves it by -0.1 * 0.5 in ndc x, 1.6 pixels left.
    struct Case {
        float manualH;
        int expectedX;
    } cases[] = {{0.0f, 32}, {3.5f, 30}, {-3.5f, 33}};
    for (const Case& c : cases) {
        makeImages(64, 32);
        FloatRGBA p(rig.effect());
        p.setCameraParams(true, 90.0f, 0, 0, 100.0f, 0, 0, 0);
        p.setDebugParams(0, 1, 1, 1, 0, 0, 0);
        p.setManualFilmOffsets(c.manualH, 0.0f);
        p.mesh = meshFromTriangles({Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 0)});
        run(p, whole());
        const PixelList expected = {{c.expectedX, 16}};
        EXPECT_EQ(changedPixels(), expected) << "offset " << c.manualH;
    }
}

TEST_F(WireframeRender, VerticesAtOrBehindTheCameraPlaneSkipTheirTriangles)
{
    makeImages(64, 32);
    FloatRGBA p(rig.effect());
    p.setCameraParams(true, 90.0f, 0, 0, 100.0f, 0, 0, 0);
    p.setDebugParams(0, 1, 1, 1, 0, 0, 0);
    // Vertex 2 sits exactly on the camera plane (view z = 0), vertex 3 behind it.
    p.mesh.vertices = {SceneVertex(Vec3(0, 0, 0)), SceneVertex(Vec3(10, 0, 0)), SceneVertex(Vec3(0, 10, 100)),
                       SceneVertex(Vec3(0, 10, 150))};
    p.mesh.triangles = {SceneTriangle(0, 1, 2), SceneTriangle(0, 1, 3)};
    p.mesh.isLoaded = true;
    run(p, whole());
    EXPECT_TRUE(changedPixels().empty());
    EXPECT_EQ(countLine("[OFX] Vertex stats: 2 visible, 2 behind camera\n"), 1);
    EXPECT_EQ(countLine("[OFX] Wireframe rendering: 0 triangles rendered, 2 skipped\n"), 1);
    EXPECT_EQ(countLine("[OFX] WARNING: No triangles visible!\n"), 1);
    EXPECT_EQ(countLine("[OFX]   - Check camera position/rotation or geometry index setting\n"), 1);
    EXPECT_EQ(countPrefix("[OFX] Vtx 2:"), 0);
    EXPECT_EQ(countLine("[OFX] Vtx 1: world(10.00,0.00,0.00) view(10.0000,0.0000,-100.0000) screen(33.6,16.0)\n"), 1);
}

TEST_F(WireframeRender, TrianglesWithOutOfRangeIndicesAreNeitherDrawnNorSkipped)
{
    makeImages(64, 32);
    FloatRGBA p(rig.effect());
    useOrthographicCamera(p);
    p.mesh = meshFromTriangles(orthoCorners(64, 32, {Vec2(5, 5), Vec2(20, 5), Vec2(5, 20)}));
    p.mesh.triangles.emplace_back(0, 1, 3);
    p.mesh.triangles.emplace_back(-1, 0, 1);
    p.mesh.triangles.emplace_back(0, 2147483647, 1);
    run(p, whole());
    EXPECT_EQ(countLine("[OFX] Starting wireframe rendering: 4 triangles, 3 vertices\n"), 1);
    EXPECT_EQ(countLine("[OFX] Wireframe rendering: 1 triangles rendered, 0 skipped\n"), 1);
    EXPECT_TRUE(isGreen(12, 5));
}

TEST_F(WireframeRender, CubeSeenByTheFallbackCamera)
{
    // A cube of half size 25 at the origin, camera at z = 100, vertical fov 90, 200 x 100 output.
    // Front face (view z = -75) spans x 83.3 .. 116.7, y 33.3 .. 66.7; back face (view z = -125)
    // spans x 90 .. 110, y 40 .. 60.
    makeImages(200, 100);
    FloatRGBA p(rig.effect());
    p.setCameraParams(true, 90.0f, 0, 0, 100.0f, 0, 0, 0);
    p.setDebugParams(0, 1, 1, 1, 0, 0, 0);
    const float s = 25.0f;
    for (int i = 0; i < 8; ++i)
        p.mesh.vertices.emplace_back(Vec3(i & 1 ? s : -s, i & 2 ? s : -s, i & 4 ? s : -s));
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& f : faces) {
        p.mesh.triangles.emplace_back(f[0], f[1], f[2]);
        p.mesh.triangles.emplace_back(f[0], f[2], f[3]);
    }
    p.mesh.isLoaded = true;
    run(p, whole());

    // Every band draws the whole mesh into its own rows.
    EXPECT_EQ(countLine("[OFX] Wireframe rendering: 12 triangles rendered, 0 skipped\n"),
              countLine("[OFX] === multiThreadProcessImages called ===\n"));
    // Corners of both faces and the middles of their outer edges.
    const PixelList onEdges = {{83, 33}, {116, 33}, {83, 66},  {116, 66}, {90, 40}, {110, 40},
                               {90, 60}, {110, 60}, {100, 33}, {100, 66}, {83, 50}, {116, 50}};
    for (const auto& [x, y] : onEdges)
        EXPECT_TRUE(isGreen(x, y)) << x << "," << y;
    // Everything drawn lies inside the front face's outline.
    for (const auto& [x, y] : changedPixels()) {
        EXPECT_TRUE(x >= 83 && x <= 116 && y >= 33 && y <= 66) << x << "," << y;
        EXPECT_TRUE(isGreen(x, y)) << x << "," << y;
    }
}

TEST_F(WireframeRender, SingleChannelEdgesAreFullScale)
{
    const std::vector<Vec2> screen = {Vec2(4, 4), Vec2(20, 4), Vec2(4, 12)};
    {
        makeImages(32, 16, ofxhost::BitDepth::Byte, ofxhost::Components::Alpha);
        CameraProjectionProcessor<unsigned char, 1, 255> p(rig.effect());
        useOrthographicCamera(p);
        p.mesh = meshFromTriangles(orthoCorners(32, 16, screen));
        run(p, whole());
        EXPECT_EQ(*static_cast<unsigned char*>(dst.pixels->pixelAddress(10, 4)), 255);
    }
    {
        makeImages(32, 16, ofxhost::BitDepth::Short, ofxhost::Components::Alpha);
        CameraProjectionProcessor<unsigned short int, 1, 65535> p(rig.effect());
        useOrthographicCamera(p);
        p.mesh = meshFromTriangles(orthoCorners(32, 16, screen));
        run(p, whole());
        EXPECT_EQ(*static_cast<unsigned short*>(dst.pixels->pixelAddress(10, 4)), 65535);
    }
    {
        makeImages(32, 16, ofxhost::BitDepth::Float, ofxhost::Components::Alpha);
        CameraProjectionProcessor<float, 1, 1> p(rig.effect());
        useOrthographicCamera(p);
        p.mesh = meshFromTriangles(orthoCorners(32, 16, screen));
        run(p, whole());
        EXPECT_EQ(*static_cast<float*>(dst.pixels->pixelAddress(10, 4)), 1.0f);
        // Pixels off the edges hold the Source's single sample.
        EXPECT_EQ(*static_cast<float*>(dst.pixels->pixelAddress(30, 14)),
                  *static_cast<float*>(src.pixels->pixelAddress(30, 14)));
    }
    {
        makeImages(32, 16, ofxhost::BitDepth::Short, ofxhost::Components::RGBA);
        CameraProjectionProcessor<unsigned short int, 4, 65535> p(rig.effect());
        useOrthographicCamera(p);
        p.mesh = meshFromTriangles(orthoCorners(32, 16, screen));
        run(p, whole());
        const auto* px = static_cast<unsigned short*>(dst.pixels->pixelAddress(10, 4));
        EXPECT_EQ((std::array<int, 4>{px[0], px[1], px[2], px[3]}), (std::array<int, 4>{0, 65535, 0, 65535}));
    }
}

TEST_F(WireframeRender, FarVertexInFrontOfTheCameraPlaneStillDrawsItsEdgesInFrame)
{
    // A vertex just in front of the camera plane projects millions of pixels away; its edges are
    // cut to the band instead of walked or overflowed.
    makeImages(64, 32);
    FloatRGBA p(rig.effect());
    p.setCameraParams(true, 90.0f, 0, 0, 100.0f, 0, 0, 0);
    p.setDebugParams(0, 1, 1, 1, 0, 0, 0);
    p.mesh = meshFromTriangles({Vec3(0, 0, 0), Vec3(-10, 0, 0), Vec3(5000, 0, 99.99999f)});
    run(p, whole());
    EXPECT_EQ(countLine("[OFX] Wireframe rendering: 1 triangles rendered, 0 skipped\n"), 1);
    EXPECT_TRUE(isGreen(32, 16));
    EXPECT_TRUE(isGreen(63, 16));
}

TEST_F(WireframeRender, EdgesAMillionPixelsLongDrawWhereTheyCrossTheFrame)
{
    // 100,000 triangles each about 10^6 px wide over a 320 x 180 frame: one edge of each crosses
    // the frame, the other two pass it by. Walked point by point they take minutes, so the test has
    // a CTest timeout (CMakeLists.txt); its speed is measured in bench/wireframe.cpp.
    makeImages(320, 180);
    FloatRGBA p(rig.effect());
    useOrthographicCamera(p);
    p.mesh = longEdgeMesh(100000); // rows -10 .. 189 on screen
    run(p, whole());
    EXPECT_GE(countLine("[OFX] Wireframe rendering: 100000 triangles rendered, 0 skipped\n"), 1);
    // The long edge of the triangle at screen row 100 (y from 100 to 101 across 10^6 px) runs
    // along row 100 through the whole frame.
    for (int x = 0; x < 320; x += 40)
        EXPECT_TRUE(isGreen(x, 100)) << x;
}

} // namespace
