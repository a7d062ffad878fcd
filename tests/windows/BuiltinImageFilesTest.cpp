// The tool's own image files (the Windows build's only ones) against OpenImageIO (the Linux build's):
// the same file must become the same raster, and the same raster the same stored samples, or the two
// builds' renders could not be compared bit for bit.
#include "BuiltinImageFiles.h"
#include "Raster.h"

#include "../tool/ClaimedSizePng.h"

#include <OpenImageIO/imageio.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;


class BuiltinImageFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("velmar-builtin-images-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// Two float arrays (a raster's samples, a file's) hold the same bits.
template <class A, class B>
bool sameBits(const A& a, const B& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Stored samples as OpenImageIO reads them, in the file's own integer type.
template <typename T>
std::vector<T> storedSamples(const fs::path& path, OIIO::TypeDesc type, int& channels)
{
    auto in = OIIO::ImageInput::open(path.string());
    if (!in)
        return {};
    channels = in->spec().nchannels;
    std::vector<T> samples(static_cast<std::size_t>(in->spec().width) * in->spec().height * channels);
    if (!in->read_image(0, 0, 0, channels, type, samples.data()))
        return {};
    return samples;
}

// Values around every rounding edge of both integer depths, out of range, and negative.
velmartool::Raster edgeRaster(int channels)
{
    std::vector<float> values = {0.0f, 1.0f, -0.25f, 1.75f, 0.5f, 0.1f, 0.2f, 0.3f, 1e-9f, -1e-9f};
    for (int v = 0; v < 256; v += 17) {
        values.push_back((static_cast<float>(v) + 0.5f) / 255.0f);
        values.push_back(std::nextafter((static_cast<float>(v) + 0.5f) / 255.0f, 0.0f));
    }
    for (int v = 0; v < 65536; v += 4099) {
        values.push_back((static_cast<float>(v) + 0.5f) / 65535.0f);
        values.push_back(std::nextafter((static_cast<float>(v) + 0.5f) / 65535.0f, 2.0f));
    }
    velmartool::Raster r;
    r.channels = channels;
    r.width = 7;
    r.height = static_cast<int>(values.size());
    r.samples.resize(static_cast<std::size_t>(r.width) * r.height * channels);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            for (int c = 0; c < channels; ++c)
                r.at(x, y)[c] = values[static_cast<std::size_t>((y + x + c) % r.height)];
    return r;
}

TEST_F(BuiltinImageFiles, PlatePngFilesReadAsOpenImageIOReadsThem)
{
    // 16-bit RGBA plate, 8-bit RGB id map and texture, each into four and one channels.
    const fs::path plates = fs::path(VELMAR_TEST_DATA_DIR) / "plates";
    ASSERT_TRUE(fs::exists(plates / "plate_0001.png")) << "no plates in " << plates;
    for (const char* name : {"plate_0001.png", "plate_0075.png", "objid_0050.png", "texture_grid.png"})
        for (int channels : {4, 1}) {
            SCOPED_TRACE(std::string(name) + ", " + std::to_string(channels) + " channel(s)");
            const velmartool::Raster expected = velmartool::readImageFile((plates / name).string(), channels);
            const velmartool::Raster actual = velmartool::builtin::readPng((plates / name).string(), channels);
            ASSERT_EQ(actual.width, expected.width);
            ASSERT_EQ(actual.height, expected.height);
            EXPECT_TRUE(sameBits(actual.samples, expected.samples));
        }
}

TEST_F(BuiltinImageFiles, PngWritesStoreTheSamplesOpenImageIOStores)
{
    for (int channels : {4, 1})
        for (int bits : {8, 16}) {
            SCOPED_TRACE(std::to_string(channels) + " channel(s), " + std::to_string(bits) + " bits");
            const velmartool::Raster raster = edgeRaster(channels);
            const fs::path ours = dir_ / "ours.png", theirs = dir_ / "theirs.png";
            velmartool::builtin::writePng(ours.string(), velmartool::viewOf(raster), bits);
            velmartool::writeImageFile(theirs.string(), raster, bits);
            int oursChannels = 0, theirsChannels = 0;
            if (bits == 16) {
                EXPECT_EQ(storedSamples<std::uint16_t>(ours, OIIO::TypeDesc::UINT16, oursChannels),
                          storedSamples<std::uint16_t>(theirs, OIIO::TypeDesc::UINT16, theirsChannels));
            } else {
                EXPECT_EQ(storedSamples<std::uint8_t>(ours, OIIO::TypeDesc::UINT8, oursChannels),
                          storedSamples<std::uint8_t>(theirs, OIIO::TypeDesc::UINT8, theirsChannels));
            }
            EXPECT_EQ(oursChannels, channels);
            EXPECT_EQ(theirsChannels, channels);
            // And back: our reader gives what OpenImageIO's gives for the same file.
            EXPECT_TRUE(sameBits(velmartool::builtin::readPng(ours.string(), channels).samples,
                                 velmartool::readImageFile(ours.string(), channels).samples));
        }
}

std::string bigEndian32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// One PNG chunk: length, type, data, checksum.
std::string pngChunk(const std::string& type, const std::string& data)
{
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return bigEndian32(static_cast<std::uint32_t>(data.size())) + body + bigEndian32(static_cast<std::uint32_t>(crc));
}

// A PNG file of stored samples exactly as given (colour unassociated, as PNG keeps it), written
// here rather than by either back end; `colourChunks` are whole chunks put before the image data.
std::string pngBytes(int width, int height, int bits, int channels, const std::vector<std::uint16_t>& samples,
                     const std::string& colourChunks = "")
{
    std::string rows;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (i % (static_cast<std::size_t>(width) * channels) == 0)
            rows += '\0'; // no row filter
        if (bits == 16)
            rows += static_cast<char>(samples[i] >> 8);
        rows += static_cast<char>(samples[i] & 0xff);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
             static_cast<uLong>(rows.size()));
    packed.resize(packedSize);
    const char colourType = channels == 4 ? 6 : channels == 2 ? 4 : channels == 3 ? 2 : 0;
    std::string header =
        bigEndian32(static_cast<std::uint32_t>(width)) + bigEndian32(static_cast<std::uint32_t>(height));
    header += {static_cast<char>(bits), colourType, 0, 0, 0};
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header) + colourChunks + pngChunk("IDAT", packed) +
           pngChunk("IEND", "");
}

