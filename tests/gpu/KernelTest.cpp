// The launchers and kernels on the machine's OpenCL device with hand-placed geometry: identity view and
// (mostly) identity projection, so a vertex (x, y, z) lands at normalised device coordinates (x, y) with
// view depth z and clip w 1, as under an orthographic camera. The pinhole projection divides by -z.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "OpenCLRig.h"
#include "gpu/OpenCLLaunchers.h"
#include "ofxhost/LogCapture.h"

namespace gputest {
namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Row-vector form: clip (x, y, z, -z), so a view point lands at (x / -z, y / -z) with clip w -z.
const float kPinhole[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 0};
using Pixel = std::array<float, 4>;
const Pixel kGreen{0, 1, 0, 1};

// A vertex at destination pixel position (sx, sy) of a width x height image, at view depth z.
OpenCLVertex atPixel(float sx, float sy, float z, int width, int height, float u = 0.0f, float v = 0.0f)
{
    OpenCLVertex r{};
    r.px = 2.0f * sx / float(width) - 1.0f;
    r.py = 2.0f * sy / float(height) - 1.0f;
    r.pz = z;
    r.u = u;
    r.v = v;
    return r;
}

// A vertex that kPinhole puts at destination pixel position (sx, sy), at view depth z.
OpenCLVertex seenAt(float sx, float sy, float z, int width, int height, float u = 0.0f, float v = 0.0f)
{
    OpenCLVertex r = atPixel(sx, sy, z, width, height, u, v);
    r.px *= -z;
    r.py *= -z;
    return r;
}

// A vertex whose source position (UV Unwrap: unit square, y down) is (su, sv).
OpenCLVertex atSource(float su, float sv, float u, float v)
{
    OpenCLVertex r{};
    r.px = 2.0f * su - 1.0f;
    r.py = 1.0f - 2.0f * sv;
    r.pz = -1.0f;
    r.u = u;
    r.v = v;
    return r;
}

Pixel pixelAt(const std::vector<float>& image, int width, int x, int y)
{
    const std::size_t i = 4 * (static_cast<std::size_t>(y) * width + x);
    return {image[i], image[i + 1], image[i + 2], image[i + 3]};
}

// Equal to within the rounding of the filters' weights (relaxed math, sums of 16 products).
::testing::AssertionResult nearPixel(const Pixel& a, const Pixel& b)
{
    for (int c = 0; c < 4; ++c)
        if (std::abs(a[c] - b[c]) > 1e-5f * std::max(1.0f, std::abs(b[c])))
            return ::testing::AssertionFailure() << "channel " << c << ": " << a[c] << " vs " << b[c];
    return ::testing::AssertionSuccess();
}

std::vector<int> sequentialTriangles(std::size_t vertices)
{
    std::vector<int> indices;
    for (std::size_t i = 0; i + 2 < vertices; i += 3)
        indices.insert(indices.end(), {int(i), int(i + 1), int(i + 2)});
    return indices;
}

class KernelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig_ = OpenCLRig::make();
        if (!rig_)
            GTEST_SKIP() << "no OpenCL device on this machine";
    }

    // Wireframe of the triangles over a black source; the green pixels as (x, y) pairs.
    std::vector<std::pair<int, int>> wireframe(const std::vector<OpenCLVertex>& vertices, int width, int height,
                                               int faceCulling = 0)
    {
        void* src = rig_->image(width, height, {0, 0, 0, 1});
        void* dst = rig_->image(width, height, {0.5f, 0.5f, 0.5f, 0.5f});
        const std::vector<int> indices = sequentialTriangles(vertices.size());
        EXPECT_TRUE(RunOpenCLWireframe(rig_->queue(), width, height, kIdentity, kIdentity, 1, 1, 1, 0, 0, 0,
                                       vertices.data(), int(vertices.size()), indices.data(), int(indices.size() / 3),
                                       src, dst, faceCulling));
        const std::vector<float> out = rig_->read(dst, width, height);
        std::vector<std::pair<int, int>> green;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Pixel p = pixelAt(out, width, x, y);
                if (p == kGreen)
                    green.emplace_back(x, y);
                else
                    EXPECT_EQ(p, (Pixel{0, 0, 0, 1})) << x << "," << y;
            }
        return green;
    }

    std::unique_ptr<OpenCLRig> rig_;
};

