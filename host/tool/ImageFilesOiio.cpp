// Image files through OpenImageIO: every format it knows, colours converted with its colour handling.
#include "ImageFileBackEnd.h"
#include "Raster.h"

#include <OpenImageIO/color.h>
#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace velmartool {

namespace {

// OpenImageIO writes a file through this proxy into the partial file. A failed write is recorded there
// and reported to the writer as done: on a write error libjpeg ends the process and the PNG writer
// carries on with success, so the outcome is taken from the partial file at commit instead. Not an
// IOFile: writers hand an IOFile's FILE* to their libraries, which would bypass the proxy.
class PartialFileProxy : public OIIO::Filesystem::IOProxy {
public:
    explicit PartialFileProxy(PartialFile& file) : IOProxy(file.path(), Write), file_(file) {}

    const char* proxytype() const override { return "partial file"; }
    size_t size() const override { return static_cast<size_t>(end_); }
    size_t write(const void* data, size_t size) override
    {
        pwrite(data, size, m_pos);
        m_pos += static_cast<int64_t>(size);
        return size;
    }
    size_t pwrite(const void* data, size_t size, int64_t offset) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!moveTo(offset, true) || std::fwrite(data, 1, size, file_.file()) != size)
            file_.writeFailed(errno);
        position_ = offset + static_cast<int64_t>(size);
        end_ = std::max(end_, position_);
        return size;
    }
    // The TIFF writer reads back what it wrote.
    size_t read(void* data, size_t size) override
    {
        const size_t done = pread(data, size, m_pos);
        m_pos += static_cast<int64_t>(done);
        return done;
    }
    size_t pread(void* data, size_t size, int64_t offset) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!moveTo(offset, false))
            return 0;
        const size_t done = std::fread(data, 1, size, file_.file());
        position_ = offset + static_cast<int64_t>(done);
        return done;
    }

private:
    // Seeks only when the writer jumps (an EXR's offset table) or turns from writing to reading or
    // back, which a stream needs between the two; a seek flushes the stream's buffer.
    bool moveTo(int64_t offset, bool writing)
    {
        if (offset == position_ && writing == writing_)
            return true;
        writing_ = writing;
        return fseeko(file_.file(), static_cast<off_t>(offset), SEEK_SET) == 0;
    }

    PartialFile& file_;
    std::mutex mutex_; // pread and pwrite may be called from several threads; guards the stream and the below
    int64_t position_ = 0;
    int64_t end_ = 0;
    bool writing_ = true;
};

} // namespace

Raster readImageFile(const std::string& path, int channels, std::uint64_t maxDecodedBytes)
{
    // Read through the file opened here, so OpenImageIO never opens the path itself. Destroyed in
    // reverse order: the reader, then the proxy, then the file.
    const InputFile opened = openImageInput(path);
    OIIO::Filesystem::IOFile proxy(opened.get(), OIIO::Filesystem::IOProxy::Read);
    auto input = OIIO::ImageInput::open(path, nullptr, &proxy);
    if (!input)
        throw std::runtime_error("cannot open image '" + path + "': " + OIIO::geterror());
    const OIIO::ImageSpec& spec = input->spec();
    // Refuse sizes no image of ours has, before allocating for them.
    if (spec.width <= 0 || spec.height <= 0 || spec.nchannels <= 0 || spec.width > 32768 || spec.height > 32768 ||
        spec.nchannels > 64)
        throw std::runtime_error("image '" + path + "' has an unsupported size");
    checkDecodedSize(path, static_cast<std::uint64_t>(spec.width), static_cast<std::uint64_t>(spec.height),
                     static_cast<std::uint64_t>(spec.nchannels), maxDecodedBytes);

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

void encodeImageFile(PartialFile& file, const PixelView& pixels, int integerBits)
{
    const std::string& path = file.path();
    const std::string ext = lowerExtension(path);
    OIIO::TypeDesc type = integerBits > 8 ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::UINT8;
    if (writesFloatSamples(path))
        type = OIIO::TypeDesc::FLOAT;
    else if (ext == "jpg" || ext == "jpeg")
        type = OIIO::TypeDesc::UINT8;

    // The proxy outlives the writer, which may still write while it is destroyed.
    PartialFileProxy proxy(file);
    auto output = OIIO::ImageOutput::create(path);
    if (!output)
        throw std::runtime_error("cannot write '" + path + "': " + OIIO::geterror());
    // JPEG has no alpha: write the colour channels only (the pixel stride stays the memory's).
    const int fileChannels = (ext == "jpg" || ext == "jpeg") && pixels.channels == 4 ? 3 : pixels.channels;
    OIIO::ImageSpec spec(pixels.width, pixels.height, fileChannels, type);
    if (fileChannels == 4)
        spec.alpha_channel = 3;
    if (!output->set_ioproxy(&proxy) || !output->open(path, spec))
        throw std::runtime_error("cannot write '" + path + "': " + output->geterror());

    OIIO::TypeDesc memoryType = OIIO::TypeDesc::FLOAT;
    switch (pixels.sample) {
    case PixelView::Sample::U8: memoryType = OIIO::TypeDesc::UINT8; break;
    case PixelView::Sample::U16: memoryType = OIIO::TypeDesc::UINT16; break;
    case PixelView::Sample::Half: memoryType = OIIO::TypeDesc::HALF; break;
    case PixelView::Sample::Float: break;
    }
    const auto pixelStride = static_cast<OIIO::stride_t>(memoryType.size() * pixels.channels);
    if (!output->write_image(memoryType, pixels.topRow, pixelStride, pixels.rowStride))
        throw std::runtime_error("cannot write '" + path + "': " + output->geterror());
    if (!output->close())
        throw std::runtime_error("cannot finish '" + path + "': " + output->geterror());
    // Write errors are the partial file's to report. A message a writer leaves after a whole write
    // (the TIFF writer's about an Exif directory it had nothing for) is no failure, and is dropped so
    // it is not printed when the writer goes away.
    output->geterror();
}

bool writesImageFormat(const std::string& path)
{
    const bool known = OIIO::ImageOutput::create(path) != nullptr;
    OIIO::geterror(); // the "no writer" message, said by the caller in its own words
    return known;
}

std::string writableFormats()
{
    return ".exr, .png, .tif, .jpg and the other types OpenImageIO writes";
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

void configureImageIO()
{
    OIIO::attribute("threads", 1);
    OIIO::attribute("exr_threads", static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

} // namespace velmartool
