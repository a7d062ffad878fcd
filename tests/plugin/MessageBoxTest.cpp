/*
 * Checks drawMessageBox, which darkens a box inside a rectangle of an image and draws text into it
 * with the 5x7 font at an integer scale. Images are built with the ofxhost test host, connected to
 * an Output clip and fetched back through the effect suite. The worked numbers expect text (6 ×
 * characters − 1) × scale wide and 7 × scale high, centred with integer division, and a box padded
 * by 10 × scale and clipped to the rectangle. Darkening multiplies colour samples by 0.3, and
 * glyph dots take the depth's white; RGBA alpha is kept.
 */
#include "plugin/MessageBox.h"

#include "ofx/Image.h"
#include "ofx/Suites.h"

#include "ofxhost/Host.h"
#include "ofxhost/Image.h"
#include "ofxhost/Objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kMessage = "Velmar requires the scene file has a Camera.";

// Images reach drawMessageBox the way they do in a render: fetched from a host clip and wrapped.
class MessageBoxTest : public ::testing::Test {
protected:
    // One host and the plug-in's load action serve the whole suite; teardown unloads before
    // deleting the host, the reverse of setup.
    static void SetUpTestSuite()
    {
        host_ = new ofxhost::Host;
        OFX::Private::setHost(host_->ofxHost());
        OFX::Private::loadAction();
    }
    static void TearDownTestSuite()
    {
        OFX::Private::unloadAction();
        delete host_;
        host_ = nullptr;
    }

    void SetUp() override
    {
        effect_ = std::make_unique<ofxhost::Effect>(*host_, ofxhost::EffectKind::Instance);
        clip_ = effect_->defineClip("Output");
    }
    void TearDown() override
    {
        // The clip is disconnected before the effect that defined it is destroyed.
        clip_->disconnect();
        effect_.reset();
    }

    std::unique_ptr<OFX::Image> wrap(const ofxhost::ImagePtr& image)
    {
        // Each call reconnects the single Output clip to the given image, then asks for the image
        // at time 0 with no region.
        clip_->connect(image);
        OfxPropertySetHandle props = nullptr;
        const OfxStatus status = OFX::Private::gEffectSuite->clipGetImage(clip_->handle(), 0.0, nullptr, &props);
        EXPECT_EQ(status, kOfxStatOK);
        return std::make_unique<OFX::Image>(props);
    }

    static ofxhost::Host* host_;
    std::unique_ptr<ofxhost::Effect> effect_;
    ofxhost::Clip* clip_ = nullptr;
};

ofxhost::Host* MessageBoxTest::host_ = nullptr;

using Rgba8 = std::array<unsigned char, 4>;

Rgba8 bytePixel(const ofxhost::Image& image, int x, int y)
{
    Rgba8 p{};
    // Reads the four bytes of an 8-bit RGBA pixel, so it fits Byte RGBA images only.
    std::memcpy(p.data(), image.pixelAddress(x, y), 4);
    return p;
}