// Every 8-bit (colour, alpha) pair, and for 16 bits every alpha against a spread of colours and every
// 17th colour against a spread of alphas; grey+alpha files too.
struct AlphaPlate {
    int width, height, bits, channels;
    std::vector<std::uint16_t> samples;
};

std::vector<AlphaPlate> alphaPlates()
{
    std::vector<AlphaPlate> plates;
    AlphaPlate all8{256, 256, 8, 4, {}};
    for (int alpha = 0; alpha < 256; ++alpha)
        for (int v = 0; v < 256; ++v)
            all8.samples.insert(all8.samples.end(),
                                {static_cast<std::uint16_t>(v), static_cast<std::uint16_t>(255 - v),
                                 static_cast<std::uint16_t>(v ^ 0x55), static_cast<std::uint16_t>(alpha)});
    plates.push_back(all8);

    std::mt19937 random(17);
    std::vector<std::uint16_t> spread = {0,     1,     2,     127,   128,   255,   256,  257,
                                         32767, 32768, 32769, 65279, 65280, 65534, 65535};
    while (spread.size() < 24)
        spread.push_back(static_cast<std::uint16_t>(random()));
    AlphaPlate everyAlpha{4096, 16 * static_cast<int>(spread.size()), 16, 4, {}};
    for (std::uint16_t v : spread)
        for (int alpha = 0; alpha < 65536; ++alpha)
            everyAlpha.samples.insert(everyAlpha.samples.end(),
                                      {v, static_cast<std::uint16_t>(65535 - v), static_cast<std::uint16_t>(v * 7 + 13),
                                       static_cast<std::uint16_t>(alpha)});
    plates.push_back(everyAlpha);
    AlphaPlate everyColour{3856, static_cast<int>(spread.size()), 16, 4, {}};
    for (std::uint16_t alpha : spread)
        for (int v = 0; v < 65536; v += 17)
            everyColour.samples.insert(everyColour.samples.end(),
                                       {static_cast<std::uint16_t>(v), static_cast<std::uint16_t>(65535 - v),
                                        static_cast<std::uint16_t>(v * 7 + 13), alpha});
    plates.push_back(everyColour);

    for (int bits : {8, 16}) {
        AlphaPlate grey{64, 64, bits, 2, {}};
        const int top = bits == 8 ? 255 : 65535;
        for (int i = 0; i < 64 * 64; ++i)
            grey.samples.insert(grey.samples.end(), {static_cast<std::uint16_t>(i * 97 % (top + 1)),
                                                     static_cast<std::uint16_t>(i * 13 % (top + 1))});
        plates.push_back(grey);
    }
    return plates;
}

