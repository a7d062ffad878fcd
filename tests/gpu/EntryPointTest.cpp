// The GPU entry points in-process: refusals, missing images and handles, the branch and the effective
// offset, with the CUDA road (no device here, so its launchers fail and the entry point logs it and fails
// the render) or the OpenCL flag without a queue, so nothing needs device memory.

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogRecorder.h"
#include "ProcessorFixture.h"
#include "render/BandCamera.h"

namespace gputest {
namespace {

using rendertest::countLine;
using rendertest::countPrefix;
using RgbaFloat = CameraProjectionProcessor<float, 4, 1>;

// A non-null value for the CUDA stream or OpenCL queue, so the entry points' null-handle checks
// pass and control goes on to later checks or to the launchers.
void* const kFakeStream = reinterpret_cast<void*>(0x1000);

// Each test renders a 16 x 8 image pair through a CameraProjectionProcessor, then reads the
// outcome from the recorded log lines and the output pixels.
class GpuEntryPoint : public rendertest::ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        makeImages(16, 8);
    }

    // Runs through OFX::ImageProcessor::process with the given host flags.
    template <class Processor>
    void runGpu(Processor& p, bool openCL, bool cuda, void* queue = nullptr, void* stream = kFakeStream)
    {
        // Only the GPU flags and handles are set on the arguments; run() then renders the whole
        // window.
        OFX::RenderArguments args;
        args.isEnabledOpenCLRender = openCL;
        args.isEnabledCudaRender = cuda;
        args.pOpenCLCmdQ = queue;
        args.pCudaStream = stream;
        p.setGPURenderArgs(args);
        run(p, whole());
    }

    // A loaded mesh of one triangle.
    static void loadTriangle(CameraProjectionBase& p)
    {
        // Three vertices in front of the camera at z = -5, which give the "3 vertices, 1
        // triangles" counts in the branch log lines.
        p.mesh = rendertest::meshFromTriangles({Vec3(-1, -1, -5), Vec3(1, -1, -5), Vec3(0, 1, -5)});
    }

    // A 4 x 2 float UV texture of the given components, held by the fixture.
    OFX::Image* uvTexture(ofxhost::Components components = ofxhost::Components::RGBA)
    {
        // uvTextureLine reads the buffer address from uv, so its line matches only the texture
        // made by the latest call.
        uv = rendertest::makeRigImage(rig, "UVTexture", ofxhost::BitDepth::Float, components, {0, 0, 4, 2});
        return uv.ofx.get();
    }

    // The entry point's line for the texture made by uvTexture().
    std::string uvTextureLine() const
    {
        char pointer[32];
        // The expected line carries the pixel buffer's address formatted with %p, so it matches
        // only if the entry point prints that address the same way.
        std::snprintf(pointer, sizeof pointer, "%p", uv.ofx->getPixelData());
        return std::string("[CUDA GPU] UV texture: 4x2, buffer=") + pointer + "\n";
    }

    bool outputUnchanged() const
    {
        // Scans the whole 16 x 8 output; any pixel not equal to rendertest::kSentinel counts as
        // written.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                if (dst.pixels->pixel(x, y) != rendertest::kSentinel)
                    return false;
        return true;
    }

    rendertest::RigImage uv;
};

TEST_F(GpuEntryPoint, RefusalsThrowBeforeAnyImageIsRead)
{
    {
        // The user's GPU switch is checked first: the call line and the fallback line each appear
        // once, and the exception carries the refusal message.
        RgbaFloat p(rig.effect());
        p.setGpuEnable(false);
        try {
            runGpu(p, false, true);
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "GPU rendering disabled");
        }
        EXPECT_EQ(countLine("[CUDA GPU] === processImagesCUDA called ===\n"), 1);
        EXPECT_EQ(countLine("[CUDA GPU] GPU disabled by user - forcing CPU fallback\n"), 1);
    }
    const struct {
        ofxhost::BitDepth depth;
        const char* line;
    } depths[] = {{ofxhost::BitDepth::Byte, "[OpenCL GPU] Non-float bit depth (1) - falling back to CPU\n"},
                  {ofxhost::BitDepth::Short, "[OpenCL GPU] Non-float bit depth (2) - falling back to CPU\n"}};
    // Non-float depths under the OpenCL flag log their depth number (1 for Byte, 2 for Short) and
    // are refused before any GPU-enabled line is logged.
    for (const auto& c : depths) {
        rendertest::clearLog();
        // Remakes the images at the case's depth; the byte processor serves both depths.
        makeImages(16, 8, c.depth);
        CameraProjectionProcessor<unsigned char, 4, 255> p(rig.effect());
        // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees a
        // std::runtime_error and fails if nothing, or something else, is thrown.
        EXPECT_THROW(
            try { runGpu(p, true, false, kFakeStream); } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "GPU rendering requires float bit depth");
                throw;
            },
            std::runtime_error);
        EXPECT_EQ(countLine(c.line), 1);
        EXPECT_EQ(countPrefix("[OpenCL GPU] GPU enabled"), 0);
    }
}

