// links: velmar_render velmar_scene velmar_math velmar_log ofx ofxhost
// UV Rewrap beside a real software rasteriser: Mesa's llvmpipe (through OSMesa) draws the same scene
// into a 1920 x 1080 RGBA float target: the same mesh (world positions, corners behind the camera
// dropped as UV Rewrap drops them), the same view and projection matrices (the band renderer's own),
// a depth test, and the same 2048 x 2048 RGBA float texture sampled bilinearly at the same points. Each
// iteration renders the frame both ways, one after the other, on the same four cores: the process pins
// itself to the first four CPUs it may use (the plug-in's thread budget counts those) and runs llvmpipe
// with LP_NUM_THREADS at that count. Timed: our render call (through the host's bands) and the
// GL clear + draw + glFinish; the texture and mesh uploads and one warm-up frame of each (llvmpipe
// compiles its shaders on the first draw) are not.
//
// Counters: velmar_ms and llvmpipe_ms per frame, ratio = velmar / llvmpipe. After the timing both
// outputs are compared: covered_both is the share of the frame both cover, only_velmar / only_llvmpipe
// the share of the covered pixels only one covers (edges: UV Rewrap takes pixel centres a little
// outside a triangle, GL applies the top-left rule), diff_max / diff_p99 the largest and 99th
// percentile colour difference where both cover. The run fails when the colours or the covered areas
// disagree beyond a small tolerance.
//
// Cases: the demo shot (frame 13, 4 bands) and perf_big.abc (frame 1, 1M triangles, 8 bands). Run:
//   build/bench/bench_uv_rewrap_llvmpipe
//   build/bench/bench_uv_rewrap_llvmpipe --benchmark_filter='big:0'

#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchFrame.h"
#include "LlvmpipeDraw.h"
#include "render/BandCamera.h"
#include "render/ThreadBudget.h"
#include "render/UVUnwrap.h"
#include "scene/CameraMath.h"

namespace {

const std::string kDemoShot = std::string(VELMAR_TEST_DATA_DIR) + "/fbx/demo_shot.fbx";
const std::string kPerfBig = std::string(VELMAR_BUILT_DATA_DIR) + "/alembic/perf_big.abc";
constexpr int kCores = 4;
constexpr int kTextureSize = 2048;
// Where both cover, 99 in 100 pixels agree to this; the pixels only one covers stay under this share
// of the covered ones. A float texture coordinate near 0.5 rounds to about 1e-4 of a 2048 texel and
// neighbouring texels of the pattern differ by up to 1, so the two sides' roundings alone give colour
// differences of some 1e-4 (8e-4 at the 99th percentile on the demo shot); a texture addressed half
// a texel off differs by about 0.25 in the median.
constexpr float kColourTolerance = 2e-3f;
constexpr double kCoverageTolerance = 0.01;

int gCPUs = 0; // the CPUs the process runs on, set by main before the benchmarks

// A frame of the output size with a 2048 x 2048 texture: a per-texel pattern (so a texture addressing
// off by a fraction of a texel shows) with alpha 1, so UV Rewrap's alpha marks exactly its coverage.
struct TexturedFrame {
    bench::Frame frame;
    rendertest::RigImage texture;

    TexturedFrame() : frame(bench::kWidth, bench::kHeight)
    {
        texture = rendertest::makeRigImage(frame.rig, "UVTexture", ofxhost::BitDepth::Float, ofxhost::Components::RGBA,
                                           OfxRectI{0, 0, kTextureSize, kTextureSize});
        ofxhost::Image& t = *texture.pixels;
        t.fillPattern(2);
        for (int y = 0; y < kTextureSize; ++y)
            for (int x = 0; x < kTextureSize; ++x) {
                std::array<float, 4> v = t.pixel(x, y);
                v[3] = 1.0f;
                t.setPixel(x, y, v);
            }
    }

