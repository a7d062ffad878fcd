#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ProcessorFixture.h"
#include "RewrapReference.h"
#include "render/BandCamera.h"
#include "render/NearestFirstSort.h"
#include "render/RewrapTeam.h"
#include "render/ThreadBudget.h"

namespace {

using namespace rendertest;
using FloatRGBA = CameraProjectionProcessor<float, 4, 1>;
using ofxhost::BitDepth;
using ofxhost::Components;

// ---- The sorted triangle list --------------------------------------------------------------------

TEST(RewrapDepthKeys, SortingPutsTheNearestTriangleFirst)
{
    std::vector<FloatRGBA::TriangleDepth> list{{0, -5.0f}, {1, -1.0f}, {2, -3.0f}};
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list[0].depth, -1.0f);
    EXPECT_EQ(list[1].depth, -3.0f);
    EXPECT_EQ(list[2].depth, -5.0f);
    EXPECT_EQ(list[0].triangleIndex, 1);
    // NaN orders against nothing.
    EXPECT_FALSE(FloatRGBA::TriangleDepth(0, NAN) < FloatRGBA::TriangleDepth(1, -1.0f));
    EXPECT_FALSE(FloatRGBA::TriangleDepth(1, -1.0f) < FloatRGBA::TriangleDepth(0, NAN));
}

// The list order: depth keys descending (nearest first), equal keys in the order given; random keys
// with many repeats over several parts, and the small and uniform cases.
TEST(RewrapDepthKeys, TheListSortIsStableAndNearestFirst)
{
    std::uint32_t state = 12345u;
    auto next = [&]() { return state = state * 1664525u + 1013904223u; };
    std::vector<std::vector<std::uint32_t>> inputs{{}, {7u}, std::vector<std::uint32_t>(500, 0x80000000u)};
    std::vector<std::uint32_t> random(NearestFirstSort::kPartSize * 2 + 777);
    for (std::uint32_t& k : random)
        k = next() % 4 == 0 ? (next() >> 8) : 0xBF800000u + (next() & 0xFu); // many repeats
    inputs.push_back(random);
    for (const std::vector<std::uint32_t>& keys : inputs) {
        std::vector<int> order(keys.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::vector<int> expected = order;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](int a, int b) { return keys[size_t(a)] > keys[size_t(b)]; });
        std::vector<std::uint32_t> sortedKeys = keys;
        sortNearestFirst(sortedKeys, order);
        ASSERT_EQ(order, expected) << keys.size() << " keys";
        for (size_t i = 0; i < order.size(); ++i)
            ASSERT_EQ(sortedKeys[i], keys[size_t(order[i])]);
    }
}

// ---- Team size -----------------------------------------------------------------------------------

// Sets the render thread budget (OMP_NUM_THREADS) for a scope, then puts back what was there.
class ScopedThreadBudget {
public:
    explicit ScopedThreadBudget(int threads)
    {
        if (const char* old = std::getenv("OMP_NUM_THREADS"))
            _saved = old;
        setenv("OMP_NUM_THREADS", std::to_string(threads).c_str(), 1);
    }
    ~ScopedThreadBudget()
    {
        if (_saved)
            setenv("OMP_NUM_THREADS", _saved->c_str(), 1);
        else
            unsetenv("OMP_NUM_THREADS");
    }

private:
    std::optional<std::string> _saved;
};

