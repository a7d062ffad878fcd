/*
 * Opens sample archives in both storage back ends (the ".abc" file and its "_hdf5.abc" twin) and
 * walks their object trees, checking names, full paths, parents, depth and metadata. It also
 * checks that default-constructed handles report invalid and throw where a top or header is
 * needed. The two back ends are compared recursively, object by object and property by property. A
 * hand-made archive checks that only complete schema identification makes an object a mesh, xform
 * or camera, and that findFirstCamera skips partial ones.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace abcread;

namespace {

// "<full name> [schema]" for every object in pre-order.
void listTree(const Object& o, std::vector<std::string>& out)
{
    // Objects without a schema key print as "[]" because get() returns "" for a missing key, as in
    // "/ []" for the top.
    out.push_back(o.getFullName() + " [" + o.getMetaData().get("schema") + "]");
    for (std::size_t i = 0; i < o.getNumChildren(); ++i)
        listTree(o.getChild(i), out);
}

TEST(ObjectTree, WalkNamesParentsAndMetadata)
{
    // Both back ends must pass exactly the same expectations.
    for (const char* file : {"camera_static.abc", "camera_static_hdf5.abc"}) {
        SCOPED_TRACE(file);
        const Archive a = openArchive(abctest::dataPath(file));
        ASSERT_TRUE(a.valid());
        const Object top = a.getTop();
        // The top object's own name is "ABC", yet its full name is "/", and its children's paths
        // start from "/".
        EXPECT_EQ(top.getName(), "ABC");
        EXPECT_EQ(top.getFullName(), "/");
        // The top has no parent: getParent() returns an invalid handle rather than throwing.
        EXPECT_FALSE(top.getParent().valid());
        EXPECT_EQ(top.depth(), 0u);

        std::vector<std::string> tree;
        listTree(top, tree);
        // Pre-order: each object comes before its children, and children follow in index order.
        const std::vector<std::string> expected = {
            "/ []",
            "/CamXform [AbcGeom_Xform_v3]",
            "/CamXform/Camera [AbcGeom_Camera_v1]",
            "/PlaneXform [AbcGeom_Xform_v3]",
            "/PlaneXform/Plane [AbcGeom_PolyMesh_v1]",
        };
        EXPECT_EQ(tree, expected);

        // Name lookup on a missing child gives an invalid handle (see the case-sensitivity check
        // below), so validity is asserted before cam is used.
        const Object cam = top.getChild("CamXform").getChild("Camera");
        ASSERT_TRUE(cam.valid());
        EXPECT_EQ(cam.getName(), "Camera");
        EXPECT_EQ(cam.depth(), 2u);
        EXPECT_EQ(cam.getMetaData().get("schemaObjTitle"), "AbcGeom_Camera_v1:.geom");
        EXPECT_EQ(cam.getParent().getFullName(), "/CamXform");
        EXPECT_EQ(cam.getParent().getParent().getFullName(), "/");
        // Going up three times from depth 2 passes the top, which ends in an invalid handle.
        EXPECT_FALSE(cam.getParent().getParent().getParent().valid());
        EXPECT_EQ(cam.getNumChildren(), 0u);

        EXPECT_FALSE(top.getChild("camxform").valid()); // names are case-sensitive
        // Index lookup throws Error when out of range (the top has two children, so 2 is past the
        // end), unlike name lookup.
        EXPECT_THROW(top.getChild(2), Error);
        EXPECT_THROW(cam.getChild(0), Error);
    }
}

TEST(ObjectTree, InvalidHandlesAreHarmless)
{
    // A default Object is invalid, yet reports zero children and an invalid parent without
    // throwing; only getHeader() throws.
    const Object none;
    EXPECT_FALSE(none.valid());
    EXPECT_EQ(none.getNumChildren(), 0u);
    EXPECT_FALSE(none.getParent().valid());
    EXPECT_THROW(none.getHeader(), Error);
    // A default Archive has no top, and getTop() throws rather than returning an invalid Object.
    EXPECT_THROW(Archive().getTop(), Error);
    EXPECT_FALSE(Camera().valid());
    EXPECT_FALSE(Xform().valid());
    EXPECT_FALSE(PolyMesh().valid());
    EXPECT_FALSE(UvParam().valid());
}

// Both back ends present the same objects, metadata and property names (property order may differ).
TEST(ObjectTree, OgawaAndHdf5PresentTheSameModel)
{
    for (const char* stem : {"camera_static", "camera_anim", "meshes_mixed"}) {
        SCOPED_TRACE(stem);
        const Archive ogawa = openArchive(abctest::dataPath(std::string(stem) + ".abc"));
        const Archive hdf5 = openArchive(abctest::dataPath(std::string(stem) + "_hdf5.abc"));
        ASSERT_TRUE(ogawa.valid());
        ASSERT_TRUE(hdf5.valid());

        // A local struct with static functions lets the two comparers call each other recursively.
        // A failed ASSERT_* returns only from the current call, so it stops checking that subtree
        // alone.
        struct Compare {
            static void objects(const Object& a, const Object& b)
            {
                ASSERT_EQ(a.getFullName(), b.getFullName());
                EXPECT_EQ(a.getMetaData().entries(), b.getMetaData().entries()) << a.getFullName();
                compounds(a.getProperties(), b.getProperties());
                // Children are matched by index, so child order must agree between back ends,
                // while property order need not.
                ASSERT_EQ(a.getNumChildren(), b.getNumChildren()) << a.getFullName();
                for (std::size_t i = 0; i < a.getNumChildren(); ++i)
                    objects(a.getChild(i), b.getChild(i));
            }
            static void compounds(const CompoundProperty& a, const CompoundProperty& b)
            {
                ASSERT_EQ(a.getNumProperties(), b.getNumProperties());
                for (std::size_t i = 0; i < a.getNumProperties(); ++i) {
                    const PropertyHeader& ha = a.getPropertyHeader(i);
                    // Properties are paired by name, because the two back ends may list them in
                    // different orders.
                    const PropertyHeader* hb = b.findPropertyHeader(ha.name);
                    ASSERT_NE(hb, nullptr) << ha.name;
                    EXPECT_EQ(ha.type, hb->type) << ha.name;
                    EXPECT_EQ(ha.metaData.entries(), hb->metaData.entries()) << ha.name;
                    // Compound headers carry no data type or sample count to compare, so the
                    // comparer recurses into the sub-compound by name instead.
                    if (ha.type == PropertyType::Compound) {
                        compounds(a.getCompound(ha.name), b.getCompound(ha.name));
                        continue;
                    }
                    EXPECT_EQ(ha.dataType, hb->dataType) << ha.name;
                    EXPECT_EQ(ha.numSamples, hb->numSamples) << ha.name;
                }
            }
        };
        Compare::objects(ogawa.getTop(), hdf5.getTop());
    }
}

// Objects whose header carries only part of a schema's identification are not that schema.
TEST(ObjectTree, StrictSchemaMatchingOnHandMadeHeaders)
{
    // Objects in this archive carry deliberately partial schema metadata.
    const Archive a = openArchive(abctest::dataPath("schema_matching.abc"));
    ASSERT_TRUE(a.valid());
    const struct {
        const char* path;
        bool mesh;
        bool xform;
        bool camera;
    } cases[] = {
        {"/SchemaKeyOnly", false, false, false},
        {"/TitleKeyOnly", true, false, false},
        {"/SchemaHoldsTitle", true, false, false},
        {"/Normal", true, false, false},
        {"/XformSchemaKeyOnly", false, false, false},
        {"/XformSchemaKeyOnly/UnderFakeXform", true, false, false},
        {"/XformSchemaKeyOnly/CameraSchemaKeyOnly", false, false, false},
        {"/XformSchemaKeyOnly/RealCam", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Object o = a.getTop();
        // Walks the path one segment at a time. For "/XformSchemaKeyOnly/RealCam", the leading '/'
        // is dropped, the child "XformSchemaKeyOnly" is taken, then "RealCam". When find() returns
        // npos, substr(0, npos) takes the whole remainder and the loop ends.
        std::string rest = std::string(c.path).substr(1);
        while (!rest.empty()) {
            const std::size_t slash = rest.find('/');
            o = o.getChild(rest.substr(0, slash));
            ASSERT_TRUE(o.valid());
            rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
        }
        // Matching looks only at the object's own metadata: "/XformSchemaKeyOnly/UnderFakeXform"
        // is still a mesh even though its parent is not an Xform.
        EXPECT_EQ(PolyMesh::matches(o.getMetaData()), c.mesh);
        EXPECT_EQ(Xform::matches(o.getMetaData()), c.xform);
        EXPECT_EQ(Camera::matches(o.getMetaData()), c.camera);
    }
    // The first camera in pre-order is the real one, not the one whose header only names the schema.
    const Camera cam = abctest::findFirstCamera(a.getTop());
    ASSERT_TRUE(cam.valid());
    EXPECT_EQ(cam.getObject().getFullName(), "/XformSchemaKeyOnly/RealCam");
    // A focal length of 60 shows that the values read come from RealCam.
    EXPECT_EQ(cam.getSchema().getValue(SampleSelector(0.0)).getFocalLength(), 60.0);
}

} // namespace
