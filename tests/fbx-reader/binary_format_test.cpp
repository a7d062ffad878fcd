// Binary files built field by field: every encoding reads the same, and every kind of damage
// gives an error value.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "binary_writer.h"
#include "fbxr/fbxr.h"

namespace {

using namespace fbxtest;

// Joins name and class with the two bytes 0x00 0x01. The (pointer, 2) constructor is needed
// because a literal with an embedded zero would stop there. Loaded names are expected to be only
// the part before the separator, e.g. "Quad".
std::string objectName(const std::string& name, const std::string& cls)
{
    return name + std::string("\0\1", 2) + cls;
}

// Four vertices as x,y,z triples (12 doubles). The encodings test reads vertex k back from entries
// 3k, 3k+1 and 3k+2, and damage cases size byte lengths against these 12 values.
const std::vector<double> kVertices = {0, 0, 0, 2, 0, 0, 2, 3, 0, 0, 3, 0.5};
// Four UV pairs; pair 0 is (0.125, 0.25), which the encodings test checks as the first UV value.
const std::vector<double> kUv = {0.125, 0.25, 1, 0, 1, 1, 0, 1};

// Builds a Properties70 "P" record: name, type, the fixed strings "" and "A", then the property's
// values. Damage cases replace the third field with an int or cut the record to the name alone to
// make loading fail.
WNode property70(const std::string& name, const std::string& type, std::vector<WValue> values)
{
    std::vector<WValue> all = {wString(name), wString(type), wString(""), wString("A")};
    all.insert(all.end(), values.begin(), values.end());
    return wNode("P", all);
}

// A quad mesh on a translated node, with a UV set, unit scale 100 cm.
struct QuadScene {
    // Array code for the vertex and UV arrays: 'd' writes doubles, 'f' single-precision floats.
    char realArray = 'd';
    // Encoding for every array in the geometry: 0 raw, 1 zlib.
    std::uint32_t encoding = 0;
    // A negative entry closes a face and decodes as -(n)-1, so -4 is vertex 3 and these four
    // entries form one quad.
    std::vector<std::int64_t> corners = {0, 1, 2, -4};
    // One UV index per polygon corner, in corner order.
    std::vector<std::int64_t> uvIndex = {3, 2, 1, 0};

