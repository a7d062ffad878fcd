/*
 * Checks the memory layout of `Image` for each depth and component set. This covers bytes per
 * pixel, row stride with padding, top-down rows (negative `rowBytes`), addressing within offset
 * bounds, and null addresses outside them. It also covers value round trips with quantisation and
 * clamping at integer depths, and the region-of-definition default and rejection of inverted
 * bounds. `data()` is always the pixel at (x1, y1), whichever way rows run in memory.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "ofxhost/Image.h"

namespace {

using ofxhost::BitDepth;
using ofxhost::Components;
using ofxhost::Image;

struct LayoutCase {
    BitDepth depth;
    Components components;
    int bytesPerPixel;
    const char* depthName;
    const char* componentsName;
};

// Bytes per pixel is channel count × channel size: 1 for Byte, 2 for Short and Half, 4 for Float.
// For example, Float RGB is 3 × 4 = 12.
const LayoutCase kLayouts[] = {
    {BitDepth::Byte, Components::RGBA, 4, "OfxBitDepthByte", "OfxImageComponentRGBA"},
    {BitDepth::Short, Components::RGBA, 8, "OfxBitDepthShort", "OfxImageComponentRGBA"},
    {BitDepth::Float, Components::RGBA, 16, "OfxBitDepthFloat", "OfxImageComponentRGBA"},
    {BitDepth::Byte, Components::Alpha, 1, "OfxBitDepthByte", "OfxImageComponentAlpha"},
    {BitDepth::Short, Components::Alpha, 2, "OfxBitDepthShort", "OfxImageComponentAlpha"},
    {BitDepth::Float, Components::Alpha, 4, "OfxBitDepthFloat", "OfxImageComponentAlpha"},
    {BitDepth::Half, Components::RGBA, 8, "OfxBitDepthHalf", "OfxImageComponentRGBA"},
    {BitDepth::Float, Components::RGB, 12, "OfxBitDepthFloat", "OfxImageComponentRGB"},
};

TEST(ImageTest, LayoutAndAddressingForEveryPixelType)
{
    // Width is 9 − (−3) = 12 and height is 12 − 5 = 7.
    const OfxRectI bounds{-3, 5, 9, 12}; // offset bounds: 12 x 7
    for (const LayoutCase& c : kLayouts) {
        // The layouts are: default, bottom-up with 12 bytes of row padding, top-down without
        // padding, and top-down with 4 bytes of padding.
        for (ofxhost::ImageLayout layout : {ofxhost::ImageLayout{}, ofxhost::ImageLayout{12, false},
                                            ofxhost::ImageLayout{0, true}, ofxhost::ImageLayout{4, true}}) {
            SCOPED_TRACE(std::string(c.depthName) + " " + c.componentsName + " pad " +
                         std::to_string(layout.rowPaddingBytes) + (layout.topDown ? " top-down" : ""));
            Image img(c.depth, c.components, bounds, layout);
            EXPECT_STREQ(ofxhost::bitDepthName(c.depth), c.depthName);
            EXPECT_STREQ(ofxhost::componentsName(c.components), c.componentsName);
            EXPECT_EQ(img.bytesPerPixel(), c.bytesPerPixel);
            // For example, Short RGBA with 12 bytes of padding gives 12 × 8 + 12 = 108; top-down
            // makes `rowBytes` −108.
            const std::ptrdiff_t stride = 12 * c.bytesPerPixel + layout.rowPaddingBytes;
            EXPECT_EQ(img.rowBytes(), layout.topDown ? -stride : stride);
            EXPECT_EQ(img.data(), img.pixelAddress(bounds.x1, bounds.y1));
            auto* base = static_cast<std::uint8_t*>(img.data());
            // The pixel (4, 10) is 5 rows above y1 = 5 and 7 columns right of x1 = −3.
            EXPECT_EQ(img.pixelAddress(4, 10), base + (10 - 5) * img.rowBytes() + (4 + 3) * c.bytesPerPixel);
            // The whole image lies inside the allocation, whichever way rows run.
            auto* first =
                static_cast<std::uint8_t*>(img.pixelAddress(bounds.x1, layout.topDown ? bounds.y2 - 1 : bounds.y1));
            auto* last =
                static_cast<std::uint8_t*>(img.pixelAddress(bounds.x2 - 1, layout.topDown ? bounds.y1 : bounds.y2 - 1));
            // The row at the lowest address starts the storage: y2 − 1 when top-down, y1
            // otherwise.
            EXPECT_EQ(first, img.storage().data());
            EXPECT_LE(last + c.bytesPerPixel, img.storage().data() + img.storage().size());
            // Each point lies just outside one edge; x2 and y2 are exclusive.
            for (auto [x, y] : {std::pair{-4, 5}, {9, 5}, {0, 4}, {0, 12}})
                EXPECT_EQ(img.pixelAddress(x, y), nullptr) << x << "," << y;
        }
    }
}

TEST(ImageTest, PixelValuesRoundTripAtEachDepth)
{
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(std::string(c.depthName) + " " + c.componentsName);
        Image img(c.depth, c.components, OfxRectI{0, 0, 4, 3});
        img.setPixel(2, 1, {0.25f, 0.5f, 0.75f, 1.0f});
        const auto v = img.pixel(2, 1);
        // Only the first `componentCount` values are compared, so an Alpha image is checked on the
        // first value alone.
        const int n = ofxhost::componentCount(c.components);
        const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f};
        // Integer depths round to the nearest code: at most half a step away.
        const float tolerance = c.depth == BitDepth::Byte    ? 0.501f / 255
                                : c.depth == BitDepth::Short ? 0.501f / 65535
                                                             : 1e-3f;
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR(v[static_cast<size_t>(k)], expected[k], tolerance) << "channel " << k;
        // `pixel` always returns four floats, and unused channels read as zero.
        EXPECT_EQ(img.pixel(1, 1), (std::array<float, 4>{0, 0, 0, 0}));  // neighbours untouched
        EXPECT_EQ(img.pixel(-1, 0), (std::array<float, 4>{0, 0, 0, 0})); // outside reads as zero
    }
    // Exact integer encodings at the integer depths.
    Image b(BitDepth::Byte, Components::RGBA, OfxRectI{0, 0, 1, 1});
    // Out-of-range values clamp: 2.0 becomes 255 and −1.0 becomes 0.
    b.setPixel(0, 0, {1.0f, 0.0f, 2.0f, -1.0f});
    const auto* bytes = static_cast<const std::uint8_t*>(b.data());
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 255); // clamped
    EXPECT_EQ(bytes[3], 0);
    Image s(BitDepth::Short, Components::Alpha, OfxRectI{0, 0, 1, 1});
    s.setPixel(0, 0, {1.0f, 0, 0, 0});
    std::uint16_t raw = 0;
    // Copying into a `uint16_t` avoids reading the byte buffer through a misaligned pointer; 1.0
    // is stored as full scale, 65535.
    std::memcpy(&raw, s.data(), 2);
    EXPECT_EQ(raw, 65535);
}

TEST(ImageTest, RegionOfDefinitionDefaultsToBoundsAndRejectsInvertedBounds)
{
    Image img(BitDepth::Float, Components::RGBA, OfxRectI{2, 3, 10, 8});
    const OfxRectI rod = img.effectiveRegionOfDefinition();
    EXPECT_EQ(rod.x1, 2);
    EXPECT_EQ(rod.y2, 8);
    img.regionOfDefinition = OfxRectI{0, 0, 20, 20};
    EXPECT_EQ(img.effectiveRegionOfDefinition().x2, 20);
    // x1 greater than x2 throws. A zero-size image is allowed but has no addressable pixel.
    EXPECT_THROW(Image(BitDepth::Byte, Components::RGBA, OfxRectI{5, 0, 1, 1}), std::invalid_argument);
    Image empty(BitDepth::Byte, Components::RGBA, OfxRectI{0, 0, 0, 0});
    EXPECT_EQ(empty.pixelAddress(0, 0), nullptr);
}

} // namespace
