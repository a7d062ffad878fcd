#pragma once

#include <string>
#include <vector>

namespace velmartool {

// A float image of 1 or 4 channels, rows bottom to top as OpenFX addresses them.
struct Raster {
    int width = 0;
    int height = 0;
    int channels = 4;
    std::vector<float> samples; // width * height * channels

    float* at(int x, int y) { return samples.data() + (static_cast<std::size_t>(y) * width + x) * channels; }
    const float* at(int x, int y) const
    {
        return samples.data() + (static_cast<std::size_t>(y) * width + x) * channels;
    }
};

// Reads an image file into a raster of `channels` (4: RGB gets alpha 1, grey is spread; 1: alpha when
// there is one, else the mean of the colour channels). Throws std::runtime_error with the reason.
Raster readImageFile(const std::string& path, int channels);

// Writes a raster; the file type follows the extension. `integerBits` (8 or 16) picks the sample type of
// formats without float samples. Throws std::runtime_error with the reason.
void writeImageFile(const std::string& path, const Raster& raster, int integerBits);

// A test plate: a dark grey checkerboard under a soft colour ramp, with a frame-dependent marker so
// consecutive frames differ.
Raster generatePlate(int width, int height, int channels, int frame);

} // namespace velmartool