TEST_F(GpuEntryPoint, ImagesTheKernelsCannotAddressAreRefusedNotOverrun)
{
    const struct {
        const char* name;
        ofxhost::Components components;
        OfxRectI srcBounds;
        ofxhost::ImageLayout layout;
        bool rgbTexture; // UV Rewrap with an RGB texture
        const char* what;
    } cases[] = {
        {"one channel", ofxhost::Components::Alpha, {0, 0, 16, 8}, {}, false, "GPU rendering requires RGBA images"},
        {"padded rows",
         ofxhost::Components::RGBA,
         {0, 0, 16, 8},
         ofxhost::ImageLayout{16, false},
         false,
         "GPU rendering requires packed image rows"},
        {"smaller source",
         ofxhost::Components::RGBA,
         {0, 0, 8, 8},
         {},
         false,
         "GPU rendering requires a source of the output's size"},
        {"RGB texture", ofxhost::Components::RGBA, {0, 0, 16, 8}, {}, true, "GPU rendering requires RGBA images"},
    };
    // Each case rebuilds the source and output with its own components, bounds and layout, and
    // fills the output with the sentinel before rendering.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        src = rendertest::makeRigImage(rig, "Source", ofxhost::BitDepth::Float, c.components, c.srcBounds, c.layout);
        dst = rendertest::makeRigImage(rig, "Output", ofxhost::BitDepth::Float, c.components, {0, 0, 16, 8});
        dst.pixels->fill(rendertest::kSentinel);
        CameraProjectionProcessor<float, 1, 1> one(rig.effect());
        RgbaFloat four(rig.effect());
        // Both arms of ?: need one type, so the one-channel processor is cast to the base class
        // that the RGBA processor also converts to.
        CameraProjectionBase& p =
            c.components == ofxhost::Components::Alpha ? static_cast<CameraProjectionBase&>(one) : four;
        // Only this case loads a mesh and selects UV Rewrap, so the RGB texture is the only image
        // that breaks the RGBA rule.
        if (c.rgbTexture) {
            loadTriangle(p);
            p.setUVMode(2);
            p.setUVImg(uvTexture(ofxhost::Components::RGB));
        }
        try {
            runGpu(p, false, true);
            // ADD_FAILURE is used rather than FAIL, so one case that does not throw still lets the
            // others run.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.what);
        }
    }
}

