// Image files through OpenImageIO: every format it knows, colours converted with its colour handling.
#include "ImageFileBackEnd.h"
#include "Raster.h"

#include <OpenImageIO/color.h>
#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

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

// How many threads can be started now, up to `wanted`: each is started and kept waiting until the count
// is known, so the process limit is met the way a pool meets it.
int startableThreads(int wanted)
{
    std::mutex mutex;
    std::condition_variable released;
    bool done = false; // guarded by `mutex`
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(wanted));
    for (int i = 0; i < wanted; ++i) {
        try {
            threads.emplace_back([&] {
                std::unique_lock<std::mutex> lock(mutex);
                released.wait(lock, [&] { return done; });
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    released.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    return static_cast<int>(threads.size());
}

// Sets OpenEXR's pool to `threads` (-1: none) and starts it now: OpenImageIO applies "exr_threads" when
// it next opens an EXR file, so one is opened in memory. False when the pool's threads did not start.
bool startExrPool(int threads)
{
    OIIO::attribute("exr_threads", threads);
    try {
        OIIO::Filesystem::IOVecOutput memory;
        auto output = OIIO::ImageOutput::create("pool.exr");
        if (!output || !output->set_ioproxy(&memory))
            return false;
        const bool opened = output->open("pool.exr", OIIO::ImageSpec(1, 1, 1, OIIO::TypeDesc::HALF));
        output->geterror();
        return opened;
    } catch (const std::system_error&) {
        return false;
    }
}

// What a decoder holds for the whole image before it hands over its first row, from the file's first
// bytes: a progressive JPEG's coefficients (two bytes per sample of each component, as libjpeg keeps
// them) and an interlaced PNG's pixels (OpenImageIO reads those whole). 0 for files decoded row by
// row. Reads from the start of `file` and goes back there.
struct WholeImageDecode {
    std::uint64_t width = 0, height = 0, channels = 0;
    std::uint64_t bytes = 0;
};

WholeImageDecode wholeImageDecode(std::FILE* file)
{
    unsigned char head[1 << 16];
    const std::size_t size = std::fread(head, 1, sizeof head, file);
    std::rewind(file);
    const auto big16 = [&](std::size_t at) { return std::uint64_t{head[at]} << 8 | head[at + 1]; };
    const auto big32 = [&](std::size_t at) { return big16(at) << 16 | big16(at + 2); };
    WholeImageDecode decode;
    if (size >= 29 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(head + 12, "IHDR", 4) == 0) {
        if (head[28] == 0) // not interlaced
            return decode;
        // Channels by colour type; a palette reads as RGB.
        static const std::uint64_t channelsOf[] = {1, 0, 3, 3, 2, 0, 4};
        const unsigned colourType = head[25];
        decode.width = big32(16);
        decode.height = big32(20);
        // Larger sides are refused once the file is open, before any pixel is read.
        if (decode.width > 32768 || decode.height > 32768)
            return {};
        decode.channels = colourType < 7 ? channelsOf[colourType] : 0;
        decode.bytes = decode.width * decode.height * decode.channels * (head[24] == 16 ? 2 : 1);
        return decode;
    }
    if (size < 4 || head[0] != 0xff || head[1] != 0xd8)
        return decode;
    // The JPEG's markers up to its frame header (SOFn); a header past the first 64 KiB is not looked for.
    for (std::size_t at = 2; at + 4 <= size && head[at] == 0xff;) {
        const unsigned marker = head[at + 1];
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame && at + 10 <= size) {
            const bool progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
            if (progressive) {
                decode.height = big16(at + 5);
                decode.width = big16(at + 7);
                decode.channels = head[at + 9];
                // Blocks of 8 x 8, 64 coefficients of 2 bytes each.
                decode.bytes = (decode.width + 7) / 8 * ((decode.height + 7) / 8) * 128 * decode.channels;
            }
            return decode;
        }
        at += 2 + big16(at + 2);
    }
    return decode;
}

} // namespace

Raster readImageFile(const std::string& path, int channels, const InputMemory& budget)
{
    // Read through the file opened here, so OpenImageIO never opens the path itself. Destroyed in
    // reverse order: the reader, then the proxy, then the file.
    const InputFile opened = openImageInput(path);
    // A decoder that holds the whole image does so while it opens: its share is counted first.
    const WholeImageDecode whole = wholeImageDecode(opened.get());
    if (whole.bytes > 0)
        checkInputMemory(path, whole.width, whole.height, whole.channels, static_cast<std::uint64_t>(channels),
                         whole.bytes, budget);
    OIIO::Filesystem::IOFile proxy(opened.get(), OIIO::Filesystem::IOProxy::Read);
    auto input = OIIO::ImageInput::open(path, nullptr, &proxy);
    if (!input)
        throw std::runtime_error("cannot open image '" + path + "': " + OIIO::geterror());
    const OIIO::ImageSpec& spec = input->spec();
    // Refuse sizes no image of ours has, before allocating for them.
    if (spec.width <= 0 || spec.height <= 0 || spec.nchannels <= 0 || spec.width > 32768 || spec.height > 32768 ||
        spec.nchannels > 64 || spec.tile_height < 0 || spec.tile_height > 32768)
        throw std::runtime_error("image '" + path + "' has an unsupported size");
    const int fileChannels = spec.nchannels;
    const auto width = static_cast<std::size_t>(spec.width);
    // Rows are decoded a band at a time: a tiled file's tile rows, else 16 scanlines (a read per row
    // costs a fifth more), so a file that runs out is caught in the band that lacks rows.
    const int bandRows = spec.tile_height > 0 ? spec.tile_height : 16;
    const std::uint64_t bandBytes = static_cast<std::uint64_t>(bandRows) * width * fileChannels * sizeof(float);
    checkInputMemory(path, static_cast<std::uint64_t>(spec.width), static_cast<std::uint64_t>(spec.height),
                     static_cast<std::uint64_t>(fileChannels), static_cast<std::uint64_t>(channels),
                     bandBytes + whole.bytes, budget);

    Raster raster;
    raster.width = spec.width;
    raster.height = spec.height;
    raster.channels = channels;
    raster.encoding = spec.format.is_floating_point() ? Encoding::SceneLinear : Encoding::Srgb;
    // Sized, not filled: a row's memory is committed when the row arrives.
    raster.samples.resize(width * static_cast<std::size_t>(raster.height) * channels);
    const int alphaIndex = spec.alpha_channel >= 0 ? spec.alpha_channel : (fileChannels == 4 ? 3 : -1);
    Samples band(static_cast<std::size_t>(bandRows) * width * fileChannels); // unset, as the raster
    for (int top = 0; top < spec.height; top += bandRows) {
        const int rows = std::min(bandRows, spec.height - top);
        // Readers that run out of data (JPEG) fill the row and say so only through the error.
        // A tiled file is read by its tiles (its reader's read_scanlines divides by zero on one).
        const bool read = spec.tile_width > 0 ? input->read_tiles(0, 0, spec.x, spec.x + spec.width, spec.y + top,
                                                                  spec.y + top + rows, spec.z, spec.z + 1, 0,
                                                                  fileChannels, OIIO::TypeDesc::FLOAT, band.data())
                                              : input->read_scanlines(0, 0, spec.y + top, spec.y + top + rows, 0, 0,
                                                                      fileChannels, OIIO::TypeDesc::FLOAT, band.data());
        if (!read || input->has_error()) {
            std::string reason;
            for (const char c : input->geterror())
                reason += c == '\n' ? std::string("; ") : std::string(1, c);
            while (reason.size() >= 2 && reason.compare(reason.size() - 2, 2, "; ") == 0)
                reason.resize(reason.size() - 2);
            throw std::runtime_error("cannot read image '" + path + "' at rows " + std::to_string(top) + " to " +
                                     std::to_string(top + rows - 1) + " of " + std::to_string(spec.height) + ": " +
                                     (reason.empty() ? std::string("the file ends early") : reason));
        }
        // The file's top row is the raster's last.
        for (int r = 0; r < rows; ++r) {
            const float* in = band.data() + static_cast<std::size_t>(r) * width * fileChannels;
            const int y = raster.height - 1 - (top + r);
            for (int x = 0; x < raster.width; ++x)
                storeFilePixel(in + static_cast<std::size_t>(x) * fileChannels, fileChannels, alphaIndex,
                               raster.at(x, y), channels);
        }
    }
    input->close();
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
    // OpenImageIO sizes its pool from this variable when the pool is first made, which the "threads"
    // attribute does before it shrinks it: under a low process limit the threads it could not start
    // hung it. One thread: its pool keeps one worker.
    setenv("OPENIMAGEIO_THREADS", "1", 1);
    try {
        OIIO::attribute("threads", 1);
    } catch (const std::system_error& e) {
        throw std::runtime_error(std::string("cannot start a thread for reading and writing images (") + e.what() +
                                 "): the process limit on threads (ulimit -u) is reached");
    }
    // OpenEXR's pool takes half the threads that can start now (the render's pool and the writers need
    // the rest), up to one per core; fewer when they do not start, and none (files compressed on their
    // writers' threads) when not even one does.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int threads = std::min(cores, startableThreads(2 * cores) / 2); threads > 0; threads /= 2)
        if (startExrPool(threads))
            return;
    startExrPool(-1);
}

} // namespace velmartool
