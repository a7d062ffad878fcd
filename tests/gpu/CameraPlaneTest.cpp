// Triangles that cross or touch the camera plane under an Orvane camera (whose vertices the GPU pre-pass
// keeps even behind the camera): the OpenCL UV modes on PoCL against the CPU road on the same mesh,
// camera and images.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "OpenCLRig.h"
#include "ProcessorFixture.h"
#include "gpu/OpenCLLaunchers.h"
#include "render/BandCamera.h"

namespace gputest {
namespace {

using ofxhost::BitDepth;
using ofxhost::Components;
using Pixel = std::array<float, 4>;
using RgbaFloat = CameraProjectionProcessor<float, 4, 1>;

constexpr int kW = 64;
constexpr int kH = 48;
// The UV texture (UV Rewrap) and the Source (UV Unwrap): red is u, green v, so a sample shows where it was
// taken.
constexpr int kTexture = 32;

struct PlaneCase {
    const char* name;
    std::array<Vec3, 3> corners; // world = view: the camera sits at the origin looking down -z
};

// UVs in [0.25, 0.75] x [0.25, 0.75]; any sample of this triangle lies there.
const std::array<Vec2, 3> kUVs{Vec2(0.25f, 0.25f), Vec2(0.75f, 0.25f), Vec2(0.5f, 0.75f)};

const PlaneCase kCases[] = {
    {"in front of the camera", {Vec3(-4, -3, -8), Vec3(4, -3, -8), Vec3(0, 3, -6)}},
    {"one corner behind the camera", {Vec3(-4, -3, -8), Vec3(4, -3, -8), Vec3(0, 1, 3)}},
    {"two corners behind the camera", {Vec3(-4, -3, -8), Vec3(4, -3, 2), Vec3(0, 3, 3)}},
    {"one corner on the camera plane", {Vec3(-4, -3, -8), Vec3(4, -3, -8), Vec3(0.5f, 1, 0)}},
    {"a corner on the plane, one behind", {Vec3(-4, -3, -8), Vec3(4, -2, 0), Vec3(0, 3, 1)}},
};

class CameraPlane : public rendertest::ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        cl_ = OpenCLRig::make();
        if (!cl_)
            GTEST_SKIP() << "no OpenCL device on this machine";
        makeImages(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                src.pixels->setPixel(x, y, uvColour(x, y, kW, kH));
        texture = rendertest::makeRigImage(rig, "UVTexture", BitDepth::Float, Components::RGBA,
                                           OfxRectI{0, 0, kTexture, kTexture});
        for (int y = 0; y < kTexture; ++y)
            for (int x = 0; x < kTexture; ++x)
                texture.pixels->setPixel(x, y, uvColour(x, y, kTexture, kTexture));
    }

    static Pixel uvColour(int x, int y, int width, int height)
    {
        return {float(x) / float(width - 1), float(y) / float(height - 1), 0.5f, 1.0f};
    }

    // A host image as the packed float RGBA buffer the kernels read, row 0 first.
    void* buffer(const ofxhost::Image& image, int width, int height)
    {
        std::vector<float> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Pixel p = image.pixel(x, y);
                pixels.insert(pixels.end(), p.begin(), p.end());
            }
        return cl_->image(pixels);
    }

    void setUpProcessor(RgbaFloat& p, const PlaneCase& c, int uvMode)
    {
        p.setCameraParams(true, 60.0f, 0, 0, 0, 0, 0, 0);
        p.setDebugParams(0, 1, 1, 1, 0, 0, 0);
        p.setUVMode(uvMode);
        p.isOrvane = true;
        SceneMesh mesh;
        for (int k = 0; k < 3; ++k)
            mesh.vertices.emplace_back(c.corners[std::size_t(k)], kUVs[std::size_t(k)]);
        mesh.triangles.emplace_back(0, 1, 2);
        mesh.isLoaded = true;
        p.mesh = mesh;
    }

