#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ProcessorFixture.h"
#include "render/BandCamera.h"

namespace {

using namespace rendertest;
using FloatRGBA = CameraProjectionProcessor<float, 4, 1>;
using ofxhost::BitDepth;
using ofxhost::Components;

class InternalUnwrap : public ProcessorTest {
protected:
    static constexpr int kWidth = 40;
    static constexpr int kHeight = 30;

    // One quad over the whole frame whose UVs are the frame position: texel (x, y) sits where the
    // camera sees frame pixel (x, y).
    static SceneMesh frameQuad()
    {
        return orthoUVQuad(kWidth, kHeight, {{0, 0}, {40, 0}, {40, 30}, {0, 30}}, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
    }

    // Source pixel (x, y) holds (x / 256, y / 256, 0.5, 1), so a texel tells which pixel it came from.
    void makeCoordinateSource(OfxRectI bounds)
    {
        src = makeRigImage(rig, "Source", BitDepth::Float, Components::RGBA, bounds);
        for (int y = bounds.y1; y < bounds.y2; ++y)
            for (int x = bounds.x1; x < bounds.x2; ++x)
                src.pixels->setPixel(x, y, {x / 256.0f, y / 256.0f, 0.5f, 1.0f});
        dst = makeRigImage(rig, "Output", BitDepth::Float, Components::RGBA, OfxRectI{0, 0, kWidth, kHeight});
    }

    std::vector<float> unwrap(FloatRGBA& p, int srcWidth, int srcHeight)
    {
        p.setSrcImg(src.ofx.get());
        p.setDstImg(dst.ofx.get());
        const Matrix4 view = buildBandViewMatrix(p);
        const Matrix4 projection = buildBandProjectionMatrix(p, kWidth, kHeight, float(kWidth) / kHeight);
        std::vector<float> texture(size_t(kWidth) * kHeight * 4, -1.0f);
        p.generateInternalUnwrap(view, projection, srcWidth, srcHeight, kWidth, kHeight, texture.data());
        return texture;
    }
};

// The texel at (x, y) takes the Source pixel the camera sees there, rows the right way up (the top of
// the view reads the Source's top row); with the Orvane camera the columns are mirrored.
TEST_F(InternalUnwrap, TexelsTakeTheSourcePixelSeenThroughTheCamera)
{
    for (bool orvane : {false, true}) {
        SCOPED_TRACE(orvane ? "Orvane" : "generic");
        makeCoordinateSource({0, 0, kWidth, kHeight});
        FloatRGBA p(rig.effect());
        useOrthographicCamera(p);
        p.isOrvane = orvane;
        p.mesh = frameQuad();
        const std::vector<float> texture = unwrap(p, kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int column = orvane ? kWidth - 1 - x : x;
                const float* t = texture.data() + (size_t(y) * kWidth + size_t(column)) * 4;
                const int expectedX = int(float(kWidth - 1) * (x + 0.5f) / kWidth);
                const int expectedY = int(float(kHeight - 1) * (y + 0.5f) / kHeight);
                ASSERT_EQ(t[0], expectedX / 256.0f) << x << "," << y;
                ASSERT_EQ(t[1], expectedY / 256.0f) << x << "," << y;
                ASSERT_EQ(t[3], 1.0f);
            }
    }
}

// The source column follows the surface point the camera sees: a vertex offset of one unit along x
// moves the quad one pixel right (added as it is, not scaled), so texels read one column further on
// and the last column, now outside the view, stays 0; a one-pixel-wide Source is read at column 0.
TEST_F(InternalUnwrap, SourceColumnsFollowTheVertexOffsetAndTheSourceWidth)
{
    struct Case {
        const char* name;
        int srcWidth;
        float offsetX;
    };
    const Case cases[] = {{"offset of one unit along x", kWidth, 1.0f}, {"one-pixel-wide Source", 1, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeCoordinateSource({0, 0, kWidth, kHeight});
        FloatRGBA p(rig.effect());
        useOrthographicCamera(p);
        p.vertexOffset = Vec3(c.offsetX, 0.0f, 0.0f);
        p.mesh = frameQuad();
        const std::vector<float> texture = unwrap(p, c.srcWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const float* t = texture.data() + (size_t(y) * kWidth + size_t(x)) * 4;
                const float sx = (float(x) + 0.5f + c.offsetX) / kWidth;
                if (sx > 1.0f) {
                    ASSERT_EQ(t[3], 0.0f) << x << "," << y;
                    continue;
                }
                ASSERT_EQ(t[0], int(float(c.srcWidth - 1) * sx) / 256.0f) << x << "," << y;
                ASSERT_EQ(t[3], 1.0f) << x << "," << y;
            }
    }
}

// The unwrap takes the winding on its y-down view, UV Rewrap on the y-up frame, so one culling setting
// keeps opposite windings: setting 1 leaves the unwrap of the frame quad (counter-clockwise with y up)
// empty while UV Rewrap draws the quad, and 2 the other way round.
TEST_F(InternalUnwrap, FaceCullingKeepsTheOppositeWindingOfUVRewrap)
{
    struct Case {
        int faceCulling;
        bool unwrapped; // every texel of the internal texture filled, else none
        bool rewrapped; // UV Rewrap with a connected texture draws every pixel, else none
    };
    const Case cases[] = {{0, true, true}, {1, false, true}, {2, true, false}, {3, true, true}};
    const std::array<float, 4> texel{0.2f, 0.4f, 0.6f, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE("faceCulling " + std::to_string(c.faceCulling));
        makeCoordinateSource({0, 0, kWidth, kHeight});
        FloatRGBA unwrapper(rig.effect());
        useOrthographicCamera(unwrapper);
        unwrapper.setFaceCulling(c.faceCulling);
        unwrapper.mesh = frameQuad();
        const std::vector<float> texture = unwrap(unwrapper, kWidth, kHeight);
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
            ASSERT_EQ(texture[i * 4 + 3], c.unwrapped ? 1.0f : 0.0f) << "texel " << i % kWidth << "," << i / kWidth;

        RigImage connected = makeRigImage(rig, "UVTexture", BitDepth::Float, Components::RGBA, OfxRectI{0, 0, 1, 1});
        connected.pixels->setPixel(0, 0, texel);
        FloatRGBA rewrap(rig.effect());
        useOrthographicCamera(rewrap);
        rewrap.setUVMode(2);
        rewrap.setFaceCulling(c.faceCulling);
        rewrap.mesh = frameQuad();
        rewrap.setUVImg(connected.ofx.get());
        run(rewrap, whole());
        const std::array<float, 4> expected = c.rewrapped ? texel : std::array<float, 4>{0, 0, 0, 0};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(dst.pixels->pixel(x, y), expected) << x << "," << y;
    }
}

// Quads whose UVs cover the whole texture reach more tiles than any triangle is filed into: they are
// drawn from the list every tile walks, merged with each tile's own triangles in mesh order, so every
// texel ends with what the last triangle over it in mesh order wrote. Three quads, each seeing the
// Source a whole number of pixels further right (so a texel tells which quad wrote it): two over the
// whole texture, shifted 1 and 0, and a small one over texels [64, 128) x [32, 64), shifted 2.
TEST_F(InternalUnwrap, TexelsCoveredByTheWholeTextureQuadsTakeTheLastInMeshOrder)
{
    constexpr int kW = 640;
    constexpr int kH = 360; // 10 x 12 tiles
    const Vec2 small0(64, 32), small1(128, 64);
    // A quad over the texels [a, b), seen through the camera `shift` pixels to the right of them.
    auto quad = [&](Vec2 a, Vec2 b, float shift) {
        return orthoUVQuad(kW, kH, {{a.x + shift, a.y}, {b.x + shift, a.y}, {b.x + shift, b.y}, {a.x + shift, b.y}},
                           {{{a.x / kW, a.y / kH}, {b.x / kW, a.y / kH}, {b.x / kW, b.y / kH}, {a.x / kW, b.y / kH}}});
    };
    const SceneMesh whole1 = quad(Vec2(0, 0), Vec2(kW, kH), 1.0f);
    const SceneMesh whole0 = quad(Vec2(0, 0), Vec2(kW, kH), 0.0f);
    const SceneMesh small2 = quad(small0, small1, 2.0f);
    auto inSmall = [&](int x, int y) { return x >= 64 && x < 128 && y >= 32 && y < 64; };
    struct Case {
        const char* name;
        std::vector<const SceneMesh*> order;
        // The shift of the quad that wrote texel (x, y) last, or -1 for none.
        std::function<int(int, int)> writer;
    };
    // The quad shifted by 1 writes no texel of the last column: its centre is seen past the frame.
    const Case cases[] = {
        {"whole 1, small 2, whole 0", {&whole1, &small2, &whole0}, [](int, int) { return 0; }},
        {"whole 0, small 2, whole 1",
         {&whole0, &small2, &whole1},
         [&](int x, int y) { return x < kW - 1 ? 1 : (inSmall(x, y) ? 2 : 0); }},
        {"whole 1, whole 0, small 2", {&whole1, &whole0, &small2}, [&](int x, int y) { return inSmall(x, y) ? 2 : 0; }},
        {"small 2, whole 1", {&small2, &whole1}, [&](int x, int) { return x < kW - 1 ? 1 : -1; }},
    };
    RigImage source = makeRigImage(rig, "Source", BitDepth::Float, Components::RGBA, OfxRectI{0, 0, kW, kH});
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            source.pixels->setPixel(x, y, {x / 1024.0f, y / 1024.0f, 0.5f, 1.0f});
    RigImage output = makeRigImage(rig, "Output", BitDepth::Float, Components::RGBA, OfxRectI{0, 0, kW, kH});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneMesh mesh;
        for (const SceneMesh* part : c.order) {
            const int base = int(mesh.vertices.size());
            mesh.vertices.insert(mesh.vertices.end(), part->vertices.begin(), part->vertices.end());
            for (const SceneTriangle& t : part->triangles)
                mesh.triangles.emplace_back(base + t.i0, base + t.i1, base + t.i2);
        }
        mesh.isLoaded = true;
        FloatRGBA p(rig.effect());
        useOrthographicCamera(p);
        p.mesh = mesh;
        p.setSrcImg(source.ofx.get());
        p.setDstImg(output.ofx.get());
        const Matrix4 view = buildBandViewMatrix(p);
        const Matrix4 projection = buildBandProjectionMatrix(p, kW, kH, float(kW) / kH);
        std::vector<float> texture(size_t(kW) * kH * 4, -1.0f);
        p.generateInternalUnwrap(view, projection, kW, kH, kW, kH, texture.data());
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const float* t = texture.data() + (size_t(y) * kW + size_t(x)) * 4;
                const int shift = c.writer(x, y);
                if (shift < 0) {
                    ASSERT_EQ(t[3], 0.0f) << x << "," << y;
                    continue;
                }
                const int expectedX = int(float(kW - 1) * (float(x) + 0.5f + float(shift)) / kW);
                const int expectedY = int(float(kH - 1) * (float(y) + 0.5f) / kH);
                ASSERT_EQ(t[0], expectedX / 1024.0f) << x << "," << y;
                ASSERT_EQ(t[1], expectedY / 1024.0f) << x << "," << y;
                ASSERT_EQ(t[3], 1.0f) << x << "," << y;
            }
    }
}

// A Source that does not start at (0, 0): pixels are addressed at image coordinates, so texels
// that fall on pixels the Source does not hold stay 0, and nothing outside it is read.
TEST_F(InternalUnwrap, ASourceAwayFromTheOriginLeavesTheTexelsItDoesNotHold)
{
    const OfxRectI bounds{8, 4, kWidth, kHeight};
    makeCoordinateSource(bounds);
    FloatRGBA p(rig.effect());
    useOrthographicCamera(p);
    p.mesh = frameQuad();
    const int srcWidth = bounds.x2 - bounds.x1;
    const int srcHeight = bounds.y2 - bounds.y1;
    const std::vector<float> texture = unwrap(p, srcWidth, srcHeight);
    int held = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float* t = texture.data() + (size_t(y) * kWidth + size_t(x)) * 4;
            const int ix = int(float(srcWidth - 1) * (x + 0.5f) / kWidth);
            const int iy = int(float(srcHeight - 1) * (y + 0.5f) / kHeight);
            if (ix < bounds.x1 || iy < bounds.y1) {
                ASSERT_EQ(t[3], 0.0f) << x << "," << y;
                continue;
            }
            ++held;
            ASSERT_EQ(t[0], ix / 256.0f);
            ASSERT_EQ(t[1], iy / 256.0f);
            ASSERT_EQ(t[3], 1.0f);
        }
    EXPECT_GT(held, kWidth * kHeight / 2);
}

