// Image files without OpenImageIO: PNG in and out, OpenEXR out; colours converted with the standard
// sRGB formula.
#include "BuiltinImageFiles.h"
#include "ImageFileBackEnd.h"
#include "Raster.h"

#include <stdexcept>

namespace velmartool {

Raster readImageFile(const std::string& path, int channels, const InputMemory& budget)
{
    return builtin::readPng(path, channels, budget);
}

void encodeImageFile(PartialFile& file, const PixelView& pixels, int integerBits)
{
    const std::string& path = file.path();
    const std::string ext = lowerExtension(path);
    if (ext == "png")
        builtin::writeEncoded(file, builtin::encodePng(path, pixels, integerBits));
    else if (ext == "exr")
        builtin::writeEncoded(file, builtin::encodeExr(path, pixels));
    else
        throw std::runtime_error("cannot write '" + path + "': this build writes PNG and OpenEXR only");
}

bool writesImageFormat(const std::string& path)
{
    const std::string ext = lowerExtension(path);
    return ext == "png" || ext == "exr";
}

std::string writableFormats()
{
    return "it writes .png and .exr";
}

void convertEncoding(Raster& raster, Encoding to)
{
    builtin::convertEncoding(raster, to);
}

void configureImageIO()
{
    // Files are encoded on the calling thread already.
}

} // namespace velmartool