TEST_F(BuiltinImageFiles, PngAlphaIsAssociatedAsOpenImageIOAssociatesIt)
{
    // The colour chunks that decide how: none, sRGB, a gamma of 1, of 2.2 and of 2, sRGB over a gamma,
    // a gamma libpng refuses, a second gamma after the first.
    const auto gama = [](std::uint32_t v) { return pngChunk("gAMA", bigEndian32(v)); };
    const std::string srgb = pngChunk("sRGB", std::string(1, '\0'));
    const std::vector<std::pair<const char*, std::string>> chunks = {
        {"no colour chunk", ""},
        {"sRGB", srgb},
        {"gamma 1", gama(100000)},
        {"gamma 2.2", gama(45455)},
        {"gamma 2", gama(50000)},
        {"gamma then sRGB", gama(45455) + srgb},
        {"gamma out of range", gama(5) + gama(50000)},
        {"two gammas", gama(50000) + gama(100000)},
    };
    const std::vector<AlphaPlate> plates = alphaPlates();
    const fs::path path = dir_ / "alpha.png";
    for (const auto& [what, colourChunks] : chunks)
        for (const AlphaPlate& plate : plates) {
            // The large 16-bit plates without a colour chunk and with a gamma, in colour only (a one-channel
            // raster takes the alpha, which association leaves alone); the small ones in every way.
            const bool large = plate.samples.size() > 1000000;
            if (large && !colourChunks.empty() && std::string(what) != "gamma 2.2")
                continue;
            std::ofstream(path, std::ios::binary)
                << pngBytes(plate.width, plate.height, plate.bits, plate.channels, plate.samples, colourChunks);
            for (int channels : {4, 1}) {
                if (large && channels == 1)
                    continue;
                SCOPED_TRACE(std::string(what) + ", " + std::to_string(plate.bits) + " bits, " +
                             std::to_string(plate.channels) + " channels in the file, " + std::to_string(channels) +
                             " in the raster");
                const velmartool::Raster expected = velmartool::readImageFile(path.string(), channels);
                const velmartool::Raster actual = velmartool::builtin::readPng(path.string(), channels);
                ASSERT_EQ(actual.samples.size(), expected.samples.size());
                EXPECT_TRUE(sameBits(actual.samples, expected.samples));
            }
        }
    // Associated, not as stored: 200 * 128 / 255 = 100.4 becomes 100 (and each level a float as
    // OpenImageIO makes it, the level times 1/255).
    std::ofstream(path, std::ios::binary) << pngBytes(1, 1, 8, 4, {200, 100, 50, 128});
    const velmartool::Raster one = velmartool::builtin::readPng(path.string(), 4);
    const float level = 1.0f / 255.0f;
    EXPECT_EQ(one.samples, (velmartool::Samples{100 * level, 50 * level, 25 * level, 128 * level}));
}

TEST_F(BuiltinImageFiles, PngWritesUnassociateAlphaAsOpenImageIODoes)
{
    // Colour over alpha in every relation: below, equal, above it (the division clamps), alpha 0, and
    // samples out of range.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> sample(-0.1f, 1.1f);
    velmartool::Raster raster;
    raster.width = 256;
    raster.height = 64;
    raster.channels = 4;
    raster.samples.resize(static_cast<std::size_t>(raster.width) * raster.height * 4);
    for (std::size_t p = 0; p < raster.samples.size() / 4; ++p) {
        float* px = &raster.samples[p * 4];
        px[3] = p % 7 == 0 ? 0.0f : p % 11 == 0 ? 1.0f : sample(random);
        for (int c = 0; c < 3; ++c)
            px[c] = p % 3 == 0 ? px[3] * sample(random) : sample(random);
    }
    for (int bits : {8, 16}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const fs::path ours = dir_ / "ours.png", theirs = dir_ / "theirs.png";
        velmartool::builtin::writePng(ours.string(), velmartool::viewOf(raster), bits);
        velmartool::writeImageFile(theirs.string(), raster, bits);
        // Read back unassociated, the samples as stored.
        const auto stored = [](const fs::path& path) {
            OIIO::ImageSpec config;
            config.attribute("oiio:UnassociatedAlpha", 1);
            auto in = OIIO::ImageInput::open(path.string(), &config);
            std::vector<std::uint16_t> samples;
            if (!in)
                return samples;
            samples.resize(static_cast<std::size_t>(in->spec().width) * in->spec().height * in->spec().nchannels);
            in->read_image(0, 0, 0, in->spec().nchannels, OIIO::TypeDesc::UINT16, samples.data());
            return samples;
        };
        const std::vector<std::uint16_t> oursStored = stored(ours);
        ASSERT_EQ(oursStored.size(), raster.samples.size());
        EXPECT_EQ(oursStored, stored(theirs));
        EXPECT_TRUE(sameBits(velmartool::builtin::readPng(ours.string(), 4).samples,
                             velmartool::readImageFile(theirs.string(), 4).samples));
    }
}

