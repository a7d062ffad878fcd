/*
 * Checks that the processor's multithreaded wireframe render, run over one band and over eight,
 * gives the same pixels and the same vertex and triangle log lines as a reference that renders
 * each band on its own. The reference copies the Source inside the render window and puts
 * kSentinel outside it. For each band it projects every vertex and draws the edges of each
 * visible, unculled triangle, clipped to that band. The parameterized cases cover scene files, a
 * window off row 0, the culling modes, a large grid and a mesh with vertices near the camera
 * plane.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ProcessorFixture.h"
#include "TestMeshes.h"
#include "render/BandCamera.h"
#include "render/ScreenGeometry.h"
#include "scene/CameraMath.h"

namespace {

using namespace rendertest;
using FloatRGBA = CameraProjectionProcessor<float, 4, 1>;
using Image = std::vector<std::array<float, 4>>;

// The renderer in its plain per-band form, with nothing shared between bands: every band
// projects every vertex and walks every triangle, plotting only inside itself. It draws into `image`
// (the Source as background, as the band entry copies it) and returns the lines a band logs about the
// vertices and triangles.
struct Reference {
    Image image;
    std::vector<std::string> lines;
};

// Writes through snprintf into a 512-byte stack buffer, so longer output is cut short, and returns
// it as a std::string.
std::string format(const char* fmt, auto... args)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

// The view and projection are built once, but every band reprojects all vertices, so each band
// adds its own full set of Vtx, stats, bounds and triangle-count lines, just as the renderer logs
// once per band.
Reference referenceWireframe(const CameraProjectionBase& o, const ofxhost::Image& source, OfxRectI window,
                             const std::vector<OfxRectI>& bands)
{
    Reference ref;
    const int imageWidth = source.width();
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < imageWidth; ++x) {
            // Pixels outside the window get kSentinel because the test fills the destination with
            // kSentinel before rendering, so pixels the render never writes still compare equal.
            const bool inWindow = x >= window.x1 && x < window.x2 && y >= window.y1 && y < window.y2;
            ref.image.push_back(inWindow ? source.pixel(x, y) : kSentinel);
        }
    // The output size comes from the output frame, or from the Source bounds when no frame is set,
    // and never from the window.
    const OutputSize out = frameSizeFor(o.outputFrame, source.bounds());
    const int width = out.width;
    const int height = out.height;
    const Float4x4 view = toFloat4x4(buildBandViewMatrix(o));
    // The aspect is that of the output frame, for example 480 / 270 = 1.778.
    const Float4x4 projection = toFloat4x4(buildBandProjectionMatrix(o, width, height, float(width) / float(height)));
    const size_t n = o.mesh.vertices.size();
    for (const OfxRectI& b : bands) {
        std::vector<Vec2> screen(n);
        std::vector<bool> visible(n, false);
        int shown = 0, hidden = 0;
        // The bounds start at ±1e9 so the first visible vertex replaces them; if no vertex is
        // visible, the Screen bounds line prints these starting values.
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (size_t i = 0; i < n; ++i) {
            // The shell's scale (1, 1, 1) and offset (0, 0, 0).
            const Vec3 q = o.mesh.vertices[i].position;
            Float3 v;
            Float2 s;
            // A zero return marks the vertex as behind the camera; each triangle that uses it is
            // then counted as skipped.
            visible[i] = projectVertexToPixel(view, projection, toFloat3(q), width, height, &v, &s) != 0;
            screen[i] = toVec2(s);
            if (!visible[i]) {
                ++hidden;
                continue;
            }
            ++shown;
            minX = std::min(minX, s.x);
            maxX = std::max(maxX, s.x);
            minY = std::min(minY, s.y);
            maxY = std::max(maxY, s.y);
            // Only visible vertices with index 0 to 4 get a Vtx line, so a hidden vertex among
            // them logs nothing.
            if (i < 5)
                ref.lines.push_back(
                    format("[OFX] Vtx %zu: world(%.2f,%.2f,%.2f) view(%.4f,%.4f,%.4f) screen(%.1f,%.1f)\n", i, q.x, q.y,
                           q.z, v.x, v.y, v.z, s.x, s.y));
        }
        ref.lines.push_back(format("[OFX] Vertex stats: %d visible, %d behind camera\n", shown, hidden));
        ref.lines.push_back(format("[OFX] Screen bounds: X[%.1f..%.1f] Y[%.1f..%.1f] (viewport 0..%d x 0..%d)\n", minX,
                                   maxX, minY, maxY, width, height));
        const PixelBand band{b.x1, b.y1, b.x2, b.y2};
        auto plot = [&](int x, int y) { ref.image[size_t(y) * size_t(imageWidth) + size_t(x)] = kGreen; };
        int drawn = 0, skipped = 0;
        for (const SceneTriangle& t : o.mesh.triangles) {
            // Triangles with out-of-range indices are dropped before the visibility check, so they
            // count as neither drawn nor skipped.
            if (t.i0 < 0 || t.i1 < 0 || t.i2 < 0 || size_t(t.i0) >= n || size_t(t.i1) >= n || size_t(t.i2) >= n)
                continue;
            if (!visible[t.i0] || !visible[t.i1] || !visible[t.i2]) {
                ++skipped;
                continue;
            }
            const Vec2 s0 = screen[t.i0], s1 = screen[t.i1], s2 = screen[t.i2];
            const float w = float(width), h = float(height);
            // Winding is judged on positions divided by the frame size, and a culled triangle also
            // counts as neither drawn nor skipped.
            if (!shouldRenderTriangle(Vec2(s0.x / w, s0.y / h), Vec2(s1.x / w, s1.y / h), Vec2(s2.x / w, s2.y / h),
                                      o.faceCulling))
                continue;
            // Each edge plots only the pixels inside this band; plot indexes ref.image with a row
            // stride of imageWidth.
            drawEdgeInBand(s0, s1, band, plot);
            drawEdgeInBand(s1, s2, band, plot);
            drawEdgeInBand(s2, s0, band, plot);
            ++drawn;
        }
        ref.lines.push_back(format("[OFX] Wireframe rendering: %d triangles rendered, %d skipped\n", drawn, skipped));
    }
    return ref;
}

// The bands the support library cuts a window into: ceil(rows / count) rows each.
std::vector<OfxRectI> bandsOf(OfxRectI window, int count)
{
    std::vector<OfxRectI> out;
    const int rows = window.y2 - window.y1;
    // Example: the window {30, 17, 401, 250} has 233 rows, so with 8 bands h = (233 + 7) / 8 = 30,
    // giving bands that start at rows 17, 47, …, 227, the last one 23 rows tall. An empty window
    // yields no bands.
    const int h = std::max(1, (rows + count - 1) / count);
    for (int y = window.y1; y < window.y2; y += h)
        out.push_back(OfxRectI{window.x1, y, window.x2, std::min(window.y2, y + h)});
    return out;
}

// Triangles in front of a camera at z = 100, some of their vertices behind it and some just in front
// of its plane, whose screen positions lie millions to billions of pixels out.
SceneMesh nearThePlaneMesh()
{
    SceneMesh mesh = scatteredMesh(3000, 99u, false);
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        Vec3& p = mesh.vertices[i].position;
        // The tests run in this order, so a common multiple such as i = 851 (23 × 37) goes behind
        // the camera at z = 150.
        if (i % 37 == 0)
            p.z = 150.0f;
        else if (i % 23 == 0)
            p.z = 100.0f - 1e-6f * float(1 + i % 5);
        else if (i % 29 == 0)
            p.z = 99.99f;
    }
    return mesh;
}

struct SceneCase {
    const char* name;
    int width, height;
    std::string file; // scene file, or empty for a made-up mesh
    // The frame time handed to setAlembicFile, read at 24 frames per second.
    double frame;
    // The value given to setFaceCulling; the cases use 0, 1 and 2.
    int faceCulling;
    OfxRectI window;           // empty: the whole image
    bool nearThePlane = false; // the made-up mesh: nearThePlaneMesh, or else the grid
};

class WireframeBands : public ProcessorTest, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(WireframeBands, SharedWorkGivesThePixelsAndLinesOfThePerBandRenderer)
{
    const SceneCase c = GetParam();
    // A missing data file fails the test instead of rendering an empty mesh.
    if (!c.file.empty()) {
        ASSERT_TRUE(std::filesystem::exists(c.file)) << c.file << " is missing from the test data";
    }
    makeImages(c.width, c.height);
    FloatRGBA p(rig.effect());
    p.setDebugParams(0, 1, 1, 1, 0, 0, 0);
    p.setFaceCulling(c.faceCulling);
    if (c.nearThePlane) {
        // A perspective camera at z = 100 with a field of view of 60.
        p.setCameraParams(true, 60.0f, 0, 0, 100.0f, 0, 0, 0);
        p.mesh = nearThePlaneMesh();
    } else if (c.file.empty()) {
        useOrthographicCamera(p);
        p.mesh = gridMesh(c.width, c.height, 1000000);
    } else {
        p.setCameraParams(true, 45.0f, 0, 0, -1000.0f, 0, 0, 0);
        p.setAlembicFile(c.file, c.frame, 24.0);
        ASSERT_GT(p.mesh.triangles.size(), 0u);
    }
    p.setSrcImg(src.ofx.get());
    p.setDstImg(dst.ofx.get());
    // A default window {} has x2 <= x1 and stands for the whole image.
    const OfxRectI window = c.window.x2 > c.window.x1 ? c.window : whole();
    p.setRenderWindow(window);

    // The reference is rebuilt for each count with the bands from bandsOf, so the expected log
    // holds one block of lines per band.
    for (int count : {1, 8}) {
        SCOPED_TRACE(testing::Message() << count << " bands");
        const std::vector<OfxRectI> bands = bandsOf(window, count);
        // The reference is computed from the processor's current settings before it renders, and
        // it reads the Source pixels rather than the destination.
        const Reference ref = referenceWireframe(p, *src.pixels, window, bands);
        clearLog();
        // The log is cleared so that only this run's lines are compared.
        dst.pixels->fill(kSentinel);
        p.multiThread(unsigned(count));
        size_t mismatches = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                mismatches += dst.pixels->pixel(x, y) != ref.image[size_t(y) * size_t(c.width) + size_t(x)];
        EXPECT_EQ(mismatches, 0u);
        // Guards against a pass where neither side draws anything.
        EXPECT_GT(std::count(ref.image.begin(), ref.image.end(), kGreen), 100) << "the scene draws edges";
        // Every band logs the same vertex and triangle lines the per-band renderer logs.
        std::vector<std::string> logged;
        // rfind(prefix, 0) == 0 is a prefix test; every other log line is ignored.
        for (const std::string& line : loggedLines())
            if (line.rfind("[OFX] Vtx ", 0) == 0 || line.rfind("[OFX] Vertex stats", 0) == 0 ||
                line.rfind("[OFX] Screen bounds", 0) == 0 || line.rfind("[OFX] Wireframe rendering:", 0) == 0)
                logged.push_back(line);
        std::vector<std::string> expected = ref.lines;
        // Bands log concurrently: compare as multisets.
        std::sort(logged.begin(), logged.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(logged, expected);
    }
}

// Each case's name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    Scenes, WireframeBands,
    ::testing::Values(
        SceneCase{"DemoScene", 480, 270, std::string(VELMAR_TEST_DATA_DIR) + "/alembic/demo_scene.abc", 20.0, 0, {}},
        // A window off row 0: the frame stays the image's, the shared work is built for the window's rows.
        SceneCase{"DemoSceneInAWindow",
                  480,
                  270,
                  std::string(VELMAR_TEST_DATA_DIR) + "/alembic/demo_scene.abc",
                  20.0,
                  2,
                  {30, 17, 401, 250}},
        SceneCase{"DemoShotFrontOnly", 960, 540, std::string(VELMAR_TEST_DATA_DIR) + "/fbx/demo_shot.fbx", 13.0, 1, {}},
        SceneCase{"BigGrid", 640, 360, std::string(VELMAR_BUILT_DATA_DIR) + "/alembic/perf_big.abc", 1.0, 0, {}},
        SceneCase{"MillionTriangleGrid", 1920, 1080, std::string(), 0.0, 0, {}},
        SceneCase{"NearTheCameraPlane", 640, 360, std::string(), 0.0, 0, {}, true},
        SceneCase{"NearTheCameraPlaneBackOnly", 640, 360, std::string(), 0.0, 2, {0, 40, 640, 331}, true}),
    [](const ::testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });

} // namespace
