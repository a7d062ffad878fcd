// ASCII FBX: tokens, value forms, arrays, version detection and the texts that are rejected.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ascii_text.h"
#include "fbxr/fbxr.h"

namespace {

using fbxtest::asciiScene;
using fbxtest::loadText;

// Links object 10 (the geometry) to object 20 (the model), and the model to id 0, so the scene
// holds one mesh on one model.
const char* kMeshConnection = "\tC: \"OO\",10,20\n\tC: \"OO\",20,0\n";

// One geometry with the given vertices node and the single index list 0,1,-3, plus a model whose
// Properties70 block receives modelProps verbatim; both tests that call it connect them with
// kMeshConnection.
std::string meshObjects(const std::string& verticesNode, const std::string& modelProps = "")
{
    return "\tGeometry: 10, \"Geometry::G\", \"Mesh\" {\n\t\t" + verticesNode +
           "\n\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t}\n"
           "\tModel: 20, \"Model::M\", \"Mesh\" {\n\t\tProperties70:  {\n" +
           modelProps + "\t\t}\n\t}\n";
}

struct VerticesCase {
    const char* name;
    const char* node;
    double expected[9];
};

class AsciiVertices : public ::testing::TestWithParam<VerticesCase> {};

TEST_P(AsciiVertices, ArrayFormsReadAlike)
{
    fbxr::Error error;
    const auto scene = loadText(asciiScene(meshObjects(GetParam().node), kMeshConnection), error);
    ASSERT_TRUE(scene) << error.detail;
    ASSERT_EQ(1u, scene->meshes.size());
    const auto& values = scene->meshes[0].vertexPosition.values;
    ASSERT_EQ(3u, values.size());
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(GetParam().expected[3 * k], values[k].x);
        EXPECT_EQ(GetParam().expected[3 * k + 1], values[k].y);
        EXPECT_EQ(GetParam().expected[3 * k + 2], values[k].z);
    }
}

// StarCountNotTrusted declares *99 yet reads nine values, so the count comes from the values, not
// the star. ExponentsAndSigns compares −0 with EXPECT_EQ, where −0.0 == 0.0, so the sign of zero
// is not checked.
INSTANTIATE_TEST_SUITE_P(
    Forms, AsciiVertices,
    ::testing::Values(
        VerticesCase{"StarBlock", "Vertices: *9 {\n a: 0,0,0,1,0,0,0,1,0\n}", {0, 0, 0, 1, 0, 0, 0, 1, 0}},
        VerticesCase{"StarCountNotTrusted", "Vertices: *99 {\n a: 0,0,0,1,0,0,0,1,0\n}", {0, 0, 0, 1, 0, 0, 0, 1, 0}},
        VerticesCase{"PlainListOverLines", "Vertices: 0,0,0,\n 1,0,0,\n 0,1,0", {0, 0, 0, 1, 0, 0, 0, 1, 0}},
        VerticesCase{"ExponentsAndSigns",
                     "Vertices: *9 { a: -1.5e+2,+2,.5,1E-1,-0,3.,7,8,9 }",
                     {-150, 2, 0.5, 0.1, -0.0, 3, 7, 8, 9}},
        VerticesCase{"CorrectlyRoundedReals",
                     "Vertices: *9 { a: 0.1,0.2,0.3,1e-300,2.5e300,3,4,5,6 }",
                     {0.1, 0.2, 0.3, 1e-300, 2.5e300, 3, 4, 5, 6}}),
    [](const ::testing::TestParamInfo<VerticesCase>& info) { return std::string(info.param.name); });

