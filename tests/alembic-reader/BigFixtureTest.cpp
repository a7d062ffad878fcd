// The 1,000,000-triangle grid (unpacked into the build tree): its large arrays take the reader's
// bulk-read path; sums over every face corner must match the reference reader's.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace abcread;

namespace {


// Reads the grid at time 0, checks its counts against the reference JSON, and then recomputes the
// reference's sums corner by corner.
TEST(BigFixture, FaceCornerSumsMatchTheReference)
{
    const std::string file = std::string(VELMAR_BUILT_DATA_DIR) + "/alembic/perf_big.abc";
    const std::string expectedFile = abctest::dataPath("expected/perf_big@t=0@gi=1.json");
    // ASSERT stops the test here with the path in the message, rather than failing later inside
    // the reader.
    ASSERT_TRUE(std::filesystem::exists(file)) << file << " was not unpacked";
    const nlohmann::json expected = abctest::loadJson(expectedFile);
    // Counts come from the first mesh entry of the reference, and the sums from its mesh section.
    const nlohmann::json& info = expected["meshInfo"]["meshes"][0];
    const nlohmann::json& sums = expected["mesh"]["sums"];

    const Archive a = openArchive(file);
    ASSERT_TRUE(a.valid());
    const Object gridXf = a.getTop().getChild("GridXform");
    const PolyMesh mesh(gridXf.getChild("BigGrid"));
    ASSERT_TRUE(mesh.valid());
    const SampleSelector sel(0.0);
    PolyMeshSample s;
    mesh.getSchema().get(s, sel);
    UvSample uv;
    mesh.getSchema().getUVsParam().getIndexed(uv, sel);
    ASSERT_EQ(s.getPositions().size(), info["points"].get<std::size_t>());
    ASSERT_EQ(s.getFaceCounts().size(), info["faces"].get<std::size_t>());
    ASSERT_EQ(s.getFaceIndices().size(), info["faceIndices"].get<std::size_t>());
    ASSERT_EQ(uv.getVals().size(), info["uvValues"].get<std::size_t>());
    ASSERT_EQ(uv.getIndices().size(), info["uvIndices"].get<std::size_t>());
    // Every face is a quad, so there are four face indices per face.
    for (std::int32_t n : s.getFaceCounts())
        ASSERT_EQ(n, 4);

    // Every corner of every quad is one vertex, in corner order, positions through the grid's transform.
    const Imath::M44d world = Xform(gridXf).getSchema().getValue(sel).getMatrix();
    double px = 0, pz = 0, u = 0, v = 0, weightedUV = 0;
    for (std::size_t c = 0; c < s.getFaceIndices().size(); ++c) {
        // at() checks both the position index and, below, the UV index, and throws on one out of
        // range.
        const auto p = s.getPositions().at(static_cast<std::size_t>(s.getFaceIndices()[c]));
        Imath::V3d w;
        // multVecMatrix treats the point as a row vector times the matrix and divides by the
        // resulting w.
        world.multVecMatrix(Imath::V3d(p), w);
        // Each world coordinate is cast to float before it is added, so the double sum runs over
        // single-precision values; EXPECT_DOUBLE_EQ then allows only a few units in the last
        // place.
        px += static_cast<float>(w.x);
        pz += static_cast<float>(w.z);
        const Imath::V2f t = uv.getVals().at(uv.getIndices()[c]);
        u += t.x;
        v += t.y;
        // Weights cycle from 1 to 1000 by corner (corner 0 has weight 1, corner 999 has 1000,
        // corner 1000 has 1 again), and v counts twice, so reordered corners or swapped u and v
        // change this sum even when the plain sums agree.
        weightedUV += static_cast<double>(c % 1000 + 1) * (static_cast<double>(t.x) + 2.0 * static_cast<double>(t.y));
    }
    EXPECT_DOUBLE_EQ(px, sums["px"].get<double>());
    EXPECT_DOUBLE_EQ(pz, sums["pz"].get<double>());
    EXPECT_DOUBLE_EQ(u, sums["u"].get<double>());
    EXPECT_DOUBLE_EQ(v, sums["v"].get<double>());
    EXPECT_DOUBLE_EQ(weightedUV, sums["weightedUV"].get<double>());
}

} // namespace
