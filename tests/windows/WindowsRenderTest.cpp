// The Windows bundle, driven by the Windows tool under Wine, renders the demo shot over its plates to
// the same samples as the Linux bundle driven by the Linux tool: every mode, depth and channel layout
// the table lists, bit for bit. The two tools convert sRGB plates to linear float images differently
// (OpenImageIO's colour handling, the standard formula), so float renders are compared bit for bit with
// the conversion off, and once with it on within the plates' own precision. The HDF5 fixtures, which
// the Windows bundle reads through its screening program, are compared the same way. Needs the Windows
// build (scripts/build-windows.sh); skips without it.

#include <OpenImageIO/imageio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;


std::string quoted(const std::string& arg)
{
    std::string q = "'";
    for (char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a command line with its output streams in files under `dir`; true when it exits with 0.
bool run(const std::vector<std::string>& argv, const fs::path& dir, const std::string& tag)
{
    std::string command;
    for (const std::string& arg : argv)
        command += quoted(arg) + " ";
    command += ">" + quoted((dir / (tag + ".out")).string()) + " 2>" + quoted((dir / (tag + ".err")).string());
    return std::system(command.c_str()) == 0;
}

struct Pixels {
    int width = 0, height = 0, channels = 0;
    std::vector<float> samples;
};

Pixels readImage(const fs::path& path)
{
    Pixels p;
    auto in = OIIO::ImageInput::open(path.string());
    if (!in)
        return p;
    p.width = in->spec().width;
    p.height = in->spec().height;
    p.channels = in->spec().nchannels;
    p.samples.resize(static_cast<std::size_t>(p.width) * p.height * p.channels);
    if (!in->read_image(0, 0, 0, p.channels, OIIO::TypeDesc::FLOAT, p.samples.data()))
        p.samples.clear();
    return p;
}

struct RenderCase {
    const char* name;
    const char* mode;       // --mode
    const char* depth;      // --depth
    const char* components; // --components
    const char* extension;  // output file type: exr keeps float samples whole, png holds 8/16-bit ones
    std::vector<int> frames;
    const char* colour = "auto"; // --colour
    // Largest difference allowed: relative * |sample| + absolute; both 0: bit for bit.
    float relative = 0.0f;
    float absolute = 0.0f;
    // A scene under tests/data, rendered over the still plate there; none: the demo shot over its plates.
    const char* scene = nullptr;
};

void PrintTo(const RenderCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowsRender : public ::testing::TestWithParam<RenderCase> {
protected:
    void SetUp() override
    {
        const fs::path build = VELMAR_WINDOWS_BUILD_DIR;
        windowsTool_ = build / "host" / "tool" / "velmar.exe";
        windowsBundle_ = build / "Velmar.ofx.bundle";
        winePrefix_ = build / "wineprefix";
        plates_ = fs::path(VELMAR_TEST_DATA_DIR) / "plates";
        scene_ = fs::path(VELMAR_TEST_DATA_DIR) / "fbx" / "demo_shot.fbx";
        if (!fs::exists(windowsTool_) || !fs::exists(windowsBundle_ / "Contents" / "Win64" / "Velmar.ofx"))
            GTEST_SKIP() << "no Windows build at " << build << " (scripts/build-windows.sh makes one)";
        if (std::system("command -v wine >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "Wine is not installed";
        ASSERT_TRUE(fs::exists(scene_) && fs::exists(plates_ / "plate_0001.png"))
            << "the demo shot or its plates are missing from " << VELMAR_TEST_DATA_DIR;
        work_ = fs::temp_directory_path() / ("velmar-windows-render-" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_ / "linux");
        fs::create_directories(work_ / "windows");
    }
    // Removed also after a failure: the failure messages say what differed.
    void TearDown() override
    {
        std::error_code ec;
        if (!work_.empty())
            fs::remove_all(work_, ec);
    }

    std::vector<std::string> renderArguments(const RenderCase& c, int frame, const fs::path& bundle,
                                             const fs::path& out) const
    {
        char plate[32];
        std::snprintf(plate, sizeof plate, "plate_%04d.png", frame);
        const std::string frames = std::to_string(frame) + "-" + std::to_string(frame);
        const fs::path data = VELMAR_TEST_DATA_DIR;
        return {"render",
                "--bundle",
                bundle.string(),
                "--scene",
                c.scene ? (data / c.scene).string() : scene_.string(),
                "--source",
                c.scene ? (data / "plates" / "plate_0013.png").string() : (plates_ / plate).string(),
                "--frames",
                frames,
                "--mode",
                c.mode,
                "--depth",
                c.depth,
                "--components",
                c.components,
                "--colour",
                c.colour,
                "--out",
                out.string(),
                "--name",
                std::string("frame_####.") + c.extension};
    }

    fs::path windowsTool_, windowsBundle_, winePrefix_, plates_, scene_, work_;
};

TEST_P(WindowsRender, FramesEqualTheLinuxBundlesBitForBit)
{
    const RenderCase& c = GetParam();
    for (int frame : c.frames) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        std::vector<std::string> linux = {VELMAR_TOOL_PATH};
        for (const std::string& a : renderArguments(c, frame, VELMAR_BUNDLE_PATH, work_ / "linux"))
            linux.push_back(a);
        std::vector<std::string> windows = {VELMAR_WINE_RUN, winePrefix_.string(), windowsTool_.string()};
        for (const std::string& a : renderArguments(c, frame, windowsBundle_, work_ / "windows"))
            windows.push_back(a);
        ASSERT_TRUE(run(linux, work_, "linux")) << slurp(work_ / "linux.err");
        ASSERT_TRUE(run(windows, work_, "windows")) << slurp(work_ / "windows.err");

        char name[32];
        std::snprintf(name, sizeof name, "frame_%04d.%s", frame, c.extension);
        const Pixels expected = readImage(work_ / "linux" / name);
        const Pixels actual = readImage(work_ / "windows" / name);
        ASSERT_FALSE(expected.samples.empty()) << "no Linux frame " << name;
        ASSERT_FALSE(actual.samples.empty()) << "no Windows frame " << name;
        ASSERT_EQ(actual.width, expected.width);
        ASSERT_EQ(actual.height, expected.height);
        ASSERT_EQ(actual.channels, expected.channels);
        std::size_t differing = 0, first = 0;
        for (std::size_t i = 0; i < expected.samples.size(); ++i) {
            const bool same = c.relative > 0.0f || c.absolute > 0.0f
                                  ? std::fabs(expected.samples[i] - actual.samples[i]) <=
                                        c.relative * std::fabs(expected.samples[i]) + c.absolute
                                  : std::memcmp(&expected.samples[i], &actual.samples[i], sizeof(float)) == 0;
            if (!same && differing++ == 0)
                first = i;
        }
        EXPECT_EQ(differing, 0u) << "first difference at sample " << first << " (pixel "
                                 << first / static_cast<std::size_t>(expected.channels) << "): Linux "
                                 << expected.samples[first] << ", Windows " << actual.samples[first];
    }
}

// Wireframe over every plate in float; the other depths (their images keep the plates' sRGB samples,
// as the demo renders), the one-channel layout and the UV modes on a few frames each. With colour
// conversion on, a linear float render may differ by less than half a step of the 16-bit plates in
// linear terms (on the curve's power segment at least 0.5/65535 * 2.4/1.055 of the value, on its linear
// segment 0.5/65535/12.92), and a 16-bit file written back in sRGB by one code value (less than 1.5).
INSTANTIATE_TEST_SUITE_P(
    DemoShot, WindowsRender,
    ::testing::Values(
        RenderCase{"WireframeFloat", "wireframe", "float", "rgba", "exr", {1, 13, 25, 50, 75, 100}, "off"},
        RenderCase{"WireframeShort", "wireframe", "short", "rgba", "png", {1, 50}},
        RenderCase{"WireframeByte", "wireframe", "byte", "rgba", "png", {75}},
        RenderCase{"WireframeAlphaFloat", "wireframe", "float", "alpha", "exr", {100}},
        RenderCase{"UnwrapFloat", "unwrap", "float", "rgba", "exr", {25}, "off"},
        RenderCase{"RewrapFloat", "rewrap", "float", "rgba", "exr", {50}, "off"},
        RenderCase{"WireframeFloatLinearised", "wireframe", "float", "rgba", "exr", {13}, "auto", 1.7e-5f, 5e-7f},
        RenderCase{"WireframeFloatToPng", "wireframe", "float", "rgba", "png", {50}, "auto", 0.0f, 1.5f / 65535}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return info.param.name; });

// HDF5 archives, which the Windows bundle reads through its screening program as Linux does: the
// frames show the archives' cameras and meshes (the tool fails a run whose scene gave no camera) and
// equal the Linux frames. (The animated camera's float UV renders differ in the last bits between the
// two systems whichever back end reads the archive, its Ogawa copy too, so the UV mode is compared in
// 16 bits.)
RenderCase overScene(RenderCase c, const char* scene)
{
    c.scene = scene;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Hdf5Archives, WindowsRender,
    ::testing::Values(overScene({"MeshesWireframe", "wireframe", "float", "rgba", "exr", {1, 12}, "off"},
                                "alembic/meshes_mixed_hdf5.abc"),
                      overScene({"AnimatedCameraWireframe", "wireframe", "float", "rgba", "exr", {1, 6, 12}, "off"},
                                "alembic/camera_anim_hdf5.abc"),
                      overScene({"AnimatedCameraUnwrapShort", "unwrap", "short", "rgba", "png", {12}},
                                "alembic/camera_anim_hdf5.abc")),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return info.param.name; });

} // namespace
