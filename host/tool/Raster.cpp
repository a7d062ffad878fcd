// The format-independent part of the tool's images; the files themselves go through a back end
// (ImageFilesOiio.cpp or ImageFilesBuiltin.cpp).
#include "ImageFileBackEnd.h"
#include "Raster.h"
#include "ToolOptions.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmartool {

std::string lowerExtension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : lower(path.substr(dot + 1));
}

bool writesFloatSamples(const std::string& path)
{
    return lowerExtension(path) == "exr";
}

PixelView viewOf(const Raster& raster)
{
    // The raster's rows run bottom to top: start at its last row and step backwards.
    const std::ptrdiff_t rowStride = static_cast<std::ptrdiff_t>(sizeof(float)) * raster.width * raster.channels;
    PixelView view;
    view.sample = PixelView::Sample::Float;
    // The raster's last row in memory is the picture's top row. For example, width 4, height 3 and
    // 4 channels start at float 2*4*4 = 32, and each step goes back -64 bytes.
    view.topRow = raster.samples.data() + static_cast<std::size_t>(raster.height - 1) * raster.width * raster.channels;
    view.width = raster.width;
    view.height = raster.height;
    view.channels = raster.channels;
    view.rowStride = -rowStride;
    return view;
}

void writeImageFile(const std::string& path, const PixelView& pixels, int integerBits)
{
    // If encoding throws, the temporary file is removed, and `path` keeps what it held. Only
    // commit() puts the new file in place.
    PartialFile file(path);
    encodeImageFile(file, pixels, integerBits);
    file.commit();
}

void writeImageFile(const std::string& path, const Raster& raster, int integerBits)
{
    writeImageFile(path, viewOf(raster), integerBits);
}

Raster generatePlate(int width, int height, int channels, int frame)
{
    Raster raster;
    raster.width = width;
    raster.height = height;
    raster.channels = channels;
    raster.samples.resize(static_cast<std::size_t>(width) * height * channels);
    // The cell is a twelfth of the shorter side, but never under 8 pixels. For example, 1920x1080
    // gives 90.
    const int cell = std::max(8, std::min(width, height) / 12);
    // A small bright square that walks along the bottom edge, one cell per frame.
    const int columns = std::max(1, width / cell);
    // The double modulo keeps negative frames in range. With 21 columns, frame -1 gives (-1 + 21)
    // % 21 = 20, so markerX = 1800.
    const int markerX = ((frame % columns) + columns) % columns * cell;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool dark = ((x / cell) + (y / cell)) % 2 == 0;
            const float base = dark ? 0.18f : 0.26f;
            // The max(1, ...) keeps a 1-pixel-wide or 1-pixel-tall plate from dividing by zero.
            const float u = static_cast<float>(x) / static_cast<float>(std::max(1, width - 1));
            const float v = static_cast<float>(y) / static_cast<float>(std::max(1, height - 1));
            // Row 0 is the bottom row, so the marker lies along the bottom edge. It is half a cell
            // on each side.
            const bool marker = y < cell / 2 && x >= markerX && x < markerX + cell / 2;
            float r = base + 0.12f * u;
            float g = base + 0.06f * v;
            float b = base + 0.12f * (1.0f - u);
            if (marker)
                r = g = b = 0.9f;
            float* out = raster.at(x, y);
            // Any channel count but 4 gets one grey sample, the mean of r, g and b.
            if (channels == 4) {
                out[0] = r;
                out[1] = g;
                out[2] = b;
                out[3] = 1.0f;
            } else {
                out[0] = (r + g + b) / 3.0f;
            }
        }
    return raster;
}

} // namespace velmartool
