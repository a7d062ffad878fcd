// Image files without OpenImageIO: PNG in and out, OpenEXR out.
#include "BuiltinImageFiles.h"
#include "Raster.h"

#include <cctype>
#include <stdexcept>

namespace velmartool {

namespace {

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
    return builtin::readPng(path, channels);
}

void writeImageFile(const std::string& path, const Raster& raster, int integerBits)
{
    const std::string ext = lowerExtension(path);
    if (ext == "png")
        builtin::writePng(path, raster, integerBits);
    else if (ext == "exr")
        builtin::writeExr(path, raster);
    else
        throw std::runtime_error("cannot write '" + path + "': this build writes PNG and OpenEXR only");
}

} // namespace velmartool