TEST_F(BuiltinImageFiles, ExrWritesKeepEveryFloatBit)
{
    for (int channels : {4, 1}) {
        SCOPED_TRACE(std::to_string(channels) + " channel(s)");
        velmartool::Raster raster = edgeRaster(channels);
        raster.samples[1] = std::numeric_limits<float>::denorm_min();
        raster.samples[2] = -std::numeric_limits<float>::max();
        const fs::path path = dir_ / "ours.exr";
        velmartool::builtin::writeExr(path.string(), velmartool::viewOf(raster));
        int stored = 0;
        const std::vector<float> back = storedSamples<float>(path, OIIO::TypeDesc::FLOAT, stored);
        ASSERT_EQ(stored, channels);
        // Files hold the top row first.
        std::vector<float> expected;
        for (int y = raster.height - 1; y >= 0; --y)
            expected.insert(expected.end(), raster.at(0, y), raster.at(0, y) + raster.width * channels);
        EXPECT_TRUE(sameBits(back, expected));
    }
}

// Host images as the tool writes them straight from memory: bottom row first (a negative row stride),
// in every sample type the host makes, with and without alpha.
TEST_F(BuiltinImageFiles, ImageMemoryOfEverySampleTypeIsStoredAsOpenImageIOStoresIt)
{
    constexpr int width = 5, height = 3;
    // Halves around the type's edges: subnormals, the largest finite, negatives, 1 and 1/3.
    const std::vector<std::uint16_t> halfBits = {0x0000, 0x0001, 0x03ff, 0x0400, 0x3555, 0x3c00,
                                                 0x7bff, 0x8001, 0xc000, 0x3800, 0x2e66, 0x1234};
    for (int channels : {3, 4})
        for (velmartool::PixelView::Sample sample :
             {velmartool::PixelView::Sample::U8, velmartool::PixelView::Sample::U16,
              velmartool::PixelView::Sample::Half, velmartool::PixelView::Sample::Float}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, sample type " +
                         std::to_string(static_cast<int>(sample)));
            const std::size_t size = sample == velmartool::PixelView::Sample::U8      ? 1
                                     : sample == velmartool::PixelView::Sample::Float ? 4
                                                                                      : 2;
            const std::size_t rowBytes = size * width * channels + 8; // padded rows, as a host may give
            std::vector<unsigned char> memory(rowBytes * height);
            for (std::size_t i = 0; i < memory.size(); i += size) {
                const std::size_t n = i / size;
                if (sample == velmartool::PixelView::Sample::Half) {
                    std::memcpy(&memory[i], &halfBits[n % halfBits.size()], 2);
                } else if (sample == velmartool::PixelView::Sample::Float) {
                    const float v = static_cast<float>(n % 23) / 19.0f - 0.1f;
                    std::memcpy(&memory[i], &v, 4);
                } else {
                    for (std::size_t b = 0; b < size; ++b)
                        memory[i + b] = static_cast<unsigned char>(n * 37 + b * 101);
                }
            }
            velmartool::PixelView view;
            view.sample = sample;
            view.width = width;
            view.height = height;
            view.channels = channels;
            view.topRow = memory.data() + (height - 1) * rowBytes;
            view.rowStride = -static_cast<std::ptrdiff_t>(rowBytes);

            for (int bits : {8, 16}) {
                SCOPED_TRACE(std::to_string(bits) + " bits");
                const fs::path ours = dir_ / "ours.png", theirs = dir_ / "theirs.png";
                velmartool::builtin::writePng(ours.string(), view, bits);
                velmartool::writeImageFile(theirs.string(), view, bits);
                int oursChannels = 0, theirsChannels = 0;
                EXPECT_EQ(storedSamples<std::uint16_t>(ours, OIIO::TypeDesc::UINT16, oursChannels),
                          storedSamples<std::uint16_t>(theirs, OIIO::TypeDesc::UINT16, theirsChannels));
                EXPECT_EQ(oursChannels, channels);
            }
            const fs::path ours = dir_ / "ours.exr", theirs = dir_ / "theirs.exr";
            velmartool::builtin::writeExr(ours.string(), view);
            velmartool::writeImageFile(theirs.string(), view, 16);
            int oursChannels = 0, theirsChannels = 0;
            EXPECT_TRUE(sameBits(storedSamples<float>(ours, OIIO::TypeDesc::FLOAT, oursChannels),
                                 storedSamples<float>(theirs, OIIO::TypeDesc::FLOAT, theirsChannels)));
            EXPECT_EQ(oursChannels, channels);
        }
}

