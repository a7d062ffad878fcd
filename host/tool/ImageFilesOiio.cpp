// Image files through OpenImageIO: every format it knows, colours converted with its colour handling.
#include "ImageFileBackEnd.h"
#include "Raster.h"

#include <OpenImageIO/color.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <stdexcept>

namespace velmartool {

Raster readImageFile(const std::string& path, int channels)
{
    requireRegularFile(path);
    auto input = OIIO::ImageInput::open(path);
    if (!input)
        throw std::runtime_error("cannot open image '" + path + "': " + OIIO::geterror());
    const OIIO::ImageSpec& spec = input->spec();
    // Refuse sizes no image of ours has, before allocating for them.
    if (spec.width <= 0 || spec.height <= 0 || spec.nchannels <= 0 || spec.width > 32768 || spec.height > 32768 ||
        spec.nchannels > 64)
        throw std::runtime_error("image '" + path + "' has an unsupported size");

    const int fileChannels = spec.nchannels;
    // Bottom row first, as OpenFX addresses rows: the file's top row goes to the last row.
    std::vector<float> file(static_cast<std::size_t>(spec.width) * spec.height * fileChannels);
    const auto rowStride = static_cast<OIIO::stride_t>(sizeof(float)) * spec.width * fileChannels;
    float* lastRow = file.data() + static_cast<std::size_t>(spec.height - 1) * spec.width * fileChannels;
    if (!input->read_image(0, 0, 0, fileChannels, OIIO::TypeDesc::FLOAT, lastRow, OIIO::AutoStride, -rowStride))
        throw std::runtime_error("cannot read image '" + path + "': " + input->geterror());
    input->close();

    Raster raster;
    raster.width = spec.width;
    raster.height = spec.height;
    raster.channels = channels;
    raster.encoding = spec.format.is_floating_point() ? Encoding::SceneLinear : Encoding::Srgb;
    raster.samples.resize(static_cast<std::size_t>(raster.width) * raster.height * channels);
    const int alphaIndex = spec.alpha_channel >= 0 ? spec.alpha_channel : (fileChannels == 4 ? 3 : -1);
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x) {
            const float* in = file.data() + (static_cast<std::size_t>(y) * raster.width + x) * fileChannels;
            storeFilePixel(in, fileChannels, alphaIndex, raster.at(x, y), channels);
        }
    return raster;
}

void writeImageFile(const std::string& path, const PixelView& pixels, int integerBits)
{
    const std::string ext = lowerExtension(path);
    OIIO::TypeDesc type = integerBits > 8 ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::UINT8;
    if (writesFloatSamples(path))
        type = OIIO::TypeDesc::FLOAT;
    else if (ext == "jpg" || ext == "jpeg")
        type = OIIO::TypeDesc::UINT8;

    auto output = OIIO::ImageOutput::create(path);
    if (!output)
        throw std::runtime_error("cannot write '" + path + "': " + OIIO::geterror());
    // JPEG has no alpha: write the colour channels only (the pixel stride stays the memory's).
    const int fileChannels = (ext == "jpg" || ext == "jpeg") && pixels.channels == 4 ? 3 : pixels.channels;
    OIIO::ImageSpec spec(pixels.width, pixels.height, fileChannels, type);
    if (fileChannels == 4)
        spec.alpha_channel = 3;
    if (!output->open(path, spec))
        throw std::runtime_error("cannot write '" + path + "': " + output->geterror());

    OIIO::TypeDesc memoryType = OIIO::TypeDesc::FLOAT;
    switch (pixels.sample) {
    case PixelView::Sample::U8:
        memoryType = OIIO::TypeDesc::UINT8;
        break;
    case PixelView::Sample::U16:
        memoryType = OIIO::TypeDesc::UINT16;
        break;
    case PixelView::Sample::Half:
        memoryType = OIIO::TypeDesc::HALF;
        break;
    case PixelView::Sample::Float:
        break;
    }
    const auto pixelStride = static_cast<OIIO::stride_t>(memoryType.size() * pixels.channels);
    if (!output->write_image(memoryType, pixels.topRow, pixelStride, pixels.rowStride))
        throw std::runtime_error("cannot write '" + path + "': " + output->geterror());
    if (!output->close())
        throw std::runtime_error("cannot finish '" + path + "': " + output->geterror());
}

void convertEncoding(Raster& raster, Encoding to)
{
    if (raster.encoding == to)
        return;
    raster.encoding = to;
    if (raster.channels < 3)
        return; // alpha and mattes are data, not colour
    OIIO::ImageSpec spec(raster.width, raster.height, raster.channels, OIIO::TypeDesc::FLOAT);
    if (raster.channels == 4)
        spec.alpha_channel = 3;
    OIIO::ImageBuf image(spec, raster.samples.data());
    // Built once for the process (reading the OpenColorIO set-up); processors are safe to share.
    static OIIO::ColorConfig config;
    static const OIIO::ColorProcessorHandle toSrgb = config.createColorProcessor("linear", "sRGB");
    static const OIIO::ColorProcessorHandle toLinear = config.createColorProcessor("sRGB", "linear");
    const OIIO::ColorProcessorHandle& processor = to == Encoding::Srgb ? toSrgb : toLinear;
    if (!processor || !OIIO::ImageBufAlgo::colorconvert(image, image, processor.get(), true, {}, 1))
        throw std::runtime_error("cannot convert colours between linear and sRGB: " +
                                 (processor ? image.geterror() : config.geterror()));
}

void useSingleThreadedImageIO()
{
    OIIO::attribute("threads", 1);
    OIIO::attribute("exr_threads", 1);
}

} // namespace velmartool
