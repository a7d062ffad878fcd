// FBX 6.x: objects named by class and name, attributes carried by their Model, Properties60,
// Takes as the animation, and binary arrays written as plain scalars.

#include <gtest/gtest.h>

#include <string>

#include "ascii_text.h"
#include "binary_writer.h"
#include "fbxr/fbxr.h"
#include "scene_invariants.h"

namespace {

using fbxtest::loadText;

// Builds a version 6.1 ASCII document that the tests below share. It holds three Models: a
// producer camera, a Cube mesh with one quad and a direct UV layer, and a camera named Cam.
// GlobalSettings sets UpAxis 1 and UnitScaleFactor 100, and the connections make Cam a child of
// Cube. The caller's Takes text goes last, so a test can change only the animation and keep the
// rest of the scene as it is.
std::string legacyFile(const std::string& takes)
{
    return "; FBX 6.1.0 project file\n"
           "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 6100\n}\n"
           "Definitions:  {\n\tVersion: 100\n\tObjectType: \"Model\" {\n\t\tCount: 3\n\t}\n}\n"
           "Objects:  {\n"
           "\tModel: \"Model::Producer Perspective\", \"Camera\" {\n\t\tVersion: 232\n\t\tProperties60:  {\n"
           "\t\t\tProperty: \"FocalLength\", \"Number\", \"A+\",21.35\n\t\t}\n\t}\n"
           "\tModel: \"Model::Cube\", \"Mesh\" {\n\t\tVersion: 232\n\t\tProperties60:  {\n"
           "\t\t\tProperty: \"Lcl Translation\", \"Lcl Translation\", \"A+\",1,2,3\n\t\t}\n"
           "\t\tVertices: 0,0,0,1,0,0,1,1,0,0,1,0\n\t\tPolygonVertexIndex: 0,1,2,-4\n"
           "\t\tLayerElementUV: 0 {\n\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
           "\t\t\tReferenceInformationType: \"Direct\"\n\t\t\tUV: 0,0,1,0,1,1,0,1\n\t\t}\n\t}\n"
           "\tModel: \"Model::Cam\", \"Camera\" {\n\t\tProperties60:  {\n"
           "\t\t\tProperty: \"FocalLength\", \"Number\", \"A+\",35\n"
           "\t\t\tProperty: \"Lcl Translation\", \"Lcl Translation\", \"A+\",0,0,10\n\t\t}\n\t}\n"
           "\tGlobalSettings:  {\n\t\tVersion: 1000\n\t\tProperties60:  {\n"
           "\t\t\tProperty: \"UpAxis\", \"int\", \"\",1\n\t\t\tProperty: \"UnitScaleFactor\", \"double\", \"\",100\n"
           "\t\t}\n\t}\n}\n"
           "Connections:  {\n\tConnect: \"OO\", \"Model::Cube\", \"Model::Scene\"\n"
           "\tConnect: \"OO\", \"Model::Cam\", \"Model::Cube\"\n}\n" +
           takes;
}

// Two takes, with Current naming "Second". Take "First" runs from 0 to 46186158000 ticks, which
// the test reads as one second. Cube's X channel has two linear keys going from 0 to 10, while Y
// and Z carry only defaults. Cam's FocalLength has three keys, at 0 s, 0.5 s (23093079000 ticks)
// and 1 s. The whole Takes section goes last in the file, after Connections.
const char* kTakes =
    "Takes:  {\n\tCurrent: \"Second\"\n"
    "\tTake: \"First\" {\n\t\tLocalTime: 0,46186158000\n"
    "\t\tModel: \"Model::Cube\" {\n\t\t\tChannel: \"Transform\" {\n\t\t\t\tChannel: \"T\" {\n"
    "\t\t\t\t\tChannel: \"X\" {\n\t\t\t\t\t\tDefault: 1\n\t\t\t\t\t\tKeyVer: 4005\n\t\t\t\t\t\tKeyCount: 2\n"
    "\t\t\t\t\t\tKey: \n\t\t\t\t\t\t\t0,0,L,46186158000,10,L\n\t\t\t\t\t}\n"
    "\t\t\t\t\tChannel: \"Y\" {\n\t\t\t\t\t\tDefault: 2\n\t\t\t\t\t}\n"
    "\t\t\t\t\tChannel: \"Z\" {\n\t\t\t\t\t\tDefault: 3\n\t\t\t\t\t}\n"
    "\t\t\t\t}\n\t\t\t}\n\t\t}\n"
    "\t\tModel: \"Model::Cam\" {\n\t\t\tChannel: \"FocalLength\" {\n\t\t\t\tDefault: 35\n\t\t\t\tKeyCount: 3\n"
    "\t\t\t\tKey: 0,35,C,n,23093079000,40,U,s,0,0,n,46186158000,50,U,a,n\n\t\t\t}\n\t\t}\n"
    "\t}\n"
    "\tTake: \"Second\" {\n\t\tLocalTime: 0,92372316000\n\t}\n}\n";

// With no Takes section, this checks the header version, the settings, the mesh read from the Cube
// Model, and the cameras and nodes read from the Models.
TEST(LegacyFormat, ObjectsAttributesAndSettings)
{
    fbxr::Error error;
    const auto scene = loadText(legacyFile(""), error);
    ASSERT_TRUE(scene) << error.detail;
    fbxtest::expectSceneInvariants(*scene);
    EXPECT_EQ(6100u, scene->version);
    // A UnitScaleFactor of 100 gives 1.0 m per unit, which matches the 0.01 default for a factor
    // of 1 in the settings tests.
    EXPECT_EQ(1.0, scene->settings.unitMeters);
    EXPECT_EQ(fbxr::CoordinateAxis::PositiveY, scene->settings.axes.up);

    ASSERT_EQ(1u, scene->meshes.size());
    const fbxr::Mesh& mesh = scene->meshes[0];
    EXPECT_EQ("Cube", mesh.name);
    EXPECT_EQ(4u, mesh.vertexPosition.values.size());
    ASSERT_EQ(1u, mesh.faces.size());
    EXPECT_TRUE(mesh.vertexUv.exists);
    ASSERT_EQ(1u, mesh.instances.size());
    const fbxr::Node& cube = scene->nodes[mesh.instances[0]];
    EXPECT_EQ("Cube", cube.name);
    // The z of 3 is the last component of Cube's own Lcl Translation (1, 2, 3). Cube hangs from
    // the root, so its world column equals its local translation.
    EXPECT_EQ(3.0, cube.nodeToWorld.cols[3].z);

    // Cameras in Model order, the producer camera first.
    ASSERT_EQ(2u, scene->cameras.size());
    EXPECT_EQ("Producer Perspective", scene->cameras[0].name);
    EXPECT_EQ(21.35, scene->cameras[0].props.focalLength);
    EXPECT_EQ("Cam", scene->cameras[1].name);
    EXPECT_EQ(35.0, scene->cameras[1].props.focalLength);
    ASSERT_EQ(1u, scene->cameras[1].instances.size());
    const fbxr::Node& camNode = scene->nodes[scene->cameras[1].instances[0]];
    EXPECT_EQ("Cam", camNode.name);
    // If Cam had no parent, value_or(0) would point at node 0, and the name check would then fail
    // instead of throwing.
    EXPECT_EQ("Cube", scene->nodes[camNode.parent.value_or(0)].name);
    // The child's translation adds to its parent's.
    EXPECT_EQ(13.0, camNode.nodeToWorld.cols[3].z);
}

// Each Take becomes an animation stack in file order, not in the order of Current. A LocalTime end
// of 92372316000 ticks gives 2.0 s.
TEST(LegacyFormat, TakesBecomeStacksAndEvaluate)
{
    fbxr::Error error;
    const auto scene = loadText(legacyFile(kTakes), error);
    ASSERT_TRUE(scene) << error.detail;
    fbxtest::expectSceneInvariants(*scene);
    ASSERT_EQ(2u, scene->animStacks.size());
    EXPECT_EQ("First", scene->animStacks[0].name);
    EXPECT_EQ(1.0, scene->animStacks[0].timeEnd);
    EXPECT_EQ(2.0, scene->animStacks[1].timeEnd);
    ASSERT_TRUE(scene->anim);
    ASSERT_EQ(1u, scene->anim->layers.size());
    const fbxr::AnimLayer& layer = scene->animLayers[scene->anim->layers[0]];
    // Take channels are grouped per Model property. Transform/T with its X, Y and Z channels
    // becomes a single Lcl Translation entry on the node.
    ASSERT_EQ(2u, layer.props.size());
    EXPECT_EQ(fbxr::ElementKind::Node, layer.props[0].element.kind);
    EXPECT_EQ("Lcl Translation", layer.props[0].propName);
    // FocalLength is not a node property: it reaches the camera the Model carries.
    EXPECT_EQ(fbxr::ElementKind::Camera, layer.props[1].element.kind);
    // Index 1 is Cam, because the producer camera comes first in Model order.
    EXPECT_EQ(1u, layer.props[1].element.index);

    // The defaults come from each axis's Default line. Only X carries keys, so only the first
    // curve slot is filled.
    const fbxr::AnimValue& t = scene->animValues[layer.props[0].animValue];
    EXPECT_EQ(1.0, t.defaultValue.x);
    EXPECT_EQ(2.0, t.defaultValue.y);
    EXPECT_EQ(3.0, t.defaultValue.z);
    ASSERT_TRUE(t.curves[0]);
    EXPECT_FALSE(t.curves[1]);

    // Linear 0 -> 10 over one second; constant-next then a flat user tangent for the focal length.
    const auto at = fbxr::evaluateScene(*scene, *scene->anim, 0.25, error);
    ASSERT_TRUE(at) << error.detail;
    const fbxr::Node& cube = at->nodes[scene->meshes[0].instances[0]];
    // Linear keys 0 -> 10 across one second give 0.25 × 10 = 2.5 at t = 0.25.
    EXPECT_DOUBLE_EQ(2.5, cube.props.translation.x);
    EXPECT_EQ(2.0, cube.props.translation.y);
    // 0.25 s falls inside the first segment, from 0 to 0.5 s. That segment is constant-next, so it
    // takes the second key's value, 40, rather than 35.
    EXPECT_EQ(40.0, at->cameras[1].props.focalLength);
}

// Each case wraps a broken FocalLength key list into a one-take Takes section for Cam. Every case
// must reject the whole file with the description "Failed to load".
TEST(LegacyFormat, BadKeyListsFail)
{
    struct Case {
        const char* name;
        const char* channel;
    };
    // "more data than keys" holds two linear keys under a KeyCount of 1. "key ends early" stops
    // after "U,s,1", while the slope form in kTakes carries two numbers after s. "no count" has
    // keys with no KeyCount line.
    const Case cases[] = {
        {"unknown interpolation", "\t\t\t\tKeyCount: 1\n\t\t\t\tKey: 0,35,Q\n"},
        {"unknown slope", "\t\t\t\tKeyCount: 1\n\t\t\t\tKey: 0,35,U,z,n\n"},
        {"more data than keys", "\t\t\t\tKeyCount: 1\n\t\t\t\tKey: 0,35,L,10,20,L\n"},
        {"fewer keys than the count", "\t\t\t\tKeyCount: 3\n\t\t\t\tKey: 0,35,L,10,20,L\n"},
        {"key ends early", "\t\t\t\tKeyCount: 1\n\t\t\t\tKey: 0,35,U,s,1\n"},
        {"no count", "\t\t\t\tKey: 0,35,L\n"},
    };
    for (const Case& c : cases) {
        const std::string takes = std::string("Takes:  {\n\tTake: \"T\" {\n\t\tModel: \"Model::Cam\" {\n"
                                              "\t\t\tChannel: \"FocalLength\" {\n") +
                                  c.channel + "\t\t\t}\n\t\t}\n\t}\n}\n";
        fbxr::Error error;
        EXPECT_FALSE(loadText(legacyFile(takes), error)) << c.name;
        EXPECT_EQ("Failed to load", error.description) << c.name;
    }
}

// Binary 6.x writes object names as "Name\0\1Class" and may write arrays as plain scalars.
TEST(LegacyFormat, BinaryScalarArrays)
{
    using namespace fbxtest;
    // The explicit length of 11 keeps the embedded "\0\1" separator. Built from the literal alone,
    // the string would stop at the NUL and leave just "Cube".
    const std::string cube = std::string("Cube\0\1Model", 11);
    WNode vertices = wNode("Vertices");
    // Nine separate double scalars stand in for an array, which gives three vertices. The last
    // vertex is (0, 1, 0.5).
    for (const double v : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.5})
        vertices.values.push_back(wDouble(v));
    // The negative -3 ends the face, so the three scalars give one triangle.
    WNode indices = wNode("PolygonVertexIndex", {wInt(0), wInt(1), wInt(-3)});
    const std::vector<WNode> top = {
        wNode("Objects", {}, {wNode("Model", {wString(cube), wString("Mesh")}, {vertices, indices})}),
        wNode("Connections", {},
              {wNode("Connect", {wString("OO"), wString(cube), wString(std::string("Scene\0\1Model", 12))})})};
    // The writer is given version 6100, so the binary output is read under the 6.x rules.
    const std::vector<unsigned char> bytes = BinaryWriter(6100).write(top);
    fbxr::Error error;
    // loadMemory takes the bytes as a read-only std::byte span over the writer's vector. The
    // vector must therefore stay alive for the whole call.
    const auto scene = fbxr::loadMemory(std::as_bytes(std::span<const unsigned char>(bytes)), error);
    ASSERT_TRUE(scene) << error.detail;
    ASSERT_EQ(1u, scene->meshes.size());
    const fbxr::Mesh& mesh = scene->meshes[0];
    ASSERT_EQ(3u, mesh.vertexPosition.values.size());
    EXPECT_EQ(0.5, mesh.vertexPosition.values[2].z);
    ASSERT_EQ(1u, mesh.faces.size());
    EXPECT_EQ(3u, mesh.faces[0].numIndices);
    ASSERT_EQ(1u, mesh.instances.size());
    // The node name is the part of "Cube\0\1Model" before the separator.
    EXPECT_EQ("Cube", scene->nodes[mesh.instances[0]].name);
}

} // namespace