TEST_F(BuiltinImageFiles, SrgbConversionIsTheStandardFormula)
{
    // Values of the IEC 61966-2-1 curve worked out by hand: the linear segment's end, mid grey, 0 and 1.
    struct Point {
        float linear, srgb;
    };
    const std::vector<Point> points = {{0.0f, 0.0f},        {1.0f, 1.0f},       {0.0031308f, 0.0404500f},
                                       {0.18f, 0.4613561f}, {0.2140411f, 0.5f}, {0.001f, 0.01292f}};
    for (const Point& p : points) {
        EXPECT_NEAR(velmartool::builtin::linearToSrgb(p.linear), p.srgb, 2e-6f) << p.linear;
        EXPECT_NEAR(velmartool::builtin::srgbToLinear(p.srgb), p.linear, 2e-6f) << p.srgb;
    }

    // Whole rasters: colour without its alpha, as OpenImageIO's conversion does it (a transparent pixel's
    // colour as it is); alpha untouched; a one-channel raster is data.
    velmartool::Raster ours;
    ours.width = 4;
    ours.height = 1;
    ours.channels = 4;
    ours.encoding = velmartool::Encoding::SceneLinear;
    ours.samples = {0.18f, 0.5f, 1.0f, 1.0f, 0.09f, 0.25f, 0.5f, 0.5f, 0.3f, 0.2f, 0.1f, 0.0f, 2.0f, 0.0f, 0.01f, 1.0f};
    velmartool::Raster theirs = ours;
    velmartool::builtin::convertEncoding(ours, velmartool::Encoding::Srgb);
    velmartool::convertEncoding(theirs, velmartool::Encoding::Srgb);
    EXPECT_EQ(ours.encoding, velmartool::Encoding::Srgb);
    EXPECT_NEAR(ours.samples[4], 0.5f * velmartool::builtin::linearToSrgb(0.18f), 1e-7f);
    for (std::size_t i = 0; i < ours.samples.size(); ++i)
        EXPECT_NEAR(ours.samples[i], theirs.samples[i], 1e-5f) << "sample " << i;
    EXPECT_EQ(ours.samples[8], velmartool::builtin::linearToSrgb(0.3f)); // alpha 0
    EXPECT_EQ(ours.samples[7], 0.5f);                                    // alpha itself

    velmartool::Raster matte;
    matte.width = 1;
    matte.height = 1;
    matte.channels = 1;
    matte.encoding = velmartool::Encoding::SceneLinear;
    matte.samples = {0.18f};
    velmartool::builtin::convertEncoding(matte, velmartool::Encoding::Srgb);
    EXPECT_EQ(matte.samples[0], 0.18f);
}