using Points = std::vector<std::pair<int, int>>;

struct LineCase {
    const char* name;
    std::vector<std::array<float, 3>> corners; // screen x, y and view z
    Points green;
};

TEST_F(KernelTest, WireframeDrawsTheLinesOfTheDdaRule)
{
    const LineCase cases[] = {
        {"shorter than a pixel on both axes: nothing", {{2.2f, 3.3f, -1}, {2.9f, 3.8f, -1}, {2.4f, 3.9f, -1}}, {}},
        {"longest side exactly one: its two end points",
         {{2.5f, 2.5f, -1}, {3.5f, 2.5f, -1}, {2.5f, 3.5f, -1}},
         {{2, 2}, {3, 2}, {2, 3}}},
        {"between -1 and 0 truncates to column 0; points outside are skipped",
         {{-0.5f, 2.5f, -1}, {-0.5f, 5.5f, -1}, {-3.5f, 4.0f, -1}},
         {{0, 2}, {0, 3}, {0, 4}, {0, 5}}},
        {"a vertex behind the camera hides its triangle", {{1.5f, 1.5f, -1}, {6.5f, 1.5f, 1}, {1.5f, 6.5f, -1}}, {}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OpenCLVertex> v;
        for (const auto& p : c.corners)
            v.push_back(atPixel(p[0], p[1], p[2], 8, 8));
        EXPECT_EQ(wireframe(v, 8, 8), c.green);
    }
}

TEST_F(KernelTest, WireframeCullsBySignedAreaAndCullsNothingForOtherValues)
{
    // Counter-clockwise with y up: positive signed area, front-facing.
    const std::vector<OpenCLVertex> ccw{atPixel(1.5f, 1.5f, -1, 8, 8), atPixel(5.5f, 1.5f, -1, 8, 8),
                                        atPixel(1.5f, 5.5f, -1, 8, 8)};
    const std::vector<OpenCLVertex> cw{ccw[0], ccw[2], ccw[1]};
    const struct {
        int culling;
        bool ccwDrawn, cwDrawn;
    } cases[] = {{0, true, true}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.culling);
        EXPECT_EQ(!wireframe(ccw, 8, 8, c.culling).empty(), c.ccwDrawn);
        EXPECT_EQ(!wireframe(cw, 8, 8, c.culling).empty(), c.cwDrawn);
    }
}

TEST_F(KernelTest, WireframeEdgeToAVertexFarOffScreenIsDrawnAcrossTheImageAndEnds)
{
    // A vertex just in front of the camera plane lands ~1e29 pixels out; the walk is cut to the image.
    OpenCLVertex far = atPixel(4.5f, 4.5f, -1, 64, 64);
    far.px = 1e29f;
    const Points green = wireframe({atPixel(4.5f, 4.5f, -1, 64, 64), far, atPixel(4.5f, 4.5f, -1, 64, 64)}, 64, 64);
    Points row;
    for (int x = 4; x < 64; ++x)
        row.emplace_back(x, 4);
    EXPECT_EQ(green, row);
}

TEST_F(KernelTest, PassthroughCoversAnImageThatIsNotAMultipleOfTheGroupSize)
{
    std::vector<float> pixels;
    for (int i = 0; i < 17 * 9 * 4; ++i)
        pixels.push_back(float(i));
    void* src = rig_->image(pixels);
    // One row more than the destination, so a write past the 17 x 9 pixels would show in it.
    void* dst = rig_->image(17, 10, {-1, -1, -1, -1});
    EXPECT_TRUE(RunOpenCLPassthrough(rig_->queue(), 17, 9, src, dst));
    const std::vector<float> out = rig_->read(dst, 17, 10);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(out[i], pixels[i]) << i;
    for (std::size_t i = pixels.size(); i < out.size(); ++i)
        ASSERT_EQ(out[i], -1.0f) << i;
}