// A GPU render that cannot run fails (the action then returns kOfxStatFailed) rather than returning
// normally over an untouched output; its log line stays.
TEST_F(GpuEntryPoint, MissingImageOrHandleFailsTheRenderAndLeavesTheOutput)
{
    const struct {
        const char* name;
        bool source, destination;
    } missing[] = {{"no source", false, true}, {"no destination", true, false}};
    // Source, GPU arguments, output and window are set by hand and process() is called directly,
    // so either image can be left null.
    for (const auto& c : missing) {
        SCOPED_TRACE(c.name);
        rendertest::clearLog();
        RgbaFloat p(rig.effect());
        p.setSrcImg(c.source ? src.ofx.get() : nullptr);
        OFX::RenderArguments args;
        args.isEnabledCudaRender = true;
        args.pCudaStream = kFakeStream;
        p.setGPURenderArgs(args);
        p.setDstImg(c.destination ? dst.ofx.get() : nullptr);
        p.setRenderWindow(whole());
        EXPECT_THROW(p.process(), std::runtime_error);
        EXPECT_EQ(countLine("[CUDA GPU] Error: Missing source or destination image\n"), 1);
        // The GPU-enabled line must come just before the error, and the error must be last. So the
        // missing-image check runs after that line, and nothing is logged after it.
        const std::vector<std::string> lines = rendertest::loggedLines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "[CUDA GPU] GPU enabled - proceeding with GPU rendering\n");
        EXPECT_EQ(lines.back(), "[CUDA GPU] Error: Missing source or destination image\n");
    }
    const struct {
        const char* name;
        bool openCL, cuda;
        const char* line;
    } handles[] = {
        {"OpenCL without a queue", true, false, "[OpenCL GPU] Error: No OpenCL command queue provided\n"},
        {"CUDA without a stream", false, true, "[CUDA GPU] Error: No CUDA stream provided\n"},
    };
    // With the handle for the selected road null, the render throws and the matching error is the
    // final log line.
    for (const auto& c : handles) {
        SCOPED_TRACE(c.name);
        rendertest::clearLog();
        RgbaFloat p(rig.effect());
        loadTriangle(p);
        // Both handles are null; only the road chosen by the flags reports its missing handle.
        EXPECT_THROW(runGpu(p, c.openCL, c.cuda, nullptr, nullptr), std::runtime_error);
        EXPECT_EQ(countLine(c.line), 1);
        EXPECT_EQ(rendertest::loggedLines().back(), c.line);
    }
    // Checked once after all four cases, on the fixture's output, which none of them may write.
    EXPECT_TRUE(outputUnchanged());
}

TEST_F(GpuEntryPoint, BothFlagsTakeOnlyTheOpenCLRoad)
{
    RgbaFloat p(rig.effect());
    // The OpenCL road is taken even though a CUDA stream is present; it throws only because its
    // queue is null.
    EXPECT_THROW(runGpu(p, true, true, nullptr, kFakeStream), std::runtime_error); // no queue
    EXPECT_EQ(countLine("[OpenCL GPU] === processImagesOpenCL called ===\n"), 1);
    // No CUDA line and no CPU multithread line appear: taking the OpenCL road excludes both.
    EXPECT_EQ(countPrefix("[CUDA GPU]"), 0);
    EXPECT_EQ(countPrefix("[OFX] === multiThreadProcessImages"), 0);
}

TEST_F(GpuEntryPoint, TheBranchFollowsModeMeshAndTexture)
{
    const struct {
        const char* name;
        int uvMode;
        bool loaded, vertices, triangles, texture;
        const char* line;
    } cases[] = {
        {"no mesh", 0, false, false, false, false, "[CUDA GPU] passthrough mode (uvMode=0, meshLoaded=0, hasUV=0)\n"},
        {"loaded, no vertices", 1, true, false, false, false,
         "[CUDA GPU] passthrough mode (uvMode=1, meshLoaded=1, hasUV=0)\n"},
        {"rewrap without texture", 2, true, true, true, false,
         "[CUDA GPU] passthrough mode (uvMode=2, meshLoaded=1, hasUV=0)\n"},
        {"mode 3", 3, true, true, true, false, "[CUDA GPU] passthrough mode (uvMode=3, meshLoaded=1, hasUV=0)\n"},
        {"wireframe", 0, true, true, true, false, "[CUDA GPU] Wireframe geometry: 3 vertices, 1 triangles\n"},
        {"no triangles still reach the launcher", 0, true, true, false, false,
         "[CUDA GPU] Wireframe geometry: 3 vertices, 0 triangles\n"},
        {"unwrap", 1, true, true, true, false, "[CUDA GPU] UV Unwrap geometry: 3 vertices, 1 triangles\n"},
        {"rewrap", 2, true, true, true, true, "[CUDA GPU] UV Rewrap geometry: 3 vertices, 1 triangles\n"},
    };
    // Each case starts from the loaded triangle and removes what it lacks. Clearing the vertices
    // also clears the triangles, so "loaded, no vertices" has neither.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rendertest::clearLog();
        RgbaFloat p(rig.effect());
        loadTriangle(p);
        p.mesh.isLoaded = c.loaded;
        if (!c.vertices)
            p.mesh.vertices.clear();
        if (!c.triangles || !c.vertices)
            p.mesh.triangles.clear();
        p.setUVMode(c.uvMode);
        if (c.texture)
            p.setUVImg(uvTexture());
        // No device here: the launcher fails, the entry point says so and fails the render.
        EXPECT_THROW(runGpu(p, false, true), std::runtime_error);
        // Every case throws, passthrough included, so the branch is read from its single log line.
        // For example, mode 0 with the loaded flag cleared passes through, while mode 0 with a
        // loaded mesh draws wireframe.
        EXPECT_EQ(countLine(c.line), 1);
        // A texture line appears exactly when a UV texture was set, and it gives that texture's
        // size and buffer.
        EXPECT_EQ(countPrefix("[CUDA GPU] UV texture: "), c.texture ? 1 : 0);
        if (c.texture) {
            EXPECT_EQ(countLine(uvTextureLine()), 1);
        }
        // The last line logged always contains FAILED!, and the output keeps its sentinel.
        EXPECT_NE(rendertest::loggedLines().back().find("FAILED!"), std::string::npos);
        EXPECT_TRUE(outputUnchanged());
    }
}

