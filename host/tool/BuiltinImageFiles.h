#pragma once

#include "Raster.h"

#include <string>

// The tool's own image files, for builds without OpenImageIO (Windows): PNG read and written with zlib,
// OpenEXR written uncompressed in 32-bit float. Samples convert exactly as OpenImageIO converts them,
// so both builds turn the same file into the same raster and the same raster into the same samples.
namespace velmartool::builtin {

// 8- or 16-bit grey, grey+alpha, RGB or RGBA, not interlaced. Channels are mapped as readImageFile
// says. Throws std::runtime_error naming the file and the reason.
Raster readPng(const std::string& path, int channels);

// `bits` 8 or 16; grey for a one-channel raster, RGBA for four. Throws std::runtime_error.
void writePng(const std::string& path, const Raster& raster, int bits);

// Scanline OpenEXR, uncompressed, 32-bit float channels (R, G, B, A, or a single "Y"). Throws
// std::runtime_error.
void writeExr(const std::string& path, const Raster& raster);

} // namespace velmartool::builtin
