#pragma once

// What both image-file back ends (OpenImageIO, the built-in one) share; not part of the tool's interface.
#include "PartialFile.h"
#include "Raster.h"

#include <string>

namespace velmartool {

// The file name's extension in lower case, without the dot; empty when there is none.
std::string lowerExtension(const std::string& path);

// Encodes the pixels into `file` as the file type its path's extension names, without closing it
// (writeImageFile commits it). Throws std::runtime_error naming the path and the reason.
void encodeImageFile(PartialFile& file, const PixelView& pixels, int integerBits);

// One pixel of a file (grey, grey+alpha, RGB, RGBA...; `alphaIndex` -1 without alpha) into a raster
// pixel of `channels`, mapped as readImageFile says.
inline void storeFilePixel(const float* in, int fileChannels, int alphaIndex, float* out, int channels)
{
    const float r = in[0];
    const float g = fileChannels > 2 ? in[1] : r;
    const float b = fileChannels > 2 ? in[2] : r;
    const float a = alphaIndex >= 0 ? in[alphaIndex] : 1.0f;
    if (channels == 4) {
        out[0] = r;
        out[1] = g;
        out[2] = b;
        out[3] = a;
    } else {
        out[0] = alphaIndex >= 0 ? a : (r + g + b) / 3.0f;
    }
}

} // namespace velmartool
