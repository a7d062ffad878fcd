#include "BuiltinImageFiles.h"
#include "ImageFileBackEnd.h"
#include "InputFile.h"
#include "PartialFile.h"

#include <Imath/half.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace velmartool::builtin {

namespace {

constexpr std::array<unsigned char, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Sizes no image of ours has are refused before anything is allocated for them.
constexpr std::uint32_t kMaxSide = 32768;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The file's bytes, which count against the input budget like the pixels decoded from them.
std::vector<unsigned char> readWholeFile(const std::string& path, std::uint64_t maxBytes)
{
    const InputFile file = openImageInput(path);
    if (file.size() > (std::uint64_t{1} << 31))
        throw std::runtime_error("image '" + path + "' is too large");
    if (file.size() > maxBytes)
        throw std::runtime_error("image '" + path + "' is a file of " + byteSize(file.size()) + ", over the " +
                                 byteSize(maxBytes) + " input limit (--max-input-memory)");
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<std::size_t>(file.size()));
    unsigned char chunk[1 << 16];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) {
        if (bytes.size() + n > (std::size_t{1} << 31))
            throw std::runtime_error("image '" + path + "' is too large");
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (std::ferror(file.get()))
        throw std::runtime_error("cannot read image '" + path + "'");
    return bytes;
}

std::uint32_t bigEndian32(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void putBigEndian32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

template <typename T>
void putLittleEndian(std::vector<unsigned char>& out, T value)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T)); // the tool is built for little-endian machines only
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Integer samples to float as OpenImageIO converts them: the value times the reciprocal of the maximum.
template <typename T>
float toFloat(T v)
{
    constexpr float scale = 1.0f / static_cast<float>(std::numeric_limits<T>::max());
    return static_cast<float>(v) * scale;
}

// Float to integer samples as OpenImageIO converts them: scaled, rounded half away from zero, clamped.
template <typename T>
T fromFloat(float v)
{
    constexpr float top = static_cast<float>(std::numeric_limits<T>::max());
    float s = v * top;
    s += s < 0.0f ? -0.5f : 0.5f;
    return static_cast<T>(std::clamp(s, 0.0f, top));
}

// PNG stores colour unassociated from alpha; OpenImageIO hands it over associated and takes it back
// associated. It works on the stored integers (`top` 255 or 65535), and so do we, to give the same
// samples: colour * alpha / top on read, colour * top / alpha (at most top) on write, truncated.
// A file that declares a gamma other than 1 (a gAMA chunk without an sRGB chunk) is read with
// colour * (alpha / top)^gamma instead.
void associateAlpha(std::uint32_t* pixel, int channels, int alphaIndex, std::uint32_t top, float gamma)
{
    const std::uint32_t alpha = pixel[alphaIndex];
    if (gamma == 1.0f) {
        for (int c = 0; c < channels; ++c)
            if (c != alphaIndex)
                pixel[c] = pixel[c] * alpha / top;
        return;
    }
    const float weight = std::pow(static_cast<float>(alpha) * (1.0f / static_cast<float>(top)), gamma);
    for (int c = 0; c < channels; ++c)
        if (c != alphaIndex)
            pixel[c] = static_cast<std::uint32_t>(static_cast<float>(pixel[c]) * weight);
}

void unassociateAlpha(std::uint32_t* pixel, int channels, int alphaIndex, std::uint32_t top)
{
    const std::uint32_t alpha = pixel[alphaIndex];
    if (alpha == 0)
        return; // nothing to divide by: the colour is stored as it is
    for (int c = 0; c < channels; ++c)
        if (c != alphaIndex)
            pixel[c] = std::min(top, pixel[c] * top / alpha);
}

unsigned char paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<unsigned char>(a);
    return static_cast<unsigned char>(pb <= pc ? b : c);
}

// Undoes one row's filter in place; `up` is the row above, already unfiltered (null for the first).
void unfilterRow(unsigned char* row, const unsigned char* up, int filter, std::size_t rowBytes, std::size_t bpp,
                 const std::string& path)
{
    for (std::size_t i = 0; i < rowBytes; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = up ? up[i] : 0;
        const int c = up && i >= bpp ? up[i - bpp] : 0;
        switch (filter) {
        case 0: break;
        case 1: row[i] = static_cast<unsigned char>(row[i] + a); break;
        case 2: row[i] = static_cast<unsigned char>(row[i] + b); break;
        case 3: row[i] = static_cast<unsigned char>(row[i] + (a + b) / 2); break;
        case 4: row[i] = static_cast<unsigned char>(row[i] + paeth(a, b, c)); break;
        default: throw std::runtime_error("image '" + path + "' has an unknown PNG row filter");
        }
    }
}