TEST(RewrapTeam, BandsShareTheCores)
{
    struct Case {
        int maxThreads, bands, team;
    };
    const Case cases[] = {{8, 1, 8}, {8, 8, 1}, {8, 2, 4}, {8, 3, 2}, {1, 1, 1}, {8, 16, 1}, {0, 1, 1}, {4, 4, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(rewrapTeamSize(c.maxThreads, c.bands), c.team) << c.maxThreads << " threads, " << c.bands << " bands";
}

TEST(RewrapTeam, BandCountIsJudgedFromTheBandHeight)
{
    EXPECT_EQ(estimateBandsInFlight({0, 0, 1920, 1080}, {0, 0, 1920, 1080}), 1);
    EXPECT_EQ(estimateBandsInFlight({0, 0, 1920, 1080}, {0, 135, 1920, 270}), 8);
    EXPECT_EQ(estimateBandsInFlight({0, 0, 1920, 1080}, {0, 0, 1920, 136}), 8);
    EXPECT_EQ(estimateBandsInFlight({0, 0, 1920, 0}, {0, 0, 1920, 1}), 1);
}

// ---- Pixel types ---------------------------------------------------------------------------------

template <class T, int N, int M>
struct PixelFormat {
    using Processor = CameraProjectionProcessor<T, N, M>;
    using Sample = T;
    static constexpr int kComponents = N;
    static constexpr int kMax = M;
    static BitDepth depth() { return rigDepthOf<T>(); }
    static Components components() { return N == 4 ? Components::RGBA : Components::Alpha; }
};

using AllFormats = ::testing::Types<PixelFormat<unsigned char, 4, 255>, PixelFormat<unsigned short, 4, 65535>,
                                    PixelFormat<float, 4, 1>, PixelFormat<unsigned char, 1, 255>,
                                    PixelFormat<unsigned short, 1, 65535>, PixelFormat<float, 1, 1>>;

// Triangles in front of a camera at z = 100, partly out of frame, with UVs a little beyond 0..1; every
// fifth one repeats the previous corners with other UVs (equal depths everywhere: ties), a few lack UVs.
SceneMesh rewrapMesh(int triangles)
{
    SceneMesh mesh;
    std::uint32_t state = 987654u;
    auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    for (int t = 0; t < triangles; ++t) {
        for (int k = 0; k < 3; ++k) {
            Vec3 p(next() * 120.0f - 60.0f, next() * 80.0f - 40.0f, next() * 150.0f - 120.0f);
            if (t % 5 == 4)
                p = mesh.vertices[size_t(3 * (t - 1) + k)].position;
            const Vec2 uv(next() * 1.2f - 0.1f, next() * 1.2f - 0.1f);
            if (t % 37 == 5 && k == 1)
                mesh.vertices.emplace_back(p);
            else
                mesh.vertices.emplace_back(p, uv);
        }
        mesh.triangles.emplace_back(3 * t, 3 * t + 1, 3 * t + 2);
    }
    mesh.isLoaded = true;
    return mesh;
}

template <class Format>
class RewrapAgreement : public ProcessorTest {
};
TYPED_TEST_SUITE(RewrapAgreement, AllFormats);

// The band-confined rasteriser with its teams gives the full-frame single-thread image exactly, for
// one and eight bands, one and eight threads, in every pixel type. The eight bands of one
// multiThread call share one vertex pass and sorted list, built together: a band that read them
// before they were whole would lose triangles in its rows.
TYPED_TEST(RewrapAgreement, BoundedFormEqualsTheFullFrameForm)
{
    using F = TypeParam;
    using T = typename F::Sample;
    constexpr int kWidth = 96;
    constexpr int kHeight = 64;
    const SceneMesh mesh = rewrapMesh(700);
    RigImage texture = makeRigImage(this->rig, "UVTexture", F::depth(), F::components(), OfxRectI{0, 0, 37, 23});
    texture.pixels->fillPattern(3);

    std::vector<T> reference;
    struct Case {
        unsigned bands;
        int threads;
    };
    for (const Case c : {Case{1, 1}, Case{1, 8}, Case{8, 8}}) {
        this->makeImages(kWidth, kHeight, F::depth(), F::components());
        typename F::Processor p(this->rig.effect());
        p.setCameraParams(true, 60.0f, 0, 0, 100.0f, 0, 0, 0);
        p.setDebugParams(0, 1, 1, 1, 0, 0, 0);
        p.setUVMode(2);
        p.mesh = mesh;
        p.setUVImg(texture.ofx.get());
        p.setSrcImg(this->src.ofx.get());
        p.setDstImg(this->dst.ofx.get());
        p.setRenderWindow(this->whole());
        if (reference.empty()) {
            const Matrix4 view = buildBandViewMatrix(p);
            const Matrix4 projection = buildBandProjectionMatrix(p, kWidth, kHeight, float(kWidth) / kHeight);
            reference = referenceRewrap<T, F::kComponents, F::kMax>(mesh, view, projection, kWidth, kHeight,
                                                                    *texture.pixels, 0);
        }
        clearLog();
        {
            const ScopedThreadBudget budget(c.threads);
            EXPECT_EQ(renderThreadBudget(), c.threads);
            p.multiThread(c.bands);
        }

        int covered = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const T* got = static_cast<const T*>(this->dst.pixels->pixelAddress(x, y));
                const T* want = reference.data() + (size_t(y) * kWidth + x) * F::kComponents;
                for (int ch = 0; ch < F::kComponents; ++ch)
                    ASSERT_EQ(got[ch], want[ch]) << c.bands << " bands, " << c.threads << " threads, pixel " << x << ","
                                                 << y << " channel " << ch;
                covered += want[0] != T(0);
            }
        EXPECT_GT(covered, kWidth * kHeight / 2);
        EXPECT_EQ(countPrefix("[OFX] === STARTING UV REWRAP MODE (OPTIMIZED) ==="), int(c.bands));
        if (c.bands == 1 && c.threads == 8) {
            const std::vector<std::string> lines = loggedLines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
                return l.find(" triangles, 8 threads)") != std::string::npos;
            })) << "one band should lead a team of eight";
        }
    }
}