    // The texture as GL takes it: rows bottom first, four floats a texel, no padding.
    std::vector<float> texels() const
    {
        const ofxhost::Image& t = *texture.pixels;
        std::vector<float> out(std::size_t(kTextureSize) * kTextureSize * 4);
        for (int y = 0; y < kTextureSize; ++y) {
            const float* row = static_cast<const float*>(t.pixelAddress(0, y));
            std::copy(row, row + kTextureSize * 4, out.begin() + std::ptrdiff_t(y) * kTextureSize * 4);
        }
        return out;
    }
};

// The processor's mesh for GL: world positions as UV Rewrap's vertex pass makes them (scale and
// offset applied), and the triangles it keeps: three valid corners, each with a texture coordinate
// and in front of the camera.
bench::GLMesh meshForGL(const CameraProjectionBase& p, const Matrix4& view, const Matrix4& projection)
{
    bench::GLMesh out;
    const std::vector<SceneVertex>& vertices = p.mesh.vertices;
    const Vec3 offset = unwrapVertexOffset(p);
    const Vec3 scale = p.vertexScale;
    const Float4x4 viewM = toFloat4x4(view);
    const Float4x4 projM = toFloat4x4(projection);
    std::vector<unsigned char> usable(vertices.size());
    out.positions.reserve(vertices.size() * 3);
    out.uvs.reserve(vertices.size() * 2);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const SceneVertex& v = vertices[i];
        const Float3 world = makeFloat3(v.position.x * scale.x + offset.x, v.position.y * scale.y + offset.y,
                                        v.position.z * scale.z + offset.z);
        Float3 seen;
        Float2 screen;
        const bool visible =
            projectVertexToPixel(viewM, projM, world, bench::kWidth, bench::kHeight, &seen, &screen) != 0;
        usable[i] = visible && v.hasUV;
        out.positions.insert(out.positions.end(), {world.x, world.y, world.z});
        out.uvs.insert(out.uvs.end(), {v.uv.x, v.uv.y});
    }
    const auto usableCorner = [&](int i) {
        return i >= 0 && std::size_t(i) < vertices.size() && usable[std::size_t(i)];
    };
    for (const SceneTriangle& t : p.mesh.triangles)
        if (usableCorner(t.i0) && usableCorner(t.i1) && usableCorner(t.i2))
            out.indices.insert(out.indices.end(), {unsigned(t.i0), unsigned(t.i1), unsigned(t.i2)});
    return out;
}

void flatten(const Matrix4& m, float (&out)[16])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = m.m[r][c];
}

struct Agreement {
    double coveredBoth = 0; // share of the frame
    double onlyVelmar = 0;  // shares of the pixels either covers
    double onlyLlvmpipe = 0;
    float diffMax = 0; // largest channel difference where both cover
    float diffP99 = 0;
};

