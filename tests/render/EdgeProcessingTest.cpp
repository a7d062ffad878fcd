#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ProcessorFixture.h"

namespace {

using namespace rendertest;
using ofxhost::Components;
using Pixel = std::array<float, 4>;
using Paint = std::function<void(ofxhost::Image&)>;

class EdgeProcessing : public ProcessorTest {
protected:
    // Paints a fresh Output, runs one diagnostic pass over `window` directly on the processor.
    template <class T = float, int N = 4, int M = 1>
    void runPass(int pass, int width, int height, OfxRectI window, const Paint& paint)
    {
        dst = makeRigImage(rig, "Output", rigDepthOf<T>(), N == 4 ? Components::RGBA : Components::Alpha,
                           OfxRectI{0, 0, width, height});
        paint(*dst.pixels);
        CameraProjectionProcessor<T, N, M> p(rig.effect());
        p.setDstImg(dst.ofx.get());
        p.setTransformTest(pass);
        clearLog();
        p.applyEdgeProcessing(window, width, height, T(M));
    }
    void runPass(int pass, const Paint& paint) { runPass(pass, 8, 8, OfxRectI{0, 0, 8, 8}, paint); }

    Pixel at(int x, int y) const { return dst.pixels->pixel(x, y); }
    static Paint fillWith(Pixel value)
    {
        return [value](ofxhost::Image& image) { image.fill(value); };
    }
};

TEST_F(EdgeProcessing, PassesOnOneUniformPixel)
{
    struct Case {
        int pass;
        Pixel before;
        Pixel after;
    };
    const Case cases[] = {
        {1, {0.2f, 0.5f, 0.5f, 0.5f}, {1, 0, 0, 0.5f}}, // alpha below max: red, alpha kept
        {9, {0.2f, 0.5f, 0.5f, 0.5f}, {1, 0, 0, 1}},    // alpha below 0.9: opaque red
        {1, {0.2f, 0.5f, 0.5f, 1.0f}, {0.2f, 0.5f, 0.5f, 1.0f}},
        {2, {0, 0, 0, 0.7f}, {1, 0, 0, 1}},        // no colour: opaque red
        {2, {0, 0, 0.001f, 0}, {0, 0, 0.001f, 0}}, // a little blue is colour
        {7, {0.2f, 0.5f, 0.5f, 0.25f}, {0.2f, 0.5f, 0.5f, 1}},
        {0, {0.2f, 0.5f, 0.5f, 0.5f}, {0.2f, 0.5f, 0.5f, 0.5f}},
        {13, {0.2f, 0.5f, 0.5f, 0.5f}, {0.2f, 0.5f, 0.5f, 0.5f}},
        {-1, {0.2f, 0.5f, 0.5f, 0.5f}, {0.2f, 0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pass " + std::to_string(c.pass));
        runPass(c.pass, fillWith(c.before));
        EXPECT_EQ(at(3, 3), c.after);
        EXPECT_EQ(at(0, 7), c.after);
        EXPECT_EQ(countPrefix("[OFX] Applying diagnostic mode"), c.pass == 0 ? 0 : 1);
    }
}

TEST_F(EdgeProcessing, IntegerSamplesScaleEveryThreshold)
{
    runPass<unsigned char, 4, 255>(1, 8, 8, {0, 0, 8, 8}, fillWith({0.2f, 0.5f, 0.5f, 0.5f}));
    const auto* p = static_cast<const unsigned char*>(dst.pixels->pixelAddress(3, 3));
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
    EXPECT_LT(p[3], 255) << "alpha kept";
    runPass<unsigned char, 4, 255>(9, 8, 8, {0, 0, 8, 8}, fillWith({0.2f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(at(3, 3), (Pixel{1, 0, 0, 1}));
}

TEST_F(EdgeProcessing, AlphaEdgeNeedsAlphaAboveHalf)
{
    // Exactly half is not above half, whatever the neighbours; 0.6 beside 0.4 is an edge.
    runPass(4, [](ofxhost::Image& image) {
        image.fill({0.3f, 0.3f, 0.3f, 0.0f});
        image.setPixel(2, 2, {0.3f, 0.3f, 0.3f, 0.5f});
        image.setPixel(5, 5, {0.3f, 0.3f, 0.3f, 0.6f});
    });
    EXPECT_EQ(at(2, 2), (Pixel{0.3f, 0.3f, 0.3f, 0.5f}));
    EXPECT_EQ(at(5, 5), (Pixel{1, 0, 0, 0.6f}));
}

TEST_F(EdgeProcessing, DarkPixelsAmongBrightOnesWorkInPlace)
{
    // (1, 2) has four bright neighbours and turns red; (2, 2), visited after it, then counts it as
    // bright (four); (3, 2) sees only three.
    runPass(6, [](ofxhost::Image& image) {
        image.fill({0, 0, 0, 1});
        for (auto [x, y] : {std::pair{0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}})
            image.setPixel(x, y, {0.5f, 0.5f, 0.5f, 1});
    });
    EXPECT_EQ(at(1, 2), (Pixel{1, 0, 0, 1}));
    EXPECT_EQ(at(2, 2), (Pixel{1, 0, 0, 1}));
    EXPECT_EQ(at(3, 2), (Pixel{0, 0, 0, 1}));
    EXPECT_EQ(at(1, 1), (Pixel{0, 0, 0, 1}));
}

TEST_F(EdgeProcessing, DarkLinesAndDarkSpotsTurnRed)
{
    // A dark column through a bright image: its inner pixels lie between brighter left and right ones.
    runPass(8, [](ofxhost::Image& image) {
        image.fill({0.8f, 0.8f, 0.8f, 1});
        for (int y = 0; y < 8; ++y)
            image.setPixel(3, y, {0.1f, 0.1f, 0.1f, 1});
    });
    EXPECT_EQ(at(3, 4), (Pixel{1, 0, 0, 1}));
    EXPECT_EQ(at(3, 0), (Pixel{0.1f, 0.1f, 0.1f, 1})) << "outside the inner region";
    EXPECT_EQ(at(5, 4), (Pixel{0.8f, 0.8f, 0.8f, 1}));

    // A spot darker than 0.8 of its 5 x 5 surroundings, in the deep region.
    runPass(3, [](ofxhost::Image& image) {
        image.fill({0.5f, 0.5f, 0.5f, 1});
        image.setPixel(4, 4, {0.3f, 0.3f, 0.3f, 1});
    });
    EXPECT_EQ(at(4, 4), (Pixel{1, 0, 0, 1}));
    EXPECT_EQ(at(2, 2), (Pixel{0.5f, 0.5f, 0.5f, 1}));
}

// Pass 5 compares each colour channel with the right neighbour (x + 1, y) and the one above
// (x, y + 1): image y runs up, so the row below is not looked at. Alpha is not compared.
TEST_F(EdgeProcessing, ContrastWithTheRightNeighbourOrTheOneAbove)
{
    struct Case {
        const char* name;
        int x, y;
        Pixel value;
        Pixel after; // of pixel (4, 4)
    };
    const Pixel grey{0.5f, 0.5f, 0.5f, 0.5f};
    const Pixel red{1, 0, 0, 0.5f};
    const Case cases[] = {
        {"the pixel 0.31 redder than its neighbours", 4, 4, {0.81f, 0.5f, 0.5f, 0.5f}, red},
        {"a difference of exactly 0.3", 4, 4, {0.8f, 0.5f, 0.5f, 0.5f}, {0.8f, 0.5f, 0.5f, 0.5f}},
        {"the pixel 0.31 less green", 4, 4, {0.5f, 0.19f, 0.5f, 0.5f}, red},
        {"the right neighbour differs", 5, 4, {0.81f, 0.5f, 0.5f, 0.5f}, red},
        {"the neighbour above differs", 4, 5, {0.5f, 0.5f, 0.81f, 0.5f}, red},
        {"only the neighbour below differs", 4, 3, {0.81f, 0.5f, 0.5f, 0.5f}, grey},
        {"only the left neighbour differs", 3, 4, {0.81f, 0.5f, 0.5f, 0.5f}, grey},
        {"only the alpha of the right neighbour differs", 5, 4, {0.5f, 0.5f, 0.5f, 1.0f}, grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runPass(5, [&](ofxhost::Image& image) {
            image.fill(grey);
            image.setPixel(c.x, c.y, c.value);
        });
        EXPECT_EQ(at(4, 4), c.after);
    }
}

TEST_F(EdgeProcessing, FillingPassesReadTheirCopy)
{
    // Pass 10: a black pixel takes the mean of the neighbours whose red is above 0.1; the cyan one
    // is not used because only its red is tested.
    runPass(10, [](ofxhost::Image& image) {
        image.fill({0.5f, 0.2f, 0.1f, 1});
        image.setPixel(3, 3, {0, 0, 0, 0});
        image.setPixel(4, 4, {0.05f, 0.9f, 0.9f, 1});
    });
    const Pixel filled = at(3, 3);
    EXPECT_FLOAT_EQ(filled[0], 0.5f);
    EXPECT_FLOAT_EQ(filled[1], 0.2f);
    EXPECT_FLOAT_EQ(filled[2], 0.1f);
    EXPECT_EQ(filled[3], 1.0f);

    // Pass 11: a transparent pixel takes the nearest opaque neighbour: (x, y - 1) at distance 1
    // before (x - 1, y + 1) at sqrt 2.
    runPass(11, [](ofxhost::Image& image) {
        image.fill({0, 0, 0, 0});
        image.setPixel(2, 4, {1, 0, 0, 1});
        image.setPixel(3, 2, {0, 1, 0, 1});
    });
    EXPECT_EQ(at(3, 3), (Pixel{0, 1, 0, 1}));
}

TEST_F(EdgeProcessing, TheMarkerRectangleNeedsARoomyWindow)
{
    struct Case {
        OfxRectI window;
        bool drawn;
    };
    const Case cases[] = {{{0, 0, 100, 40}, false}, {{0, 0, 120, 30}, false}, {{0, 12, 120, 40}, true}};
    const Pixel grey{0.5f, 0.5f, 0.5f, 0.5f};
    const Pixel green{0, 1, 0, 1};
    for (const Case& c : cases) {
        runPass(12, 120, 40, c.window, fillWith(grey));
        EXPECT_EQ(at(10, 12), c.drawn ? green : grey);
        EXPECT_EQ(at(89, 19), c.drawn ? green : grey);
        EXPECT_EQ(at(50, 11), grey) << "row 11 lies outside the window";
        EXPECT_EQ(at(90, 15), grey);
        EXPECT_EQ(at(9, 15), grey);
    }
}

TEST_F(EdgeProcessing, OneChannelPasses)
{
    const Pixel value{0.3f, 0, 0, 0}; // one-channel images keep the first value
    for (int pass : {1, 4, 7, 9}) {
        runPass<float, 1, 1>(pass, 8, 8, {0, 0, 8, 8}, fillWith(value));
        EXPECT_EQ(at(3, 3)[0], 0.3f) << "pass " << pass;
    }
    runPass<float, 1, 1>(2, 8, 8, {0, 0, 8, 8}, [](ofxhost::Image& image) {
        image.fill({0.3f, 0, 0, 0});
        image.setPixel(3, 3, {0, 0, 0, 0});
    });
    EXPECT_EQ(at(3, 3)[0], 1.0f);
    EXPECT_EQ(at(4, 3)[0], 0.3f);
    runPass<float, 1, 1>(12, 120, 40, {0, 0, 120, 40}, fillWith(value));
    EXPECT_EQ(at(10, 10)[0], 0.0f);
    EXPECT_EQ(at(95, 10)[0], 0.3f);
}

// The one-channel passes on their single value, each threshold met and just missed: pixel (4, 4) of
// an 8 x 8 window after the pass, over a background with a few pixels set.
TEST_F(EdgeProcessing, OneChannelThresholds)
{
    struct Set {
        int x, y;
        float value;
    };
    struct Case {
        const char* name;
        int pass;
        float background;
        std::vector<Set> set;
        float after;
    };
    const std::vector<Set> fourAround{{3, 4, 0.11f}, {5, 4, 0.11f}, {4, 3, 0.11f}, {4, 5, 0.11f}};
    const Case cases[] = {
        // 3: below 0.8 of the mean of the other 24 values of the 5 x 5 block.
        {"3: 0.39 below 0.8 x 0.5", 3, 0.5f, {{4, 4, 0.39f}}, 1.0f},
        {"3: exactly 0.8 x 0.5", 3, 0.5f, {{4, 4, 0.4f}}, 0.4f},
        // 5: more than 0.3 from the right neighbour or the one above.
        {"5: 0.31 above its neighbours", 5, 0.5f, {{4, 4, 0.81f}}, 1.0f},
        {"5: 0.31 below its neighbours", 5, 0.5f, {{4, 4, 0.19f}}, 1.0f},
        {"5: exactly 0.3 above", 5, 0.5f, {{4, 4, 0.8f}}, 0.8f},
        {"5: the right neighbour differs", 5, 0.5f, {{5, 4, 0.81f}}, 1.0f},
        {"5: the neighbour above differs", 5, 0.5f, {{4, 5, 0.81f}}, 1.0f},
        {"5: only the neighbour below differs", 5, 0.5f, {{4, 3, 0.81f}}, 0.5f},
        {"5: only the left neighbour differs", 5, 0.5f, {{3, 4, 0.81f}}, 0.5f},
        // 6: at most 0.05, with at least four neighbours above 0.1.
        {"6: 0.05 with four neighbours at 0.11",
         6,
         0.0f,
         {{4, 4, 0.05f}, {3, 4, 0.11f}, {5, 4, 0.11f}, {4, 3, 0.11f}, {4, 5, 0.11f}},
         1.0f},
        {"6: 0.06 is not dark",
         6,
         0.0f,
         {{4, 4, 0.06f}, {3, 4, 0.11f}, {5, 4, 0.11f}, {4, 3, 0.11f}, {4, 5, 0.11f}},
         0.06f},
        {"6: neighbours of exactly 0.1 are not bright",
         6,
         0.0f,
         {{4, 4, 0.05f}, {3, 4, 0.1f}, {5, 4, 0.1f}, {4, 3, 0.1f}, {4, 5, 0.1f}},
         0.05f},
        {"6: three bright neighbours", 6, 0.0f, {{4, 4, 0.05f}, {3, 4, 0.11f}, {5, 4, 0.11f}, {4, 3, 0.11f}}, 0.05f},
        // 10: at most 0.1 takes the mean of the neighbours above 0.1.
        {"10: 0.1 takes the mean", 10, 0.5f, {{4, 4, 0.1f}}, 0.5f},
        {"10: 0.11 is kept", 10, 0.5f, {{4, 4, 0.11f}}, 0.11f},
        {"10: one neighbour at 0.11 is used", 10, 0.0f, {{3, 4, 0.11f}}, 0.11f},
        {"10: a neighbour of exactly 0.1 is not", 10, 0.0f, {{3, 4, 0.1f}}, 0.0f},
        // 11: at most 0.05 takes the nearest neighbour above 0.1, the first in visiting order on a tie.
        {"11: 0.05 takes the neighbour", 11, 0.0f, {{4, 4, 0.05f}, {4, 3, 0.7f}}, 0.7f},
        {"11: 0.06 is kept", 11, 0.0f, {{4, 4, 0.06f}, {4, 3, 0.7f}}, 0.06f},
        {"11: a neighbour of exactly 0.1 is not taken", 11, 0.0f, {{4, 3, 0.1f}}, 0.0f},
        {"11: a neighbour of 0.11 is", 11, 0.0f, {{4, 3, 0.11f}}, 0.11f},
        {"11: an edge neighbour before a diagonal one", 11, 0.0f, {{3, 3, 0.9f}, {4, 5, 0.7f}}, 0.7f},
        {"11: below before left at equal distance", 11, 0.0f, {{3, 4, 0.9f}, {4, 3, 0.7f}}, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runPass<float, 1, 1>(c.pass, 8, 8, {0, 0, 8, 8}, [&](ofxhost::Image& image) {
            image.fill({c.background, 0, 0, 0});
            for (const Set& s : c.set)
                image.setPixel(s.x, s.y, {s.value, 0, 0, 0});
        });
        EXPECT_EQ(at(4, 4)[0], c.after);
    }
}

} // namespace