// Triangles over the whole frame reach more bins than any is filed into: they are drawn from the list
// every bin walks, merged with each bin's own triangles in list order. Frame-covering triangles,
// tilted (so the nearest by mean depth is not the nearest everywhere) and some stacked at equal
// depths, among smaller ones: the image is the full-frame single-thread form's, exactly.
TEST(RewrapSharedList, FrameCoveringTrianglesGiveTheFullFrameForm)
{
    constexpr int kWidth = 640;
    constexpr int kHeight = 360; // 10 x 12 bins
    RenderRig rig;
    SceneMesh mesh = rewrapMesh(300);
    std::uint32_t state = 4242u;
    auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    for (int t = 0; t < 40; ++t) {
        const bool repeat = t % 4 == 3; // the previous corners again, other UVs: equal depths
        for (int k = 0; k < 3; ++k) {
            static const float kCorner[3][2] = {{-600.0f, -400.0f}, {1600.0f, -400.0f}, {-600.0f, 1200.0f}};
            const Vec3 p = repeat ? mesh.vertices[mesh.vertices.size() - 3].position
                                  : Vec3(kCorner[k][0], kCorner[k][1], next() * 60.0f - 40.0f);
            mesh.vertices.emplace_back(p, Vec2(next() * 1.2f - 0.1f, next() * 1.2f - 0.1f));
        }
        const int base = int(mesh.vertices.size()) - 3;
        // Spread through the mesh order, so the shared triangles fall between the others in the list.
        mesh.triangles.insert(mesh.triangles.begin() + std::ptrdiff_t(t * 7), SceneTriangle(base, base + 1, base + 2));
    }
    RigImage texture = makeRigImage(rig, "UVTexture", BitDepth::Float, Components::RGBA, OfxRectI{0, 0, 37, 23});
    texture.pixels->fillPattern(3);
    RigImage src = makeRigImage(rig, "Source", BitDepth::Float, Components::RGBA, OfxRectI{0, 0, kWidth, kHeight});
    RigImage dst = makeRigImage(rig, "Output", BitDepth::Float, Components::RGBA, OfxRectI{0, 0, kWidth, kHeight});

    std::vector<float> reference;
    long long referenceWritten = 0;
    struct Case {
        unsigned bands;
        int threads;
    };
    for (const Case c : {Case{1, 1}, Case{4, 4}, Case{1, 8}}) {
        SCOPED_TRACE(testing::Message() << c.bands << " bands, " << c.threads << " threads");
        clearLog();
        dst.pixels->fill(kSentinel);
        FloatRGBA p(rig.effect());
        p.setCameraParams(true, 60.0f, 0, 0, 100.0f, 0, 0, 0);
        p.setDebugParams(0, 1, 1, 1, 0, 0, 0);
        p.setUVMode(2);
        p.mesh = mesh;
        p.setUVImg(texture.ofx.get());
        p.setSrcImg(src.ofx.get());
        p.setDstImg(dst.ofx.get());
        p.setRenderWindow(OfxRectI{0, 0, kWidth, kHeight});
        if (reference.empty()) {
            const Matrix4 view = buildBandViewMatrix(p);
            const Matrix4 projection = buildBandProjectionMatrix(p, kWidth, kHeight, float(kWidth) / kHeight);
            reference = referenceRewrap<float, 4, 1>(mesh, view, projection, kWidth, kHeight, *texture.pixels, 0,
                                                     &referenceWritten);
        }
        {
            const ScopedThreadBudget budget(c.threads);
            p.multiThread(c.bands);
        }
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const float* got = static_cast<const float*>(dst.pixels->pixelAddress(x, y));
                const float* want = reference.data() + (size_t(y) * kWidth + size_t(x)) * 4;
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_EQ(got[ch], want[ch]) << "pixel " << x << "," << y << " channel " << ch;
            }
        // The fragments that passed the depth test, over the bands: drawn in another order, a farther
        // triangle would pass before a nearer one and the count would grow.
        long long written = 0;
        const std::string prefix = "[OFX]   - Pixels written: ";
        for (const std::string& line : loggedLines())
            if (line.rfind(prefix, 0) == 0)
                written += std::stoll(line.substr(prefix.size()));
        EXPECT_EQ(written, referenceWritten);
    }
}

