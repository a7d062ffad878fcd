// Image files through OpenImageIO: every format it knows.
#include "Raster.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace velmartool {

namespace {

// Files store the top row first; OpenFX images the bottom row first.
std::vector<float> flipRows(const std::vector<float>& samples, int width, int height, int channels)
{
    std::vector<float> flipped(samples.size());
    const std::size_t row = static_cast<std::size_t>(width) * channels;
    for (int y = 0; y < height; ++y)
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                    flipped.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row));
    return flipped;
}

std::string lowerExtension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

} // namespace

Raster readImageFile(const std::string& path, int channels)
{
    auto input = OIIO::ImageInput::open(path);
    if (!input)
        throw std::runtime_error("cannot open image '" + path + "': " + OIIO::geterror());
    const OIIO::ImageSpec& spec = input->spec();
    // Refuse sizes no image of ours has, before allocating for them.
    if (spec.width <= 0 || spec.height <= 0 || spec.nchannels <= 0 || spec.width > 32768 || spec.height > 32768 ||
        spec.nchannels > 64)
        throw std::runtime_error("image '" + path + "' has an unsupported size");

    const int fileChannels = spec.nchannels;
    std::vector<float> file(static_cast<std::size_t>(spec.width) * spec.height * fileChannels);
    if (!input->read_image(0, 0, 0, fileChannels, OIIO::TypeDesc::FLOAT, file.data()))
        throw std::runtime_error("cannot read image '" + path + "': " + input->geterror());
    input->close();
    file = flipRows(file, spec.width, spec.height, fileChannels);

    Raster raster;
    raster.width = spec.width;
    raster.height = spec.height;
    raster.channels = channels;
    raster.samples.resize(static_cast<std::size_t>(raster.width) * raster.height * channels);
    const int alphaIndex = spec.alpha_channel >= 0 ? spec.alpha_channel : (fileChannels == 4 ? 3 : -1);
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x) {
            const float* in = file.data() + (static_cast<std::size_t>(y) * raster.width + x) * fileChannels;
            float* out = raster.at(x, y);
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
    return raster;
}

void writeImageFile(const std::string& path, const Raster& raster, int integerBits)
{
    const std::string ext = lowerExtension(path);
    OIIO::TypeDesc type = integerBits > 8 ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::UINT8;
    if (ext == "exr")
        type = OIIO::TypeDesc::FLOAT;
    else if (ext == "jpg" || ext == "jpeg")
        type = OIIO::TypeDesc::UINT8;

    auto output = OIIO::ImageOutput::create(path);
    if (!output)
        throw std::runtime_error("cannot write '" + path + "': " + OIIO::geterror());
    // JPEG has no alpha: write the colour channels only.
    const int fileChannels = (ext == "jpg" || ext == "jpeg") && raster.channels == 4 ? 3 : raster.channels;
    OIIO::ImageSpec spec(raster.width, raster.height, fileChannels, type);
    if (fileChannels == 4)
        spec.alpha_channel = 3;
    if (!output->open(path, spec))
        throw std::runtime_error("cannot write '" + path + "': " + output->geterror());

    std::vector<float> file = flipRows(raster.samples, raster.width, raster.height, raster.channels);
    if (fileChannels != raster.channels) {
        std::vector<float> rgb(static_cast<std::size_t>(raster.width) * raster.height * 3);
        for (std::size_t i = 0, n = static_cast<std::size_t>(raster.width) * raster.height; i < n; ++i)
            std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(i * 4), 3, rgb.begin() + static_cast<std::ptrdiff_t>(i * 3));
        file = std::move(rgb);
    }
    if (!output->write_image(OIIO::TypeDesc::FLOAT, file.data()))
        throw std::runtime_error("cannot write '" + path + "': " + output->geterror());
    if (!output->close())
        throw std::runtime_error("cannot finish '" + path + "': " + output->geterror());
}

} // namespace velmartool
