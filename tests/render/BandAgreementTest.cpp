/*
 * Checks that cutting a render window into horizontal bands changes nothing but the log. The float
 * RGBA processor draws the same scattered mesh with debug markers once as one band and once as
 * eight, and every pixel of the two images must match. A second test checks where process() puts
 * the band edges when it divides a 128 by 64 window across the host threads.
 */
#include <gtest/gtest.h>


#include "ProcessorFixture.h"
#include "TestMeshes.h"

namespace {

using namespace rendertest;
using FloatRGBA = CameraProjectionProcessor<float, 4, 1>;

class BandAgreement : public ProcessorTest {};

TEST_F(BandAgreement, OneBandAndEightBandsGiveTheSameImage)
{
    constexpr int kWidth = 256;
    constexpr int kHeight = 128;
    std::vector<std::array<float, 4>> oneBand;
    // Each pass rebuilds the images and the processor, so the eight-band pass starts from the same
    // fresh output as the one-band pass.
    for (unsigned bands : {1u, 8u}) {
        makeImages(kWidth, kHeight);
        FloatRGBA p(rig.effect());
        p.setCameraParams(true, 60.0f, 0, 0, 100.0f, 0, 0, 0);
        p.setDebugParams(5, 1, 1, 1, 0, 0, 0); // the markers must split across bands too
        p.mesh = scatteredMesh(400, 12345u, false);
        p.setSrcImg(src.ofx.get());
        p.setDstImg(dst.ofx.get());
        p.setRenderWindow(whole());
        p.multiThread(bands);
        std::vector<std::array<float, 4>> image;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                image.push_back(dst.pixels->pixel(x, y));
        if (bands == 1) {
            oneBand = image;
            EXPECT_GT(changedPixels().size(), 500u); // the scene really draws something
        } else {
            ASSERT_EQ(image.size(), oneBand.size());
            for (size_t i = 0; i < image.size(); ++i)
                ASSERT_EQ(image[i], oneBand[i]) << "pixel " << i % kWidth << "," << i / kWidth;
        }
    }
    // Eight bands: every band logs its own entry.
    EXPECT_EQ(countLine("[OFX] === multiThreadProcessImages called ===\n"), 1 + 8);
}

TEST_F(BandAgreement, ProcessSplitsTheWindowIntoBandsOnTheHostThreads)
{
    makeImages(128, 64);
    FloatRGBA p(rig.effect());
    p.setUVMode(3);
    run(p, whole());
    // 128 x 64 = 8192 pixels: at least 4096 per band, so two bands (the host offers more CPUs).
    EXPECT_EQ(countLine("[OFX] Window: (0,0) to (128,32)\n"), 1);
    EXPECT_EQ(countLine("[OFX] Window: (0,32) to (128,64)\n"), 1);
    // UV mode 3 draws nothing, so no pixel differs from the background copy and only the split of
    // the window is under test.
    EXPECT_TRUE(changedPixels().empty());
}

} // namespace