// The host's abort stops a frame that would cost many seconds within about a second of the request:
// every one of many stacked triangles covers every pixel of the frame (and, without a texture, every
// texel of the internal unwrap). Asked while the tiles are drawn, by bands on the host's threads with
// OpenMP helpers, and by one band whose helpers draw most tiles.
TEST(RewrapAbort, AFrameOfStackedFrameCoveringTrianglesStopsWhenTheHostAsks)
{
    constexpr int kWidth = 960;
    constexpr int kHeight = 540;
    constexpr int kTriangles = 100000; // some 5e10 pixel tests: many seconds on any machine we run on
    RenderRig rig;
    SceneMesh mesh;
    for (int t = 0; t < kTriangles; ++t) {
        const int base = int(mesh.vertices.size());
        mesh.vertices.emplace_back(Vec3(-600.0f, -400.0f, 0.0f), Vec2(-0.5f, -0.5f));
        mesh.vertices.emplace_back(Vec3(1600.0f, -400.0f, 0.0f), Vec2(3.0f, -0.5f));
        mesh.vertices.emplace_back(Vec3(-600.0f, 1200.0f, 0.0f), Vec2(-0.5f, 3.0f));
        mesh.triangles.emplace_back(base, base + 1, base + 2);
    }
    mesh.isLoaded = true;
    RigImage texture = makeRigImage(rig, "UVTexture", BitDepth::Float, Components::RGBA, OfxRectI{0, 0, 64, 64});
    texture.pixels->fillPattern(3);
    RigImage src = makeRigImage(rig, "Source", BitDepth::Float, Components::RGBA, OfxRectI{0, 0, kWidth, kHeight});
    src.pixels->fillPattern(1);
    RigImage dst = makeRigImage(rig, "Output", BitDepth::Float, Components::RGBA, OfxRectI{0, 0, kWidth, kHeight});

    struct Case {
        const char* name;
        bool withTexture;
        unsigned bands;
    };
    const Case cases[] = {
        {"texture, four bands", true, 4},
        {"texture, one band", true, 1},
        {"internal unwrap, four bands", false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloatRGBA p(rig.effect());
        p.setCameraParams(true, 60.0f, 0, 0, 100.0f, 0, 0, 0);
        p.setDebugParams(0, 1, 1, 1, 0, 0, 0);
        p.setUVMode(2);
        p.mesh = mesh;
        p.setUVImg(c.withTexture ? texture.ofx.get() : nullptr);
        p.setSrcImg(src.ofx.get());
        p.setDstImg(dst.ofx.get());
        p.setRenderWindow(OfxRectI{0, 0, kWidth, kHeight});
        std::atomic<bool> finished{false};
        std::thread render([&] {
            p.multiThread(c.bands);
            finished = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const bool finishedEarly = finished;
        rig.setAbort(true);
        const auto asked = std::chrono::steady_clock::now();
        render.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        rig.setAbort(false);
        clearLog();
        EXPECT_FALSE(finishedEarly) << "the frame should cost more than the wait";
        EXPECT_LT(seconds, 2.0) << "returned " << seconds << " s after the request";
    }
}

// ---- Behaviour on a known layout --------------------------------------------------------------------

class Rewrap : public ProcessorTest {
protected:
    static constexpr int kWidth = 40;
    static constexpr int kHeight = 30;

    // A screen-aligned quad over pixel columns [x0, x1) and rows [y0, y1) at world depth z (nearer the
    // camera for larger z), counter-clockwise with y up, every corner at texture coordinate uv.
    static void addQuad(SceneMesh& mesh, float x0, float y0, float x1, float y1, float z, Vec2 uv)
    {
        const int base = int(mesh.vertices.size());
        const std::vector<Vec3> corners = orthoCorners(kWidth, kHeight, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
        for (const Vec3& c : corners)
            mesh.vertices.emplace_back(Vec3(c.x, c.y, z), uv);
        mesh.triangles.emplace_back(base, base + 1, base + 2);
        mesh.triangles.emplace_back(base, base + 2, base + 3);
        mesh.isLoaded = true;
    }

    void render(FloatRGBA& p, const SceneMesh& mesh, OFX::Image* texture, int faceCulling = 0)
    {
        useOrthographicCamera(p);
        p.setUVMode(2);
        p.setFaceCulling(faceCulling);
        p.mesh = mesh;
        p.setUVImg(texture);
        run(p, whole());
    }

    std::array<float, 4> at(int x, int y) const { return dst.pixels->pixel(x, y); }

    // A float texture of one texel.
    RigImage oneTexel(std::array<float, 4> texel, Components components = Components::RGBA)
    {
        RigImage texture = makeRigImage(rig, "UVTexture", BitDepth::Float, components, OfxRectI{0, 0, 1, 1});
        texture.pixels->setPixel(0, 0, texel);
        return texture;
    }
};

TEST_F(Rewrap, TextureChannelCountsGiveColourAndAlpha)
{
    struct Case {
        const char* name;
        Components components;
        std::array<float, 4> texel;
        std::array<float, 4> expected;
    };
    const Case cases[] = {
        {"RGBA texture: its bilinear alpha", Components::RGBA, {0.2f, 0.4f, 0.6f, 0.8f}, {0.2f, 0.4f, 0.6f, 0.8f}},
        {"RGB texture: full alpha", Components::RGB, {0.2f, 0.4f, 0.6f, 1.0f}, {0.2f, 0.4f, 0.6f, 1.0f}},
        {"one-channel texture: red only, full alpha",
         Components::Alpha,
         {0.8f, 0.0f, 0.0f, 0.0f},
         {0.8f, 0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeImages(kWidth, kHeight);
        RigImage texture = oneTexel(c.texel, c.components);
        SceneMesh mesh;
        addQuad(mesh, 10, 8, 20, 16, 0.0f, Vec2(0.5f, 0.5f));
        FloatRGBA p(rig.effect());
        render(p, mesh, texture.ofx.get());
        EXPECT_EQ(at(10, 8), c.expected);
        EXPECT_EQ(at(19, 15), c.expected);
        // Outside the quad the band was cleared (the Source is gone).
        const std::array<float, 4> zero{0, 0, 0, 0};
        EXPECT_EQ(at(5, 5), zero);
        EXPECT_EQ(at(25, 12), zero);
    }
}

TEST_F(Rewrap, MatteGivesAlphaAtTheTextureCoordinate)
{
    // uv (0.3, 0.6) on a 4 x 4 matte is its pixel (1, 2) counted from the matte's own corner.
    struct Case {
        const char* name;
        Components components;
        OfxRectI bounds;
        float expectedAlpha;
    };
    const float rgbWeighted = 0.587f * 0.25f + 0.299f * 0.5f + 0.114f * 1.0f;
    const Case cases[] = {
        {"RGBA matte: its alpha", Components::RGBA, {0, 0, 4, 4}, 0.7f},
        {"RGB matte: weighted luma", Components::RGB, {0, 0, 4, 4}, rgbWeighted},
        {"one-channel matte: its only sample", Components::Alpha, {0, 0, 4, 4}, 0.5f},
        {"RGBA matte away from the origin", Components::RGBA, {10, 20, 14, 24}, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeImages(kWidth, kHeight);
        RigImage texture = oneTexel({0.1f, 0.2f, 0.3f, 0.4f});
        RigImage matte = makeRigImage(rig, "Matte", BitDepth::Float, c.components, c.bounds);
        matte.pixels->fill({0, 0, 0, 0});
        matte.pixels->setPixel(c.bounds.x1 + 1, c.bounds.y1 + 2, {0.5f, 0.25f, 1.0f, 0.7f});
        SceneMesh mesh;
        addQuad(mesh, 4, 4, 12, 12, 0.0f, Vec2(0.3f, 0.6f));
        FloatRGBA p(rig.effect());
        p.setMaskImg(matte.ofx.get());
        p.doMasking(true);
        render(p, mesh, texture.ofx.get());
        const std::array<float, 4> got = at(6, 6);
        EXPECT_EQ(got[0], 0.1f);
        EXPECT_EQ(got[2], 0.3f);
        EXPECT_FLOAT_EQ(got[3], c.expectedAlpha);
    }
}

TEST_F(Rewrap, TheNearerTriangleWinsWhateverTheMeshOrder)
{
    // Texel 0 red, texel 1 blue; the far quad (z 0) samples red, the near one (z 10) blue.
    for (bool nearFirst : {true, false}) {
        makeImages(kWidth, kHeight);
        RigImage texture = makeRigImage(rig, "UVTexture", BitDepth::Float, Components::RGBA, OfxRectI{0, 0, 2, 1});
        texture.pixels->setPixel(0, 0, {1, 0, 0, 1});
        texture.pixels->setPixel(1, 0, {0, 0, 1, 1});
        SceneMesh mesh;
        if (nearFirst)
            addQuad(mesh, 12, 10, 24, 20, 10.0f, Vec2(1.0f, 0.0f));
        addQuad(mesh, 4, 4, 18, 16, 0.0f, Vec2(0.0f, 0.0f));
        if (!nearFirst)
            addQuad(mesh, 12, 10, 24, 20, 10.0f, Vec2(1.0f, 0.0f));
        FloatRGBA p(rig.effect());
        render(p, mesh, texture.ofx.get());
        const std::array<float, 4> red{1, 0, 0, 1}, blue{0, 0, 1, 1};
        EXPECT_EQ(at(15, 12), blue) << "overlap";
        EXPECT_EQ(at(6, 6), red);
        EXPECT_EQ(at(22, 18), blue);
    }
}

TEST_F(Rewrap, EmptyListsAndCulledTrianglesLeaveTheBandCleared)
{
    // The quad over columns 4 to 29 and rows 4 to 19 at depth z, as two triangles.
    auto quad = [](float z, bool clockwise) {
        SceneMesh mesh;
        addQuad(mesh, 4, 4, 30, 20, z, Vec2(0.5f, 0.5f));
        if (clockwise)
            for (SceneTriangle& t : mesh.triangles)
                std::swap(t.i1, t.i2);
        return mesh;
    };
    // One triangle over the given screen corners; corner 1 without a texture coordinate on request.
    auto triangle = [](std::vector<Vec2> screen, bool secondWithoutUV) {
        SceneMesh mesh;
        const std::vector<Vec3> corners = orthoCorners(kWidth, kHeight, screen);
        for (size_t k = 0; k < corners.size(); ++k) {
            if (k == 1 && secondWithoutUV)
                mesh.vertices.emplace_back(corners[k]);
            else
                mesh.vertices.emplace_back(corners[k], Vec2(0.5f, 0.5f));
        }
        mesh.triangles.emplace_back(0, 1, 2);
        mesh.isLoaded = true;
        return mesh;
    };
    SceneMesh none = quad(0.0f, false);
    none.triangles.clear();
    struct Case {
        const char* name;
        SceneMesh mesh;
        int faceCulling;
        int afterCulling;
        int withoutUVs;
        int rendered;
    };
    const Case cases[] = {
        {"zero triangles", none, 0, 0, 0, 0},
        {"every triangle behind the camera", quad(200.0f, false), 0, 0, 0, 0},
        {"every triangle culled (front only, clockwise)", quad(0.0f, true), 1, 2, 0, 0},
        {"every triangle culled (back only, counter-clockwise)", quad(0.0f, false), 2, 2, 0, 0},
        // |d| = 0.09: drawn, but no pixel centre lies within it.
        {"a triangle smaller than a pixel", triangle({{10.1f, 10.1f}, {10.4f, 10.1f}, {10.1f, 10.4f}}, false), 0, 1, 0,
         1},
        // |d| = 2.5e-5, below 1e-4: neither drawn nor counted.
        {"a degenerate triangle", triangle({{10.1f, 10.1f}, {10.105f, 10.1f}, {10.1f, 10.105f}}, false), 0, 1, 0, 0},
        {"a vertex without UV", triangle({{4, 4}, {30, 4}, {4, 20}}, true), 0, 1, 1, 0},
        // The texture coordinates are looked at before the winding.
        {"a vertex without UV on a culled triangle", triangle({{4, 4}, {4, 20}, {30, 4}}, true), 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeImages(kWidth, kHeight);
        RigImage texture = oneTexel({1, 1, 1, 1});
        FloatRGBA p(rig.effect());
        clearLog();
        render(p, c.mesh, texture.ofx.get(), c.faceCulling);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(at(x, y), (std::array<float, 4>{0, 0, 0, 0})) << x << "," << y;
        EXPECT_EQ(countLine("[OFX]   - Total triangles: " + std::to_string(c.mesh.triangles.size()) + "\n"), 1);
        EXPECT_EQ(countLine("[OFX]   - Triangles after sorting/culling: " + std::to_string(c.afterCulling) + "\n"), 1);
        EXPECT_EQ(countLine("[OFX]   - Triangles without UVs: " + std::to_string(c.withoutUVs) + "\n"), 1);
        EXPECT_EQ(countLine("[OFX]   - Triangles rendered: " + std::to_string(c.rendered) + "\n"), 1);
        EXPECT_EQ(countLine("[OFX]   - Pixels written: 0\n"), 1);
    }
}

// Under an orthographic camera a point's screen position is linear in its position on the surface, so
// the texture coordinate is interpolated on screen whatever the corners' depths (-1, -50, -50 here).
TEST_F(Rewrap, OrthographicInterpolationIsLinearOnScreen)
{
    makeImages(kWidth, kHeight);
    RigImage texture = oneTexel({0.5f, 0.5f, 0.5f, 0.5f});
    SceneMesh mesh;
    const std::vector<Vec3> corners = orthoCorners(kWidth, kHeight, {{4, 4}, {36, 4}, {4, 28}});
    const float worldZ[3] = {99.0f, 50.0f, 50.0f}; // the camera sits at z = 100
    const Vec2 uvs[3] = {{0, 0}, {1, 0}, {0, 1}};
    for (int k = 0; k < 3; ++k)
        mesh.vertices.emplace_back(Vec3(corners[size_t(k)].x, corners[size_t(k)].y, worldZ[k]), uvs[k]);
    mesh.triangles.emplace_back(0, 1, 2);
    mesh.isLoaded = true;
    FloatRGBA p(rig.effect());
    p.setWireframeDebug(1);
    render(p, mesh, texture.ofx.get());
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{11, 9}, {20, 6}, {6, 20}, {15, 14}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        const std::array<float, 4> got = at(x, y);
        EXPECT_NEAR(got[0], (float(x) + 0.5f - 4.0f) / 32.0f, 1e-5f);
        EXPECT_NEAR(got[1], (float(y) + 0.5f - 4.0f) / 24.0f, 1e-5f);
    }
}

// A camera passing low over the ground: triangle A has its apex 1 mm in front of the camera plane and
// its far edge across the frame at depth 20; quad B, nearer at depth 5, covers every row beyond that
// edge. The pixel centres just beyond A's far edge lie in A's edge tolerance, where they must take the
// depth of A's edge, not a depth extrapolated past the apex into the space in front of the camera.
TEST_F(Rewrap, ATriangleNearTheCameraPlaneNeverPaintsOverANearerSurfaceBeyondItsEdge)
{
    constexpr int kW = 96;
    constexpr int kH = 64;
    makeImages(kW, kH);
    // Two red texels for A (u = 0) and two green ones for B (u = 1), so rounding in u blends like texels.
    RigImage texture = makeRigImage(rig, "UVTexture", BitDepth::Float, Components::RGBA, OfxRectI{0, 0, 4, 1});
    for (int i = 0; i < 4; ++i)
        texture.pixels->setPixel(i, 0, i < 2 ? std::array<float, 4>{1, 0, 0, 1} : std::array<float, 4>{0, 1, 0, 1});
    // The camera sits at the origin looking down -z, so world and view coordinates agree.
    SceneMesh mesh;
    for (const Vec3& v : {Vec3(0.0f, -0.002f, -0.001f), Vec3(-30.0f, -6.0f, -20.0f), Vec3(30.0f, -6.0f, -20.0f)})
        mesh.vertices.emplace_back(v, Vec2(0.0f, 0.0f));
    for (const Vec3& v :
         {Vec3(-20.0f, -1.6f, -5.0f), Vec3(20.0f, -1.6f, -5.0f), Vec3(20.0f, 10.0f, -5.0f), Vec3(-20.0f, 10.0f, -5.0f)})
        mesh.vertices.emplace_back(v, Vec2(1.0f, 0.0f));
    mesh.triangles.emplace_back(0, 1, 2);
    mesh.triangles.emplace_back(3, 4, 5);
    mesh.triangles.emplace_back(3, 5, 6);
    mesh.isLoaded = true;

    FloatRGBA p(rig.effect());
    p.setCameraParams(true, 60.0f, 0, 0, 0, 0, 0, 0);
    p.setDebugParams(0, 1, 1, 1, 0, 0, 0);
    p.setUVMode(2);
    p.mesh = mesh;
    p.setUVImg(texture.ofx.get());
    run(p, whole());

    // The rows of A's far edge and of B's lower edge, through the render's own camera.
    const Float4x4 view = toFloat4x4(buildBandViewMatrix(p));
    const Float4x4 projection = toFloat4x4(buildBandProjectionMatrix(p, kW, kH, float(kW) / kH));
    auto rowOf = [&](Vec3 point) {
        Float3 v;
        Float2 screen;
        EXPECT_TRUE(projectVertexToPixel(view, projection, toFloat3(point), kW, kH, &v, &screen));
        return screen.y;
    };
    const float farEdge = rowOf(Vec3(0.0f, -6.0f, -20.0f));
    const float bLow = rowOf(Vec3(0.0f, -1.6f, -5.0f));
    ASSERT_LT(bLow + 1.0f, farEdge);
    const std::array<float, 4> red{1, 0, 0, 1}, green{0, 1, 0, 1};
    for (int y = 0; y < kH; ++y) {
        const float centre = float(y) + 0.5f;
        if (std::abs(centre - bLow) < 1.0f)
            continue; // B's own edge tolerance
        // Where both cover, B is nearer; beyond A's far edge only B covers.
        const std::array<float, 4> want = centre > bLow ? green : red;
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(at(x, y), want) << x << "," << y << (centre >= farEdge ? " (beyond A's far edge)" : "");
    }
}

// On request the coverage goes into green: 1 where geometry landed, 0 elsewhere in the window.
TEST_F(Rewrap, CoverageShowsInGreen)
{
    makeImages(kWidth, kHeight);
    RigImage texture = oneTexel({0.5f, 0.25f, 0.75f, 1.0f});
    SceneMesh mesh;
    addQuad(mesh, 10, 8, 20, 16, 0.0f, Vec2(0.5f, 0.5f));
    FloatRGBA p(rig.effect());
    useOrthographicCamera(p);
    p.mesh = mesh;
    p.setUVImg(texture.ofx.get());
    p.setSrcImg(src.ofx.get());
    p.setDstImg(dst.ofx.get());
    p.setRenderWindow(whole());
    const Matrix4 view = buildBandViewMatrix(p);
    const Matrix4 projection = buildBandProjectionMatrix(p, kWidth, kHeight, float(kWidth) / kHeight);
    p.renderUVRewrap(whole(), view, projection, kWidth, kHeight, kWidth, kHeight, true);
    EXPECT_EQ(at(12, 10), (std::array<float, 4>{0.5f, 1.0f, 0.75f, 1.0f}));
    EXPECT_EQ(at(2, 2), (std::array<float, 4>{0, 0, 0, 0}));
}

// The UV debug view writes the texture coordinate itself, (u, v, 0, 1), instead of the texture's colour.
TEST_F(Rewrap, UVDebugWritesTheTextureCoordinate)
{
    makeImages(kWidth, kHeight);
    RigImage texture = oneTexel({0.5f, 0.5f, 0.5f, 0.5f});
    SceneMesh mesh;
    addQuad(mesh, 10, 8, 20, 16, 0.0f, Vec2(0.25f, 0.75f));
    FloatRGBA p(rig.effect());
    p.setWireframeDebug(1);
    render(p, mesh, texture.ofx.get());
    const std::array<float, 4> uv{0.25f, 0.75f, 0.0f, 1.0f};
    EXPECT_EQ(at(10, 8), uv);
    EXPECT_EQ(at(19, 15), uv);
    EXPECT_EQ(at(5, 5), (std::array<float, 4>{0, 0, 0, 0}));
}

// Texels are counted from the texture's own corner and rows follow its row bytes: a texture placed
// away from (0, 0), with padded rows or stored top row first gives the same image.
TEST_F(Rewrap, TexturePlacementAndRowLayoutDoNotChangeTheImage)
{
    struct Case {
        const char* name;
        OfxRectI bounds;
        ofxhost::ImageLayout layout;
    };
    const Case cases[] = {
        {"at the origin, tight rows", {0, 0, 3, 2}, {}},
        {"away from the origin", {5, 7, 8, 9}, {}},
        {"padded rows", {0, 0, 3, 2}, {12, false}},
        {"top row first, away from the origin, padded", {-4, 3, -1, 5}, {4, true}},
    };
    std::vector<std::array<float, 4>> first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeImages(kWidth, kHeight);
        RigImage texture = makeRigImage(rig, "UVTexture", BitDepth::Float, Components::RGBA, c.bounds, c.layout);
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i)
                texture.pixels->setPixel(c.bounds.x1 + i, c.bounds.y1 + j,
                                         {0.1f + 0.3f * i, 0.2f + 0.5f * j, 0.05f * (i + j), 1.0f - 0.2f * i});
        // UVs across and beyond the texture, so edge clamping and blending both show.
        const SceneMesh mesh = orthoUVQuad(kWidth, kHeight, {{2, 2}, {38, 2}, {38, 28}, {2, 28}},
                                           {{{-0.2f, -0.1f}, {1.2f, -0.1f}, {1.2f, 1.1f}, {-0.2f, 1.1f}}});
        FloatRGBA p(rig.effect());
        render(p, mesh, texture.ofx.get());
        std::vector<std::array<float, 4>> image;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                image.push_back(at(x, y));
        if (first.empty()) {
            first = image;
            const std::array<float, 4> corner = at(3, 3); // the bottom-left texel, clamped
            const float want[4] = {0.1f, 0.2f, 0.0f, 1.0f};
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_NEAR(corner[size_t(ch)], want[ch], 1e-6f) << ch;
        } else {
            ASSERT_EQ(image, first);
        }
    }
}

// A texture of another sample type than the output cannot be read as the output's samples: it is
// reported and the internal unwrap stands in, as when no texture is connected.
TEST_F(Rewrap, ATextureOfAnotherDepthFallsBackToTheInternalUnwrap)
{
    const SceneMesh mesh =
        orthoUVQuad(kWidth, kHeight, {{0, 0}, {40, 0}, {40, 30}, {0, 30}}, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});

    makeImages(kWidth, kHeight);
    FloatRGBA without(rig.effect());
    render(without, mesh, nullptr);
    std::vector<std::array<float, 4>> expected;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            expected.push_back(at(x, y));

    makeImages(kWidth, kHeight);
    RigImage texture = makeRigImage(rig, "UVTexture", BitDepth::Byte, Components::RGBA, OfxRectI{0, 0, 2, 2});
    texture.pixels->fill({1, 0, 1, 1});
    FloatRGBA with(rig.effect());
    clearLog();
    render(with, mesh, texture.ofx.get());
    EXPECT_EQ(countPrefix("[OFX] WARNING: UV texture is empty or not in the output's pixel format"), 1);
    std::vector<std::array<float, 4>> got;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            got.push_back(at(x, y));
    EXPECT_EQ(got, expected);
}

} // namespace