TEST_F(BuiltinImageFiles, DamagedPngFilesAreRefusedWithTheirReason)
{
    velmartool::Raster raster = edgeRaster(4);
    const fs::path good = dir_ / "good.png";
    velmartool::builtin::writePng(good.string(), velmartool::viewOf(raster), 16);
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    struct Damage {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    std::string badCrc = bytes;
    badCrc[40] = static_cast<char>(badCrc[40] ^ 0x55); // inside the image data
    std::string hugeWidth = bytes;
    hugeWidth[16] = 0x7f; // IHDR width, with the checksum left as it was
    std::string lyingLength = bytes;
    lyingLength[33] = 0x7f; // IDAT length far past the end of the file
    const std::vector<Damage> cases = {
        {"empty", "", "not a PNG file"},
        {"not a PNG", "GIF89a and more bytes", "not a PNG file"},
        {"cut after the header", bytes.substr(0, 33), "truncated"},
        {"cut in the image data", bytes.substr(0, bytes.size() / 2), "past the end"},
        {"damaged image data", badCrc, "checksum"},
        {"changed header", hugeWidth, "checksum"},
        {"chunk longer than the file", lyingLength, "past the end"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        const fs::path path = dir_ / "damaged.png";
        std::ofstream(path, std::ios::binary) << d.bytes;
        try {
            velmartool::builtin::readPng(path.string(), 4);
            ADD_FAILURE() << "read without an error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(d.reason), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(velmartool::builtin::readPng((dir_ / "missing.png").string(), 4), std::runtime_error);
}

TEST_F(BuiltinImageFiles, APngTooLargeToDecodeIsRefusedFromItsHeader)
{
    // A few dozen bytes that claim 32768 x 32768 RGBA at 16 bits: 16 GiB of float samples.
    const fs::path huge = dir_ / "huge.png";
    pngfixture::writeClaimedSizePng(huge, 32768, 32768, 16, 6);
    try {
        velmartool::builtin::readPng(huge.string(), 4);
        ADD_FAILURE() << "read without an error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "image '" + huge.string() +
                                             "' is 32768x32768 with 4 channels: 16 GiB to read and hold, over the 4 "
                                             "GiB input limit (--max-input-memory)");
    }
    // The limit is the caller's and counts what it holds besides, the raster, the file's bytes and two
    // rows being decoded; an image of exactly that size is read.
    velmartool::Raster raster = edgeRaster(4);
    const fs::path small = dir_ / "small.png";
    velmartool::builtin::writePng(small.string(), velmartool::viewOf(raster), 8);
    const std::uint64_t pixels = static_cast<std::uint64_t>(raster.width) * raster.height;
    const std::uint64_t held = 3; // bytes per pixel the caller keeps
    const std::uint64_t bytes = pixels * (4 * sizeof(float) + held) + fs::file_size(small) + 2 * (raster.width * 4 + 1);
    EXPECT_THROW(velmartool::builtin::readPng(small.string(), 4, {bytes - 1, held}), std::runtime_error);
    EXPECT_EQ(velmartool::builtin::readPng(small.string(), 4, {bytes, held}).width, raster.width);
    // A file larger than the limit is not read in.
    try {
        velmartool::builtin::readPng(small.string(), 4, fs::file_size(small) - 1);
        ADD_FAILURE() << "read without an error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("' is a file of "), std::string::npos) << e.what();
    }
}

// Memory this process has held at its peak, in KiB.
long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(BuiltinImageFiles, APngWhoseDataEndsBeforeItsRowsFailsAtTheFirstMissingRow)
{
    // Within the limit but a lie: 16384 x 16384 RGBA (4 GiB as floats) over one byte of image data.
    // The raster is sized, not filled, so the rows never read cost nothing.
    const fs::path lying = dir_ / "lying.png";
    pngfixture::writeClaimedSizePng(lying, 16384, 16384, 8, 6);
    const long before = peakKb();
    try {
        velmartool::builtin::readPng(lying.string(), 4, std::uint64_t{8} << 30);
        ADD_FAILURE() << "read without an error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "image '" + lying.string() + "': the PNG image data is damaged or ends at row 0 of 16384");
    }
    EXPECT_LT(peakKb() - before, 64 * 1024);

    // A header that claims 10 rows over image data of 4: the error names the first row that is not there.
    const fs::path short4 = dir_ / "short.png";
    std::ofstream(short4, std::ios::binary) << pngBytes(3, 10, 8, 4, std::vector<std::uint16_t>(3 * 4 * 4, 77));
    try {
        velmartool::builtin::readPng(short4.string(), 4);
        ADD_FAILURE() << "read without an error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "image '" + short4.string() + "': the PNG image data is damaged or ends at row 4 of 10");
    }
}

TEST_F(BuiltinImageFiles, APipeNamedAsAPngIsRefusedWithoutWaiting)
{
    const fs::path pipe = dir_ / "pipe.png";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    try {
        velmartool::builtin::readPng(pipe.string(), 4);
        ADD_FAILURE() << "read without an error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "image '" + pipe.string() + "' is not a regular file");
    }
}

} // namespace
