/*
 * Exercises the per-band step of the float RGBA processor, which copies the source into the output
 * before anything is drawn over it. The tests cover which pixels that copy writes, what happens
 * where the source is smaller than the band, and how a source or output of a pixel type the
 * processor cannot address is refused. They also cover row layouts, a missing source, the abort
 * flag and modes with nothing to draw. Every test builds images and runs through the shared
 * ProcessorTest fixture, then checks pixels and the captured log lines.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "ProcessorFixture.h"

namespace {

using namespace rendertest;
using FloatRGBA = CameraProjectionProcessor<float, 4, 1>;

class BandCopy : public ProcessorTest {};

// Compares over the half-open area x1 to x2, y1 to y2 and stops at the first mismatch.
bool sameAsSource(const RigImage& dst, const RigImage& src, OfxRectI area)
{
    for (int y = area.y1; y < area.y2; ++y)
        for (int x = area.x1; x < area.x2; ++x)
            if (dst.pixels->pixel(x, y) != src.pixels->pixel(x, y))
                return false;
    return true;
}

TEST_F(BandCopy, ProjectionOffCopiesTheSourceIntoTheWindowOnly)
{
    makeImages(48, 24);
    FloatRGBA p(rig.effect());
    p.setCameraParams(false, 45.0f, 0, 0, 100.0f, 0, 0, 0);
    p.mesh = meshFromTriangles({Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(0, 10, 0)});
    // Each sentinel check below sits just outside one edge of this window: x = 3 is left of x1 =
    // 4, x = 40 is the exclusive x2, and y = 20 is the exclusive y2.
    run(p, OfxRectI{4, 2, 40, 20});
    EXPECT_TRUE(sameAsSource(dst, src, OfxRectI{4, 2, 40, 20}));
    EXPECT_EQ(dst.pixels->pixel(3, 2), kSentinel);
    EXPECT_EQ(dst.pixels->pixel(40, 19), kSentinel);
    EXPECT_EQ(dst.pixels->pixel(4, 20), kSentinel);
    EXPECT_EQ(countLine("[OFX] Projection enabled: false\n"), 1);
    EXPECT_EQ(countLine("[OFX] Copying source to destination (projection disabled)\n"), 1);
    // With projection off, no timing lines and no wireframe pass appear, so the copy is the whole
    // render.
    EXPECT_EQ(countPrefix("[BENCH] "), 0);
    EXPECT_EQ(countPrefix("[OFX] Starting wireframe"), 0);
}

TEST_F(BandCopy, SourceSmallerThanTheBandGivesZeros)
{
    // Both settings must give the same image because the background copy runs in either case.
    for (bool projection : {false, true}) {
        SCOPED_TRACE(projection ? "projection on" : "projection off");
        // The output spans 32 by 16 but the source only x 8 to 24 and y 4 to 12, so most of the
        // band has no source pixel to copy.
        dst = makeRigImage(rig, "Output", ofxhost::BitDepth::Float, ofxhost::Components::RGBA, OfxRectI{0, 0, 32, 16});
        dst.pixels->fill(kSentinel);
        src = makeRigImage(rig, "Source", ofxhost::BitDepth::Float, ofxhost::Components::RGBA, OfxRectI{8, 4, 24, 12});
        src.pixels->fillPattern(3);
        FloatRGBA p(rig.effect());
        p.setCameraParams(projection, 45.0f, 0, 0, 100.0f, 0, 0, 0);
        p.setUVMode(3); // no mode drawn: the band shows the background copy
        run(p, whole());
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool covered = x >= 8 && x < 24 && y >= 4 && y < 12;
                // Outside the source the expected value is all zeros, not the sentinel, so those
                // pixels are cleared rather than left alone.
                const std::array<float, 4> expected = covered ? src.pixels->pixel(x, y) : std::array<float, 4>{};
                ASSERT_EQ(dst.pixels->pixel(x, y), expected) << x << "," << y;
            }
    }
}

TEST_F(BandCopy, SourceOfAnotherPixelTypeIsNotReadPastItsPixels)
{
    dst = makeRigImage(rig, "Output", ofxhost::BitDepth::Float, ofxhost::Components::RGBA, OfxRectI{0, 0, 16, 8});
    dst.pixels->fill(kSentinel);
    // An 8-bit one-channel source holds far fewer bytes per pixel than the four floats the
    // processor reads, so the band is zeroed instead of copied.
    src = makeRigImage(rig, "Source", ofxhost::BitDepth::Byte, ofxhost::Components::Alpha, OfxRectI{0, 0, 16, 8});
    src.pixels->fill({1, 1, 1, 1});
    FloatRGBA p(rig.effect());
    p.setUVMode(3);
    run(p, whole());
    EXPECT_EQ(dst.pixels->pixel(5, 5), (std::array<float, 4>{}));
    EXPECT_EQ(countPrefix("[OFX] ERROR: Source pixel format"), 1);
}

TEST_F(BandCopy, OutputOfAnotherPixelTypeIsNotWritten)
{
    src = makeRigImage(rig, "Source", ofxhost::BitDepth::Byte, ofxhost::Components::RGBA, OfxRectI{0, 0, 16, 8});
    src.pixels->fillPattern(2);
    dst = makeRigImage(rig, "Output", ofxhost::BitDepth::Byte, ofxhost::Components::RGBA, OfxRectI{0, 0, 16, 8});
    dst.pixels->fill(kSentinel);
    // A byte-for-byte snapshot shows that not even the background copy touched the output.
    const std::vector<std::uint8_t> before = dst.pixels->storage();
    FloatRGBA p(rig.effect()); // four floats per pixel would overrun these 8-bit pixels
    useOrthographicCamera(p);
    p.mesh = meshFromTriangles(orthoCorners(16, 8, {Vec2(1, 1), Vec2(14, 1), Vec2(1, 6)}));
    run(p, whole());
    EXPECT_EQ(dst.pixels->storage(), before);
    EXPECT_EQ(countPrefix("[OFX] ERROR: Output pixel format"), 1);
}

TEST_F(BandCopy, PaddedAndTopDownRowsGiveTheSameImage)
{
    const std::vector<Vec2> screen = {Vec2(2, 1), Vec2(28, 3), Vec2(5, 14)};
    std::vector<std::array<float, 4>> reference;
    // Each layout is row padding in bytes plus a top-down flag, and the first image, unpadded and
    // bottom-up, is the reference for the other three.
    const ofxhost::ImageLayout layouts[] = {{0, false}, {12, false}, {0, true}, {20, true}};
    for (const ofxhost::ImageLayout& layout : layouts) {
        SCOPED_TRACE(testing::Message() << "padding " << layout.rowPaddingBytes << (layout.topDown ? " top-down" : ""));
        src = makeRigImage(rig, "Source", ofxhost::BitDepth::Float, ofxhost::Components::RGBA, OfxRectI{0, 0, 32, 16},
                           layout);
        src.pixels->fillPattern(5);
        dst = makeRigImage(rig, "Output", ofxhost::BitDepth::Float, ofxhost::Components::RGBA, OfxRectI{0, 0, 32, 16},
                           layout);
        dst.pixels->fill(kSentinel);
        FloatRGBA p(rig.effect());
        useOrthographicCamera(p);
        p.mesh = meshFromTriangles(orthoCorners(32, 16, screen));
        run(p, whole());
        std::vector<std::array<float, 4>> image;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                image.push_back(dst.pixels->pixel(x, y));
        if (reference.empty())
            reference = image;
        else
            EXPECT_EQ(image, reference);
        // The triangle corners at (2,1) and (5,14) must be green in every layout, so addressing by
        // x and y ignores padding and row order.
        EXPECT_TRUE(isGreen(2, 1));
        EXPECT_TRUE(isGreen(5, 14));
    }
}

TEST_F(BandCopy, NoSourceLeavesTheBandAlone)
{
    makeImages(16, 8);
    FloatRGBA p(rig.effect());
    p.setDstImg(dst.ofx.get());
    p.setRenderWindow(whole());
    // No setSrcImg call is made, so the processor must stop before it even logs the projection
    // setting.
    p.process();
    EXPECT_EQ(dst.pixels->pixel(3, 3), kSentinel);
    EXPECT_EQ(countLine("[OFX] ERROR: No source image!\n"), 1);
    EXPECT_EQ(countPrefix("[OFX] Projection enabled"), 0);
}

TEST_F(BandCopy, AbortEndsTheCopyPassThroughButOnlyTheBackgroundCopyOtherwise)
{
    const std::vector<Vec2> screen = {Vec2(2, 2), Vec2(12, 2), Vec2(2, 6)};
    {
        makeImages(16, 8);
        // With abort set and projection off, the pass-through copy stops at once, so even the
        // corner pixels keep the sentinel.
        rig.setAbort(true);
        FloatRGBA p(rig.effect());
        useOrthographicCamera(p);
        p.setCameraParams(false, 45.0f, 0, 0, 100.0f, 0, 0, 0);
        run(p, whole());
        EXPECT_EQ(dst.pixels->pixel(0, 0), kSentinel);
        EXPECT_EQ(dst.pixels->pixel(15, 7), kSentinel);
    }
    {
        // The log is cleared so the triangle count below comes from this block only; abort is
        // still set here.
        clearLog();
        makeImages(16, 8);
        FloatRGBA p(rig.effect());
        useOrthographicCamera(p);
        p.mesh = meshFromTriangles(orthoCorners(16, 8, screen));
        run(p, whole());
        // The rows were not copied, yet the wireframe is drawn over what was there.
        EXPECT_EQ(dst.pixels->pixel(15, 7), kSentinel);
        EXPECT_TRUE(isGreen(7, 2));
        EXPECT_EQ(countLine("[OFX] Wireframe rendering: 1 triangles rendered, 0 skipped\n"), 1);
    }
    rig.setAbort(false);
}

TEST_F(BandCopy, ModesWithoutSomethingToDrawKeepTheBackground)
{
    // Each case takes away one thing the draw needs: a usable mode (3 or -1), a mesh marked
    // loaded, or any triangles.
    struct Case {
        int uvMode;
        bool loaded;
        bool withTriangles;
    } cases[] = {{3, true, true}, {-1, true, true}, {0, false, true}, {0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "uvMode " << c.uvMode);
        clearLog();
        makeImages(16, 8);
        FloatRGBA p(rig.effect());
        useOrthographicCamera(p);
        p.setUVMode(c.uvMode);
        p.mesh = meshFromTriangles(orthoCorners(16, 8, {Vec2(2, 2), Vec2(12, 2), Vec2(2, 6)}));
        p.mesh.isLoaded = c.loaded;
        if (!c.withTriangles)
            p.mesh.triangles.clear();
        run(p, whole());
        EXPECT_TRUE(changedPixels().empty());
        // Every case logs the same no-mesh line and still reports the total render time.
        EXPECT_EQ(countLine("[OFX] No mesh loaded or mesh has no vertices\n"), 1);
        EXPECT_EQ(countPrefix("[BENCH] === TOTAL RENDER TIME: "), 1);
    }
}

TEST_F(BandCopy, BandEntryLogsTheCallAndThePixelType)
{
    makeImages(16, 8, ofxhost::BitDepth::Short, ofxhost::Components::RGBA);
    // Unsigned 16-bit RGBA with a maximum of 65535 selects the Short instantiation, which the
    // third log line reports.
    CameraProjectionProcessor<unsigned short int, 4, 65535> p(rig.effect());
    useOrthographicCamera(p);
    p.setUVMode(3);
    run(p, OfxRectI{0, 1, 16, 5});
    const std::vector<std::string> lines = loggedLines();
    // The first four lines come in a fixed order: the call, the window exactly as passed, the
    // pixel type, then the projection flag.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "[OFX] === multiThreadProcessImages called ===\n");
    EXPECT_EQ(lines[1], "[OFX] Window: (0,1) to (16,5)\n");
    EXPECT_EQ(lines[2], "[OFX] Processing with nComponents=4, max=65535\n");
    EXPECT_EQ(lines[3], "[OFX] Projection enabled: true\n");
    EXPECT_EQ(countLine("[OFX] Using position-based view matrix: Pos=(0.0,0.0,100.0)\n"), 1);
}

TEST_F(BandCopy, SceneCameraViewIsLogged)
{
    makeImages(16, 8);
    FloatRGBA p(rig.effect());
    p.setUVMode(3);
    // With hasCameraTransform set, the processor takes the view from cameraWorldMatrix, whose row
    // 3 holds the position the log prints to two decimals.
    p.hasCameraTransform = true;
    p.cameraWorldMatrix.m[3][0] = 1.5f;
    p.cameraWorldMatrix.m[3][1] = -2.0f;
    p.cameraWorldMatrix.m[3][2] = 30.0f;
    run(p, whole());
    EXPECT_EQ(countLine("[OFX] Using camera transform with rotation from Alembic\n"), 1);
    EXPECT_EQ(countLine("[OFX] Camera world position: (1.50, -2.00, 30.00)\n"), 1);
}

} // namespace
