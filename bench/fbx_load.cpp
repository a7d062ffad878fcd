// links: velmar_render velmar_scene velmar_log ofx ofxhost fbx_reader ZLIB::ZLIB
// Loading an FBX scene as a render does (the FBX road of the scene-file entry: one parse, then the
// mesh loader and the camera loader), on the demo shot and on a generated grid of about a million
// triangles; plus the reader's parse alone, the mesh loader alone, and the floor the road is held
// to: read the file, inflate its compressed arrays once, write output arrays of the road's size.

#include "PeakMemory.h"
#include "../tests/scene/ProcessorHarness.h"
#include "ofxhost/LogCapture.h"
#include "render/CameraProjectionBase.h"
#include "scene/FbxLoader.h"

#include <benchmark/benchmark.h>
#include <fbxr/fbxr.h>
#include <zlib.h>

#if VELMAR_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Where one compressed array lies in a written file, and how many bytes it inflates to.
struct CompressedArray {
    // A byte offset from the start of the file to the first compressed byte, not to the array's
    // header. floorCase inflates straight from the read file at this offset.
    std::size_t offset;
    std::size_t packedBytes;
    std::size_t rawBytes;
};

// A minimal binary FBX 7.4 writer: nodes with scalar, string and zlib-compressed array values.
class FbxWriter {
public:
    // Writes the header: the 20-character magic plus its zero (21 bytes), 0x1A, a zero, and the
    // 32-bit version 7400, which makes 27 bytes before the first node.
    FbxWriter()
    {
        const char magic[] = "Kaydara FBX Binary  ";
        out_.append(magic, sizeof magic); // includes the terminating zero
        out_.push_back('\x1a');
        out_.push_back('\0');
        put32(7400);
    }

    // Writes a node record whose end offset, value count and value byte length start as zeros and
    // are patched later. The name length takes one byte. Example: begin("P") writes 12 zeros, 1
    // and 'P', so values start 14 bytes after the record. Beginning a child marks the parent so
    // that end() adds its closing zero record.
    void begin(const std::string& name)
    {
        if (!open_.empty())
            open_.back().hasChildren = true;
        open_.push_back({out_.size(), 0, 0, false});
        put32(0); // end offset, patched in end()
        put32(0); // value count
        put32(0); // value bytes
        out_.push_back(static_cast<char>(name.size()));
        out_ += name;
        open_.back().valuesStart = out_.size();
    }
    // Each scalar is a type code followed by the raw bytes, in the host's byte order.
    void valueInt(std::int32_t v) { scalar('I', &v, 4); }
    void valueLong(std::int64_t v) { scalar('L', &v, 8); }
    void valueDouble(double v) { scalar('D', &v, 8); }
    // The length is written explicitly and no terminator follows, so strings with embedded zeros,
    // such as the object names below, keep every byte.
    void valueString(const std::string& s)
    {
        out_.push_back('S');
        put32(static_cast<std::uint32_t>(s.size()));
        out_ += s;
        closeValues();
    }
    void valueDoubles(const std::vector<double>& v) { array('d', v.data(), v.size(), 8); }
    void valueInts(const std::vector<std::int32_t>& v) { array('i', v.data(), v.size(), 4); }
    // Nodes must be ended in the reverse order of begin(). A node with children gets a 13-byte
    // zero record before its end offset is patched to the current size, so the offset points just
    // past the whole node.
    void end()
    {
        Open node = open_.back();
        open_.pop_back();
        if (node.hasChildren)
            out_.append(13, '\0');
        const std::uint32_t endOffset = static_cast<std::uint32_t>(out_.size());
        std::memcpy(&out_[node.start], &endOffset, 4);
    }
    // A node holding only values, no children.
    template <typename F>
    void leaf(const std::string& name, F&& values)
    {
        begin(name);
        values();
        end();
    }