    // Geometry id 100. Its children come in a fixed order that the damage helpers index: Vertices
    // at 0, PolygonVertexIndex at 1, LayerElementUV at 2 with its UV array at child 1.
    WNode geometry() const
    {
        return wNode("Geometry", {wLong(100), wString(objectName("Quad", "Geometry")), wString("Mesh")},
                     {wNode("Vertices", {wReals(realArray, kVertices, encoding)}),
                      wNode("PolygonVertexIndex", {wInts('i', corners, encoding)}),
                      wNode("LayerElementUV", {wInt(0)},
                            {wNode("MappingInformationType", {wString("ByPolygonVertex")}),
                             wNode("UV", {wReals(realArray, kUv, encoding)}),
                             wNode("UVIndex", {wInts('i', uvIndex, encoding)})})});
    }
    // Model id 200 with Lcl Translation (1, 2, 3); the tests expect this in the last column of
    // nodeToWorld.
    WNode model() const
    {
        return wNode("Model", {wLong(200), wString(objectName("QuadNode", "Model")), wString("Mesh")},
                     {wNode("Properties70", {},
                            {property70("Lcl Translation", "Lcl Translation", {wDouble(1), wDouble(2), wDouble(3)})})});
    }
    // The fixed order GlobalSettings, Objects, Connections (indices 0, 1, 2) is what objects(),
    // geometry() and the damage cases rely on. UnitScaleFactor 100 is expected to load as
    // unitMeters 1.0. The links attach geometry 100 to model 200 and model 200 to id 0, which the
    // test reads as parent node 0.
    std::vector<WNode> top() const
    {
        return {wNode("GlobalSettings", {},
                      {wNode("Properties70", {}, {property70("UnitScaleFactor", "double", {wDouble(100)})})}),
                wNode("Objects", {}, {geometry(), model()}),
                wNode("Connections", {},
                      {wNode("C", {wString("OO"), wLong(100), wLong(200)}),
                       wNode("C", {wString("OO"), wLong(200), wLong(0)})})};
    }
};

// Passes the bytes as a read-only byte span; the tests treat a null result as failure and read
// error.detail.
std::unique_ptr<fbxr::Scene> load(const std::vector<unsigned char>& bytes, fbxr::Error& error)
{
    return fbxr::loadMemory(std::as_bytes(std::span<const unsigned char>(bytes)), error);
}

// One binary layout: version (7500 and up makes the writer use 8-byte record fields), byte order,
// the array code for reals and the array encoding.
struct EncodingCase {
    const char* name;
    std::uint32_t version;
    bool bigEndian;
    char realArray;
    std::uint32_t encoding;
};

class BinaryEncodings : public ::testing::TestWithParam<EncodingCase> {};

// The same quad must come back identically under every layout: version echoed, unit scale, four
// positions, one four-corner face, UV indices and values, and one instance carrying the
// translation.
TEST_P(BinaryEncodings, QuadSceneReadsTheSame)
{
    const EncodingCase& c = GetParam();
    QuadScene quad;
    quad.realArray = c.realArray;
    quad.encoding = c.encoding;
    fbxr::Error error;
    const auto scene = load(BinaryWriter(c.version, c.bigEndian).write(quad.top()), error);
    ASSERT_TRUE(scene) << error.detail;
    EXPECT_EQ(c.version, scene->version);
    EXPECT_EQ(1.0, scene->settings.unitMeters);
    ASSERT_EQ(1u, scene->meshes.size());
    const fbxr::Mesh& mesh = scene->meshes[0];
    EXPECT_EQ("Quad", mesh.name);
    ASSERT_EQ(4u, mesh.vertexPosition.values.size());
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(kVertices[3 * k], mesh.vertexPosition.values[k].x);
        EXPECT_EQ(kVertices[3 * k + 1], mesh.vertexPosition.values[k].y);
        EXPECT_EQ(kVertices[3 * k + 2], mesh.vertexPosition.values[k].z);
    }
    ASSERT_EQ(1u, mesh.faces.size());
    EXPECT_EQ(4u, mesh.faces[0].numIndices);
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1, 2, 3}), mesh.vertexPosition.indices);
    ASSERT_TRUE(mesh.vertexUv.exists);
    EXPECT_EQ((std::vector<std::uint32_t>{3, 2, 1, 0}), mesh.vertexUv.indices);
    EXPECT_EQ(0.125, mesh.vertexUv.values[0].x);
    EXPECT_EQ(0.25, mesh.vertexUv.values[0].y);
    ASSERT_EQ(1u, mesh.instances.size());
    const fbxr::Node& node = scene->nodes[mesh.instances[0]];
    EXPECT_EQ("QuadNode", node.name);
    // value_or(99) turns a missing parent into a failed comparison instead of a bad optional
    // access.
    EXPECT_EQ(0u, node.parent.value_or(99));
    // Column 3 of nodeToWorld holds the translation (1, 2, 3) set by the model's Lcl Translation.
    EXPECT_EQ(1.0, node.nodeToWorld.cols[3].x);
    EXPECT_EQ(2.0, node.nodeToWorld.cols[3].y);
    EXPECT_EQ(3.0, node.nodeToWorld.cols[3].z);
}

// The last argument names each instance after its case, so failures show names such as
// v7500_big_endian_zlib.
INSTANTIATE_TEST_SUITE_P(Formats, BinaryEncodings,
                         ::testing::Values(EncodingCase{"v7400_raw", 7400, false, 'd', 0},
                                           EncodingCase{"v7400_zlib", 7400, false, 'd', 1},
                                           EncodingCase{"v7500_zlib", 7500, false, 'd', 1},
                                           EncodingCase{"v7700_single_precision", 7700, false, 'f', 0},
                                           EncodingCase{"v7400_big_endian", 7400, true, 'd', 0},
                                           EncodingCase{"v7500_big_endian_zlib", 7500, true, 'd', 1}),
                         [](const ::testing::TestParamInfo<EncodingCase>& info) {
                             return std::string(info.param.name);
                         });