TEST_F(GpuEntryPoint, EffectiveOffsetFollowsTheCameraKind)
{
    // Starts from the default Matrix4, which the other cases use as the identity camera, and
    // changes only the upper-left 2 x 2 into a quarter turn about z.
    Matrix4 turned; // rotation rows (0, 1, 0), (-1, 0, 0), (0, 0, 1)
    turned.m[0][0] = 0, turned.m[0][1] = 1, turned.m[1][0] = -1, turned.m[1][1] = 0;
    const struct {
        const char* name;
        bool orvane, camera;
        Matrix4 world;
        const char* line;
    } cases[] = {
        {"orvane", true, true, Matrix4(),
         "[CUDA GPU] Orvane offset: raw=(1.000,2.000,3.000) scale=1.0 effective=(1.000,2.000,3.000)\n"},
        {"no camera", false, false, Matrix4(),
         "[CUDA GPU] Tarrel(no cam) offset: raw=(1.000,2.000,3.000) scale=0.1 effective=(0.100,0.200,0.300)\n"},
        {"identity camera", false, true, Matrix4(),
         "[CUDA GPU] Tarrel offset: raw=(1.000,2.000,3.000) effective=(0.100,0.200,0.300)\n"},
        {"turned camera", false, true, turned,
         "[CUDA GPU] Tarrel offset: raw=(1.000,2.000,3.000) effective=(-0.200,0.100,0.300)\n"},
    };
    // Worked offsets for raw (1,2,3): Orvane keeps scale 1.0, and without a camera the offset is
    // scaled by 0.1 to (0.1,0.2,0.3). With a camera, that scaled offset is multiplied as a row
    // vector by the rotation rows. Under turned this gives (0.1*0 + 0.2*-1, 0.1*1 + 0.2*0, 0.3) =
    // (-0.2, 0.1, 0.3).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int mode : {0, 1, 2}) {
            SCOPED_TRACE(mode);
            rendertest::clearLog();
            RgbaFloat p(rig.effect());
            loadTriangle(p);
            p.isOrvane = c.orvane;
            p.hasCameraTransform = c.camera;
            p.cameraWorldMatrix = c.world;
            // The last three values become the raw offset (1, 2, 3) seen in every expected line.
            p.setDebugParams(0, 1, 1, 1, 1, 2, 3);
            p.setUVMode(mode);
            if (mode == 2)
                p.setUVImg(uvTexture());
            EXPECT_THROW(runGpu(p, false, true), std::runtime_error); // no device: the launcher fails
            // The camera-kind offset line is logged once in every mode, and mode 1 adds the
            // separate Unwrap offset line.
            EXPECT_EQ(countLine(c.line), 1);
            EXPECT_EQ(countPrefix("[CUDA GPU] UV Rewrap geometry: "), mode == 2 ? 1 : 0);
            // UV Unwrap is handed the raw offset whatever the camera.
            EXPECT_EQ(countLine("[CUDA GPU] UV Unwrap offset: raw=(1.000,2.000,3.000) (matches CPU unwrap path)\n"),
                      mode == 1 ? 1 : 0);
        }
    }
}