TEST_F(KernelTest, UVRewrapNearerSurfaceWinsAndNearEdgePixelsCount)
{
    const int w = 410, h = 410;
    // Texture of two texels: u = 0 is red, u = 1 blue.
    void* tex = rig_->image({1, 0, 0, 0.5f, 0, 0, 1, 0.5f});
    void* dst = rig_->image(w, h, {0.3f, 0.3f, 0.3f, 0.3f});
    // Two copies of the triangle x + y <= 400: the red one at depth -2, the blue one nearer at -1; a third,
    // red, only near the origin and nearer still.
    std::vector<OpenCLVertex> v{
        atPixel(0, 0, -2, w, h, 0, 0),    atPixel(400, 0, -2, w, h, 0, 0),   atPixel(0, 400, -2, w, h, 0, 0),
        atPixel(0, 0, -1, w, h, 1, 0),    atPixel(400, 0, -1, w, h, 1, 0),   atPixel(0, 400, -1, w, h, 1, 0),
        atPixel(0, 0, -0.5f, w, h, 0, 0), atPixel(20, 0, -0.5f, w, h, 0, 0), atPixel(0, 20, -0.5f, w, h, 0, 0)};
    const std::vector<int> indices = sequentialTriangles(v.size());
    ofxhost::StderrCapture log;
    EXPECT_TRUE(RunOpenCLUVRewrap(rig_->queue(), w, h, 2, 1, kIdentity, kIdentity, 1, 1, 1, 0, 0, 0, v.data(),
                                  int(v.size()), indices.data(), int(indices.size() / 3), tex, dst, 0, false));
    const std::vector<float> out = rig_->read(dst, w, h);
    const std::string text = log.stop();
    EXPECT_NE(text.find("[OpenCL GPU] UV Rewrap depth pass: 3 triangles, 256 threads/group\n"), std::string::npos);
    const Pixel red{1, 0, 0, 1}, blue{0, 0, 1, 1}, cleared{0, 0, 0, 0};
    EXPECT_EQ(pixelAt(out, w, 5, 5), red);
    EXPECT_EQ(pixelAt(out, w, 100, 100), blue);
    // Pixel centre sums: 401 is outside by 1/400 of the edge's weight (inside the 0.005 tolerance),
    // 403 by 3/400 (outside it).
    EXPECT_EQ(pixelAt(out, w, 200, 200), blue);
    EXPECT_EQ(pixelAt(out, w, 201, 201), cleared);
    EXPECT_EQ(pixelAt(out, w, 405, 2), cleared);
}

// u runs 0 -> 1 along a screen edge whose far end is four times as deep: through a pinhole the texture
// coordinate is the surface point's (screen weights divided by each corner's clip w); through the
// orthographic identity projection it is linear on screen.
TEST_F(KernelTest, UVRewrapInterpolatesOnTheSurfaceThroughAPinholeAndOnScreenWhenOrthographic)
{
    const int w = 64, h = 64;
    // A texture whose red channel is u: 256 texels rising from 0 to 1.
    std::vector<float> ramp;
    for (int i = 0; i < 256; ++i)
        ramp.insert(ramp.end(), {float(i) / 255.0f, 0, 0, 1});
    void* tex = rig_->image(ramp);
    for (const bool pinhole : {true, false}) {
        SCOPED_TRACE(pinhole ? "pinhole" : "orthographic");
        void* dst = rig_->image(w, h, {0, 0, 0, 0});
        auto corner = pinhole ? seenAt : atPixel;
        const std::vector<OpenCLVertex> v{corner(0, 0, -1, w, h, 0, 0), corner(64, 0, -4, w, h, 1, 0),
                                          corner(0, 64, -1, w, h, 0, 0)};
        const std::vector<int> indices{0, 1, 2};
        EXPECT_TRUE(RunOpenCLUVRewrap(rig_->queue(), w, h, 256, 1, kIdentity, pinhole ? kPinhole : kIdentity, 1, 1, 1,
                                      0, 0, 0, v.data(), 3, indices.data(), 1, tex, dst, 0, false));
        const std::vector<float> out = rig_->read(dst, w, h);
        for (int x : {8, 31, 50}) {
            // Screen weights at the pixel centre (x + 0.5, 0.5).
            const float w1 = (x + 0.5f) / 64.0f, w2 = 0.5f / 64.0f, w0 = 1.0f - w1 - w2;
            const float expected = pinhole ? (w1 / 4.0f) / (w0 / 1.0f + w1 / 4.0f + w2 / 1.0f) : w1;
            SCOPED_TRACE(x);
            EXPECT_NEAR(pixelAt(out, w, x, 0)[0], expected, 2e-3f);
        }
    }
}