    // The CPU road's image, then the OpenCL launcher's with the same camera and vertices.
    std::pair<std::vector<Pixel>, std::vector<Pixel>> renderBoth(const PlaneCase& c, int uvMode)
    {
        RgbaFloat p(rig.effect());
        setUpProcessor(p, c, uvMode);
        if (uvMode == 2)
            p.setUVImg(texture.ofx.get());
        run(p, whole());
        std::vector<Pixel> cpu;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                cpu.push_back(dst.pixels->pixel(x, y));

        const Matrix4 view = viewMatrixFor(p);
        const Matrix4 projection = projectionMatrixFor(p, kW, kH, float(kW) / float(kH));
        std::vector<OpenCLVertex> vertices;
        for (const SceneVertex& v : p.mesh.vertices) {
            OpenCLVertex r{};
            r.px = v.position.x;
            r.py = v.position.y;
            r.pz = v.position.z;
            r.u = v.uv.x;
            r.v = v.uv.y;
            vertices.push_back(r);
        }
        const int indices[3] = {0, 1, 2};
        void* out = cl_->image(kW, kH, {0.3f, 0.3f, 0.3f, 0.3f});
        const bool ok =
            uvMode == 2
                ? RunOpenCLUVRewrap(cl_->queue(), kW, kH, kTexture, kTexture, &view.m[0][0], &projection.m[0][0], 1, 1,
                                    1, 0, 0, 0, vertices.data(), 3, indices, 1,
                                    buffer(*texture.pixels, kTexture, kTexture), out, 0, true)
                : RunOpenCLUVUnwrap(cl_->queue(), kW, kH, kW, kH, &view.m[0][0], &projection.m[0][0], 1, 1, 1, 0, 0, 0,
                                    vertices.data(), 3, indices, 1, buffer(*src.pixels, kW, kH), out, true, 0);
        EXPECT_TRUE(ok);
        const std::vector<float> values = cl_->read(out, kW, kH);
        std::vector<Pixel> gpu;
        for (std::size_t i = 0; i < values.size(); i += 4)
            gpu.push_back({values[i], values[i + 1], values[i + 2], values[i + 3]});
        if (uvMode == 1) // the CPU lays an Orvane unwrap out mirrored left to right, the kernel does not
            for (int y = 0; y < kH; ++y)
                std::reverse(gpu.begin() + y * kW, gpu.begin() + (y + 1) * kW);
        return {cpu, gpu};
    }

    std::unique_ptr<OpenCLRig> cl_;
    rendertest::RigImage texture;
};

bool covered(const Pixel& p)
{
    return p[3] == 1.0f;
}

// Covered on one road but with no covered pixel within one pixel on the other.
int unmatched(const std::vector<Pixel>& a, const std::vector<Pixel>& b)
{
    int count = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (!covered(a[std::size_t(y * kW + x)]))
                continue;
            bool near = false;
            for (int j = std::max(0, y - 1); j <= std::min(kH - 1, y + 1); ++j)
                for (int i = std::max(0, x - 1); i <= std::min(kW - 1, x + 1); ++i)
                    near = near || covered(b[std::size_t(j * kW + i)]);
            count += near ? 0 : 1;
        }
    return count;
}

// UV Rewrap samples the texture at the triangle's own texture coordinates (red u, green v), within a
// texel or two of filtering.
bool withinTheTriangleUVs(const Pixel& p)
{
    const float slack = 2.0f / float(kTexture - 1);
    return p[0] >= 0.25f - slack && p[0] <= 0.75f + slack && p[1] >= 0.25f - slack && p[1] <= 0.75f + slack;
}

TEST_F(CameraPlane, OpenCLUVModesAgreeWithTheCpuRoadForOrvaneTrianglesAtTheCameraPlane)
{
    for (const int uvMode : {1, 2}) {
        for (const PlaneCase& c : kCases) {
            SCOPED_TRACE(std::string(uvMode == 1 ? "UV Unwrap, " : "UV Rewrap, ") + c.name);
            rendertest::clearLog();
            const auto [cpu, gpu] = renderBoth(c, uvMode);
            int both = 0, far = 0, outside = 0, cpuCovered = 0;
            for (std::size_t i = 0; i < cpu.size(); ++i) {
                cpuCovered += covered(cpu[i]);
                if (uvMode == 2 && covered(gpu[i]) && !withinTheTriangleUVs(gpu[i]))
                    ++outside;
                if (!covered(cpu[i]) || !covered(gpu[i]))
                    continue;
                ++both;
                far += std::abs(cpu[i][0] - gpu[i][0]) > 0.01f || std::abs(cpu[i][1] - gpu[i][1]) > 0.01f;
            }
            EXPECT_EQ(outside, 0) << "samples outside the triangle's UVs";
            EXPECT_EQ(far, 0) << "of " << both << " pixels both roads cover";
            // Coverage: the same up to a pixel at the edges (the roads' box and rounding rules differ).
            EXPECT_EQ(unmatched(gpu, cpu), 0) << cpuCovered << " pixels on the CPU road";
            EXPECT_EQ(unmatched(cpu, gpu), 0);
            if (std::string(c.name) == "in front of the camera") {
                EXPECT_GT(both, 100);
            }
        }
    }
}

} // namespace
} // namespace gputest