    // Closes the top-level list with its own 13-byte zero record. Every begin() must already be
    // ended, or the open records keep a zero end offset.
    std::string finish()
    {
        out_.append(13, '\0');
        return out_;
    }
    const std::vector<CompressedArray>& arrays() const { return arrays_; }

private:
    // start is where the record begins and valuesStart is where its values begin. count is the
    // number of values written so far.
    struct Open {
        std::size_t start;
        std::size_t valuesStart;
        std::uint32_t count;
        bool hasChildren;
    };

    void put32(std::uint32_t v) { out_.append(reinterpret_cast<const char*>(&v), 4); }
    // Runs after every value and rewrites the count and the byte length in the record's header, so
    // the header is right whatever the number of values. The length spans from valuesStart to the
    // end, so all values must come before any child.
    void closeValues()
    {
        Open& node = open_.back();
        ++node.count;
        const std::uint32_t bytes = static_cast<std::uint32_t>(out_.size() - node.valuesStart);
        std::memcpy(&out_[node.start + 4], &node.count, 4);
        std::memcpy(&out_[node.start + 8], &bytes, 4);
    }
    void scalar(char code, const void* data, std::size_t size)
    {
        out_.push_back(code);
        out_.append(static_cast<const char*>(data), size);
        closeValues();
    }
    // Writes the type code, element count, encoding 1 (zlib) and compressed length, then the
    // compressed bytes. Example: the grid's vertices are 501,972 points × 3 doubles × 8 =
    // 12,047,328 raw bytes. compressBound sizes the buffer for the worst case, and compress2
    // shrinks packedSize to the real length.
    void array(char code, const void* data, std::size_t count, std::size_t elementSize)
    {
        const uLong rawSize = static_cast<uLong>(count * elementSize);
        std::vector<Bytef> packed(compressBound(rawSize));
        uLongf packedSize = static_cast<uLongf>(packed.size());
        compress2(packed.data(), &packedSize, static_cast<const Bytef*>(data), rawSize, Z_DEFAULT_COMPRESSION);
        out_.push_back(code);
        put32(static_cast<std::uint32_t>(count));
        put32(1);
        put32(static_cast<std::uint32_t>(packedSize));
        // Recorded after the array header, so the offset lands on the compressed stream itself.
        arrays_.push_back({out_.size(), packedSize, rawSize});
        out_.append(reinterpret_cast<const char*>(packed.data()), packedSize);
        closeValues();
    }

    std::string out_;
    std::vector<Open> open_;
    std::vector<CompressedArray> arrays_;
};

// Writes one Properties70 entry: the name, the type, an empty string and "A", then one double per
// value.
void property(FbxWriter& w, const char* name, const char* type, std::initializer_list<double> values)
{
    w.begin("P");
    w.valueString(name);
    w.valueString(type);
    w.valueString("");
    w.valueString("A");
    for (double v : values)
        w.valueDouble(v);
    w.end();
}

struct GridFile {
    std::string bytes;
    std::vector<CompressedArray> arrays;
    std::size_t triangles = 0;
};

