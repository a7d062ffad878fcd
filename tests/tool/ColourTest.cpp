// Colour handling: float files hold scene-linear values, 8/16-bit display files sRGB-encoded ones, and
// the tool converts between them on read and write. Expected values come from the sRGB transfer
// function itself (IEC 61966-2-1), not from the tool.
#include "ToolRun.h"

#include <OpenImageIO/imageio.h>

#include <gtest/gtest.h>

#include <cmath>

namespace tooltest {
namespace {

namespace fs = std::filesystem;

// OpenImageIO evaluates the sRGB curve with a fast approximation, good to about 1e-5.
constexpr double kConversionError = 2e-5;
constexpr int kWidth = 16;
constexpr int kHeight = 3;

double srgbEncode(double linear)
{
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

// Scene-linear test values in [0, 1]: a ramp in red, its square in green, mid grey 0.18 in blue.
float linearValue(int x, int y, int c)
{
    const float t = static_cast<float>(x) / (kWidth - 1);
    if (c == 3)
        return 1.0f;
    if (c == 0)
        return t;
    if (c == 1)
        return t * t;
    return y == 0 ? 0.18f : 0.5f * t;
}

void writeLinearExr(const fs::path& path)
{
    std::vector<float> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c)
                pixels.push_back(linearValue(x, y, c));
    auto out = OIIO::ImageOutput::create(path.string());
    ASSERT_TRUE(out);
    OIIO::ImageSpec spec(kWidth, kHeight, 4, OIIO::TypeDesc::FLOAT);
    ASSERT_TRUE(out->open(path.string(), spec));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()));
    ASSERT_TRUE(out->close());
}

struct Pixels {
    OIIO::TypeDesc format;
    int channels = 0;
    std::vector<float> values; // normalised, top row first
    float at(int x, int y, int c) const { return values[(static_cast<std::size_t>(y) * kWidth + x) * channels + c]; }
};

Pixels readPixels(const fs::path& path)
{
    Pixels p;
    auto in = OIIO::ImageInput::open(path.string());
    if (!in)
        return p;
    p.format = in->spec().format;
    p.channels = in->spec().nchannels;
    p.values.resize(static_cast<std::size_t>(kWidth) * kHeight * p.channels);
    in->read_image(0, 0, 0, p.channels, OIIO::TypeDesc::FLOAT, p.values.data());
    return p;
}

// Passes the source through the effect unchanged (projection off), so only the file handling acts.
RunResult passThrough(const fs::path& dir, const fs::path& source, const std::string& name, const std::string& depth,
                      const std::string& colour = "auto")
{
    return runTool({"render", "--bundle", kBundlePath, "--frames", "1", "--source", source.string(), "--depth", depth,
                    "--set", "enableProjection=false", "--colour", colour, "--out", dir.string(), "--name", name},
                   dir);
}

using Colour = ToolTest;

TEST_F(Colour, LinearExrToPngAndBackIsExactWithinEightBitQuantisation)
{
    writeLinearExr(dir_ / "linear.exr");
    for (const char* depth : {"byte", "float"}) {
        SCOPED_TRACE(depth);
        // Linear EXR -> 8-bit PNG (byte) or 16-bit PNG (float): sRGB-encoded samples.
        RunResult r = passThrough(dir_, dir_ / "linear.exr", "display_####.png", depth);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Pixels png = readPixels(dir_ / "display_0001.png");
        ASSERT_EQ(png.channels, 4);
        const double step = std::string(depth) == "byte" ? 1.0 / 255 : 1.0 / 65535;
        EXPECT_EQ(png.format, std::string(depth) == "byte" ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::UINT16);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(png.at(x, y, c), srgbEncode(linearValue(x, y, c)), 0.51 * step + kConversionError)
                        << x << "," << y << " channel " << c;
                EXPECT_EQ(png.at(x, y, 3), 1.0f);
            }

        // The PNG back to a float EXR: scene-linear again, off only by the PNG's quantisation.
        r = passThrough(dir_, dir_ / "display_0001.png", "back_####.exr", "float");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Pixels exr = readPixels(dir_ / "back_0001.exr");
        ASSERT_EQ(exr.format, OIIO::TypeDesc::FLOAT);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(srgbEncode(exr.at(x, y, c)), srgbEncode(linearValue(x, y, c)),
                                0.51 * step + 2 * kConversionError)
                        << x << "," << y << " channel " << c;
    }
}

TEST_F(Colour, PartialAlphaIsEncodedWithoutItAndStoredDividedByIt)
{
    // One pixel of linear colour (0.25, 0.1, 0) at alpha 0.5, associated as EXR keeps it.
    const fs::path exr = dir_ / "half_alpha.exr";
    {
        const float pixel[4] = {0.25f, 0.1f, 0.0f, 0.5f};
        auto out = OIIO::ImageOutput::create(exr.string());
        ASSERT_TRUE(out);
        ASSERT_TRUE(out->open(exr.string(), OIIO::ImageSpec(1, 1, 4, OIIO::TypeDesc::FLOAT)));
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, pixel));
        ASSERT_TRUE(out->close());
    }
    const RunResult r = passThrough(dir_, exr, "display_####.png", "byte");
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // The stored bytes, as written (not multiplied back by alpha on read).
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open((dir_ / "display_0001.png").string(), &config);
    ASSERT_TRUE(in);
    ASSERT_EQ(in->spec().nchannels, 4);
    unsigned char stored[4] = {};
    ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::UINT8, stored));

    // The tool encodes colour without its alpha: sRGB(0.25 / 0.5) * 0.5 = 0.7354 * 0.5 = 0.3677 in red,
    // sRGB(0.2) * 0.5 = 0.2423 in green. The byte image holds round(v * 255): 94, 62, 0 and alpha 128
    // (127.5 rounded up). PNG keeps colour divided by alpha, on those levels: 94 * 255 / 128 = 187.3 and
    // 62 * 255 / 128 = 123.5, truncated to 187 and 123.
    const auto level = [](double v) { return static_cast<int>(std::lround(v * 255.0)); };
    const int alpha = level(0.5);
    const int red = level(srgbEncode(0.25 / 0.5) * 0.5);
    const int green = level(srgbEncode(0.1 / 0.5) * 0.5);
    ASSERT_EQ(alpha, 128);
    ASSERT_EQ(red, 94);
    ASSERT_EQ(green, 62);
    EXPECT_EQ(stored[0], red * 255 / alpha);
    EXPECT_EQ(stored[0], 187);
    EXPECT_EQ(stored[1], green * 255 / alpha);
    EXPECT_EQ(stored[1], 123);
    EXPECT_EQ(stored[2], 0);
    EXPECT_EQ(stored[3], 128);
}

TEST_F(Colour, TurnedOffTheSamplesPassUnchanged)
{
    writeLinearExr(dir_ / "linear.exr");
    const RunResult r = passThrough(dir_, dir_ / "linear.exr", "raw_####.png", "float", "off");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Pixels png = readPixels(dir_ / "raw_0001.png");
    ASSERT_EQ(png.channels, 4);
    // Mid grey stays 0.18 (the dark image of an unconverted linear file), not sRGB's 0.46.
    EXPECT_NEAR(png.at(3, 0, 2), 0.18, 0.51 / 65535);
    for (int x = 0; x < kWidth; ++x)
        EXPECT_NEAR(png.at(x, 1, 0), linearValue(x, 1, 0), 0.51 / 65535) << x;
}

} // namespace
} // namespace tooltest