// The matrices the entry point hands every geometry launcher, against values worked out by hand.
TEST_F(GpuEntryPoint, CameraMatricesMatchHandWorkedValues)
{
    // One processor serves all four blocks, and each block changes only some fields, so later
    // blocks inherit earlier settings. For example, the orthographic block still has fov 40 and
    // focal length 50.
    RgbaFloat p(rig.effect());
    {
        SCOPED_TRACE("no scene camera: a pure translation by minus the position");
        p.hasCameraTransform = false;
        p.cameraPosition = Vec3(3.0f, 4.0f, -1000.0f);
        const Matrix4 v = viewMatrixFor(p);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(v.m[r][c], r == c ? 1.0f : 0.0f) << r << "," << c;
        // Row 3 holds the translation, which is the negated position: (3, 4, -1000) gives (-3, -4,
        // 1000).
        EXPECT_EQ(v.m[3][0], -3.0f);
        EXPECT_EQ(v.m[3][1], -4.0f);
        EXPECT_EQ(v.m[3][2], 1000.0f);
        EXPECT_EQ(v.m[3][3], 1.0f);
    }
    {
        SCOPED_TRACE("horizontal 90 degrees on a 2:1 output: vertical 2 atan(1/2), about 53.13 degrees");
        p.projectionMode = 0;
        p.fov = 90.0f;
        p.fovIsHorizontal = true;
        p.focalLength = 0.0f;
        // tan(vertical / 2) = tan 45 / 2 = 0.5, which the checks below invert and divide by the
        // aspect.
        const Matrix4 m = projectionMatrixFor(p, 32, 16, 2.0f);
        // 1 / tan(vertical / 2) = 2, and over the aspect 1.
        EXPECT_NEAR(m.m[1][1], 2.0f, 1e-5f);
        EXPECT_NEAR(m.m[0][0], 1.0f, 1e-5f);
        // A negative horizontal angle is taken by its size.
        p.fov = -90.0f;
        EXPECT_NEAR(projectionMatrixFor(p, 32, 16, 2.0f).m[1][1], 2.0f, 1e-5f);
    }
    {
        SCOPED_TRACE("film offsets: none without a focal length; ratio 1 without a vertical aperture");
        p.fov = 40.0f;
        p.fovIsHorizontal = false;
        p.focalLength = 0.0f;
        const Matrix4 plain = projectionMatrixFor(p, 32, 16, 2.0f);
        p.manualFilmOffsetH = 1.5f;
        p.sceneFilmOffsetV = 2.0f;
        const Matrix4 noFocal = projectionMatrixFor(p, 32, 16, 2.0f);
        // The offsets are set but the focal length is 0, so the third-row terms must equal those
        // of the plain matrix exactly.
        EXPECT_EQ(noFocal.m[2][0], plain.m[2][0]);
        EXPECT_EQ(noFocal.m[2][1], plain.m[2][1]);
        p.focalLength = 50.0f;
        p.verticalAperture = 0.0f;
        const Matrix4 shifted = projectionMatrixFor(p, 32, 16, 2.0f);
        // The shift is the offset over the focal length times the matching scale: 1.5 / 50 = 0.03
        // of m[0][0] horizontally and 2 / 50 = 0.04 of m[1][1] vertically.
        EXPECT_NEAR(shifted.m[2][0] - plain.m[2][0], 1.5f / 50.0f * plain.m[0][0], 1e-6f);
        EXPECT_NEAR(shifted.m[2][1] - plain.m[2][1], 2.0f / 50.0f * plain.m[1][1], 1e-6f);
    }
    {
        SCOPED_TRACE("orthographic: the output's pixel scale, depth over near 0.1 to far 10000");
        p.projectionMode = 1;
        const Matrix4 m = projectionMatrixFor(p, 32, 16, 2.0f);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                // Only the diagonal and m[3][2] may be nonzero.
                const bool set = r == c || (r == 3 && c == 2);
                if (!set) {
                    EXPECT_EQ(m.m[r][c], 0.0f) << r << "," << c;
                }
            }
        // 2 / width and 2 / height: one unit per pixel across the 32 x 16 output.
        EXPECT_FLOAT_EQ(m.m[0][0], 2.0f / 32.0f);
        EXPECT_FLOAT_EQ(m.m[1][1], 2.0f / 16.0f);
        // m[2][2] = 2 / (10000 - 0.1) ≈ 0.000200002 and m[3][2] = -(10000 + 0.1) / (10000 - 0.1) ≈
        // -1.00002.
        EXPECT_NEAR(m.m[2][2], 0.000200002f, 1e-9f);
        EXPECT_NEAR(m.m[3][2], -1.00002f, 1e-6f);
        EXPECT_EQ(m.m[3][3], 1.0f);
    }
}

} // namespace
} // namespace gputest