// UV Rewrap covers a pixel where it wrote alpha (the texture's alpha is 1); GL where the fragment
// wrote its alpha of 1 over the cleared 0.
Agreement compareOutputs(const ofxhost::Image& ours, const std::vector<float>& gl)
{
    Agreement a;
    std::vector<float> diffs;
    std::size_t onlyOurs = 0;
    std::size_t onlyGL = 0;
    for (int y = 0; y < bench::kHeight; ++y) {
        const float* row = static_cast<const float*>(ours.pixelAddress(0, y));
        for (int x = 0; x < bench::kWidth; ++x) {
            const float* o = row + std::size_t(x) * 4;
            const float* g = gl.data() + (std::size_t(y) * bench::kWidth + std::size_t(x)) * 4;
            const bool oursCovers = o[3] > 0.0f;
            const bool glCovers = g[3] > 0.5f;
            if (oursCovers && glCovers) {
                float d = 0.0f;
                for (int c = 0; c < 4; ++c)
                    d = std::max(d, std::abs(o[c] - g[c]));
                diffs.push_back(d);
            } else if (oursCovers) {
                ++onlyOurs;
            } else if (glCovers) {
                ++onlyGL;
            }
        }
    }
    const double covered = double(diffs.size() + onlyOurs + onlyGL);
    a.coveredBoth = double(diffs.size()) / (double(bench::kWidth) * bench::kHeight);
    a.onlyVelmar = covered > 0 ? double(onlyOurs) / covered : 0.0;
    a.onlyLlvmpipe = covered > 0 ? double(onlyGL) / covered : 0.0;
    if (!diffs.empty()) {
        const auto p99 = diffs.begin() + std::ptrdiff_t(double(diffs.size() - 1) * 0.99);
        std::nth_element(diffs.begin(), p99, diffs.end());
        a.diffP99 = *p99;
        a.diffMax = *std::max_element(diffs.begin(), diffs.end());
    }
    return a;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The one GL context of the process, made on first use (after main has set llvmpipe's thread count).
bench::LlvmpipeDraw& llvmpipe()
{
    static bench::LlvmpipeDraw draw(bench::kWidth, bench::kHeight);
    return draw;
}

// args: scene (0 demo shot at frame 13, 1 perf_big at frame 1), bands
void BM_UVRewrapBesideLlvmpipe(benchmark::State& state)
{
    const bool big = state.range(0) == 1;
    const unsigned bands = unsigned(state.range(1));
    const std::string scene = big ? kPerfBig : kDemoShot;
    if (!std::filesystem::exists(scene)) {
        state.SkipWithError(("missing " + scene).c_str());
        return;
    }
    bench::LlvmpipeDraw* gl = nullptr;
    try {
        gl = &llvmpipe();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const std::string renderer = gl->renderer();
    if (renderer.find("llvmpipe") == std::string::npos) {
        state.SkipWithError(("GL renderer is '" + renderer + "', not llvmpipe").c_str());
        return;
    }
    state.SetLabel(renderer);

    static std::unique_ptr<TexturedFrame> frame;
    frame.reset(); // one rig at a time
    frame = std::make_unique<TexturedFrame>();
    CameraProjectionProcessor<float, 4, 1> p(frame->frame.rig.effect());
    p.setCameraParams(true, 45.0f, 0.0f, 0.0f, -1000.0f, 0.0f, 0.0f, 0.0f);
    p.setDebugParams(0, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    p.setUVMode(2);
    p.setGeometryIndex(0);
    p.setAlembicFile(scene, big ? 1.0 : 13.0, 24.0);
    p.setSrcImg(frame->frame.src.ofx.get());
    p.setDstImg(frame->frame.dst.ofx.get());
    p.setUVImg(frame->texture.ofx.get());
    p.setRenderWindow(OfxRectI{0, 0, bench::kWidth, bench::kHeight});

    // The matrices the band renderer builds for this frame.
    const float aspect = float(bench::kWidth) / float(bench::kHeight);
    const Matrix4 view = viewMatrixFor(p);
    const Matrix4 projection = projectionMatrixFor(p, bench::kWidth, bench::kHeight, aspect);
    float viewGL[16];
    float projectionGL[16];
    flatten(view, viewGL);
    flatten(projection, projectionGL);
    const bench::GLMesh mesh = meshForGL(p, view, projection);
    try {
        gl->setTexture(kTextureSize, kTextureSize, frame->texels().data());
        gl->setMesh(mesh);
        gl->setMatrices(viewGL, projectionGL);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }

    p.multiThread(bands);
    gl->draw();
    ofxhost::clearDebugOutput();

    double velmarMs = 0.0;
    double llvmpipeMs = 0.0;
    for (auto _ : state) {
        const auto ours = std::chrono::steady_clock::now();
        p.multiThread(bands);
        const double oursMs = msSince(ours);
        const auto theirs = std::chrono::steady_clock::now();
        gl->draw();
        const double theirsMs = msSince(theirs);
        velmarMs += oursMs;
        llvmpipeMs += theirsMs;
        state.SetIterationTime((oursMs + theirsMs) / 1000.0);
        ofxhost::clearDebugOutput(); // the host keeps every debug line
    }
    const double n = double(state.iterations());
    state.counters["velmar_ms"] = velmarMs / n;
    state.counters["llvmpipe_ms"] = llvmpipeMs / n;
    state.counters["ratio"] = velmarMs / llvmpipeMs;
    state.counters["triangles"] = double(mesh.indices.size() / 3);
    state.counters["cpus"] = gCPUs;
    state.counters["threads"] = renderThreadBudget();

    std::vector<float> glPixels;
    try {
        glPixels = gl->readBack();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const Agreement a = compareOutputs(*frame->frame.dst.pixels, glPixels);
    state.counters["covered_both"] = a.coveredBoth;
    state.counters["only_velmar"] = a.onlyVelmar;
    state.counters["only_llvmpipe"] = a.onlyLlvmpipe;
    state.counters["diff_max"] = a.diffMax;
    state.counters["diff_p99"] = a.diffP99;
    if (a.coveredBoth <= 0.0)
        state.SkipWithError("neither output covers a pixel the other covers");
    else if (a.diffP99 > kColourTolerance)
        state.SkipWithError("colours differ from llvmpipe's where both cover");
    else if (a.onlyVelmar + a.onlyLlvmpipe > kCoverageTolerance)
        state.SkipWithError("covered areas differ from llvmpipe's");
}

// Pins the process to the first kCores CPUs it may use. Returns the count.
int pinToCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 0;
    const int count = CPU_COUNT(&allowed);
    if (count <= kCores)
        return count;
    cpu_set_t first;
    CPU_ZERO(&first);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < kCores; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &first);
            ++taken;
        }
    if (sched_setaffinity(0, sizeof first, &first) != 0) {
        std::perror("sched_setaffinity");
        return count;
    }
    return kCores;
}

} // namespace

BENCHMARK(BM_UVRewrapBesideLlvmpipe)
    ->ArgNames({"big", "bands"})
    ->Args({0, 4})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

int main(int argc, char** argv)
{
    gCPUs = pinToCores();
    // llvmpipe reads these when its context is made: as many rasteriser threads as our cores.
    setenv("LP_NUM_THREADS", std::to_string(std::max(gCPUs, 1)).c_str(), 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