ofxhost::ImagePtr filledByteImage(int width, int height, Rgba8 value)
{
    ofxhost::ImagePtr image = ofxhost::makeImage(ofxhost::BitDepth::Byte, ofxhost::Components::RGBA, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(image->pixelAddress(x, y), value.data(), 4);
    return image;
}

// kDarkPlate is kPlate with each colour byte multiplied by 0.3 (200 becomes 60) and alpha kept at
// 255.
const Rgba8 kPlate{200, 100, 50, 255};
const Rgba8 kDarkPlate{60, 30, 15, 255};
const Rgba8 kInk{255, 255, 255, 255};

TEST_F(MessageBoxTest, CameraMessageOnFullHdLandsWhereTheWorkedExampleSays)
{
    ofxhost::ImagePtr image = filledByteImage(1920, 1080, kPlate);
    auto wrapped = wrap(image);
    // Scale 4 on 44 characters gives W = (44 × 6 − 1) × 4 = 1052 and H = 28. The origin is ((1920
    // − 1052) / 2, (1080 − 28) / 2) = (434, 526), and the box reaches 40 pixels beyond the text on
    // every side.
    drawMessageBox(wrapped.get(), OfxRectI{0, 0, 1920, 1080}, kMessage, 4);

    // Box columns 394..1525 and rows 486..593, inclusive.
    struct Probe {
        int x, y;
        Rgba8 expected;
    };
    // Glyph row r starts at y = origin + (6 − r) × scale, so row 0 covers 550..553 and row 6
    // covers 526..529. Each dot is a 4 × 4 square.
    const Probe probes[] = {
        {394, 486, kDarkPlate},
        {1525, 486, kDarkPlate},
        {394, 593, kDarkPlate},
        {1525, 593, kDarkPlate},
        {393, 486, kPlate},
        {1526, 486, kPlate},
        {394, 485, kPlate},
        {394, 594, kPlate},
        // 'V' at origin (434, 526): row 0 (0x11) is the top of the text block, columns 0 and 4.
        {434, 550, kInk},
        {437, 553, kInk},
        {450, 550, kInk},
        {438, 550, kDarkPlate},
        // Row 6 of 'V' (0x04): the middle column at the bottom row of the block.
        {442, 526, kInk},
        {445, 529, kInk},
        {441, 526, kDarkPlate},
        {446, 526, kDarkPlate},
        // Just below and above the text block: darkened, never inked.
        {434, 525, kDarkPlate},
        {434, 554, kDarkPlate},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(bytePixel(*image, p.x, p.y), p.expected) << "at (" << p.x << ", " << p.y << ")";
}

TEST_F(MessageBoxTest, GlyphDotsKeepTheirAlpha)
{
    ofxhost::ImagePtr image = filledByteImage(200, 60, Rgba8{200, 100, 50, 128});
    auto wrapped = wrap(image);
    drawMessageBox(wrapped.get(), OfxRectI{0, 0, 200, 60}, "V", 1);
    // One character: W = 5, H = 7, origin ((200 - 5) / 2, (60 - 7) / 2) = (97, 26); row 0 of 'V' is y 32.
    EXPECT_EQ(bytePixel(*image, 97, 32), (Rgba8{255, 255, 255, 128}));
    EXPECT_EQ(bytePixel(*image, 98, 32), (Rgba8{60, 30, 15, 128}));
}

struct DepthCase {
    const char* name;
    ofxhost::BitDepth depth;
    ofxhost::Components components;
    double full;         // the depth's white
    double darkenedFull; // what darkening makes of white
};

class MessageBoxDepth : public MessageBoxTest, public ::testing::WithParamInterface<DepthCase> {};

double sampleAt(const ofxhost::Image& image, int x, int y, int c)
{
    const void* p = image.pixelAddress(x, y);
    switch (image.depth()) {
    // Returns one sample as a double so every depth compares the same way; the -1 for any other
    // depth can match no expected value.
    case ofxhost::BitDepth::Byte: return static_cast<const unsigned char*>(p)[c];
    case ofxhost::BitDepth::Short: return static_cast<const unsigned short*>(p)[c];
    case ofxhost::BitDepth::Float: return static_cast<const float*>(p)[c];
    default: return -1;
    }
}

void setAllSamples(ofxhost::Image& image, double value)
{
    // Every component, alpha included, receives the same value.
    const int n = ofxhost::componentCount(image.components());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < n; ++c) {
                void* p = image.pixelAddress(x, y);
                switch (image.depth()) {
                case ofxhost::BitDepth::Byte:
                    static_cast<unsigned char*>(p)[c] = static_cast<unsigned char>(value);
                    break;
                case ofxhost::BitDepth::Short:
                    static_cast<unsigned short*>(p)[c] = static_cast<unsigned short>(value);
                    break;
                case ofxhost::BitDepth::Float: static_cast<float*>(p)[c] = static_cast<float>(value); break;
                default: break;
                }
            }
}

TEST_P(MessageBoxDepth, DarkensColourSamplesAndInksGlyphDots)
{
    const DepthCase c = GetParam();
    ofxhost::ImagePtr image = ofxhost::makeImage(c.depth, c.components, 64, 32);
    // Filling with the depth's white makes darkened samples differ from both inked and untouched
    // ones.
    setAllSamples(*image, c.full);
    auto wrapped = wrap(image);
    drawMessageBox(wrapped.get(), OfxRectI{0, 0, 64, 32}, "!", 1);

    // "!" alone: origin ((64 - 5) / 2, (32 - 7) / 2) = (29, 12); column 2 is inked in row 0 (y 18),
    // row 5 (y 13) is empty.
    const int n = ofxhost::componentCount(c.components);
    // The expectation is that a one-component image darkens its only sample, while RGBA darkens
    // the first three samples and keeps alpha.
    const int colour = n == 1 ? 1 : 3;
    for (int s = 0; s < n; ++s) {
        const double darkened = s < colour ? c.darkenedFull : c.full;
        EXPECT_DOUBLE_EQ(sampleAt(*image, 31, 13, s), darkened) << "sample " << s << " beside the glyph";
        EXPECT_DOUBLE_EQ(sampleAt(*image, 31, 18, s), c.full) << "sample " << s << " under a glyph dot";
        EXPECT_DOUBLE_EQ(sampleAt(*image, 0, 0, s), c.full) << "sample " << s << " outside the box";
    }
}

// Darkened white is 255 × 0.3 = 76.5, truncated to 76, and 65535 × 0.3 = 19660.5, truncated to
// 19660. The float case is computed in single precision, so it matches a float multiply exactly.
INSTANTIATE_TEST_SUITE_P(
    Depths, MessageBoxDepth,
    ::testing::Values(DepthCase{"ByteRGBA", ofxhost::BitDepth::Byte, ofxhost::Components::RGBA, 255, 76},
                      DepthCase{"ShortRGBA", ofxhost::BitDepth::Short, ofxhost::Components::RGBA, 65535, 19660},
                      DepthCase{"FloatRGBA", ofxhost::BitDepth::Float, ofxhost::Components::RGBA, 1.0,
                                static_cast<double>(1.0f * 0.3f)},
                      DepthCase{"ByteAlpha", ofxhost::BitDepth::Byte, ofxhost::Components::Alpha, 255, 76},
                      DepthCase{"ShortAlpha", ofxhost::BitDepth::Short, ofxhost::Components::Alpha, 65535, 19660},
                      DepthCase{"FloatAlpha", ofxhost::BitDepth::Float, ofxhost::Components::Alpha, 1.0,
                                static_cast<double>(1.0f * 0.3f)}),
    [](const ::testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });

int countPixels(const ofxhost::Image& image, Rgba8 value)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += bytePixel(image, x, y) == value;
    return count;
}