// Binary int32 index arrays become the mesh's corner and UV indices where they lie (converted in
// place); every rule of the copying path must hold there too, raw and compressed.
TEST(BinaryIndexArrays, ConvertedInPlaceByTheSameRules)
{
    struct Case {
        const char* name;
        std::vector<std::int64_t> corners;
        std::vector<std::int64_t> uvIndex;
        std::vector<std::uint32_t> faceSizes;
        std::vector<std::uint32_t> expectedCorners;
        std::vector<std::uint32_t> expectedUv;
        std::size_t warnings;
    };
    // Each row gives corners, UV indices, expected face sizes, converted corners and UVs, and
    // warnings. E.g. UV indices -1 and 9 lie outside 0..3 and both become 3, with one warning. A
    // two-entry UV array is padded with 3. Six UV indices for four corners lose the extra two
    // silently. {0, 1, -3, 3} gives faces of 3 and 1.
    const Case cases[] = {
        {"one quad", {0, 1, 2, -4}, {3, 2, 1, 0}, {4}, {0, 1, 2, 3}, {3, 2, 1, 0}, 0},
        {"last entry closes the face", {0, 1, -3, 3}, {0, 1, 2, 3}, {3, 1}, {0, 1, 2, 3}, {0, 1, 2, 3}, 0},
        {"bad UV indices clamped", {0, 1, 2, -4}, {3, -1, 9, 0}, {4}, {0, 1, 2, 3}, {3, 3, 3, 0}, 1},
        {"UV indices past the last corner dropped",
         {3, 2, 1, -1},
         {1, 2, 3, 0, 2, 2},
         {4},
         {3, 2, 1, 0},
         {1, 2, 3, 0},
         0},
        {"short UV index array clamped", {0, 1, 2, -4}, {1, 2}, {4}, {0, 1, 2, 3}, {1, 2, 3, 3}, 1},
    };
    // Every row runs raw (0) and zlib (1), since both paths must convert by the same rules.
    for (const std::uint32_t encoding : {0u, 1u}) {
        for (const Case& c : cases) {
            QuadScene quad;
            quad.encoding = encoding;
            quad.corners = c.corners;
            quad.uvIndex = c.uvIndex;
            fbxr::Error error;
            const auto scene = load(BinaryWriter(7400, false).write(quad.top()), error);
            const std::string what = std::string(c.name) + (encoding ? " (zlib)" : " (raw)");
            ASSERT_TRUE(scene) << what << ": " << error.detail;
            const fbxr::Mesh& mesh = scene->meshes[0];
            std::vector<std::uint32_t> sizes;
            for (const fbxr::Face& f : mesh.faces)
                sizes.push_back(f.numIndices);
            EXPECT_EQ(c.faceSizes, sizes) << what;
            EXPECT_EQ(c.expectedCorners, mesh.vertexPosition.indices) << what;
            EXPECT_EQ(c.expectedUv, mesh.vertexUv.indices) << what;
            EXPECT_EQ(c.warnings, scene->warnings.size()) << what;
        }
    }
    // -5 decodes to vertex 4, one past the four vertices; unlike bad UV indices this must fail the
    // load, not clamp.
    QuadScene outOfRange;
    outOfRange.corners = {0, 1, 2, -5};
    fbxr::Error error;
    EXPECT_FALSE(load(BinaryWriter(7400, false).write(outOfRange.top()), error));
    EXPECT_NE(std::string::npos, error.detail.find("Vertex index out of range")) << error.detail;
}

// Each case damages one field of the quad scene.
struct DamageCase {
    const char* name;
    // Edits the top-level node list in place; setting the bool to false makes the writer omit the
    // closing null record.
    std::function<void(std::vector<WNode>&, bool&)> damage;
};