// The image data of a PNG file, inflated a row at a time from its IDAT chunks where they lie in the
// file's bytes: only the rows decoded so far take memory, whatever the header claims.
class RowInflater {
public:
    RowInflater(const std::vector<unsigned char>& bytes, std::vector<std::pair<std::size_t, std::size_t>> chunks)
        : bytes_(bytes), chunks_(std::move(chunks))
    {
        ok_ = inflateInit(&stream_) == Z_OK;
    }
    ~RowInflater() { inflateEnd(&stream_); }
    RowInflater(const RowInflater&) = delete;
    RowInflater& operator=(const RowInflater&) = delete;

    // Fills `out` with the next `size` bytes; false when the data ends first or is damaged.
    bool read(unsigned char* out, std::size_t size) { return inflateInto(out, size) == size && ok_ && !failed_; }

    // The stream ends here, with nothing left over (a stream holding more than the image is damaged).
    bool endsHere()
    {
        unsigned char extra = 0;
        return inflateInto(&extra, 1) == 0 && ended_ && !failed_;
    }

private:
    std::size_t inflateInto(unsigned char* out, std::size_t size)
    {
        stream_.next_out = out;
        stream_.avail_out = static_cast<uInt>(size);
        while (ok_ && !ended_ && !failed_ && stream_.avail_out > 0) {
            if (stream_.avail_in == 0) {
                if (next_ == chunks_.size())
                    break;
                const auto [offset, length] = chunks_[next_++];
                stream_.next_in = const_cast<unsigned char*>(bytes_.data() + offset);
                stream_.avail_in = static_cast<uInt>(length);
                continue;
            }
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (result == Z_STREAM_END)
                ended_ = true;
            else if (result != Z_OK && result != Z_BUF_ERROR)
                failed_ = true;
        }
        return size - stream_.avail_out;
    }

    const std::vector<unsigned char>& bytes_;
    std::vector<std::pair<std::size_t, std::size_t>> chunks_; // offset and length of each IDAT's data
    std::size_t next_ = 0;
    z_stream stream_{};
    bool ok_ = false;
    bool ended_ = false;
    bool failed_ = false;
};

// A view's row (0 = top) as float samples, converted as OpenImageIO converts them.
void viewRow(const PixelView& view, int row, std::vector<float>& out)
{
    const std::size_t n = static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.channels);
    out.resize(n);
    const char* bytes = static_cast<const char*>(view.topRow) + static_cast<std::ptrdiff_t>(row) * view.rowStride;
    for (std::size_t i = 0; i < n; ++i) {
        switch (view.sample) {
        case PixelView::Sample::U8: out[i] = toFloat(static_cast<std::uint8_t>(bytes[i])); break;
        case PixelView::Sample::U16: {
            std::uint16_t v;
            std::memcpy(&v, bytes + i * sizeof v, sizeof v);
            out[i] = toFloat(v);
            break;
        }
        case PixelView::Sample::Half: {
            std::uint16_t v;
            std::memcpy(&v, bytes + i * sizeof v, sizeof v);
            Imath::half h;
            h.setBits(v);
            out[i] = static_cast<float>(h); // exact: every half is a float
            break;
        }
        case PixelView::Sample::Float: std::memcpy(&out[i], bytes + i * sizeof(float), sizeof(float)); break;
        }
    }
}

void checkShape(const std::string& path, const PixelView& view)
{
    if (!view.topRow || view.width <= 0 || view.height <= 0 ||
        (view.channels != 1 && view.channels != 3 && view.channels != 4))
        throw std::runtime_error("cannot write '" + path + "': unsupported image shape");
}

} // namespace