// The reals cover infinity and NaN spellings: 1.#INF and -inf give ±infinity, while -1.#IND,
// -nan(ind) and 1.#QNAN give NaN. In the name, &quot; becomes a quote and &lf; a newline, but
// &amp; is kept as written.
TEST(AsciiValues, SpecialRealsAndEscapes)
{
    const std::string props = "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",1.#INF,-inf,-1.#IND\n"
                              "\t\t\tP: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\",-nan(ind),1.#QNAN,2\n";
    std::string objects = meshObjects("Vertices: *9 { a: 0,0,0,1,0,0,0,1,0 }", props);
    // Eight characters is the length of "Model::M", so only the model's name string changes.
    objects.replace(objects.find("Model::M"), 8, "Model::A&quot;B&lf;C&amp;");
    fbxr::Error error;
    const auto scene = loadText(asciiScene(objects, kMeshConnection), error);
    ASSERT_TRUE(scene) << error.detail;
    // The model is the second of two scene nodes, so its name and properties are read from index
    // 1.
    ASSERT_EQ(2u, scene->nodes.size());
    const fbxr::Node& node = scene->nodes[1];
    EXPECT_EQ("A\"B\nC&amp;", node.name);
    EXPECT_TRUE(std::isinf(node.props.translation.x) && node.props.translation.x > 0);
    EXPECT_TRUE(std::isinf(node.props.translation.y) && node.props.translation.y < 0);
    EXPECT_TRUE(std::isnan(node.props.translation.z));
    EXPECT_TRUE(std::isnan(node.props.scaling.x));
    EXPECT_TRUE(std::isnan(node.props.scaling.y));
    EXPECT_EQ(2.0, node.props.scaling.z);
}

// Bare words read as the code of their first letter (Type: K is slope extrapolation).
TEST(AsciiValues, BareWordsAndBitPatternKeyData)
{
    struct Case {
        const char* header;
        const char* data;
        float expected;
    };
    // The same first data word is read two ways by version: 1065353216 as the bits of a float
    // (1.0f) under a 7.4.0 header, and 0.5 as a plain real under 7.1.0.
    const Case cases[] = {
        {"; FBX 7.4.0 project file\n", "1065353216,0,0,0", 1.0f}, // from 7200 on: float bit patterns
        {"; FBX 7.1.0 project file\n", "0.5,0,0,0", 0.5f},        // before 7200: plain reals
    };
    for (const Case& c : cases) {
        const std::string curve = std::string("\tAnimationCurve: 30, \"AnimCurve::\", \"\" {\n") +
                                  "\t\tKeyTime: *1 { a: 0 }\n\t\tKeyValueFloat: *1 { a: 2 }\n"
                                  "\t\tKeyAttrFlags: *1 { a: 8 }\n\t\tKeyAttrDataFloat: *4 { a: " +
                                  c.data +
                                  " }\n"
                                  "\t\tKeyAttrRefCount: *1 { a: 1 }\n"
                                  "\t\tPre-Extrapolation: {\n\t\t\tType: K\n\t\t\tRepetition: 2\n\t\t}\n"
                                  "\t\tPost-Extrapolation: {\n\t\t\tType: M\n\t\t}\n\t}\n";
        fbxr::Error error;
        const auto scene = loadText(asciiScene(curve, "", "", "", c.header), error);
        ASSERT_TRUE(scene) << c.header << error.detail;
        ASSERT_EQ(1u, scene->animCurves.size());
        const fbxr::AnimCurve& k = scene->animCurves[0];
        ASSERT_EQ(4u, k.attrData.size());
        EXPECT_EQ(c.expected, k.attrData[0]) << c.header;
        EXPECT_EQ(fbxr::ExtrapolationMode::Slope, k.preExtrapolation.mode);
        EXPECT_EQ(2, k.preExtrapolation.repetition);
        EXPECT_EQ(fbxr::ExtrapolationMode::Mirror, k.postExtrapolation.mode);
        // Post-Extrapolation gives no Repetition, so it reads as −1 while Pre-Extrapolation keeps
        // its 2.
        EXPECT_EQ(-1, k.postExtrapolation.repetition);
    }
}