TEST_F(MessageBoxTest, EmptyTextDarkensA19By27DotBoxAndDrawsNothing)
{
    ofxhost::ImagePtr image = filledByteImage(200, 100, kPlate);
    auto wrapped = wrap(image);
    drawMessageBox(wrapped.get(), OfxRectI{0, 0, 200, 100}, "", 2);
    // W = -2, H = 14: origin (101, 43); box columns 81..118, rows 23..76.
    EXPECT_EQ(countPixels(*image, kDarkPlate), 38 * 54);
    EXPECT_EQ(countPixels(*image, kInk), 0);
    EXPECT_EQ(bytePixel(*image, 81, 23), kDarkPlate);
    EXPECT_EQ(bytePixel(*image, 118, 76), kDarkPlate);
    EXPECT_EQ(bytePixel(*image, 80, 23), kPlate);
    EXPECT_EQ(bytePixel(*image, 119, 76), kPlate);
}

TEST_F(MessageBoxTest, TextWiderThanTheRectangleIsClippedToIt)
{
    ofxhost::ImagePtr image = filledByteImage(100, 60, kPlate);
    auto wrapped = wrap(image);
    const OfxRectI rect{10, 10, 60, 40};
    // C++ division truncates toward zero, so -9 / 2 is -4 and the text starts at column 6, four
    // pixels left of the rectangle.
    drawMessageBox(wrapped.get(), rect, "WWWWWWWWWW", 1);
    // W = 59: origin (10 + (-9 / 2), 10 + 23 / 2) = (6, 21); box rows 11..37, the rectangle's full width.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            // The unclipped box would span columns -4..74; only the rectangle's columns 10..59 may
            // change.
            const bool inBox = x >= 10 && x < 60 && y >= 11 && y < 38;
            const Rgba8 p = bytePixel(*image, x, y);
            if (!inBox)
                ASSERT_EQ(p, kPlate) << "outside the box at (" << x << ", " << y << ")";
            else
                ASSERT_TRUE(p == kDarkPlate || p == kInk) << "inside the box at (" << x << ", " << y << ")";
        }
    // The first 'W' starts at column 6: its left stroke is cut, its right stroke (column 10) drawn.
    EXPECT_EQ(bytePixel(*image, 10, 27), kInk);
    // The ninth 'W' starts at column 54 and its right stroke at 58 is still inside.
    EXPECT_EQ(bytePixel(*image, 58, 27), kInk);
}

