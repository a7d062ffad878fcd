/*
 * Holds a pixel buffer of one bit depth and component layout over an integer bounds rectangle,
 * with rows stored bottom-up or top-down. Every pixel access goes through pixelAddress, which
 * turns bounds coordinates into a byte address using the signed row stride. pixel and setPixel
 * convert samples to and from floats on top of it. cropImage copies a rectangle into a new image
 * and carries over the source's metadata.
 */
#include "ofxhost/Image.h"

#include <Imath/half.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace ofxhost {

const char* bitDepthName(BitDepth depth)
{
    switch (depth) {
    case BitDepth::Byte: return "OfxBitDepthByte";
    case BitDepth::Short: return "OfxBitDepthShort";
    case BitDepth::Half: return "OfxBitDepthHalf";
    case BitDepth::Float: return "OfxBitDepthFloat";
    }
    return "OfxBitDepthNone";
}

const char* componentsName(Components components)
{
    switch (components) {
    case Components::RGBA: return "OfxImageComponentRGBA";
    case Components::RGB: return "OfxImageComponentRGB";
    case Components::Alpha: return "OfxImageComponentAlpha";
    }
    return "OfxImageComponentNone";
}

int bytesPerSample(BitDepth depth)
{
    switch (depth) {
    case BitDepth::Byte: return 1;
    case BitDepth::Short: return 2;
    case BitDepth::Half: return 2;
    case BitDepth::Float: return 4;
    }
    return 0;
}

int componentCount(Components components)
{
    switch (components) {
    case Components::RGBA: return 4;
    case Components::RGB: return 3;
    case Components::Alpha: return 1;
    }
    return 0;
}

Image::Image(BitDepth depth, Components components, OfxRectI bounds, ImageLayout layout)
    : depth_(depth), components_(components), bounds_(bounds)
{
    // Empty bounds (x1 == x2) are allowed and give an image without pixels; only inverted ones
    // throw.
    if (bounds.x2 < bounds.x1 || bounds.y2 < bounds.y1)
        throw std::invalid_argument("image bounds are inverted");
    if (layout.rowPaddingBytes < 0)
        throw std::invalid_argument("negative row padding");
    const std::ptrdiff_t packed = static_cast<std::ptrdiff_t>(width()) * bytesPerPixel();
    const std::ptrdiff_t stride = packed + layout.rowPaddingBytes;
    // At least one row of storage is reserved even when the height is 0.
    storage_.assign(static_cast<size_t>(stride * std::max(1, height())), 0);
    // Top-down: row y1 is stored last and the stride is negative. With height 4 and stride 16,
    // origin is data()+48, and stepping up through the rows walks back to data()+0.
    if (layout.topDown && height() > 0) {
        rowBytes_ = -stride;
        origin_ = storage_.data() + stride * (height() - 1);
    } else {
        rowBytes_ = stride;
        origin_ = storage_.data();
    }
}

void* Image::pixelAddress(int x, int y)
{
    return const_cast<void*>(static_cast<const Image*>(this)->pixelAddress(x, y));
}

const void* Image::pixelAddress(int x, int y) const
{
    // Bounds are half-open: x2 and y2 lie outside, and any outside coordinate gives null.
    if (x < bounds_.x1 || x >= bounds_.x2 || y < bounds_.y1 || y >= bounds_.y2)
        return nullptr;
    // Example: with bounds starting at (10,20), pixel (12,21) lies one row stride and two pixels
    // past origin_; with a negative stride that row lies before origin_.
    return origin_ + static_cast<std::ptrdiff_t>(y - bounds_.y1) * rowBytes_ +
           static_cast<std::ptrdiff_t>(x - bounds_.x1) * bytesPerPixel();
}

namespace {

float readSample(const std::uint8_t* p, BitDepth depth)
{
    switch (depth) {
    case BitDepth::Byte: return *p / 255.0f;
    case BitDepth::Short: {
        std::uint16_t v;
        // memcpy reads a sample at any alignment without breaking aliasing rules.
        std::memcpy(&v, p, 2);
        return v / 65535.0f;
    }
    case BitDepth::Half: {
        std::uint16_t bits;
        std::memcpy(&bits, p, 2);
        Imath::half h;
        h.setBits(bits);
        return static_cast<float>(h);
    }
    case BitDepth::Float: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
    return 0.0f;
}

void writeSample(std::uint8_t* p, BitDepth depth, float value)
{
    switch (depth) {
    // Integer depths clamp to [0,1] and round: 0.5 becomes lround(127.5) = 128. Half and float
    // store the value unclamped.
    case BitDepth::Byte: *p = static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); break;
    case BitDepth::Short: {
        auto v = static_cast<std::uint16_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 65535.0f));
        std::memcpy(p, &v, 2);
        break;
    }
    case BitDepth::Half: {
        std::uint16_t bits = Imath::half(value).bits();
        std::memcpy(p, &bits, 2);
        break;
    }
    case BitDepth::Float: std::memcpy(p, &value, 4); break;
    }
}

} // namespace

