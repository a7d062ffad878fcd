#pragma once

#include "InputFile.h"
#include "PartialFile.h"
#include "Raster.h"

#include <cstdint>
#include <string>
#include <vector>

// The tool's own image files, for builds without OpenImageIO (Windows): PNG read and written with zlib,
// OpenEXR written uncompressed in 32-bit float. Samples convert exactly as OpenImageIO converts them,
// PNG colour included, which is multiplied by alpha on read and divided by it on write on the stored
// integers, so both builds turn the same file into the same raster and the same raster into the same
// samples. One exception: a PNG with alpha that declares a gamma (a gAMA chunk other than 1, and no
// sRGB chunk) is multiplied by alpha to that power, through the C library's powf, whose last bit
// differs between Windows and Linux: around one 16-bit colour sample in a million ends one level apart.
namespace velmartool::builtin {

// 8- or 16-bit grey, grey+alpha, RGB or RGBA, not interlaced; colour comes multiplied by alpha.
// Channels are mapped as readImageFile says: a header whose image would take more than the budget (the
// file's bytes, the raster and what the caller holds besides) is refused before the pixels are
// allocated, and the rows are inflated one at a time, so image data that ends early is an error at its
// first missing row. Throws std::runtime_error naming the file and the reason.
Raster readPng(const std::string& path, int channels, const InputMemory& budget = {});

// The bytes of a PNG file: `bits` 8 or 16; grey, RGB or RGBA as the pixels have 1, 3 or 4 channels,
// RGBA colour divided by alpha as PNG keeps it. Throws std::runtime_error naming `path`.
std::vector<unsigned char> encodePng(const std::string& path, const PixelView& pixels, int bits);

// The bytes of a scanline OpenEXR file, uncompressed, 32-bit float channels (R, G, B, A, or a single
// "Y"). Throws std::runtime_error naming `path`.
std::vector<unsigned char> encodeExr(const std::string& path, const PixelView& pixels);

// Writes encoded bytes into the partial file; a failed write is recorded there for its commit.
void writeEncoded(PartialFile& file, const std::vector<unsigned char>& bytes);

// The files above, written whole or not at all (PartialFile). Throw std::runtime_error.
void writePng(const std::string& path, const PixelView& pixels, int bits);
void writeExr(const std::string& path, const PixelView& pixels);

// The standard sRGB transfer function (IEC 61966-2-1) and its inverse, on one sample.
float srgbToLinear(float v);
float linearToSrgb(float v);

// Converts the colour channels between encodings with the functions above, unpremultiplying around the
// conversion; one-channel rasters are data and keep their samples.
void convertEncoding(Raster& raster, Encoding to);

} // namespace velmartool::builtin