// A triangle whose apex lies 1 mm in front of the camera plane, its far edge across the image at depth
// 20, and a nearer quad (depth 5) over every row beyond that edge: the pixels just beyond the edge lie in
// the triangle's tolerance strip and must take the edge's depth, so the quad stays whole there.
TEST_F(KernelTest, UVRewrapTriangleNearTheCameraPlaneNeverPaintsOverANearerSurfaceBeyondItsEdge)
{
    const int w = 64, h = 64;
    // u = 0 red (the triangle), u = 1 green (the quad).
    void* tex = rig_->image({1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1});
    void* dst = rig_->image(w, h, {0.3f, 0.3f, 0.3f, 0.3f});
    const std::vector<OpenCLVertex> v{
        seenAt(32, -300, -0.001f, w, h, 0, 0), seenAt(-40, 20, -20, w, h, 0, 0), seenAt(104, 20, -20, w, h, 0, 0),
        seenAt(-10, 18, -5, w, h, 1, 0),       seenAt(74, 18, -5, w, h, 1, 0),   seenAt(74, 80, -5, w, h, 1, 0),
        seenAt(-10, 18, -5, w, h, 1, 0),       seenAt(74, 80, -5, w, h, 1, 0),   seenAt(-10, 80, -5, w, h, 1, 0)};
    const std::vector<int> indices = sequentialTriangles(v.size());
    EXPECT_TRUE(RunOpenCLUVRewrap(rig_->queue(), w, h, 4, 1, kIdentity, kPinhole, 1, 1, 1, 0, 0, 0, v.data(),
                                  int(v.size()), indices.data(), int(indices.size() / 3), tex, dst, 0, false));
    const std::vector<float> out = rig_->read(dst, w, h);
    const Pixel red{1, 0, 0, 1}, green{0, 1, 0, 1};
    // Rows 17 to 19 hold the quad's lower edge, where the triangle, rising steeply towards the camera,
    // is really nearer than the quad. Every other pixel has exactly one answer: no pixel is missed either
    // (the colour pass finds the key that won the depth pass).
    for (int y = 0; y < h; ++y) {
        if (y >= 17 && y <= 19)
            continue;
        for (int x = 0; x < w; ++x)
            ASSERT_TRUE(nearPixel(pixelAt(out, w, x, y), y >= 20 ? green : red))
                << x << "," << y << (y >= 20 ? " (beyond the triangle's far edge)" : "");
    }
}

TEST_F(KernelTest, UVRewrapSkipsDegenerateAndHiddenTriangles)
{
    const int w = 16, h = 16;
    void* tex = rig_->image({1, 1, 1, 1});
    void* dst = rig_->image(w, h, {0.3f, 0.3f, 0.3f, 0.3f});
    const std::vector<OpenCLVertex> v{
        atPixel(1, 1, -1, w, h), atPixel(8, 8, -1, w, h), atPixel(15, 15, -1, w, h), // collinear: |D| < 1e-4
        atPixel(1, 1, -1, w, h), atPixel(15, 1, 0, w, h), atPixel(1, 15, -1, w, h)}; // z = 0 is hidden
    const std::vector<int> indices = sequentialTriangles(v.size());
    EXPECT_TRUE(RunOpenCLUVRewrap(rig_->queue(), w, h, 1, 1, kIdentity, kIdentity, 1, 1, 1, 0, 0, 0, v.data(),
                                  int(v.size()), indices.data(), 2, tex, dst, 0, false));
    const std::vector<float> out = rig_->read(dst, w, h);
    for (float f : out)
        ASSERT_EQ(f, 0.0f);
}

