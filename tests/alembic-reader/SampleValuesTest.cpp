// Sample contents: the two back ends agree value for value, and Ogawa's storage of only the changed
// samples maps every sample index to the right stored value.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace abcread;

namespace {

// Uses a's metadata to decide which schemas apply to both objects. Each matching schema is
// compared on its own, then children are compared by index. A failed ASSERT returns from this call
// only.
void expectSameSamples(const Object& a, const Object& b, const SampleSelector& sel)
{
    SCOPED_TRACE(a.getFullName());
    const MetaData& md = a.getMetaData();
    if (Camera::matches(md)) {
        // values() compares every camera field in one comparison.
        EXPECT_EQ(Camera(a).getSchema().getValue(sel).values(), Camera(b).getSchema().getValue(sel).values());
    }
    if (Xform::matches(md)) {
        EXPECT_EQ(Xform(a).getSchema().getValue(sel).getMatrix(), Xform(b).getSchema().getValue(sel).getMatrix());
    }
    if (PolyMesh::matches(md)) {
        const PolyMesh ma(a), mb(b);
        PolyMeshSample sa, sb;
        ma.getSchema().get(sa, sel);
        mb.getSchema().get(sb, sel);
        EXPECT_EQ(sa.getPositions(), sb.getPositions());
        EXPECT_EQ(sa.getFaceIndices(), sb.getFaceIndices());
        EXPECT_EQ(sa.getFaceCounts(), sb.getFaceCounts());
        EXPECT_EQ(sa.getSelfBounds(), sb.getSelfBounds());
        // Both sides must agree on whether UVs exist before either is read.
        ASSERT_EQ(ma.getSchema().getUVsParam().valid(), mb.getSchema().getUVsParam().valid());
        if (ma.getSchema().getUVsParam().valid()) {
            UvSample ua, ub;
            ma.getSchema().getUVsParam().getIndexed(ua, sel);
            mb.getSchema().getUVsParam().getIndexed(ub, sel);
            EXPECT_EQ(ua.getVals(), ub.getVals());
            EXPECT_EQ(ua.getIndices(), ub.getIndices());
            EXPECT_EQ(ua.getScope(), ub.getScope());
            EXPECT_EQ(ua.isIndexed(), ub.isIndexed());
        }
    }
    ASSERT_EQ(a.getNumChildren(), b.getNumChildren());
    for (std::size_t i = 0; i < a.getNumChildren(); ++i)
        expectSameSamples(a.getChild(i), b.getChild(i), sel);
}

TEST(SampleValues, OgawaAndHdf5AgreeAtEveryTime)
{
    for (const char* stem : {"camera_static", "camera_anim", "meshes_mixed"}) {
        const Archive ogawa = openArchive(abctest::dataPath(std::string(stem) + ".abc"));
        const Archive hdf5 = openArchive(abctest::dataPath(std::string(stem) + "_hdf5.abc"));
        ASSERT_TRUE(ogawa.valid() && hdf5.valid()) << stem;
        // The times include a negative one, ones between whole values, and ones up to 2.5, so both
        // back ends must resolve each of them to the same sample.
        for (double t : {-1.0, 0.0, 1.0 / 24.0, 0.0625, 0.5, 1.99, 2.0, 2.5}) {
            SCOPED_TRACE(std::string(stem) + " at " + std::to_string(t));
            expectSameSamples(ogawa.getTop(), hdf5.getTop(), SampleSelector(t));
        }
    }
}

// /HoldXf holds translate (0, 0, z) with z = 0, 0, 0, 1, 2, 3, 4, 4, 4, 4: only sample 0 and
// samples 3 ... 6 are stored, yet every index reads its own value.
TEST(SampleValues, RepeatedSamplesMapToTheRightStoredOne)
{
    const Archive a = openArchive(abctest::dataPath("time_sampling.abc"));
    ASSERT_TRUE(a.valid());
    const Xform hold(a.getTop().getChild("HoldXf"));
    ASSERT_TRUE(hold.valid());
    // The count covers all 10 indices, not just the samples actually stored.
    ASSERT_EQ(hold.getSchema().getNumSamples(), 10);
    const double z[] = {0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
    for (int i = 0; i < 10; ++i) {
        // Imath matrices keep translation in row 3, so m[3][2] is the z offset.
        const Imath::M44d m = hold.getSchema().getValue(SampleSelector::atIndex(i)).getMatrix();
        EXPECT_EQ(m[3][2], z[i]) << "sample " << i;
        EXPECT_EQ(m[3][0], 0.0);
        EXPECT_EQ(m[3][1], 0.0);
    }
}

// /UvAnim's UVs have 5 samples on a 10-sample uniform sampling; u grows by 0.1 per sample and
// later times stay on sample 4.
TEST(SampleValues, PropertiesKeepTheirOwnSampleCounts)
{
    const Archive a = openArchive(abctest::dataPath("time_sampling.abc"));
    ASSERT_TRUE(a.valid());
    const PolyMesh mesh(a.getTop().getChild("UniXf").getChild("UvAnim"));
    ASSERT_TRUE(mesh.valid());
    const UvParam& uv = mesh.getSchema().getUVsParam();
    ASSERT_TRUE(uv.valid());
    ASSERT_TRUE(uv.isIndexed());
    // The UVs report their own 5 samples, not the 10 of the sampling they use.
    EXPECT_EQ(uv.getNumSamples(), 5);
    UvSample first, last, late;
    uv.getIndexed(first, SampleSelector::atIndex(0));
    uv.getIndexed(last, SampleSelector::atIndex(4));
    // A time past the UVs' fifth sample; the test expects it to read the same values as index 4.
    uv.getIndexed(late, SampleSelector(9.0 / 24.0));
    ASSERT_EQ(first.getVals().size(), last.getVals().size());
    for (std::size_t i = 0; i < first.getVals().size(); ++i)
        EXPECT_NEAR(last.getVals()[i].x - first.getVals()[i].x, 0.4f, 1e-6f) << i;
    EXPECT_EQ(late.getVals(), last.getVals());
    EXPECT_EQ(first.getScope(), GeometryScope::FaceVarying);
}

// The growing fan of /GrowMesh changes points, counts and indices together: k + 1 triangles at sample k.
TEST(SampleValues, ChangingTopology)
{
    const Archive a = openArchive(abctest::dataPath("time_sampling.abc"));
    ASSERT_TRUE(a.valid());
    const PolyMesh mesh(a.getTop().getChild("UniXf").getChild("GrowMesh"));
    ASSERT_TRUE(mesh.valid());
    PolyMeshSample s;
    for (int k = 0; k < 10; ++k) {
        // Clears the sample so that each read starts empty.
        s.reset();
        mesh.getSchema().get(s, SampleSelector::atIndex(k));
        EXPECT_TRUE(s.valid());
        // At k = 0: 1 triangle, 3 indices, 3 points; at k = 9: 10 triangles, 30 indices, 12
        // points. Each added triangle adds one point.
        EXPECT_EQ(s.getFaceCounts().size(), static_cast<std::size_t>(k + 1)) << k;
        EXPECT_EQ(s.getFaceIndices().size(), static_cast<std::size_t>(3 * (k + 1))) << k;
        EXPECT_EQ(s.getPositions().size(), static_cast<std::size_t>(k + 3)) << k;
    }
}

// The demo camera holds the same values at all 100 samples (stored once).
TEST(SampleValues, ConstantAnimatedCamera)
{
    const Archive a = openArchive(abctest::dataPath("demo_scene.abc"));
    ASSERT_TRUE(a.valid());
    const Camera cam = abctest::findFirstCamera(a.getTop());
    ASSERT_TRUE(cam.valid());
    // All 100 samples are reported even though the values are stored once.
    EXPECT_EQ(cam.getSchema().getNumSamples(), 100);
    for (int i : {0, 1, 50, 99}) {
        const CameraSample s = cam.getSchema().getValue(SampleSelector::atIndex(i));
        EXPECT_EQ(s.getFocalLength(), 35.0);
        EXPECT_EQ(s.getHorizontalAperture(), 3.6);
        EXPECT_EQ(s.getVerticalAperture(), 2.4);
        EXPECT_EQ(s.getNearClippingPlane(), 0.1);
        EXPECT_EQ(s.getFarClippingPlane(), 1000.0);
    }
}

// Camera film values in centimetres, with offsets; and the static scene's UVs: 9 values, 16 indices.
TEST(SampleValues, StaticCameraAndIndexedUvs)
{
    for (const char* file : {"camera_static.abc", "camera_static_hdf5.abc"}) {
        SCOPED_TRACE(file);
        const Archive a = openArchive(abctest::dataPath(file));
        ASSERT_TRUE(a.valid());
        const Camera cam(a.getTop().getChild("CamXform").getChild("Camera"));
        // With no selector, getValue() reads the default sample.
        const CameraSample s = cam.getSchema().getValue();
        EXPECT_EQ(s.getFocalLength(), 35.0);
        EXPECT_EQ(s.getHorizontalAperture(), 3.6);
        EXPECT_EQ(s.getVerticalAperture(), 2.4);
        EXPECT_EQ(s.getHorizontalFilmOffset(), 0.1);
        EXPECT_EQ(s.getVerticalFilmOffset(), -0.2);

        const PolyMesh plane(a.getTop().getChild("PlaneXform").getChild("Plane"));
        PolyMeshSample ms;
        plane.getSchema().get(ms);
        ASSERT_EQ(ms.getPositions().size(), 9u);
        // A 3 x 3 grid of 9 points makes 4 quads, with 16 corner indices into the points and 16
        // into the 9 UV values.
        EXPECT_EQ(ms.getFaceCounts(), std::vector<std::int32_t>(4, 4));
        UvSample uv;
        plane.getSchema().getUVsParam().getIndexed(uv);
        ASSERT_EQ(uv.getVals().size(), 9u);
        ASSERT_EQ(uv.getIndices().size(), 16u);
        EXPECT_TRUE(uv.isIndexed());
        EXPECT_EQ(uv.getScope(), GeometryScope::FaceVarying);
        // u = x / 4 + 0.5 and v = y / 2 + 0.5 for the point each corner names.
        for (std::size_t c = 0; c < 16; ++c) {
            // at() is bounds-checked, so a bad index fails the test with an exception instead of
            // reading past the end.
            const Imath::V3f p = ms.getPositions().at(static_cast<std::size_t>(ms.getFaceIndices()[c]));
            const Imath::V2f t = uv.getVals().at(uv.getIndices()[c]);
            // For example, a corner at x = 2, y = -1 must have u = 1.0 and v = 0.0.
            EXPECT_FLOAT_EQ(t.x, p.x / 4 + 0.5f) << c;
            EXPECT_FLOAT_EQ(t.y, p.y / 2 + 0.5f) << c;
        }
    }
}

// Reading a sample into a vector of the wrong element type is refused rather than overrunning it.
TEST(SampleValues, TypedReadsCheckTheElementSize)
{
    const Archive a = openArchive(abctest::dataPath("camera_static.abc"));
    const PolyMesh plane(a.getTop().getChild("PlaneXform").getChild("Plane"));
    const ArrayProperty& p = plane.getSchema().getPositionsProperty();
    // double elements do not match the size of the stored position elements, so get() must throw
    // rather than fill the vector.
    std::vector<double> wrong;
    EXPECT_THROW(p.get(wrong, SampleSelector()), Error);
    std::vector<std::uint8_t> buf(8);
    // An 8-byte buffer is too small for the positions sample.
    EXPECT_THROW(p.readRaw(0, buf.data(), buf.size()), Error);
    // Index 1 is past the only sample, and -1 is below the first one.
    EXPECT_THROW(p.getCount(1), Error); // one sample only
    EXPECT_THROW(p.getCount(-1), Error);
}

} // namespace
