#pragma once

// Shared set-up of the processor tests: a rig, a Source with a test pattern and an Output, both of
// one pixel type, and helpers to run a processor and inspect the result.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "LogRecorder.h"
#include "RenderRig.h"

namespace rendertest {

constexpr std::array<float, 4> kGreen{0.0f, 1.0f, 0.0f, 1.0f};
constexpr std::array<float, 4> kSentinel{0.25f, 0.5f, 0.75f, 0.125f};

// The host image depth that holds samples of T.
template <class T>
constexpr ofxhost::BitDepth rigDepthOf()
{
    if constexpr (std::is_same_v<T, unsigned char>)
        return ofxhost::BitDepth::Byte;
    else if constexpr (std::is_same_v<T, unsigned short>)
        return ofxhost::BitDepth::Short;
    else
        return ofxhost::BitDepth::Float;
}

class ProcessorTest : public ::testing::Test {
protected:
    void SetUp() override { clearLog(); }

    // Source (test pattern) and Output (sentinel) of the given type and size.
    void makeImages(int width, int height, ofxhost::BitDepth depth = ofxhost::BitDepth::Float,
                    ofxhost::Components components = ofxhost::Components::RGBA)
    {
        src = makeRigImage(rig, "Source", depth, components, OfxRectI{0, 0, width, height});
        src.pixels->fillPattern(7);
        dst = makeRigImage(rig, "Output", depth, components, OfxRectI{0, 0, width, height});
        dst.pixels->fill(kSentinel);
    }

    // Wires the images and window into a processor and runs it through process().
    template <class Processor>
    void run(Processor& processor, OfxRectI window)
    {
        processor.setSrcImg(src.ofx.get());
        processor.setDstImg(dst.ofx.get());
        processor.setRenderWindow(window);
        processor.process();
    }

    OfxRectI whole() const { return dst.pixels->bounds(); }

    // Pixels of the Output that differ from the Source, as (x, y).
    std::vector<std::pair<int, int>> changedPixels() const
    {
        std::vector<std::pair<int, int>> out;
        const OfxRectI b = dst.pixels->bounds();
        for (int y = b.y1; y < b.y2; ++y)
            for (int x = b.x1; x < b.x2; ++x)
                if (dst.pixels->pixel(x, y) != src.pixels->pixel(x, y))
                    out.emplace_back(x, y);
        return out;
    }

    bool isGreen(int x, int y) const { return dst.pixels->pixel(x, y) == kGreen; }

    RenderRig rig;
    RigImage src;
    RigImage dst;
};

// An orthographic processor whose camera sits at z = 100 looking down -z: a world point (x, y, 0)
// lands on output pixel (x + W/2, y + H/2).
template <class Processor>
void useOrthographicCamera(Processor& p)
{
    p.setCameraParams(true, 45.0f, 0.0f, 0.0f, 100.0f, 0.0f, 0.0f, 0.0f);
    p.setProjectionMode(1);
    p.setDebugParams(0, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
}

// World corners that land exactly on the given screen positions under useOrthographicCamera.
inline std::vector<Vec3> orthoCorners(int width, int height, const std::vector<Vec2>& screen)
{
    std::vector<Vec3> out;
    for (const Vec2& s : screen)
        out.emplace_back(s.x - float(width) / 2.0f, s.y - float(height) / 2.0f, 0.0f);
    return out;
}

// Two triangles (0, 1, 2) and (0, 2, 3) over the four screen corners, corner k at texture coordinate uvs[k].
inline SceneMesh orthoUVQuad(int width, int height, const std::vector<Vec2>& screen, const std::array<Vec2, 4>& uvs)
{
    SceneMesh mesh;
    const std::vector<Vec3> corners = orthoCorners(width, height, screen);
    for (size_t k = 0; k < 4; ++k)
        mesh.vertices.emplace_back(corners[k], uvs[k]);
    mesh.triangles.emplace_back(0, 1, 2);
    mesh.triangles.emplace_back(0, 2, 3);
    mesh.isLoaded = true;
    return mesh;
}

} // namespace rendertest