// A grid of quads x quads with per-corner UVs under a node scaled 100 (as Blender writes), and a
// camera: about a million triangles for 708 x 707 quads.
GridFile gridFile(int quadsX, int quadsY)
{
    std::vector<double> vertices;
    std::vector<double> uvs;
    // Lays out (quadsX+1) × (quadsY+1) points at a spacing of 0.01 in the z = 0 plane. Their UVs
    // run from 0 to 1 in the same order, so a vertex index is also its UV index.
    for (int y = 0; y <= quadsY; ++y) {
        for (int x = 0; x <= quadsX; ++x) {
            vertices.insert(vertices.end(), {x * 0.01, y * 0.01, 0.0});
            uvs.insert(uvs.end(), {double(x) / quadsX, double(y) / quadsY});
        }
    }
    std::vector<std::int32_t> corners;
    const int row = quadsX + 1;
    for (int y = 0; y < quadsY; ++y) {
        for (int x = 0; x < quadsX; ++x) {
            const int v = y * row + x;
            // Each quad lists four corners, and the last is bitwise-complemented to mark the
            // polygon's end. Example: at x = 0, y = 0 with row = 709, the corners are 0, 1, 710
            // and ~709 = -710.
            corners.insert(corners.end(), {v, v + 1, v + row + 1, ~(v + row)});
        }
    }
    // Undoes the complement, so that each corner points at the UV of its own vertex: -710 becomes
    // 709.
    std::vector<std::int32_t> uvIndex(corners);
    for (std::int32_t& i : uvIndex)
        i = i < 0 ? ~i : i;

    FbxWriter w;
    w.begin("GlobalSettings");
    w.begin("Properties70");
    property(w, "UnitScaleFactor", "double", {1.0});
    w.end();
    w.end();
    w.begin("Objects");
    w.begin("Geometry");
    w.valueLong(3000);
    // The explicit length of 14 (4 + 2 + 8) keeps the embedded zero, which a plain C string would
    // cut off. The lengths 11, 18 and 10 below follow the same rule.
    w.valueString(std::string("Grid\0\x01Geometry", 14));
    w.valueString("Mesh");
    w.leaf("Vertices", [&] { w.valueDoubles(vertices); });
    w.leaf("PolygonVertexIndex", [&] { w.valueInts(corners); });
    // UV layer 0 gives one index per polygon corner into the UV array.
    w.begin("LayerElementUV");
    w.valueInt(0);
    w.leaf("MappingInformationType", [&] { w.valueString("ByPolygonVertex"); });
    w.leaf("ReferenceInformationType", [&] { w.valueString("IndexToDirect"); });
    w.leaf("UV", [&] { w.valueDoubles(uvs); });
    w.leaf("UVIndex", [&] { w.valueInts(uvIndex); });
    w.end();
    w.end();
    w.begin("Model");
    w.valueLong(4000);
    w.valueString(std::string("Grid\0\x01Model", 11));
    w.valueString("Mesh");
    w.begin("Properties70");
    property(w, "Lcl Scaling", "Lcl Scaling", {100.0, 100.0, 100.0});
    w.end();
    w.end();
    w.begin("NodeAttribute");
    w.valueLong(2000);
    w.valueString(std::string("Cam\0\x01NodeAttribute", 18));
    w.valueString("Camera");
    w.begin("Properties70");
    property(w, "FocalLength", "Number", {35.0});
    w.end();
    w.end();
    w.begin("Model");
    w.valueLong(1000);
    w.valueString(std::string("Cam\0\x01Model", 10));
    w.valueString("Camera");
    w.begin("Properties70");
    property(w, "Lcl Translation", "Lcl Translation", {300.0, -500.0, 200.0});
    property(w, "Lcl Scaling", "Lcl Scaling", {100.0, 100.0, 100.0});
    w.end();
    w.end();
    w.end();
    w.begin("Connections");
    // Object-object links from child to parent: the grid model to the root (0), its geometry to
    // the model, the camera model to the root and its attribute to the camera model.
    for (auto [from, to] : {std::pair<long, long>{4000, 0}, {3000, 4000}, {1000, 0}, {2000, 1000}}) {
        w.begin("C");
        w.valueString("OO");
        w.valueLong(from);
        w.valueLong(to);
        w.end();
    }
    w.end();
    GridFile grid;
    grid.bytes = w.finish();
    grid.arrays = w.arrays();
    // Two triangles per quad. For 708 × 707 quads that is 2 × 500,556 = 1,001,112.
    grid.triangles = 2 * static_cast<std::size_t>(quadsX) * static_cast<std::size_t>(quadsY);
    return grid;
}

// Written on first use, removed when the program exits.
struct GeneratedGrid {
    // Declared before the other members and initialised before the constructor body writes to it.
    // The process id in the name keeps runs that happen at the same time from sharing one file.
    fs::path file = fs::temp_directory_path() / ("velmar_bench_fbx_grid_" + std::to_string(::getpid()) + ".fbx");
    std::vector<CompressedArray> arrays;
    std::size_t triangles = 0;
    GeneratedGrid()
    {
        GridFile grid = gridFile(708, 707);
        // The temporary stream is flushed and closed at the end of this statement, before any case
        // opens the file.
        std::ofstream(file, std::ios::binary) << grid.bytes;
        arrays = std::move(grid.arrays);
        triangles = grid.triangles;
    }
    ~GeneratedGrid()
    {
        std::error_code ec;
        // The error_code overload keeps the removal from throwing during program exit.
        fs::remove(file, ec);
    }
};