Raster readPng(const std::string& path, int channels, const InputMemory& budget)
{
    const std::vector<unsigned char> bytes = readWholeFile(path, budget.maxBytes);
    const auto bad = [&](const std::string& why) { return std::runtime_error("image '" + path + "': " + why); };
    if (bytes.size() < 8 || !std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin()))
        throw bad("not a PNG file (this build reads PNG images only)");

    std::uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = -1;
    std::vector<std::pair<std::size_t, std::size_t>> imageChunks;
    bool ended = false;
    // The colour chunks before the image data decide how alpha is associated, as libpng reports them to
    // OpenImageIO: a valid sRGB chunk means no gamma; else the first gAMA chunk of the right size gives
    // one, unless its value is out of libpng's range, which leaves none.
    bool imageData = false, srgb = false, gammaSeen = false;
    float gamma = 1.0f;
    for (std::size_t at = 8; !ended;) {
        if (bytes.size() - at < 12)
            throw bad("the PNG file is truncated");
        const std::uint32_t length = bigEndian32(&bytes[at]);
        if (length > bytes.size() - at - 12)
            throw bad("a PNG chunk runs past the end of the file");
        const unsigned char* type = &bytes[at + 4];
        const unsigned char* data = type + 4;
        const uLong crc = crc32(0, type, static_cast<uInt>(length + 4));
        if (crc != bigEndian32(data + length))
            throw bad("a PNG chunk fails its checksum");
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length != 13)
                throw bad("the PNG header has the wrong size");
            width = bigEndian32(data);
            height = bigEndian32(data + 4);
            bitDepth = data[8];
            colourType = data[9];
            if (data[10] != 0 || data[11] != 0)
                throw bad("unknown PNG compression or filter method");
            if (data[12] != 0)
                throw bad("interlaced PNG images are not supported by this build");
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            imageChunks.emplace_back(static_cast<std::size_t>(data - bytes.data()), std::size_t{length});
            imageData = true;
        } else if (std::memcmp(type, "sRGB", 4) == 0 && !imageData) {
            srgb = srgb || (length == 1 && data[0] < 4);
        } else if (std::memcmp(type, "gAMA", 4) == 0 && !imageData && length == 4 && !gammaSeen) {
            gammaSeen = true;
            const std::uint32_t stored = bigEndian32(data); // the file's gamma times 100000
            if (stored >= 16 && stored <= 625000000) {
                // Stored as OpenImageIO keeps it: the decoding exponent to two decimals.
                const float exponent = static_cast<float>(1.0 / (static_cast<double>(stored) * .00001));
                gamma = std::round(100.0f * exponent) / 100.0f;
            }
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        } else if (std::memcmp(type, "PLTE", 4) == 0 || colourType == 3) {
            throw bad("palette PNG images are not supported by this build");
        }
        at += 12 + std::size_t{length};
    }
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        throw bad("the image has an unsupported size");
    int fileChannels = 0;
    switch (colourType) {
    case 0: fileChannels = 1; break;
    case 2: fileChannels = 3; break;
    case 4: fileChannels = 2; break;
    case 6: fileChannels = 4; break;
    default: throw bad("unsupported PNG colour type " + std::to_string(colourType));
    }
    if (bitDepth != 8 && bitDepth != 16)
        throw bad("PNG images of " + std::to_string(bitDepth) + " bits per sample are not supported by this build");
    const std::size_t bytesPerSample = static_cast<std::size_t>(bitDepth) / 8;
    const std::size_t bpp = bytesPerSample * static_cast<std::size_t>(fileChannels);
    const std::size_t rowBytes = bpp * width;
    // The file's bytes are held while two rows are decoded at a time.
    checkInputMemory(path, width, height, static_cast<std::uint64_t>(fileChannels),
                     static_cast<std::uint64_t>(channels), bytes.size() + 2 * (rowBytes + 1), budget);

    Raster raster;
    raster.width = static_cast<int>(width);
    raster.height = static_cast<int>(height);
    raster.channels = channels;
    raster.encoding = Encoding::Srgb; // integer samples
    // Sized, not filled: a row's memory is committed when the row arrives.
    raster.samples.resize(static_cast<std::size_t>(width) * height * static_cast<std::size_t>(channels));
    const int alphaIndex = fileChannels == 2 || fileChannels == 4 ? fileChannels - 1 : -1;
    if (srgb)
        gamma = 1.0f;
    RowInflater data(bytes, std::move(imageChunks));
    std::vector<unsigned char> filtered(rowBytes + 1), previous(rowBytes + 1);
    std::uint32_t stored[4];
    float in[4];
    for (std::uint32_t fileY = 0; fileY < height; ++fileY) {
        if (!data.read(filtered.data(), filtered.size()))
            throw bad("the PNG image data is damaged or ends at row " + std::to_string(fileY) + " of " +
                      std::to_string(height));
        unsigned char* row = filtered.data() + 1;
        unfilterRow(row, fileY > 0 ? previous.data() + 1 : nullptr, filtered[0], rowBytes, bpp, path);
        const int y = raster.height - 1 - static_cast<int>(fileY);
        for (int x = 0; x < raster.width; ++x) {
            for (int c = 0; c < fileChannels; ++c) {
                const unsigned char* s =
                    row + static_cast<std::size_t>(x) * bpp + static_cast<std::size_t>(c) * bytesPerSample;
                stored[c] = bitDepth == 16 ? (std::uint32_t{s[0]} << 8) | s[1] : s[0];
            }
            if (alphaIndex >= 0)
                associateAlpha(stored, fileChannels, alphaIndex, bitDepth == 16 ? 65535 : 255, gamma);
            for (int c = 0; c < fileChannels; ++c)
                in[c] = bitDepth == 16 ? toFloat(static_cast<std::uint16_t>(stored[c]))
                                       : toFloat(static_cast<std::uint8_t>(stored[c]));
            storeFilePixel(in, fileChannels, alphaIndex, raster.at(x, y), channels);
        }
        filtered.swap(previous);
    }
    if (!data.endsHere())
        throw bad("the PNG image data is damaged or has the wrong size");
    return raster;
}