// UV Rewrap without a texture renders what it renders with the internal unwrap connected as the
// texture: same colour everywhere, and full alpha wherever geometry lies.
TEST_F(InternalUnwrap, RewrapWithoutTextureEqualsTheRewrapOfTheInternalUnwrap)
{
    SceneMesh mesh;
    // A tilted grid of quads in perspective, UVs over 0..1.
    constexpr int kCells = 6;
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i)
            mesh.vertices.emplace_back(Vec3(-30.0f + 10.0f * i, -20.0f + 7.0f * j, -20.0f - 4.0f * j + 2.0f * i),
                                       Vec2(float(i) / kCells, float(j) / kCells));
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            const int a = j * (kCells + 1) + i;
            mesh.triangles.emplace_back(a, a + 1, a + kCells + 2);
            mesh.triangles.emplace_back(a, a + kCells + 2, a + kCells + 1);
        }
    mesh.isLoaded = true;
    auto configure = [&](FloatRGBA& p) {
        p.setCameraParams(true, 50.0f, 0, 0, 100.0f, 0, 0, 0);
        p.setDebugParams(0, 1, 1, 1, 0, 0, 0);
        p.setUVMode(2);
        p.mesh = mesh;
    };

    makeImages(kWidth, kHeight);
    FloatRGBA first(rig.effect());
    configure(first);
    run(first, whole());
    std::vector<std::array<float, 4>> withoutTexture;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            withoutTexture.push_back(dst.pixels->pixel(x, y));

    RigImage texture =
        makeRigImage(rig, "UVTexture", BitDepth::Float, Components::RGBA, OfxRectI{0, 0, kWidth, kHeight});
    FloatRGBA second(rig.effect());
    configure(second);
    second.setSrcImg(src.ofx.get());
    const Matrix4 view = buildBandViewMatrix(second);
    const Matrix4 projection = buildBandProjectionMatrix(second, kWidth, kHeight, float(kWidth) / kHeight);
    second.generateInternalUnwrap(view, projection, kWidth, kHeight, kWidth, kHeight,
                                  static_cast<float*>(texture.pixels->data()));
    second.setUVImg(texture.ofx.get());
    dst.pixels->fill(kSentinel);
    run(second, whole());

    int covered = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::array<float, 4> a = withoutTexture[size_t(y) * kWidth + size_t(x)];
            const std::array<float, 4> b = dst.pixels->pixel(x, y);
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_EQ(a[size_t(ch)], b[size_t(ch)]) << x << "," << y << " channel " << ch;
            if (a[3] != 0.0f) {
                ASSERT_EQ(a[3], 1.0f);
                ++covered;
            }
        }
    EXPECT_GT(covered, 100);
}

} // namespace