std::array<float, 4> Image::pixel(int x, int y) const
{
    std::array<float, 4> out{0, 0, 0, 0};
    auto* p = static_cast<const std::uint8_t*>(pixelAddress(x, y));
    if (!p)
        return out;
    // Only stored components are read and the rest stay 0: an RGB pixel comes back with alpha 0,
    // and an Alpha image returns its single sample in element 0.
    const int n = componentCount(components_);
    const int step = bytesPerSample(depth_);
    for (int c = 0; c < n; ++c)
        out[static_cast<size_t>(c)] = readSample(p + c * step, depth_);
    return out;
}

void Image::setPixel(int x, int y, const std::array<float, 4>& value)
{
    auto* p = static_cast<std::uint8_t*>(pixelAddress(x, y));
    if (!p)
        return;
    // Likewise, an Alpha image takes its value from value[0], not value[3]. Coordinates outside
    // the bounds are ignored.
    const int n = componentCount(components_);
    const int step = bytesPerSample(depth_);
    for (int c = 0; c < n; ++c)
        writeSample(p + c * step, depth_, value[static_cast<size_t>(c)]);
}

void Image::fill(const std::array<float, 4>& value)
{
    for (int y = bounds_.y1; y < bounds_.y2; ++y)
        for (int x = bounds_.x1; x < bounds_.x2; ++x)
            setPixel(x, y, value);
}

void Image::fillPattern(unsigned seed)
{
    for (int y = bounds_.y1; y < bounds_.y2; ++y)
        for (int x = bounds_.x1; x < bounds_.x2; ++x) {
            std::array<float, 4> v{};
            for (unsigned c = 0; c < 4; ++c) {
                // Position, channel and seed are mixed into one hash per sample. h % 251 lies in
                // 0..250, so dividing by 250 gives values from 0 to 1 (125 gives 0.5), and the
                // same seed and position always give the same values.
                unsigned h = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u) ^
                             ((c + 1) * 83492791u) ^ (seed * 2654435761u);
                v[c] = static_cast<float>(h % 251u) / 250.0f;
            }
            setPixel(x, y, v);
        }
}

OfxRectI Image::effectiveRegionOfDefinition() const
{
    const OfxRectI& r = regionOfDefinition;
    // An unset or empty region of definition falls back to the pixel bounds.
    if (r.x1 >= r.x2 || r.y1 >= r.y2)
        return bounds_;
    return r;
}

ImagePtr cropImage(const Image& from, OfxRectI rect)
{
    const OfxRectI b = from.bounds();
    // The request is intersected with the source bounds: source {0,0,100,100} and rect
    // {50,-10,150,40} give {50,0,100,40}.
    OfxRectI r{std::max(rect.x1, b.x1), std::max(rect.y1, b.y1), std::min(rect.x2, b.x2), std::min(rect.y2, b.y2)};
    if (r.x2 <= r.x1 || r.y2 <= r.y1)
        r = OfxRectI{b.x1, b.y1, b.x1, b.y1}; // nothing of it asked for: an image without pixels
    auto tile = std::make_shared<Image>(from.depth(), from.components(), r);
    const std::size_t rowBytes = static_cast<std::size_t>(tile->width()) * from.bytesPerPixel();
    // Rows are copied one at a time because the source may be top-down or padded while the tile
    // uses the default layout. A zero-width tile copies nothing.
    for (int y = r.y1; y < r.y2 && rowBytes > 0; ++y)
        std::memcpy(tile->pixelAddress(r.x1, y), from.pixelAddress(r.x1, y), rowBytes);
    // The tile keeps the source's full region of definition, not its own smaller bounds.
    tile->regionOfDefinition = from.effectiveRegionOfDefinition();
    tile->pixelAspectRatio = from.pixelAspectRatio;
    tile->premultiplication = from.premultiplication;
    tile->field = from.field;
    tile->renderScale = from.renderScale;
    tile->uniqueIdentifier = from.uniqueIdentifier;
    return tile;
}

ImagePtr makeImage(BitDepth depth, Components components, int width, int height, ImageLayout layout)
{
    // The bounds start at the origin, so pixel coordinates equal buffer coordinates.
    return std::make_shared<Image>(depth, components, OfxRectI{0, 0, width, height}, layout);
}

} // namespace ofxhost