std::vector<unsigned char> encodePng(const std::string& path, const PixelView& pixels, int bits)
{
    checkShape(path, pixels);
    const bool wide = bits > 8;
    const std::size_t bytesPerSample = wide ? 2 : 1;
    const std::size_t rowSamples = static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.channels);
    const std::size_t rowBytes = rowSamples * bytesPerSample;
    std::vector<unsigned char> filtered;
    filtered.reserve((rowBytes + 1) * static_cast<std::size_t>(pixels.height));
    std::vector<float> row;
    std::vector<std::uint32_t> stored(rowSamples);
    for (int fy = 0; fy < pixels.height; ++fy) {
        filtered.push_back(0); // no filter
        viewRow(pixels, fy, row);
        for (std::size_t i = 0; i < rowSamples; ++i)
            stored[i] = wide ? fromFloat<std::uint16_t>(row[i]) : fromFloat<std::uint8_t>(row[i]);
        if (pixels.channels == 4)
            for (std::size_t i = 0; i < rowSamples; i += 4)
                unassociateAlpha(&stored[i], 4, 3, wide ? 65535 : 255);
        for (const std::uint32_t v : stored) {
            if (wide)
                filtered.push_back(static_cast<unsigned char>(v >> 8));
            filtered.push_back(static_cast<unsigned char>(v & 0xff));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, filtered.data(), static_cast<uLong>(filtered.size()), 6) != Z_OK)
        throw std::runtime_error("cannot compress '" + path + "'");
    packed.resize(packedSize);

    std::vector<unsigned char> out(kPngSignature.begin(), kPngSignature.end());
    const auto chunk = [&out](const char* type, const std::vector<unsigned char>& data) {
        putBigEndian32(out, static_cast<std::uint32_t>(data.size()));
        const std::size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        putBigEndian32(out,
                       static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(data.size() + 4))));
    };
    std::vector<unsigned char> header;
    putBigEndian32(header, static_cast<std::uint32_t>(pixels.width));
    putBigEndian32(header, static_cast<std::uint32_t>(pixels.height));
    header.push_back(wide ? 16 : 8);
    header.push_back(pixels.channels == 4 ? 6 : pixels.channels == 3 ? 2 : 0);
    header.insert(header.end(), {0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return out;
}

std::vector<unsigned char> encodeExr(const std::string& path, const PixelView& pixels)
{
    checkShape(path, pixels);
    // Channels are stored in name order; each maps to its place in the view's pixel.
    using Channels = std::vector<std::pair<const char*, int>>;
    const Channels channels = pixels.channels == 4   ? Channels{{"A", 3}, {"B", 2}, {"G", 1}, {"R", 0}}
                              : pixels.channels == 3 ? Channels{{"B", 2}, {"G", 1}, {"R", 0}}
                                                     : Channels{{"Y", 0}};
    std::vector<unsigned char> out = {0x76, 0x2f, 0x31, 0x01, 2, 0, 0, 0};
    const auto attribute = [&out](const char* name, const char* type, const std::vector<unsigned char>& value) {
        out.insert(out.end(), name, name + std::strlen(name) + 1);
        out.insert(out.end(), type, type + std::strlen(type) + 1);
        putLittleEndian<std::int32_t>(out, static_cast<std::int32_t>(value.size()));
        out.insert(out.end(), value.begin(), value.end());
    };
    std::vector<unsigned char> list;
    for (const auto& [name, index] : channels) {
        (void)index;
        list.insert(list.end(), name, name + std::strlen(name) + 1);
        putLittleEndian<std::int32_t>(list, 2); // FLOAT
        list.insert(list.end(), {0, 0, 0, 0});  // pLinear, reserved
        putLittleEndian<std::int32_t>(list, 1); // x sampling
        putLittleEndian<std::int32_t>(list, 1); // y sampling
    }
    list.push_back(0);
    std::vector<unsigned char> box;
    for (const std::int32_t v : {0, 0, pixels.width - 1, pixels.height - 1})
        putLittleEndian(box, v);
    std::vector<unsigned char> one, centre, none = {0};
    putLittleEndian(one, 1.0f);
    putLittleEndian(centre, 0.0f);
    putLittleEndian(centre, 0.0f);
    attribute("channels", "chlist", list);
    attribute("compression", "compression", none);
    attribute("dataWindow", "box2i", box);
    attribute("displayWindow", "box2i", box);
    attribute("lineOrder", "lineOrder", none);
    attribute("pixelAspectRatio", "float", one);
    attribute("screenWindowCenter", "v2f", centre);
    attribute("screenWindowWidth", "float", one);
    out.push_back(0);

    const std::size_t lineBytes = static_cast<std::size_t>(pixels.width) * channels.size() * 4;
    const std::size_t tableEnd = out.size() + static_cast<std::size_t>(pixels.height) * 8;
    for (int line = 0; line < pixels.height; ++line)
        putLittleEndian<std::uint64_t>(out, tableEnd + static_cast<std::size_t>(line) * (8 + lineBytes));
    std::vector<float> row;
    for (int line = 0; line < pixels.height; ++line) {
        putLittleEndian<std::int32_t>(out, line);
        putLittleEndian<std::int32_t>(out, static_cast<std::int32_t>(lineBytes));
        viewRow(pixels, line, row);
        for (const auto& [name, index] : channels) {
            (void)name;
            for (int x = 0; x < pixels.width; ++x)
                putLittleEndian(out, row[static_cast<std::size_t>(x) * static_cast<std::size_t>(pixels.channels) +
                                         static_cast<std::size_t>(index)]);
        }
    }
    return out;
}

void writeEncoded(PartialFile& file, const std::vector<unsigned char>& bytes)
{
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.file()) != bytes.size())
        file.writeFailed(errno);
}