TEST_F(KernelTest, UVUnwrapCoversEdgePixelsClampsColoursAndSkipsSourcePositionsOutsideTheImage)
{
    const int w = 8, h = 8;
    // A source of one colour above the clamp and below zero in turn.
    void* src = rig_->image(4, 4, {2e6f, -3.0f, 0.25f, 0.0f});
    void* dst = rig_->image(w, h, {0.3f, 0.3f, 0.3f, 0.3f});
    // UV triangle (0,0), (1,0), (0,1): pixel centres with x + y + 1 = 8 lie on its long edge. Its source
    // positions run to u = 2 along the first UV axis, so pixels with source u > 1 stay cleared.
    const std::vector<OpenCLVertex> v{atSource(0.0f, 0.5f, 0, 0), atSource(2.0f, 0.5f, 1, 0),
                                      atSource(0.0f, 0.75f, 0, 1)};
    const std::vector<int> indices{0, 1, 2};
    EXPECT_TRUE(RunOpenCLUVUnwrap(rig_->queue(), w, h, 4, 4, kIdentity, kIdentity, 1, 1, 1, 0, 0, 0, v.data(), 3,
                                  indices.data(), 1, src, dst, false, 0));
    const std::vector<float> out = rig_->read(dst, w, h);
    const Pixel clamped{1e6f, 0.0f, 0.25f, 1.0f}, cleared{0, 0, 0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside = x + y + 1 <= 8;          // centres on or inside the UV edge
            const float srcU = 2.0f * (x + 0.5f) / 8.0f; // source u of the pixel centre
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_TRUE(nearPixel(pixelAt(out, w, x, y), inside && srcU <= 1.0f ? clamped : cleared));
        }
}

TEST_F(KernelTest, UVUnwrapDispatchSizesFollowTheTriangleCount)
{
    const struct {
        int triangles;
        const char* line;
    } cases[] = {{300, "tgSize=256, numGroups=2\n"}, {100, "tgSize=100, numGroups=1\n"}};
    for (const auto& c : cases) {
        std::vector<OpenCLVertex> v(3, atSource(0.5f, 0.5f, 0.5f, 0.5f));
        std::vector<int> indices;
        for (int t = 0; t < c.triangles; ++t)
            indices.insert(indices.end(), {0, 1, 2});
        void* src = rig_->image(2, 2, {1, 1, 1, 1});
        void* dst = rig_->image(4, 4, {0, 0, 0, 0});
        ofxhost::StderrCapture log;
        EXPECT_TRUE(RunOpenCLUVUnwrap(rig_->queue(), 4, 4, 2, 2, kIdentity, kIdentity, 1, 1, 1, 0, 0, 0, v.data(), 3,
                                      indices.data(), c.triangles, src, dst, false, 0));
        rig_->read(dst, 4, 4);
        const std::string text = log.stop();
        EXPECT_NE(text.find(std::string("[OpenCL GPU] UV Unwrap dispatch: ") + c.line), std::string::npos) << text;
    }
}

TEST_F(KernelTest, ZeroTrianglesFailAfterTheCopyOrTheClear)
{
    const std::vector<OpenCLVertex> v{atPixel(1, 1, -1, 4, 4)};
    void* src = rig_->image(4, 4, {0.5f, 0.5f, 0.5f, 0.5f});
    void* dst = rig_->image(4, 4, {0.3f, 0.3f, 0.3f, 0.3f});
    EXPECT_FALSE(RunOpenCLWireframe(rig_->queue(), 4, 4, kIdentity, kIdentity, 1, 1, 1, 0, 0, 0, v.data(), 1, nullptr,
                                    0, src, dst, 0));
    EXPECT_EQ(pixelAt(rig_->read(dst, 4, 4), 4, 2, 2), (Pixel{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_FALSE(RunOpenCLUVUnwrap(rig_->queue(), 4, 4, 4, 4, kIdentity, kIdentity, 1, 1, 1, 0, 0, 0, v.data(), 1,
                                   nullptr, 0, src, dst, false, 0));
    EXPECT_EQ(pixelAt(rig_->read(dst, 4, 4), 4, 2, 2), (Pixel{0, 0, 0, 0}));
    ofxhost::StderrCapture log;
    EXPECT_FALSE(RunOpenCLUVRewrap(rig_->queue(), 4, 4, 4, 4, kIdentity, kIdentity, 1, 1, 1, 0, 0, 0, v.data(), 1,
                                   nullptr, 0, src, dst, 0, false));
    EXPECT_NE(log.stop().find("[OpenCL] Depth pass failed: "), std::string::npos);
}

} // namespace
} // namespace gputest
