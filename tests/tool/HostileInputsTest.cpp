// Inputs and limits an attacker or a careless user gives the tool: image headers that claim far more
// pixels than their files hold, files cut short, a memory budget that must cover every copy the tool
// keeps of an input, and a process limit that leaves few threads to start.
#include "Raster.h"
#include "ToolRun.h"

#include <OpenImageIO/imageio.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <vector>

namespace tooltest {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<unsigned char>;

Bytes readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// How a file lays out its pixels: in scanlines, a JPEG in several scans, a TIFF in tiles of 64 x 64.
enum class Layout { Plain, Progressive, Tiled };

// A valid 64 x 64 image of the file type the name says, made by OpenImageIO, as bytes.
Bytes validImage(const fs::path& path, int channels, Layout layout)
{
    OIIO::ImageSpec spec(64, 64, channels, OIIO::TypeDesc::UINT8);
    if (layout == Layout::Progressive)
        spec.attribute("jpeg:progressive", 1);
    if (layout == Layout::Tiled)
        spec.tile_width = spec.tile_height = 64;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(64) * 64 * channels);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 7 + i / 193);
    auto out = OIIO::ImageOutput::create(path.string());
    EXPECT_TRUE(out && out->open(path.string(), spec) && out->write_image(OIIO::TypeDesc::UINT8, pixels.data()) &&
                out->close());
    return readBytes(path);
}

void putBig16(Bytes& b, std::size_t at, std::uint32_t v)
{
    b.at(at) = static_cast<unsigned char>(v >> 8);
    b.at(at + 1) = static_cast<unsigned char>(v);
}

void putBig32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<unsigned char>(v >> (24 - 8 * i));
}