void writePng(const std::string& path, const PixelView& pixels, int bits)
{
    PartialFile file(path);
    writeEncoded(file, encodePng(path, pixels, bits));
    file.commit();
}

void writeExr(const std::string& path, const PixelView& pixels)
{
    PartialFile file(path);
    writeEncoded(file, encodeExr(path, pixels));
    file.commit();
}

float srgbToLinear(float v)
{
    // Computed in double and rounded once, so every platform's maths library gives the same float.
    const double x = v;
    return static_cast<float>(x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4));
}

float linearToSrgb(float v)
{
    const double x = v;
    return static_cast<float>(x <= 0.0031308 ? x * 12.92 : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055);
}

void convertEncoding(Raster& raster, Encoding to)
{
    if (raster.encoding == to)
        return;
    raster.encoding = to;
    if (raster.channels < 3)
        return; // alpha and mattes are data, not colour
    float (*const convert)(float) = to == Encoding::Srgb ? linearToSrgb : srgbToLinear;
    const std::size_t pixels = static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height);
    for (std::size_t i = 0; i < pixels; ++i) {
        float* p = raster.samples.data() + i * static_cast<std::size_t>(raster.channels);
        // Colour without its alpha, as oiiotool converts it; a transparent pixel's colour as it is.
        const float alpha = raster.channels == 4 ? p[3] : 1.0f;
        const bool divide = alpha != 0.0f && alpha != 1.0f;
        for (int c = 0; c < 3; ++c)
            p[c] = divide ? convert(p[c] / alpha) * alpha : convert(p[c]);
    }
}

} // namespace velmartool::builtin
