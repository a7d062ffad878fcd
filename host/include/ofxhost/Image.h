#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ofx/c/OfxApi.h"

namespace ofxhost {

enum class BitDepth { Byte, Short, Half, Float };
enum class Components { RGBA, RGB, Alpha };

const char* bitDepthName(BitDepth depth);          // "OfxBitDepthByte", ...
const char* componentsName(Components components); // "OfxImageComponentRGBA", ...
int bytesPerSample(BitDepth depth);
int componentCount(Components components);

// How an image's rows are laid out in memory.
struct ImageLayout {
    int rowPaddingBytes = 0; // extra bytes after each row
    bool topDown = false;    // rows stored top row first: the data pointer then addresses the bottom
                             // row and row bytes are negative
};

// An image held in memory by the host, in any of the OpenFX pixel types. Pixel (x, y) is in pixel
// coordinates inside `bounds`; rows run bottom to top as OpenFX addresses them. The buffer never
// moves once made, so image property sets may point into it.
class Image {
public:
    Image(BitDepth depth, Components components, OfxRectI bounds, ImageLayout layout = {});

    BitDepth depth() const { return depth_; }
    Components components() const { return components_; }
    OfxRectI bounds() const { return bounds_; }
    int width() const { return bounds_.x2 - bounds_.x1; }
    int height() const { return bounds_.y2 - bounds_.y1; }
    int bytesPerPixel() const { return bytesPerSample(depth_) * componentCount(components_); }
    // Signed distance in bytes from one row to the next one up.
    std::ptrdiff_t rowBytes() const { return rowBytes_; }
    // Address of pixel (bounds.x1, bounds.y1): what OfxImagePropData holds.
    void* data() { return origin_; }
    const void* data() const { return origin_; }
    // Address of pixel (x, y), or null outside the bounds.
    void* pixelAddress(int x, int y);
    const void* pixelAddress(int x, int y) const;

    // Samples as normalised floats (white = 1 whatever the depth); alpha-only images use [0].
    // Reads give 0 for missing channels and outside the bounds; writes outside are ignored.
    std::array<float, 4> pixel(int x, int y) const;
    void setPixel(int x, int y, const std::array<float, 4>& value);
    void fill(const std::array<float, 4>& value);
    // A deterministic test pattern that differs per pixel and channel.
    void fillPattern(unsigned seed = 1);

    // Image properties a host attaches (change them before the image is fetched).
    OfxRectI regionOfDefinition = {0, 0, 0, 0}; // pixel coordinates; empty = the bounds
    double pixelAspectRatio = 1.0;
    std::string premultiplication = "OfxImageAlphaPremultiplied";
    std::string field = "OfxFieldNone";
    OfxPointD renderScale = {1.0, 1.0};
    std::string uniqueIdentifier; // empty = made up from the address

    OfxRectI effectiveRegionOfDefinition() const;
    // Raw bytes of the whole allocation (including padding), e.g. for uploads to a GPU.
    std::vector<std::uint8_t>& storage() { return storage_; }

private:
    BitDepth depth_;
    Components components_;
    OfxRectI bounds_;
    std::ptrdiff_t rowBytes_ = 0;
    std::vector<std::uint8_t> storage_;
    std::uint8_t* origin_ = nullptr;
};

using ImagePtr = std::shared_ptr<Image>;

// A copy of the part of `from` inside `rect` (clipped to its bounds), with the same pixel type and
// image properties, its region of definition included: what a host that renders in tiles hands out.
ImagePtr cropImage(const Image& from, OfxRectI rect);

// Convenience for tests.
ImagePtr makeImage(BitDepth depth, Components components, int width, int height, ImageLayout layout = {});

} // namespace ofxhost