TEST(AsciiVersion, FromCommentHeaderOrDefault)
{
    struct Case {
        const char* name;
        std::string text;
        std::uint32_t version;
    };
    // The comment header gives the version directly (7.3.0 → 7300, even without blanks → 6100). An
    // FBXVersion node of 7100 is used, but 5000 is out of range and, like a text with no version
    // at all, falls back to 7400.
    const Case cases[] = {
        {"comment", "; FBX 7.3.0 project file\nObjects:  {\n}\n", 7300},
        {"comment without blanks", ";FBX6.1.0 project file\nObjects:  {\n}\n", 6100},
        {"header node", "FBXHeaderExtension:  {\n\tFBXVersion: 7100\n}\nObjects:  {\n}\n", 7100},
        {"header node out of range", "FBXHeaderExtension:  {\n\tFBXVersion: 5000\n}\nObjects:  {\n}\n", 7400},
        {"nothing", "Objects:  {\n}\n", 7400},
    };
    for (const Case& c : cases) {
        fbxr::Error error;
        const auto scene = loadText(c.text, error);
        ASSERT_TRUE(scene) << c.name << ": " << error.detail;
        EXPECT_EQ(c.version, scene->version) << c.name;
        // scene->ascii is checked for every case, so each of these texts must load through the
        // text reader.
        EXPECT_TRUE(scene->ascii);
    }
}

TEST(AsciiErrors, RejectedTexts)
{
    struct Case {
        const char* name;
        std::string text;
        const char* description;
    };
    const std::string header = "; FBX 7.4.0 project file\n";
    // sizeof − 1 keeps the embedded NUL and drops only the terminator, so the NUL reaches the
    // parser inside the block.
    static constexpr char kNulInBlock[] = "Objects:  {\n\tX: 1\0\n}\n";
    std::string deep = header;
    // 33 nested blocks are one level past what NestingJustBelowTheLimitLoads accepts with 32.
    for (int d = 0; d < 33; ++d)
        deep += "N: {\n";
    for (int d = 0; d < 33; ++d)
        deep += "}\n";
    // Texts without an FBX header or Objects block report "Not an FBX file", while ones that start
    // as FBX but break later report "Failed to load"; every case must also give a detail message.
    const Case cases[] = {
        {"plain text", "This is not an FBX file.\nIt is plain text.\n", "Not an FBX file"},
        {"no header and no Objects", "Foo: 1\nBar: \"x\"\n", "Not an FBX file"},
        {"unclosed brace", header + "Objects:  {\n\tModel: 1, \"Model::A\", \"Null\" {\n", "Failed to load"},
        {"stray closing brace", header + "Objects:  {\n}\n}\n", "Failed to load"},
        {"bad number", header + "Objects:  {\n\tX: 12abc\n}\n", "Failed to load"},
        {"unterminated string", header + "Objects:  {\n\tX: \"abc\n}\n", "Failed to load"},
        {"NUL inside a block", header + std::string(kNulInBlock, sizeof(kNulInBlock) - 1), "Failed to load"},
        {"name too long", header + std::string(300, 'a') + ": 1\n", "Failed to load"},
        {"nesting too deep", deep, "Failed to load"},
        {"value without node", header + "\"text\"\n", "Failed to load"},
        {"bad star array", header + "Objects:  {\n\tVertices: *3 { 1,2,3 }\n}\n", "Failed to load"},
    };
    for (const Case& c : cases) {
        fbxr::Error error;
        const auto scene = loadText(c.text, error);
        EXPECT_FALSE(scene) << c.name;
        EXPECT_EQ(c.description, error.description) << c.name;
        EXPECT_FALSE(error.detail.empty()) << c.name;
    }
}

// 32 nested blocks on top of the Objects block still load; one more level is rejected in
// RejectedTexts.
TEST(AsciiErrors, NestingJustBelowTheLimitLoads)
{
    std::string text = "; FBX 7.4.0 project file\nObjects:  {\n}\n";
    for (int d = 0; d < 32; ++d)
        text += "N: {\n";
    for (int d = 0; d < 32; ++d)
        text += "}\n";
    fbxr::Error error;
    EXPECT_TRUE(loadText(text, error)) << error.detail;
}

} // namespace