const GeneratedGrid& generatedGrid()
{
    // Built on the first call and destroyed at exit, which removes the file. The wrappers and
    // floorCase call this before startCasePeak, so writing the grid is neither timed nor part of
    // any baseline.
    static const GeneratedGrid grid;
    return grid;
}

std::string bigGrid()
{
    return generatedGrid().file.string();
}

std::string demoShot()
{
    const fs::path path = fs::path(VELMAR_TEST_DATA_DIR) / "fbx" / "demo_shot.fbx";
    std::error_code ec;
    return fs::is_regular_file(path, ec) ? path.string() : std::string();
}

// The frame is passed as the time to the same scene-file entry the Alembic cases use. The grid's
// file holds no animation nodes, so time 12 loads the same static mesh.
void sceneEntry(benchmark::State& state, const std::string& path, double frame)
{
    if (path.empty()) {
        state.SkipWithError("scene file not available");
        return;
    }
    std::size_t triangles = 0;
    const double baseline = startCasePeak();
    for (auto _ : state) {
        // A fresh render object per iteration, as every render call builds one.
        scenetest::ProcessorHarness harness;
        CameraProjectionBase& processor = harness.processor();
        processor.setGeometryIndex(0);
        processor.setAlembicFile(path, frame, 24.0);
        triangles = processor.mesh.triangles.size();
        benchmark::DoNotOptimize(triangles);
        ofxhost::clearDebugOutput(); // the recorded log would otherwise grow with every iteration
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["peakRSS_MiB"] = peakResidentMiB();
    state.counters["peakAboveBaseline_MiB"] = peakResidentMiB() - baseline;
}

void parseOnly(benchmark::State& state, const std::string& path)
{
    if (path.empty()) {
        state.SkipWithError("scene file not available");
        return;
    }
    const double baseline = startCasePeak();
    for (auto _ : state) {
        // The scene is released at the end of each iteration, so freeing it is part of the timed
        // work.
        fbxr::Error error;
        auto scene = fbxr::loadFile(path, error);
        benchmark::DoNotOptimize(scene.get());
    }
    state.counters["peakRSS_MiB"] = peakResidentMiB();
    state.counters["peakAboveBaseline_MiB"] = peakResidentMiB() - baseline;
}

void meshLoad(benchmark::State& state, const std::string& path, double time)
{
    if (path.empty()) {
        state.SkipWithError("scene file not available");
        return;
    }
    SceneMesh mesh;
    const double baseline = startCasePeak();
    for (auto _ : state) {
        // The same mesh object is reused across loads, as in the Alembic benchmark.
        const bool ok = loadFbxMeshes(path, mesh, time, 0);
        benchmark::DoNotOptimize(ok);
        ofxhost::clearDebugOutput();
    }
    state.counters["triangles"] = static_cast<double>(mesh.triangles.size());
    state.counters["peakRSS_MiB"] = peakResidentMiB();
    state.counters["peakAboveBaseline_MiB"] = peakResidentMiB() - baseline;
}

enum class Inflate { Zlib, Libdeflate };

// The least any reader must do for the grid: read the file, inflate each compressed array once into a
// buffer of its size, and write output arrays of the road's size (three vertices per triangle).
void floorCase(benchmark::State& state, Inflate inflater)
{
#if VELMAR_BENCH_LIBDEFLATE
    // One decompressor is made for the whole case and freed by its deleter. Without libdeflate
    // only the zlib case can run.
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
#else
    if (inflater == Inflate::Libdeflate) {
        state.SkipWithError("built without libdeflate");
        return;
    }
#endif
    const GeneratedGrid& grid = generatedGrid();
    const double baseline = startCasePeak();
    for (auto _ : state) {
        // The file is read in full in every iteration, so the reading is timed along with the
        // inflation.
        std::FILE* in = std::fopen(grid.file.c_str(), "rb");
        if (in == nullptr) {
            state.SkipWithError("cannot open the grid");
            return;
        }
        std::vector<unsigned char> bytes(fs::file_size(grid.file));
        const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
        std::fclose(in);
        // Starts as whether the whole file was read. The && short-circuits, so after the first
        // failure no further arrays are inflated, though their buffers are still allocated.
        bool inflated = got == bytes.size();
        std::vector<std::vector<unsigned char>> arrays;
        for (const CompressedArray& a : grid.arrays) {
            // The offsets index the file's bytes directly, because the file holds exactly the
            // bytes the writer produced.
            std::vector<unsigned char>& raw = arrays.emplace_back(a.rawBytes);
            const unsigned char* packed = bytes.data() + a.offset;
            if (inflater == Inflate::Zlib) {
                uLongf size = static_cast<uLongf>(raw.size());
                inflated = inflated &&
                           uncompress(raw.data(), &size, packed, static_cast<uLong>(a.packedBytes)) == Z_OK &&
                           size == raw.size();
            }
#if VELMAR_BENCH_LIBDEFLATE
            // With a null length pointer, libdeflate succeeds only when the output fills the
            // buffer exactly, which matches the size check on the zlib path.
            if (inflater == Inflate::Libdeflate)
                inflated = inflated && libdeflate_zlib_decompress(decompressor.get(), packed, a.packedBytes, raw.data(),
                                                                  raw.size(), nullptr) == LIBDEFLATE_SUCCESS;
#endif
        }
        // Output sized as the loaders would produce it: 3 × 1,001,112 = 3,003,336 vertices and
        // 1,001,112 triangles, filled so the writes are timed.
        std::vector<SceneVertex> vertices(3 * grid.triangles, SceneVertex(Vec3()));
        std::vector<SceneTriangle> triangles(grid.triangles, SceneTriangle(0, 0, 0));
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(triangles.data());
        // Checked after the iteration's allocations; on failure the skip ends the whole case.
        if (!inflated) {
            state.SkipWithError("the grid did not inflate");
            return;
        }
    }
    state.counters["peakRSS_MiB"] = peakResidentMiB();
    state.counters["peakAboveBaseline_MiB"] = peakResidentMiB() - baseline;
}

void BM_FbxSceneEntryDemoStatic(benchmark::State& state)
{
    sceneEntry(state, demoShot(), 0.0);
}
void BM_FbxSceneEntryDemoFrame50(benchmark::State& state)
{
    sceneEntry(state, demoShot(), 50.0);
}
void BM_FbxSceneEntryGrid1M(benchmark::State& state)
{
    sceneEntry(state, bigGrid(), 0.0);
}
void BM_FbxSceneEntryGrid1MAnimatedTime(benchmark::State& state)
{
    sceneEntry(state, bigGrid(), 12.0);
}
void BM_FbxParseGrid1M(benchmark::State& state)
{
    parseOnly(state, bigGrid());
}
void BM_FbxMeshLoadGrid1M(benchmark::State& state)
{
    meshLoad(state, bigGrid(), 0.0);
}
void BM_FbxFloorGrid1MZlib(benchmark::State& state)
{
    floorCase(state, Inflate::Zlib);
}
void BM_FbxFloorGrid1MLibdeflate(benchmark::State& state)
{
    floorCase(state, Inflate::Libdeflate);
}

// Each case is timed in milliseconds of wall-clock time, so file reads and waits count too.
BENCHMARK(BM_FbxSceneEntryDemoStatic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FbxSceneEntryDemoFrame50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FbxSceneEntryGrid1M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FbxSceneEntryGrid1MAnimatedTime)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FbxParseGrid1M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FbxMeshLoadGrid1M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FbxFloorGrid1MZlib)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FbxFloorGrid1MLibdeflate)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Supplies main for these FBX cases alone.
BENCHMARK_MAIN();
