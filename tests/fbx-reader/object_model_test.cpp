// Object model rules: templates, instances, parents, ids, settings, UV sets and their mappings,
// animation objects and their links.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ascii_text.h"
#include "fbxr/fbxr.h"
#include "scene_invariants.h"

namespace {

using fbxtest::asciiScene;
using fbxtest::loadText;

// Loads the text and records a non-fatal failure together with the error detail. It runs the scene
// invariants only when loading succeeds. The result may still be null, so callers follow it with
// ASSERT_TRUE before they use it.
std::unique_ptr<fbxr::Scene> mustLoad(const std::string& text)
{
    fbxr::Error error;
    auto scene = loadText(text, error);
    EXPECT_TRUE(scene) << error.detail;
    if (scene)
        fbxtest::expectSceneInvariants(*scene);
    return scene;
}

// Writes one Properties70 P line with the two flag fields left empty. The values are added raw
// after the comma, so a vector can be passed as "2,2,2".
std::string prop(const std::string& name, const std::string& type, const std::string& values)
{
    return "\t\t\tP: \"" + name + "\", \"" + type + "\", \"\", \"\"," + values + "\n";
}

// Writes a Model of subtype "Null". The props text is placed inside its Properties70 block.
std::string model(int id, const std::string& name, const std::string& props = "")
{
    return "\tModel: " + std::to_string(id) + ", \"Model::" + name + "\", \"Null\" {\n\t\tProperties70:  {\n" + props +
           "\t\t}\n\t}\n";
}

// Writes a NodeAttribute of subtype "Camera". This is the object that the NodeAttribute templates
// and the scene's camera list apply to.
std::string camera(int id, const std::string& name, const std::string& props = "")
{
    return "\tNodeAttribute: " + std::to_string(id) + ", \"NodeAttribute::" + name +
           "\", \"Camera\" {\n\t\tProperties70:  {\n" + props + "\t\t}\n\t}\n";
}

// An object-to-object link from src to dst. The tests use a dst of 0 for the scene root.
std::string oo(int src, int dst)
{
    return "\tC: \"OO\"," + std::to_string(src) + "," + std::to_string(dst) + "\n";
}
// An object-to-property link that binds src to property p on dst. Animation curve nodes and curves
// are wired this way.
std::string op(int src, int dst, const std::string& p)
{
    return "\tC: \"OP\"," + std::to_string(src) + "," + std::to_string(dst) + ", \"" + p + "\"\n";
}

// A Definitions entry for class cls whose PropertyTemplate carries the name templ. The reader
// matches that name against the object's subtype.
std::string objectType(const std::string& cls, const std::string& templ, const std::string& props)
{
    return "\tObjectType: \"" + cls + "\" {\n\t\tPropertyTemplate: \"" + templ + "\" {\n\t\t\tProperties70:  {\n" +
           props + "\t\t\t}\n\t\t}\n\t}\n";
}

// Only the first definition of a class counts, and its template must be of the object's sub-type.
TEST(Templates, FirstDefinitionOfAClassDecides)
{
    struct Case {
        const char* name;
        std::string definitions;
        double focalLength;
        int apertureMode;
    };
    const std::string cameraTemplate = objectType(
        "NodeAttribute", "FbxCamera", prop("FocalLength", "Number", "50") + prop("ApertureMode", "enum", "3"));
    const std::string lightTemplate = objectType("NodeAttribute", "FbxLight", prop("Intensity", "Number", "100"));
    // With no usable template, a camera falls back to focal length 0 and aperture mode 2. In
    // "light template listed first", the FbxLight definition is the first NodeAttribute class, so
    // the FbxCamera template that follows it is ignored.
    const Case cases[] = {
        {"camera template", cameraTemplate, 50.0, 3},
        {"light template listed first", lightTemplate + cameraTemplate, 0.0, 2},
        {"camera template listed first", cameraTemplate + lightTemplate, 50.0, 3},
        {"no definitions", "", 0.0, 2},
        {"empty camera template", objectType("NodeAttribute", "FbxCamera", ""), 0.0, 2},
    };
    for (const Case& c : cases) {
        // The third argument of asciiScene is the Definitions text. The camera is never linked,
        // but it still shows up in scene->cameras.
        const auto scene = mustLoad(asciiScene(camera(1, "Cam"), "", c.definitions));
        ASSERT_TRUE(scene) << c.name;
        ASSERT_EQ(1u, scene->cameras.size()) << c.name;
        EXPECT_EQ(c.focalLength, scene->cameras[0].props.focalLength) << c.name;
        EXPECT_EQ(c.apertureMode, scene->cameras[0].props.apertureMode) << c.name;
    }
}

// Own values beat the template; an out-of-range code falls back to the default, not to the template.
TEST(Templates, LookupOrderAndEnumerationRange)
{
    struct Case {
        const char* name;
        std::string own;
        int apertureMode;
        fbxr::InheritMode inherit;
    };
    const std::string definitions = objectType("NodeAttribute", "FbxCamera", prop("ApertureMode", "enum", "3")) +
                                    objectType("Model", "FbxNode", prop("InheritType", "enum", "0"));
    // The case table gives the InheritType codes 0 -> ComponentwiseScale, 1 -> Normal and 2 ->
    // IgnoreParentScale. The out-of-range codes 7 and 9 land on the defaults, 2 and Normal, not on
    // the template's 3 and ComponentwiseScale. In "own normal", ApertureMode is not set on the
    // object, so it still takes the template's 3.
    const Case cases[] = {
        {"template values", "", 3, fbxr::InheritMode::ComponentwiseScale},
        {"own values", prop("ApertureMode", "enum", "1") + prop("InheritType", "enum", "2"), 1,
         fbxr::InheritMode::IgnoreParentScale},
        {"own out of range", prop("ApertureMode", "enum", "7") + prop("InheritType", "enum", "9"), 2,
         fbxr::InheritMode::Normal},
        {"own normal", prop("InheritType", "enum", "1"), 3, fbxr::InheritMode::Normal},
    };
    for (const Case& c : cases) {
        // The same own text goes to both the camera and the Model, so one case sets both of the
        // values checked. Node 1 is the Model, because node 0 is the root.
        const auto scene =
            mustLoad(asciiScene(camera(1, "Cam", c.own) + model(2, "Node", c.own), oo(1, 2) + oo(2, 0), definitions));
        ASSERT_TRUE(scene) << c.name;
        EXPECT_EQ(c.apertureMode, scene->cameras[0].props.apertureMode) << c.name;
        EXPECT_EQ(c.inherit, scene->nodes[1].props.inheritMode) << c.name;
    }
}

TEST(Hierarchy, InstancesFollowLinkOrderAndParentIsTheLastCreated)
{
    // Node indices follow object order after the root: M1 = 1, M2 = 2, M3 = 3, Child = 4. Geometry
    // G becomes mesh 0.
    const std::string objects = "\tGeometry: 5, \"Geometry::G\", \"Mesh\" {\n\t}\n" + model(1, "M1") + model(2, "M2") +
                                model(3, "M3") + model(4, "Child");
    // G -> M3 before G -> M1; Child linked to M2 (created later) before M1.
    const std::string links = oo(5, 3) + oo(5, 1) + oo(5, 3) + oo(1, 0) + oo(2, 0) + oo(3, 0) + oo(4, 2) + oo(4, 1);
    const auto scene = mustLoad(asciiScene(objects, links));
    ASSERT_TRUE(scene);
    ASSERT_EQ(5u, scene->nodes.size());
    EXPECT_EQ("M3", scene->nodes[scene->meshes[0].instances[0]].name);
    // The instances follow link order, so G -> M3 comes before G -> M1. The repeated G -> M3 link
    // adds no second entry.
    EXPECT_EQ((std::vector<std::uint32_t>{3, 1}), scene->meshes[0].instances);
    // Child is linked to M2 and then to M1, and the node keeps M2 (index 2) as its parent.
    EXPECT_EQ(2u, scene->nodes[4].parent.value_or(0));
    EXPECT_EQ((std::vector<std::uint32_t>{4}), scene->nodes[2].children);
    EXPECT_EQ((std::vector<std::uint32_t>{1, 2, 3}), scene->nodes[0].children);
    EXPECT_EQ(0u, scene->nodes[3].mesh.value_or(99));
}

TEST(Hierarchy, UnlinkedModelsHangFromTheRootAndAttributesLinkedToTheRootAreDropped)
{
    // A geometry and a camera are linked only to root id 0, and the Model is not linked at all.
    const std::string objects =
        "\tGeometry: 5, \"Geometry::G\", \"Mesh\" {\n\t}\n" + camera(6, "C") + model(1, "Loose");
    const auto scene = mustLoad(asciiScene(objects, oo(5, 0) + oo(6, 0)));
    ASSERT_TRUE(scene);
    // The unlinked Model still gets the root as its parent, but attributes that are linked
    // straight to the root get no instances.
    EXPECT_EQ(0u, scene->nodes[1].parent.value_or(99));
    EXPECT_TRUE(scene->meshes[0].instances.empty());
    EXPECT_TRUE(scene->cameras[0].instances.empty());
}

TEST(Hierarchy, DocumentRootIdIsTheRoot)
{
    // The Document's RootNode id, 1000, serves as the root. A is linked to 1000, so it gets parent
    // 0, and B, linked to A, gets parent 1.
    const std::string text = "; FBX 7.4.0 project file\nDocuments:  {\n\tDocument: 77, \"\", \"Scene\" {\n"
                             "\t\tRootNode: 1000\n\t}\n}\nObjects:  {\n" +
                             model(1, "A") + model(2, "B") + "}\nConnections:  {\n" + oo(1, 1000) + oo(2, 1) + "}\n";
    const auto scene = mustLoad(text);
    ASSERT_TRUE(scene);
    EXPECT_EQ(0u, scene->nodes[1].parent.value_or(99));
    EXPECT_EQ(1u, scene->nodes[2].parent.value_or(99));
}

TEST(Hierarchy, DuplicateIdsKeepBothObjectsButLinkTheFirst)
{
    // Both geometries share id 5. Each one becomes a mesh, but the link to id 5 reaches only the
    // first.
    const std::string objects = "\tGeometry: 5, \"Geometry::First\", \"Mesh\" {\n\t}\n"
                                "\tGeometry: 5, \"Geometry::Second\", \"Mesh\" {\n\t}\n" +
                                model(1, "M");
    const auto scene = mustLoad(asciiScene(objects, oo(5, 1)));
    ASSERT_TRUE(scene);
    ASSERT_EQ(2u, scene->meshes.size());
    EXPECT_EQ(1u, scene->meshes[0].instances.size());
    EXPECT_TRUE(scene->meshes[1].instances.empty());
}

TEST(Hierarchy, CyclesFail)
{
    // A self-link, a two-node cycle and a three-node cycle must each reject the file.
    for (const std::string& links : {oo(1, 1), oo(1, 2) + oo(2, 1), oo(1, 2) + oo(2, 3) + oo(3, 1)}) {
        fbxr::Error error;
        EXPECT_FALSE(loadText(asciiScene(model(1, "A") + model(2, "B") + model(3, "C"), links), error)) << links;
        EXPECT_EQ("Failed to load", error.description);
    }
}

TEST(Settings, AxesAndUnits)
{
    struct Case {
        const char* name;
        std::string props;
        int right, up, front, originalUp;
        double unit, originalUnit;
    };
    // The table follows axis code = 2 × axis + 1 when the sign is anything but 1. For example,
    // CoordAxis 0 with sign -1 gives 1, FrontAxis 1 with sign -1 gives 3, and OriginalUpAxis 2
    // with sign 0 gives 5. The value 6 comes from unset, -1 or out-of-range axes. Units are the
    // factor × 0.01 m, so 2.54 gives 0.025400000000000002 after the floating-point multiply.
    const Case cases[] = {
        {"nothing", "", 6, 6, 6, 6, 0.01, 0.01},
        {"y up centimetres",
         prop("UpAxis", "int", "1") + prop("UpAxisSign", "int", "1") + prop("FrontAxis", "int", "2") +
             prop("FrontAxisSign", "int", "1") + prop("CoordAxis", "int", "0") + prop("CoordAxisSign", "int", "1") +
             prop("OriginalUpAxis", "int", "-1") + prop("UnitScaleFactor", "double", "1"),
         0, 2, 4, 6, 0.01, 0.01},
        {"z up metres",
         prop("UpAxis", "int", "2") + prop("UpAxisSign", "int", "1") + prop("FrontAxis", "int", "1") +
             prop("FrontAxisSign", "int", "-1") + prop("CoordAxis", "int", "0") + prop("CoordAxisSign", "int", "-1") +
             prop("OriginalUpAxis", "int", "2") + prop("OriginalUpAxisSign", "int", "0") +
             prop("UnitScaleFactor", "double", "100") + prop("OriginalUnitScaleFactor", "double", "2.54"),
         1, 4, 3, 5, 1.0, 0.025400000000000002},
        {"millimetres", prop("UnitScaleFactor", "double", "0.1"), 6, 6, 6, 6, 0.001, 0.001},
        {"axis out of range", prop("UpAxis", "int", "3"), 6, 6, 6, 6, 0.01, 0.01},
    };
    for (const Case& c : cases) {
        // The fourth argument of asciiScene carries the GlobalSettings properties. There are no
        // objects, links or definitions.
        const auto scene = mustLoad(asciiScene("", "", "", c.props));
        ASSERT_TRUE(scene) << c.name;
        const fbxr::SceneSettings& s = scene->settings;
        EXPECT_EQ(c.right, static_cast<int>(s.axes.right)) << c.name;
        EXPECT_EQ(c.up, static_cast<int>(s.axes.up)) << c.name;
        EXPECT_EQ(c.front, static_cast<int>(s.axes.front)) << c.name;
        EXPECT_EQ(c.originalUp, static_cast<int>(s.originalAxisUp)) << c.name;
        EXPECT_EQ(c.unit, s.unitMeters) << c.name;
        EXPECT_EQ(c.originalUnit, s.originalUnitMeters) << c.name;
    }
}

// Seven corners (a triangle and a quad over four vertices) and a UV set.
std::string uvMesh(const std::string& layers, const std::string& indices = "0,1,-3,0,1,2,-4")
{
    // Four vertices of a unit square. The default indices form triangle 0,1,2 and quad 0,1,2,3,
    // which makes seven corners. Layer text is inserted inside the Geometry.
    return "\tGeometry: 5, \"Geometry::G\", \"Mesh\" {\n\t\tVertices: *12 { a: 0,0,0,1,0,0,1,1,0,0,1,0 }\n"
           "\t\tPolygonVertexIndex: *7 { a: " +
           indices + " }\n" + layers + "\t}\n";
}

// Writes `pairs` UVs whose u is index × 10 + k and whose v is 0.5. The first u therefore tells
// which set was chosen: 0 for set 0, 10 for set 1. The layer uses IndexToDirect, and the UVIndex
// line is written only when uvIndex is non-empty.
std::string uvLayer(int index, const std::string& mapping, int pairs, const std::string& uvIndex)
{
    std::string uv;
    for (int k = 0; k < pairs; ++k)
        uv += (k ? "," : "") + std::to_string(index * 10 + k) + ",0.5";
    std::string text = "\t\tLayerElementUV: " + std::to_string(index) + " {\n\t\t\tMappingInformationType: \"" +
                       mapping + "\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n\t\t\tUV: *" +
                       std::to_string(2 * pairs) + " { a: " + uv + " }\n";
    if (!uvIndex.empty())
        text += "\t\t\tUVIndex: *1 { a: " + uvIndex + " }\n";
    return text + "\t\t}\n";
}

TEST(UvSets, MappingAndIndexRules)
{
    struct Case {
        const char* name;
        std::string layers;
        std::vector<std::uint32_t> indices; // empty: no UV set
        double firstU;
    };
    // An index that is missing, negative or past the end falls to the last UV. In the first case,
    // -1 and 9 with five UVs both become 4, and in the third, corners past the two given indices
    // also take 4. With ByPolygon and two entries, the triangle's corners take 1 and the quad's
    // take 3. With seven entries, the values are used per corner. ByVertice and ByVertex read
    // through each corner's vertex, so vertex 3 in "4,3,2" has no entry and takes 4.
    const Case cases[] = {
        {"by corner, bad indices clamped",
         uvLayer(0, "ByPolygonVertex", 5, "4,3,2,1,0,-1,9"),
         {4, 3, 2, 1, 0, 4, 4},
         0},
        {"by corner, direct, short array", uvLayer(0, "ByPolygonVertex", 3, ""), {0, 1, 2, 2, 2, 2, 2}, 0},
        {"by corner, index array short", uvLayer(0, "ByPolygonVertex", 5, "1,2"), {1, 2, 4, 4, 4, 4, 4}, 0},
        {"by polygon with one entry per corner", uvLayer(0, "ByPolygon", 5, "4,3,2,1,0,1,2"), {4, 3, 2, 1, 0, 1, 2}, 0},
        {"by polygon", uvLayer(0, "ByPolygon", 5, "1,3"), {1, 1, 1, 3, 3, 3, 3}, 0},
        {"by polygon, direct", uvLayer(0, "ByPolygon", 5, ""), {0, 0, 0, 1, 1, 1, 1}, 0},
        {"by vertex, direct", uvLayer(0, "ByVertice", 5, ""), {0, 1, 2, 0, 1, 2, 3}, 0},
        {"by vertex, indexed", uvLayer(0, "ByVertex", 5, "4,3,2"), {4, 3, 2, 4, 3, 2, 4}, 0},
        {"all same", uvLayer(0, "AllSame", 5, ""), {0, 0, 0, 0, 0, 0, 0}, 0},
        {"unknown mapping dropped", uvLayer(0, "ByEdge", 5, ""), {}, 0},
        {"unknown mapping skipped for the next set",
         uvLayer(0, "ByEdge", 5, "") + uvLayer(1, "AllSame", 2, ""),
         {0, 0, 0, 0, 0, 0, 0},
         10},
        {"lowest set index wins",
         uvLayer(2, "AllSame", 2, "") + uvLayer(1, "AllSame", 2, ""),
         {0, 0, 0, 0, 0, 0, 0},
         10},
        {"empty UV array skipped",
         "\t\tLayerElementUV: 0 {\n\t\t\tMappingInformationType: \"AllSame\"\n"
         "\t\t\tUV: *0 {\n\t\t\t}\n\t\t}\n",
         {},
         0},
    };
    for (const Case& c : cases) {
        const auto scene = mustLoad(asciiScene(uvMesh(c.layers), ""));
        ASSERT_TRUE(scene) << c.name;
        const fbxr::Mesh& mesh = scene->meshes[0];
        // An empty expected list means the mesh must have no UV set at all.
        EXPECT_EQ(!c.indices.empty(), mesh.vertexUv.exists) << c.name;
        if (c.indices.empty())
            continue;
        EXPECT_EQ(c.indices, mesh.vertexUv.indices) << c.name;
        EXPECT_EQ(c.firstU, mesh.vertexUv.values[0].x) << c.name;
        EXPECT_EQ(0.5, mesh.vertexUv.values[0].y) << c.name;
    }
}

TEST(Faces, CornersAndClosingRules)
{
    struct Case {
        const char* name;
        std::string indices;
        std::vector<std::uint32_t> sizes;
        std::size_t maxTriangles;
    };
    // A trailing non-negative index still closes the last face. A lone -1 makes a one-corner face
    // and "0,-2" a two-corner face. maxFaceTriangles is the count for the largest face: a quad
    // gives 2, and faces with fewer than three corners give 0.
    const Case cases[] = {
        {"triangle and quad", "0,1,-3,0,1,2,-4", {3, 4}, 2},
        {"last index closes the final face", "0,1,-3,0,1,2,3", {3, 4}, 2},
        {"point and edge faces", "-1,0,-2,0,1,2,-4", {1, 2, 4}, 2},
        {"only short faces", "-1,0,-2", {1, 2}, 0},
    };
    for (const Case& c : cases) {
        const auto scene = mustLoad(asciiScene(uvMesh("", c.indices), ""));
        ASSERT_TRUE(scene) << c.name;
        const fbxr::Mesh& mesh = scene->meshes[0];
        std::vector<std::uint32_t> sizes;
        for (const fbxr::Face& f : mesh.faces)
            sizes.push_back(f.numIndices);
        EXPECT_EQ(c.sizes, sizes) << c.name;
        EXPECT_EQ(c.maxTriangles, mesh.maxFaceTriangles) << c.name;
    }
    fbxr::Error error;
    // With only four vertices, -5 closes the face on vertex 4, and the second list uses 4
    // directly. Both must fail.
    EXPECT_FALSE(loadText(asciiScene(uvMesh("", "0,1,-5"), ""), error));
    EXPECT_FALSE(loadText(asciiScene(uvMesh("", "0,1,4,-1"), ""), error));
}

TEST(Faces, LayerDataThatRejectsTheFile)
{
    // The length of each layer's array does not fit what it holds. Normals get four numbers,
    // colours three, the hole flags a single entry for two faces, materials none under AllSame,
    // and the UVs an odd count of numbers.
    const std::string cases[] = {
        "\t\tLayerElementNormal: 0 {\n\t\t\tMappingInformationType: \"ByPolygonVertex\"\n\t\t\tNormals: *4 { a: 0,0,1,0 }\n\t\t}\n",
        "\t\tLayerElementColor: 0 {\n\t\t\tMappingInformationType: \"ByPolygonVertex\"\n\t\t\tColors: *3 { a: 0,0,1 }\n\t\t}\n",
        "\t\tLayerElementHole: 0 {\n\t\t\tHole: *1 { a: 0 }\n\t\t}\n",
        "\t\tLayerElementMaterial: 0 {\n\t\t\tMappingInformationType: \"AllSame\"\n\t\t\tMaterials: *0 {\n\t\t\t}\n\t\t}\n",
        "\t\tLayerElementUV: 0 {\n\t\t\tMappingInformationType: \"AllSame\"\n\t\t\tUV: *3 { a: 0,0,1 }\n\t\t}\n",
    };
    for (const std::string& layer : cases) {
        fbxr::Error error;
        EXPECT_FALSE(loadText(asciiScene(uvMesh(layer), ""), error)) << layer;
        EXPECT_EQ("Failed to load", error.description) << layer;
    }
}

std::string curve(int id, const std::string& times, const std::string& values)
{
    // One curve with raw key times in ticks and float values. The attribute arrays are the same
    // for every curve the tests build.
    return "\tAnimationCurve: " + std::to_string(id) + ", \"AnimCurve::\", \"\" {\n\t\tKeyTime: *1 { a: " + times +
           " }\n\t\tKeyValueFloat: *1 { a: " + values +
           " }\n\t\tKeyAttrFlags: *1 { a: 4 }\n\t\tKeyAttrDataFloat: *4 { a: 0,0,0,0 }\n"
           "\t\tKeyAttrRefCount: *1 { a: 2 }\n\t}\n";
}

TEST(Animation, StacksLayersCurveNodesAndCurves)
{
    // Stack 90, "Second", comes before stack 91 in object order. Stack 91's LocalStart and
    // LocalStop are 1 s and 2 s in ticks. Curve node 70 sets defaults 7, 8 and 9, and node 71 sets
    // a focal length of 35.
    const std::string objects =
        "\tAnimationStack: 90, \"AnimStack::Second\", \"\" {\n\t}\n" + model(1, "Box") + camera(2, "Cam") +
        "\tAnimationStack: 91, \"AnimStack::First\", \"\" {\n\t\tProperties70:  {\n" +
        prop("LocalStart", "KTime", "46186158000") + prop("LocalStop", "KTime", "92372316000") + "\t\t}\n\t}\n" +
        "\tAnimationLayer: 80, \"AnimLayer::Base\", \"\" {\n\t}\n"
        "\tAnimationLayer: 81, \"AnimLayer::Extra\", \"\" {\n\t\tProperties70:  {\n" +
        prop("Weight", "Number", "50") + prop("BlendMode", "enum", "1") + "\t\t}\n\t}\n" +
        "\tAnimationCurveNode: 70, \"AnimCurveNode::T\", \"\" {\n\t\tProperties70:  {\n" + prop("d|X", "Number", "7") +
        prop("d|Y", "Number", "8") + prop("d|Z", "Number", "9") + "\t\t}\n\t}\n" +
        "\tAnimationCurveNode: 71, \"AnimCurveNode::FocalLength\", \"\" {\n\t\tProperties70:  {\n" +
        prop("d|FocalLength", "Number", "35") + "\t\t}\n\t}\n" + curve(60, "0,46186158000", "0,10") +
        curve(61, "0,46186158000", "35,50");
    // Layer 81 is linked to stack 91 before layer 80, so the First stack lists Extra before Base.
    // Only curve 60 is bound, to d|Y. Node 70 animates Box's Lcl Translation, and node 71 animates
    // Cam's FocalLength.
    const std::string links = oo(1, 0) + oo(2, 1) + oo(81, 91) + oo(80, 91) + oo(80, 90) + oo(70, 80) +
                              op(70, 1, "Lcl Translation") + oo(71, 81) + op(71, 2, "FocalLength") + op(60, 70, "d|Y") +
                              op(61, 71, "d|FocalLength");
    const auto scene = mustLoad(asciiScene(objects, links));
    ASSERT_TRUE(scene);
    ASSERT_EQ(2u, scene->animStacks.size());
    EXPECT_EQ("Second", scene->animStacks[0].name);
    // The default animation is the first stack in object order.
    ASSERT_TRUE(scene->anim);
    EXPECT_EQ(scene->animStacks[0].layers, scene->anim->layers);
    const fbxr::AnimStack& first = scene->animStacks[1];
    EXPECT_EQ(1.0, first.timeBegin);
    EXPECT_EQ(2.0, first.timeEnd);
    ASSERT_EQ(2u, first.layers.size());
    EXPECT_EQ("Extra", scene->animLayers[first.layers[0]].name);
    EXPECT_EQ("Base", scene->animLayers[first.layers[1]].name);

    // Layers are indexed in object order, so Base (80) is layer 0 even though First lists it
    // second. Base has no Weight property, so the weight stays empty.
    const fbxr::AnimLayer& base = scene->animLayers[0];
    EXPECT_FALSE(base.weight.has_value());
    ASSERT_EQ(1u, base.props.size());
    EXPECT_EQ(fbxr::ElementKind::Node, base.props[0].element.kind);
    EXPECT_EQ(1u, base.props[0].element.index);
    EXPECT_EQ("Lcl Translation", base.props[0].propName);
    const fbxr::AnimValue& t = scene->animValues[base.props[0].animValue];
    EXPECT_EQ(7.0, t.defaultValue.x);
    EXPECT_EQ(8.0, t.defaultValue.y);
    EXPECT_EQ(9.0, t.defaultValue.z);
    EXPECT_FALSE(t.curves[0].has_value());
    ASSERT_TRUE(t.curves[1].has_value());
    EXPECT_FALSE(t.curves[2].has_value());
    // A curve bound to d|Y fills only the middle slot, and its keys are kept raw.
    EXPECT_EQ((std::vector<double>{0, 10}), scene->animCurves[*t.curves[1]].keyValue);
    EXPECT_EQ((std::vector<std::int64_t>{0, 46186158000}), scene->animCurves[*t.curves[1]].keyTime);

    const fbxr::AnimLayer& extra = scene->animLayers[1];
    // Extra sets Weight 50 and BlendMode 1, and both are stored unchanged.
    EXPECT_EQ(50.0, extra.weight.value_or(0));
    EXPECT_EQ(1, extra.blendMode);
    ASSERT_EQ(1u, extra.props.size());
    EXPECT_EQ(fbxr::ElementKind::Camera, extra.props[0].element.kind);
    const fbxr::AnimValue& focal = scene->animValues[extra.props[0].animValue];
    EXPECT_EQ(35.0, focal.defaultValue.x);
    EXPECT_TRUE(focal.curves[0].has_value());
}

TEST(Animation, NoStackStillGivesAnEmptyDefaultAnimation)
{
    // A scene with no AnimationStack still has a default animation, but with no layers.
    const auto scene = mustLoad(asciiScene(model(1, "A"), oo(1, 0)));
    ASSERT_TRUE(scene);
    ASSERT_TRUE(scene->anim);
    EXPECT_TRUE(scene->anim->layers.empty());
}

// An animated property the object lacks takes the template's value, else zero; scaling is one only
// for objects without any template.
TEST(Animation, AnimatedPropertiesMissingOnTheObject)
{
    struct Case {
        const char* name;
        std::string definitions;
        double scaling;
        double translationX;
    };
    // The curve nodes carry no defaults, so the values come from the Model's own properties, then
    // from the template, then from zero. Scaling is 1 only with no Model template at all. A
    // template that lacks Lcl Scaling gives 0.
    const Case cases[] = {
        {"no template", "", 1.0, 0.0},
        {"template with the properties",
         objectType("Model", "FbxNode",
                    prop("Lcl Scaling", "Lcl Scaling", "2,2,2") + prop("Lcl Translation", "Lcl Translation", "5,0,0")),
         2.0, 5.0},
        {"template without them", objectType("Model", "FbxNode", prop("Visibility", "Visibility", "1")), 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const std::string objects = model(1, "A") + "\tAnimationCurveNode: 70, \"AnimCurveNode::S\", \"\" {\n\t}\n" +
                                    "\tAnimationCurveNode: 71, \"AnimCurveNode::T\", \"\" {\n\t}\n";
        const auto scene = mustLoad(
            asciiScene(objects, oo(1, 0) + op(70, 1, "Lcl Scaling") + op(71, 1, "Lcl Translation"), c.definitions));
        ASSERT_TRUE(scene) << c.name;
        EXPECT_EQ(c.scaling, scene->nodes[1].props.scaling.y) << c.name;
        EXPECT_EQ(c.translationX, scene->nodes[1].props.translation.x) << c.name;
    }
}

TEST(Animation, TimeUnitFromTheHeader)
{
    struct Case {
        const char* name;
        std::string header;
        double ticks;
    };
    // TCDefinition 0 switches to 141120000 ticks per second, and 127 keeps the default
    // 46186158000. Under FBXHeaderVersion 1003, the TCDefinition is ignored.
    const Case cases[] = {
        {"default", "", 46186158000.0},
        {"TCDefinition 127",
         "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1004\n\tOtherFlags:  {\n\t\tTCDefinition: 127\n\t}\n}\n",
         46186158000.0},
        {"TCDefinition 0",
         "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1004\n\tOtherFlags:  {\n\t\tTCDefinition: 0\n\t}\n}\n",
         141120000.0},
        {"old header version",
         "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tOtherFlags:  {\n\t\tTCDefinition: 0\n\t}\n}\n",
         46186158000.0},
    };
    for (const Case& c : cases) {
        // Just the header and an empty Objects block are enough to fix ticksPerSecond.
        const auto scene = mustLoad("; FBX 7.4.0 project file\n" + c.header + "Objects:  {\n}\n");
        ASSERT_TRUE(scene) << c.name;
        EXPECT_EQ(c.ticks, scene->ticksPerSecond) << c.name;
    }
}

} // namespace

namespace {

// Long parent chains and wide link lists are ordinary data, not a reason to fail.
TEST(Hierarchy, LongParentChainLoads)
{
    // Model k is linked to k - 1, so Model 1 hangs from the root and each later node is one level
    // deeper. That gives a 20000-deep chain that must still load.
    constexpr int kNodes = 20000;
    std::string objects, links;
    for (int k = 1; k <= kNodes; ++k) {
        objects += "\tModel: " + std::to_string(k) + ", \"Model::N\", \"Null\" {\n\t}\n";
        links += oo(k, k - 1);
    }
    const auto scene = mustLoad(asciiScene(objects, links));
    ASSERT_TRUE(scene);
    ASSERT_EQ(static_cast<std::size_t>(kNodes + 1), scene->nodes.size());
    // The deepest node, 20000, has 19999 as its parent, and the root has only node 1 as a child.
    EXPECT_EQ(static_cast<std::uint32_t>(kNodes - 1), scene->nodes[kNodes].parent.value_or(0));
    EXPECT_EQ((std::vector<std::uint32_t>{1}), scene->nodes[0].children);
}

} // namespace
