// The tool's own image files (the Windows build's only ones) against OpenImageIO (the Linux build's):
// the same file must become the same raster, and the same raster the same stored samples, or the two
// builds' renders could not be compared bit for bit.
#include "BuiltinImageFiles.h"
#include "Raster.h"

#include "SharedFixtures.h"

#include <OpenImageIO/imageio.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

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

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Stored samples as OpenImageIO reads them, in the file's own integer type.
template <typename T> std::vector<T> storedSamples(const fs::path& path, OIIO::TypeDesc type, int& channels)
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
            for (int c = 0; c < channels; ++c) {
                // Alpha stays 1: OpenImageIO stores colour divided by alpha, the tool's files as given.
                const bool alpha = channels == 4 && c == 3;
                r.at(x, y)[c] = alpha ? 1.0f : values[static_cast<std::size_t>((y + x + c) % r.height)];
            }
    return r;
}

TEST_F(BuiltinImageFiles, SharedPngFilesReadAsOpenImageIOReadsThem)
{
    // 16-bit RGBA plate, 8-bit RGB id map and texture, each into four and one channels.
    const fs::path plates = sharedDir() / "fixtures" / "plates";
    if (!fs::exists(plates / "plate_0001.png"))
        GTEST_SKIP() << "the shared plates are not in " << sharedDir();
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
            SCOPED_TRACE(std::to_string(channels) + " channels, sample type " + std::to_string(static_cast<int>(sample)));
            const std::size_t size = sample == velmartool::PixelView::Sample::U8     ? 1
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
            // Opaque: OpenImageIO stores PNG colour divided by alpha, the tool's files as given.
            if (channels == 4) {
                const std::uint16_t halfOne = 0x3c00;
                const float floatOne = 1.0f;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        unsigned char* alpha = &memory[y * rowBytes + (x * 4 + 3) * size];
                        if (sample == velmartool::PixelView::Sample::Half)
                            std::memcpy(alpha, &halfOne, 2);
                        else if (sample == velmartool::PixelView::Sample::Float)
                            std::memcpy(alpha, &floatOne, 4);
                        else
                            std::memset(alpha, 0xff, size);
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
    const std::vector<Point> points = {{0.0f, 0.0f},          {1.0f, 1.0f},
                                       {0.0031308f, 0.0404500f}, {0.18f, 0.4613561f},
                                       {0.2140411f, 0.5f},    {0.001f, 0.01292f}};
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
    EXPECT_EQ(ours.samples[7], 0.5f); // alpha itself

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

} // namespace