class MessageBoxBlankCell : public MessageBoxTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(MessageBoxBlankCell, CharactersWithoutAGlyphLeaveABlankDarkenedCell)
{
    ofxhost::ImagePtr reference = filledByteImage(120, 40, kPlate);
    ofxhost::ImagePtr image = filledByteImage(120, 40, kPlate);
    auto wrappedReference = wrap(reference);
    // "A A" is the reference: each test string is expected to draw identically, with its middle
    // byte giving a blank but darkened cell, like a space.
    drawMessageBox(wrappedReference.get(), OfxRectI{0, 0, 120, 40}, "A A", 2);
    auto wrapped = wrap(image);
    drawMessageBox(wrapped.get(), OfxRectI{0, 0, 120, 40}, GetParam().c_str(), 2);
    EXPECT_EQ(image->storage(), reference->storage());
}

// '{' to '~' lie just above 'z', and the other strings hold control or high bytes. Each is split
// after its escape because a hex escape would otherwise absorb the following A, which is itself a
// hex digit.
INSTANTIATE_TEST_SUITE_P(Bytes, MessageBoxBlankCell,
                         ::testing::Values(std::string("A{A"), std::string("A|A"), std::string("A}A"),
                                           std::string("A~A"),
                                           std::string("A\x01"
                                                       "A"),
                                           std::string("A\x7f"
                                                       "A"),
                                           std::string("A\x80"
                                                       "A"),
                                           std::string("A\xff"
                                                       "A")));

TEST_F(MessageBoxTest, RectangleReachingOutsideTheImageWritesOnlyPixelsThatExist)
{
    ofxhost::ImagePtr image = filledByteImage(40, 20, kPlate);
    auto wrapped = wrap(image);
    // Scale 50 makes the 10-dot padding 500 pixels, so the box reaches past every edge of the 40 ×
    // 20 image.
    drawMessageBox(wrapped.get(), OfxRectI{-500, -300, 540, 320}, "Velmar", 50);
    // The box covers the whole image; the text lies far outside it.
    EXPECT_EQ(countPixels(*image, kDarkPlate) + countPixels(*image, kInk), 40 * 20);
}

TEST_F(MessageBoxTest, NothingIsWrittenForMissingInputsOrUnsupportedDepth)
{
    ofxhost::ImagePtr image = filledByteImage(50, 30, kPlate);
    auto wrapped = wrap(image);
    const std::vector<std::uint8_t> before = image->storage();
    // Null text, scale 0 and a null image are each expected to leave the image untouched.
    drawMessageBox(wrapped.get(), OfxRectI{0, 0, 50, 30}, nullptr, 1);
    drawMessageBox(wrapped.get(), OfxRectI{0, 0, 50, 30}, "A", 0);
    drawMessageBox(nullptr, OfxRectI{0, 0, 50, 30}, "A", 1);
    EXPECT_EQ(image->storage(), before);

    // A Half-depth image is expected to come through drawMessageBox byte for byte unchanged.
    ofxhost::ImagePtr half = ofxhost::makeImage(ofxhost::BitDepth::Half, ofxhost::Components::RGBA, 50, 30);
    half->fillPattern(3);
    const std::vector<std::uint8_t> halfBefore = half->storage();
    auto wrappedHalf = wrap(half);
    drawMessageBox(wrappedHalf.get(), OfxRectI{0, 0, 50, 30}, "A", 1);
    EXPECT_EQ(half->storage(), halfBefore);
}

} // namespace