// The quad's vertices as a little-endian zlib stream, as the writer would compress them.
std::vector<unsigned char> zlibVertices()
{
    // Packs each double's 8 bytes low byte first, the order a little-endian file uses.
    std::vector<unsigned char> raw;
    for (const double d : kVertices)
        for (int k = 0; k < 8; ++k)
            raw.push_back(static_cast<unsigned char>(std::bit_cast<std::uint64_t>(d) >> (8 * k)));
    // compressBound sizes a large enough buffer; compress rewrites size to the bytes actually
    // used, and the vector is cut to that.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> z(size);
    compress(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    z.resize(size);
    return z;
}

// These accessors depend on QuadScene::top() keeping Objects at index 1, geometry as its first
// child and Vertices as the geometry's first child; reordering QuadScene breaks every damage case
// that uses them.
WNode& objects(std::vector<WNode>& top)
{
    return top[1];
}
WNode& geometry(std::vector<WNode>& top)
{
    return top[1].children[0];
}
WNode& vertices(std::vector<WNode>& top)
{
    return top[1].children[0].children[0];
}

std::vector<DamageCase> damageCases()
{
    // Every case must leave the file unloadable. BinaryDamage expects a null scene and the same
    // generic error with a non-empty detail.
    return {
        {"MissingTopLevelNullRecord", [](std::vector<WNode>&, bool& close) { close = false; }},
        {"UnknownValueType", [](std::vector<WNode>& t, bool&) { geometry(t).values[0].code = 'Q'; }},
        {"ArrayEncodingTwo", [](std::vector<WNode>& t, bool&) { vertices(t).values[0].encoding = 2; }},
        {"RawArrayLengthMismatch", [](std::vector<WNode>& t, bool&) { vertices(t).values[0].lengthField = 13; }},
        {"ZlibInflatesToFewerBytes",
         [](std::vector<WNode>& t, bool&) {
             // Twelve doubles are written, so a declared length of 13 expects 104 bytes while the
             // stream inflates to only 96.
             vertices(t).values[0].encoding = 1;
             vertices(t).values[0].lengthField = 13;
         }},
        {"ZlibInflatesToMoreBytes",
         [](std::vector<WNode>& t, bool&) {
             // A length of 11 expects 88 bytes but the stream inflates to 96; surplus output must
             // fail as well.
             vertices(t).values[0].encoding = 1;
             vertices(t).values[0].lengthField = 11;
         }},
        {"ZlibBadChecksum",
         [](std::vector<WNode>& t, bool&) {
             // A valid stream of 96 zero bytes is exactly right for 12 doubles, so only the
             // flipped last byte, inside the Adler-32 trailer, can fail it.
             WValue& v = vertices(t).values[0];
             std::vector<unsigned char> raw(96, 0);
             uLongf size = compressBound(96);
             std::vector<unsigned char> z(size);
             compress(z.data(), &size, raw.data(), 96);
             z.resize(size);
             z.back() ^= 0x55;
             v.encoding = 1;
             v.payload = z;
         }},
        {"ZlibNotAStream",
         [](std::vector<WNode>& t, bool&) {
             // Forty bytes of 0xAB replace the payload, so inflation fails before producing any
             // data.
             vertices(t).values[0].encoding = 1;
             vertices(t).values[0].payload = std::vector<unsigned char>(40, 0xAB);
         }},
        {"ZlibStreamCutInTheMiddle",
         [](std::vector<WNode>& t, bool&) {
             std::vector<unsigned char> z = zlibVertices();
             // Halving cuts into the deflate data, so inflation runs out of input before the
             // stream ends.
             z.resize(z.size() / 2);
             vertices(t).values[0].encoding = 1;
             vertices(t).values[0].payload = z;
         }},
        {"ZlibStreamWithoutTrailer",
         [](std::vector<WNode>& t, bool&) {
             std::vector<unsigned char> z = zlibVertices();
             // Dropping the last four bytes removes the Adler-32 trailer while the deflate data
             // stays whole.
             z.resize(z.size() - 4);
             vertices(t).values[0].encoding = 1;
             vertices(t).values[0].payload = z;
         }},
        {"ZlibNeedsPresetDictionary",
         [](std::vector<WNode>& t, bool&) {
             // A header with the preset-dictionary flag and a dictionary id, then an empty stored block and
             // its trailer: on an otherwise unused, empty array, so only the flag can fail the file.
             WValue edges = wInts('i', {}, 1);
             edges.payload =
                 std::vector<unsigned char>{0x78, 0xBB, 0, 0, 0, 1, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0, 0, 0, 1};
             // Edges goes after the UV layer, so the child positions the other cases index stay
             // unchanged.
             geometry(t).children.push_back(wNode("Edges", {edges}));
         }},
        {"HugeArrayLengthSmallPayload",
         [](std::vector<WNode>& t, bool&) {
             // A declared length of 0xFFFFFFFF elements can never come from the small payload, so
             // the load must fail.
             vertices(t).values[0].encoding = 1;
             vertices(t).values[0].lengthField = 0xFFFFFFFFu;
         }},
        {"CompressedLengthBeyondFile",
         [](std::vector<WNode>& t, bool&) { vertices(t).values[0].compressedField = 0x7FFFFFFFu; }},
        {"NumValuesBeyondValueBytes", [](std::vector<WNode>& t, bool&) { geometry(t).numValuesField = 1u << 31; }},
        {"EndOffsetBeyondFile", [](std::vector<WNode>& t, bool&) { objects(t).endOffsetDelta = 100000; }},
        {"EndOffsetInsideValues", [](std::vector<WNode>& t, bool&) { vertices(t).endOffsetDelta = -20; }},
        {"ChildrenOverrunTheirNode", [](std::vector<WNode>& t, bool&) { geometry(t).endOffsetDelta = -14; }},
        {"ValuesOverrunTheirLength", [](std::vector<WNode>& t, bool&) { geometry(t).valuesLengthDelta = -3; }},
        {"PositionIndexOutOfRange",
         [](std::vector<WNode>& t, bool&) {
             // Child 1 is PolygonVertexIndex; -8 decodes to vertex 7 with only four vertices.
             geometry(t).children[1].values[0].ints = {0, 1, 2, -8};
         }},
        {"VerticesNotTriples", [](std::vector<WNode>& t, bool&) { vertices(t).values[0].reals.pop_back(); }},
        {"OddUvArray",
         [](std::vector<WNode>& t, bool&) { geometry(t).children[2].children[1].values[0].reals.pop_back(); }},
        {"PropertyWithNumericThirdField",
         [](std::vector<WNode>& t, bool&) { t[1].children[1].children[0].children[0].values[2] = wInt(5); }},
        {"PropertyWithOnlyAName",
         [](std::vector<WNode>& t, bool&) { t[1].children[1].children[0].children[0].values.resize(1); }},
        {"ObjectTypeWithoutClass",
         [](std::vector<WNode>& t, bool&) { t.push_back(wNode("Definitions", {}, {wNode("ObjectType", {wInt(3)})})); }},
        {"CurveWithoutRefCount",
         [](std::vector<WNode>& t, bool&) {
             // A one-key curve with attribute flags and data but no KeyAttrRefCount child.
             objects(t).children.push_back(wNode(
                 "AnimationCurve", {wLong(300), wString(objectName("", "AnimCurve")), wString("")},
                 {wNode("KeyTime", {wInts('l', {0})}), wNode("KeyValueFloat", {wReals('f', {1})}),
                  wNode("KeyAttrFlags", {wInts('i', {4})}), wNode("KeyAttrDataFloat", {wReals('f', {0, 0, 0, 0})})}));
         }},
        {"CurveRunLengthsShort",
         [](std::vector<WNode>& t, bool&) {
             // Two keys, but KeyAttrRefCount covers only one.
             objects(t).children.push_back(wNode(
                 "AnimationCurve", {wLong(300), wString(objectName("", "AnimCurve")), wString("")},
                 {wNode("KeyTime", {wInts('l', {0, 10})}), wNode("KeyValueFloat", {wReals('f', {1, 2})}),
                  wNode("KeyAttrFlags", {wInts('i', {4})}), wNode("KeyAttrDataFloat", {wReals('f', {0, 0, 0, 0})}),
                  wNode("KeyAttrRefCount", {wInts('i', {1})})}));
         }},
        {"CyclicHierarchy",
         [](std::vector<WNode>& t, bool&) {
             // Adds model 201 and replaces every connection, making 200 and 201 each other's
             // parent.
             objects(t).children.push_back(
                 wNode("Model", {wLong(201), wString(objectName("Other", "Model")), wString("Null")}));
             t[2].children = {wNode("C", {wString("OO"), wLong(200), wLong(201)}),
                              wNode("C", {wString("OO"), wLong(201), wLong(200)})};
         }},
    };
}

class BinaryDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(BinaryDamage, GivesAnErrorValue)
{
    // Each case starts from a fresh quad, so earlier damage never carries over.
    std::vector<WNode> top = QuadScene().top();
    bool close = true;
    GetParam().damage(top, close);
    fbxr::Error error;
    // The writer gets close, so the missing-null-record case can drop the final record.
    const auto scene = load(BinaryWriter(7400).write(top, close), error);
    EXPECT_FALSE(scene);
    // Every damage kind must map to the same type and description; only detail differs.
    EXPECT_EQ(fbxr::ErrorType::Unknown, error.type);
    EXPECT_EQ("Failed to load", error.description);
    EXPECT_FALSE(error.detail.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BinaryDamage, ::testing::ValuesIn(damageCases()),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// Tolerated oddities: the file still loads.
TEST(BinaryTolerance, SlackAndOddLinksStillLoad)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<WNode>&)> change;
    };
    // A positive valuesLengthDelta of 5 writes five zero bytes after the values and counts them in
    // ValuesLength.
    const Case cases[] = {
        {"values shorter than their declared length", [](std::vector<WNode>& t) { geometry(t).valuesLengthDelta = 5; }},
        {"more than eight scalars on a node",
         [](std::vector<WNode>& t) {
             // Appends twelve int scalars to the first connection record, giving it fifteen
             // values.
             for (int k = 0; k < 12; ++k)
                 t[2].children[0].values.push_back(wInt(k));
         }},
        {"connection to an unknown id",
         [](std::vector<WNode>& t) {
             // Id 999 matches no object; the quad's own links must still give the mesh its
             // instance.
             t[2].children.push_back(wNode("C", {wString("OO"), wLong(100), wLong(999)}));
         }},
        {"unknown connection kind",
         [](std::vector<WNode>& t) {
             // A connection kind other than "OO".
             t[2].children.push_back(wNode("C", {wString("XX"), wLong(100), wLong(200)}));
         }},
        {"empty zlib array",
         [](std::vector<WNode>& t) { geometry(t).children.push_back(wNode("Edges", {wInts('i', {}, 1)})); }},
        {"bytes after the end of a zlib stream",
         [](std::vector<WNode>& t) {
             // Three bytes after a complete stream must be ignored, not treated as damage.
             std::vector<unsigned char> z = zlibVertices();
             z.insert(z.end(), {1, 2, 3});
             vertices(t).values[0].encoding = 1;
             vertices(t).values[0].payload = z;
         }},
        {"array node without values", [](std::vector<WNode>& t) { geometry(t).children.push_back(wNode("Edges")); }},
    };
    // Each change must still give exactly one mesh with one instance.
    for (const Case& c : cases) {
        std::vector<WNode> top = QuadScene().top();
        c.change(top);
        fbxr::Error error;
        const auto scene = load(BinaryWriter(7400).write(top), error);
        ASSERT_TRUE(scene) << c.name << ": " << error.detail;
        ASSERT_EQ(1u, scene->meshes.size()) << c.name;
        EXPECT_EQ(1u, scene->meshes[0].instances.size()) << c.name;
    }
}

// Top-level nodes are depth 0; a node at depth 32 is rejected.
TEST(BinaryNesting, DepthLimit)
{
    // Depth 31 must load, while 32 and 200 must be rejected.
    for (const int depth : {31, 32, 200}) {
        WNode chain = wNode("Leaf", {wInt(1)});
        // Wraps the leaf once per level, so the outermost N is at depth 0 and the leaf ends at
        // depth equal to the loop value.
        for (int d = depth - 1; d >= 0; --d)
            chain = wNode("N", {}, {chain});
        fbxr::Error error;
        const auto scene = load(BinaryWriter(7400).write({chain}), error);
        EXPECT_EQ(depth < 32, scene != nullptr) << "depth " << depth << ": " << error.detail;
    }
}

} // namespace
