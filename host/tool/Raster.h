#pragma once

#include "InputFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace velmartool {

// How colour samples relate to light: scene-linear (float files and images) or sRGB-encoded
// (8- and 16-bit display formats and images).
enum class Encoding { SceneLinear, Srgb };

// Leaves new elements unset, so sizing a buffer touches none of its memory: the system commits the
// pages as they are written. A reader sizes its raster from the header and fills it row by row, and a
// header that claims more rows than the file holds costs only the rows that were there.
template <class T>
struct UnsetAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <class U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using Samples = std::vector<float, UnsetAllocator<float>>;

// A float image of 1 or 4 channels, rows bottom to top as OpenFX addresses them.
struct Raster {
    int width = 0;
    int height = 0;
    int channels = 4;
    Samples samples;                    // width * height * channels
    Encoding encoding = Encoding::Srgb; // of the colour channels; a 1-channel raster is data

    float* at(int x, int y) { return samples.data() + (static_cast<std::size_t>(y) * width + x) * channels; }
    const float* at(int x, int y) const
    {
        return samples.data() + (static_cast<std::size_t>(y) * width + x) * channels;
    }
};

// Reads an image file into a raster of `channels` (4: RGB gets alpha 1, grey is spread; 1: alpha when
// there is one, else the mean of the colour channels). The raster's encoding is the file's: scene-linear
// for float samples, sRGB for integer ones (builds without OpenImageIO read PNG only). Only a regular
// file is read (InputFile). An image that would take more than the budget (the reader's buffer, the
// raster and what the caller holds besides) is refused from its header; the pixels are decoded a few
// rows at a time into the raster, whose memory is committed as they arrive, and a file that ends or
// breaks before its last row is an error where rows are first missing. Throws std::runtime_error with
// the reason.
Raster readImageFile(const std::string& path, int channels, const InputMemory& budget = {});

// Sample type a file of that name gets: float for EXR, else 8 or 16 bits (`integerBits`; JPEG always 8).
bool writesFloatSamples(const std::string& path);

// Whether this build has a writer for the file type `path`'s extension names, and the types it writes
// (for a message).
bool writesImageFormat(const std::string& path);
std::string writableFormats();

// Pixels in memory as they are to be written, without a copy.
struct PixelView {
    enum class Sample { U8, U16, Half, Float } sample = Sample::Float;
    const void* topRow = nullptr; // the picture's top row, written first
    int width = 0;
    int height = 0;
    int channels = 4;             // 1, 3 or 4 samples per pixel
    std::ptrdiff_t rowStride = 0; // bytes from one row to the one below it (negative for bottom-up memory)
};

// A raster's samples as a view, top row first.
PixelView viewOf(const Raster& raster);

// Writes pixels as they are (no colour conversion); the file type follows the extension. `integerBits` (8
// or 16) picks the sample type of formats without float samples; JPEG gets the colour channels only.
// Builds without OpenImageIO write PNG and OpenEXR only. The file is written whole or not at all
// (PartialFile): `path` keeps what it held until the new file is complete. Throws std::runtime_error
// with the reason.
void writeImageFile(const std::string& path, const PixelView& pixels, int integerBits);
void writeImageFile(const std::string& path, const Raster& raster, int integerBits);

// Converts the colour channels (not alpha) between encodings ("linear" <-> "sRGB"), unpremultiplying
// around the conversion as oiiotool does: with OpenImageIO's colour handling, or in builds without it
// with the standard sRGB transfer function (IEC 61966-2-1).
void convertEncoding(Raster& raster, Encoding to);

// Sets up the image libraries' threads for a render run: OpenImageIO's own pool stays off, as it would
// compete with the plug-in's render threads; OpenEXR keeps its pool, shared by the files being written,
// since compressing a float frame is most of its write (the built-in back end uses no other threads).
void configureImageIO();

// A test plate: a dark grey checkerboard under a soft colour ramp, with a frame-dependent marker so
// consecutive frames differ.
Raster generatePlate(int width, int height, int channels, int frame);

} // namespace velmartool