std::uint32_t crc(const Bytes& b, std::size_t from, std::size_t size)
{
    // CRC-32 as PNG uses it.
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = from; i < from + size; ++i) {
        c ^= b[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

// The header's size claims, patched into a valid file; its pixel data stays that of 64 x 64.
Bytes claimPng(Bytes b, std::uint32_t side, bool interlaced = false)
{
    putBig32(b, 16, side); // IHDR width, height, then its checksum over type and data
    putBig32(b, 20, side);
    b.at(28) = interlaced ? 1 : 0;
    putBig32(b, 29, crc(b, 12, 17));
    return b;
}

Bytes claimJpeg(Bytes b, std::uint32_t side)
{
    for (std::size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xff && (b[i + 1] == 0xc0 || b[i + 1] == 0xc2)) { // start of frame
            putBig16(b, i + 5, side);                                 // height, width
            putBig16(b, i + 7, side);
            return b;
        }
    ADD_FAILURE() << "no JPEG frame header";
    return b;
}

Bytes claimTiff(Bytes b, std::uint32_t side)
{
    const auto little16 = [&](std::size_t at) { return static_cast<unsigned>(b.at(at) | b.at(at + 1) << 8); };
    EXPECT_EQ(b.at(0), 'I'); // OpenImageIO writes little-endian TIFF here
    const std::size_t ifd = little16(4) | static_cast<std::size_t>(little16(6)) << 16;
    for (unsigned i = 0, n = little16(ifd); i < n; ++i) {
        const std::size_t entry = ifd + 2 + 12 * i;
        const unsigned tag = little16(entry);
        if (tag != 256 && tag != 257) // image width, image length
            continue;
        const bool isShort = little16(entry + 2) == 3;
        for (int k = 0; k < (isShort ? 2 : 4); ++k)
            b.at(entry + 8 + k) = static_cast<unsigned char>(side >> (8 * k));
    }
    return b;
}

Bytes cut(Bytes b)
{
    b.resize(b.size() / 2);
    return b;
}

struct HostileCase {
    const char* name;
    const char* extension;
    int channels;
    Layout layout;
    std::function<Bytes(Bytes)> damage;
    const char* rows; // the band of rows the read fails in, of how many (or only how many)
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileInput : public ToolTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileInput, FailsItsFrameWhereRowsAreMissingWithoutAllocatingTheClaim)
{
    const HostileCase& c = GetParam();
    const fs::path valid = dir_ / (std::string("valid.") + c.extension);
    const fs::path source = dir_ / (std::string("in_0001.") + c.extension);
    writeBytes(source, c.damage(validImage(valid, c.channels, c.layout)));
    const RunResult r = runTool({"render", "--bundle", kBundlePath, "--frames", "1", "--source",
                                 (dir_ / (std::string("in_####.") + c.extension)).string(), "--out",
                                 (dir_ / "frames").string(), "--log", (dir_ / "render.log").string()},
                                dir_, std::chrono::seconds(60));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("[velmar] 0 frames written, 1 failed"), std::string::npos) << r.out;
    const std::vector<std::string> lines = toolLines(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0].rfind("velmar: frame 1 failed: cannot read image '" + source.string() + "' at rows ", 0), 0u)
        << lines[0];
    EXPECT_NE(lines[0].find(std::string(c.rows) + ": "), std::string::npos) << lines[0];
    // Only rows that arrived take memory: far below the claim (a claimed 8192 x 8192 takes 1 GiB as
    // the file's floats alone), near what the tool takes without any input.
    EXPECT_LT(r.peakMemoryKb, 512 * 1024);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileInput,
    ::testing::Values(
        // Headers that claim 8192 x 8192 over the pixel data of 64 x 64: within the default budget.
        HostileCase{"png_claiming_8192", "png", 4, Layout::Plain, [](Bytes b) { return claimPng(std::move(b), 8192); },
                    "0 to 15 of 8192"},
        HostileCase{"jpeg_claiming_8192", "jpg", 3, Layout::Plain,
                    [](Bytes b) { return claimJpeg(std::move(b), 8192); }, "0 to 15 of 8192"},
        HostileCase{"tiff_claiming_8192", "tif", 4, Layout::Plain,
                    [](Bytes b) { return claimTiff(std::move(b), 8192); }, "0 to 15 of 8192"},
        HostileCase{"tiled_tiff_claiming_8192", "tif", 4, Layout::Tiled,
                    [](Bytes b) { return claimTiff(std::move(b), 8192); }, "0 to 63 of 8192"},
        // Decoders that hold the whole image before the first row (counted in the budget, 256 MiB of
        // an interlaced PNG's bytes and at most 384 MiB of a progressive JPEG's coefficients here).
        HostileCase{"interlaced_png_claiming_8192", "png", 4, Layout::Plain,
                    [](Bytes b) { return claimPng(std::move(b), 8192, true); }, "0 to 15 of 8192"},
        HostileCase{"progressive_jpeg_claiming_8192", "jpg", 3, Layout::Progressive,
                    [](Bytes b) { return claimJpeg(std::move(b), 8192); }, "0 to 15 of 8192"},
        // Whole headers over half the file.
        HostileCase{"png_cut_in_half", "png", 4, Layout::Plain, cut, " of 64"},
        HostileCase{"jpeg_cut_in_half", "jpg", 3, Layout::Plain, cut, " of 64"},
        HostileCase{"progressive_jpeg_cut_in_half", "jpg", 3, Layout::Progressive, cut, " of 64"},
        HostileCase{"tiff_cut_in_half", "tif", 4, Layout::Plain, cut, " of 64"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// Whole files of every layout the band reader meets come out as OpenImageIO reads them whole: sizes
// that are no multiple of the band, tiles, several scans.
TEST_F(ToolTest, WholeFilesReadInBandsGiveTheImageReadWhole)
{
    struct Layout {
        const char* name;
        int channels;
        const char* attribute; // set to 1, or empty
        int tile;              // 0: scanlines
    };
    for (const Layout& l : {Layout{"plain.png", 4, "", 0}, Layout{"plain.tif", 3, "", 0},
                            Layout{"tiled.tif", 4, "", 16}, Layout{"progressive.jpg", 3, "jpeg:progressive", 0}}) {
        SCOPED_TRACE(l.name);
        const fs::path path = dir_ / l.name;
        OIIO::ImageSpec spec(100, 70, l.channels, OIIO::TypeDesc::UINT8);
        if (*l.attribute)
            spec.attribute(l.attribute, 1);
        spec.tile_width = spec.tile_height = l.tile;
        std::vector<unsigned char> pixels(static_cast<std::size_t>(100) * 70 * l.channels);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 13 + i / 300);
        auto out = OIIO::ImageOutput::create(path.string());
        ASSERT_TRUE(out && out->open(path.string(), spec) && out->write_image(OIIO::TypeDesc::UINT8, pixels.data()) &&
                    out->close());

        auto in = OIIO::ImageInput::open(path.string());
        ASSERT_TRUE(in);
        std::vector<float> whole(pixels.size());
        ASSERT_TRUE(in->read_image(0, 0, 0, l.channels, OIIO::TypeDesc::FLOAT, whole.data()));
        const velmartool::Raster raster = velmartool::readImageFile(path.string(), 4);
        ASSERT_EQ(raster.width, 100);
        ASSERT_EQ(raster.height, 70);
        int differences = 0;
        for (int y = 0; y < 70; ++y) // the file's top row is the raster's last
            for (int x = 0; x < 100; ++x)
                for (int c = 0; c < 4; ++c) {
                    const float expected =
                        c < l.channels ? whole[(static_cast<std::size_t>(y) * 100 + x) * l.channels + c] : 1.0f;
                    differences += raster.at(x, 69 - y)[c] != expected;
                }
        EXPECT_EQ(differences, 0);
    }
}

TEST_F(ToolTest, TheInputBudgetCoversTheRasterAndTheEffectsImage)
{
    // 1024 x 1024 grey: 4 MiB as the file's one float channel, but the tool holds it as four floats
    // (16 MiB) and as the effect's byte RGBA image (4 MiB), and decodes 16 rows of floats (64 KiB).
    const fs::path grey = dir_ / "grey.png";
    {
        OIIO::ImageSpec spec(1024, 1024, 1, OIIO::TypeDesc::UINT8);
        std::vector<unsigned char> pixels(1024 * 1024, 90);
        auto out = OIIO::ImageOutput::create(grey.string());
        ASSERT_TRUE(out && out->open(grey.string(), spec) && out->write_image(OIIO::TypeDesc::UINT8, pixels.data()) &&
                    out->close());
    }
    const auto render = [&](const std::string& limit) {
        return runTool({"render", "--bundle", kBundlePath, "--frames", "1", "--source", grey.string(), "--out",
                        (dir_ / "frames").string(), "--log", (dir_ / "render.log").string(), "--max-input-memory",
                        limit},
                       dir_);
    };
    const RunResult under = render("16M");
    EXPECT_EQ(under.exitCode, 1) << under.err;
    const std::vector<std::string> lines = toolLines(under.err);
    ASSERT_EQ(lines.size(), 1u) << under.err;
    EXPECT_EQ(lines[0], "velmar: error: image '" + grey.string() +
                            "' is 1024x1024 with 1 channel: 20.06 MiB to read and hold, over the 16 MiB input limit "
                            "(--max-input-memory); no frame was rendered");
    const RunResult enough = render("21M");
    EXPECT_EQ(enough.exitCode, 0) << enough.err;

    // An interlaced PNG is decoded whole before its first row: 8192 x 8192 RGBA takes 256 MiB more,
    // counted from the header before the decoder allocates it.
    const fs::path interlaced = dir_ / "interlaced.png";
    writeBytes(interlaced, claimPng(validImage(dir_ / "small.png", 4, Layout::Plain), 8192, true));
    const RunResult r =
        runTool({"render", "--bundle", kBundlePath, "--frames", "1", "--source", interlaced.string(), "--out",
                 (dir_ / "frames").string(), "--log", (dir_ / "render.log").string(), "--max-input-memory", "1400M"},
                dir_);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("' is 8192x8192 with 4 channels: 1.5 GiB to read and hold, over the 1.367 GiB input limit"),
              std::string::npos)
        << r.err;
    EXPECT_LT(r.peakMemoryKb, 256 * 1024);
}

// A run under a limit on processes and threads: it renders with the threads it can start, or stops
// with one line saying why; it never aborts or hangs.
class FewThreads : public ToolTest, public ::testing::WithParamInterface<int> {};

TEST_P(FewThreads, RendersWithFewerThreadsOrSaysWhy)
{
    const fs::path out = dir_ / "frames";
    fs::create_directories(out);
    fs::permissions(dir_, fs::perms::all);
    fs::permissions(out, fs::perms::all);
    RunControl control;
    control.processLimit = GetParam();
    const RunResult r =
        runTool({"render", "--bundle", kBundlePath, "--frames", "1-3", "--size", "64x36", "--depth", "float", "--name",
                 "f_####.exr", "--out", out.string(), "--log", (out / "render.log").string()},
                dir_, std::chrono::seconds(60), control);
    ASSERT_FALSE(r.timedOut) << r.out << r.err;
    ASSERT_NE(r.exitCode, -1) << "ended by a signal: " << r.err;
    if (r.exitCode == 0) {
        EXPECT_NE(r.out.find("[velmar] 3 frames written, 0 failed"), std::string::npos) << r.out;
        return;
    }
    // Other processes of the same user (parallel cases) may leave this one no thread at all.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<std::string> lines = toolLines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind("velmar: cannot start", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("(Resource temporarily unavailable)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("the process limit on threads (ulimit -u)"), std::string::npos) << lines[0];
}

// Up to 4, a library OpenImageIO loads cannot start its threads, before the tool's main runs; at 5 the
// image library's own thread cannot start; from 6 on the run has threads to render with.
INSTANTIATE_TEST_SUITE_P(ProcessLimits, FewThreads, ::testing::Values(1, 2, 3, 4, 5, 6, 8, 11),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

} // namespace
} // namespace tooltest
