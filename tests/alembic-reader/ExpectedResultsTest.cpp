// Checks the reader against results the real library produced for every fixture: chosen sample
// indices, raw camera values, transform local matrices and mesh array sizes.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace abcread;
using nlohmann::json;

namespace {

// One row of index.json: the fixture to open, the time to sample at, and the file name of the
// expected-results JSON. Fields are in the order used by the brace initialisation in loadCases.
struct Case {
    std::string fixture;
    double time = 0;
    int geometryIndex = 0;
    std::string expected;
};

// Cases whose fixture or expected file is missing on disk are dropped without a failure, so an
// absent file shrinks the suite instead of breaking it.
std::vector<Case> loadCases()
{
    std::vector<Case> cases;
    const json index = abctest::loadJson(abctest::expectedPath("index.json"));
    for (const auto& e : index) {
        // The json values convert implicitly to each field's type, taken in declaration order; a
        // missing or mistyped key throws from nlohmann::json while the tests are being registered.
        Case c{e["fixture"], e["time"], e["geometryIndex"], e["expected"]};
        if (std::filesystem::exists(abctest::dataPath(c.fixture)) &&
            std::filesystem::exists(abctest::expectedPath(c.expected)))
            cases.push_back(c);
    }
    return cases;
}

// Drops the last five characters of the expected file name, turns every non-alphanumeric character
// into '_', and appends the parameter index. For example, "cam/a.json" at index 3 gives "cam_a_3".
// The index keeps names unique when two rows share an expected file.
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    std::string s = info.param.expected.substr(0, info.param.expected.size() - 5);
    for (char& ch : s) {
        // The cast to unsigned char keeps std::isalnum defined for bytes above 127.
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    }
    return s + "_" + std::to_string(info.index);
}

// Flattening is row-major, so m[2][3] is compared with expected[11]. Values must match exactly,
// with no tolerance.
void expectMatrix(const Imath::M44d& m, const json& expected)
{
    ASSERT_EQ(expected.size(), 16u);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m[r][c], expected[static_cast<std::size_t>(4 * r + c)].get<double>()) << "element " << r << c;
}

// ASSERT failures here return only from this helper, so the calling test keeps running.
// inheritsXforms is compared only when the JSON records it.
void checkXform(const Object& object, const SampleSelector& sel, const json& expected)
{
    SCOPED_TRACE(object.getFullName());
    ASSERT_TRUE(Xform::matches(object.getMetaData()));
    const Xform xf(object);
    ASSERT_TRUE(xf.valid());
    EXPECT_EQ(xf.getSchema().getNumSamples(), expected["numSamples"].get<std::int64_t>());
    EXPECT_EQ(xf.getSchema().getSampleIndex(sel), expected["sampleIndex"].get<std::int64_t>());
    const XformSample s = xf.getSchema().getValue(sel);
    if (expected.contains("inheritsXforms")) {
        EXPECT_EQ(s.getInheritsXforms(), expected["inheritsXforms"].get<bool>());
    }
    expectMatrix(s.getMatrix(), expected["local"]);
}

// A null cameraPath means the archive must hold no camera at all.
void checkCamera(const Archive& archive, const SampleSelector& sel, const json& info)
{
    const Camera cam = abctest::findFirstCamera(archive.getTop());
    if (info["cameraPath"].is_null()) {
        EXPECT_FALSE(cam.valid());
        return;
    }
    ASSERT_TRUE(cam.valid());
    EXPECT_EQ(cam.getObject().getFullName(), info["cameraPath"].get<std::string>());
    EXPECT_EQ(cam.getSchema().getNumSamples(), info["numSamples"].get<std::int64_t>());
    EXPECT_EQ(cam.getSchema().getSampleIndex(sel), info["sampleIndex"].get<std::int64_t>());
    // get fills the sample in place; all five raw values are compared exactly.
    CameraSample s;
    cam.getSchema().get(s, sel);
    const json& raw = info["raw"];
    EXPECT_EQ(s.getFocalLength(), raw["focalLength"].get<double>());
    EXPECT_EQ(s.getHorizontalAperture(), raw["horizontalAperture"].get<double>());
    EXPECT_EQ(s.getVerticalAperture(), raw["verticalAperture"].get<double>());
    EXPECT_EQ(s.getHorizontalFilmOffset(), raw["horizontalFilmOffset"].get<double>());
    EXPECT_EQ(s.getVerticalFilmOffset(), raw["verticalFilmOffset"].get<double>());

    // Ancestors from the camera's parent up to the top object.
    Object o = cam.getObject().getParent();
    // Each JSON entry uses up one parent. After the loop, o must be invalid, so the list must
    // cover every ancestor. A list that is too short fails at the final check, and one that is too
    // long fails at ASSERT_TRUE(o.valid()).
    for (const auto& a : info["ancestors"]) {
        ASSERT_TRUE(o.valid());
        EXPECT_EQ(o.getFullName(), a["path"].get<std::string>());
        EXPECT_EQ(o.getMetaData().get("schema"), a["schema"].get<std::string>());
        EXPECT_EQ(Xform::matches(o.getMetaData()), a["isXform"].get<bool>());
        if (a["isXform"].get<bool>())
            checkXform(o, sel, a);
        o = o.getParent();
    }
    EXPECT_FALSE(o.valid());
}

// Gives the lowercase spelling used in the expected JSON. Unknown, and any value outside the
// listed enumerators, falls through to "unknown".
std::string scopeName(GeometryScope s)
{
    switch (s) {
    case GeometryScope::Constant: return "constant";
    case GeometryScope::Uniform: return "uniform";
    case GeometryScope::Varying: return "varying";
    case GeometryScope::Vertex: return "vertex";
    case GeometryScope::FaceVarying: return "facevarying";
    case GeometryScope::Unknown: break;
    }
    return "unknown";
}

// The point count is always checked. Face counts, UVs and the transform chain are checked only
// when the JSON has their keys.
void checkMesh(const PolyMesh& mesh, const SampleSelector& sel, const json& m)
{
    SCOPED_TRACE(m["path"].get<std::string>());
    const PolyMeshSchema& schema = mesh.getSchema();
    PolyMeshSample s;
    s.reset();
    schema.get(s, sel);
    EXPECT_EQ(schema.getSampleIndex(sel), m["sampleIndex"].get<std::int64_t>());
    EXPECT_EQ(s.getPositions().size(), m["points"].get<std::size_t>());
    if (m.contains("faces")) {
        EXPECT_EQ(s.getFaceCounts().size(), m["faces"].get<std::size_t>());
        EXPECT_EQ(s.getFaceIndices().size(), m["faceIndices"].get<std::size_t>());
    }
    if (m.contains("uvParam")) {
        const UvParam& uv = schema.getUVsParam();
        EXPECT_EQ(uv.valid(), m["uvParam"].get<bool>());
        if (uv.valid()) {
            EXPECT_EQ(uv.isIndexed(), m["uvIndexedInFile"].get<bool>());
            EXPECT_EQ(uv.getValueProperty().getMetaData().get("geoScope"), m["uvGeoScope"].get<std::string>());
            UvSample us;
            // Reads the UVs in indexed form. The scope of the sample must agree both with the JSON
            // and with the scope derived from the value property's metadata.
            uv.getIndexed(us, sel);
            EXPECT_EQ(us.getVals().size(), m["uvValues"].get<std::size_t>());
            EXPECT_EQ(us.getIndices().size(), m["uvIndices"].get<std::size_t>());
            EXPECT_EQ(scopeName(us.getScope()), m["uvScope"].get<std::string>());
            EXPECT_EQ(us.getScope(), getGeometryScope(uv.getValueProperty().getMetaData()));
        }
    }
    if (m.contains("xforms")) {
        // Transforms on the path, top-most first.
        std::vector<Object> path;
        // Ancestors that are not transforms are skipped, and each transform found is inserted at
        // the front. For /a/g/b/mesh, where only a and b are transforms, path becomes [/a,
        // /a/g/b].
        for (Object o = mesh.getObject().getParent(); o.valid(); o = o.getParent())
            if (Xform::matches(o.getMetaData()))
                path.insert(path.begin(), o);
        ASSERT_EQ(path.size(), m["xforms"].size());
        for (std::size_t i = 0; i < path.size(); ++i) {
            EXPECT_EQ(path[i].getFullName(), m["xforms"][i]["path"].get<std::string>());
            checkXform(path[i], sel, m["xforms"][i]);
        }
    }
}

// Parameterised fixture; each Case from loadCases becomes one test instance.
class ExpectedResults : public testing::TestWithParam<Case> {};

TEST_P(ExpectedResults, MatchTheReferenceReader)
{
    const Case& c = GetParam();
    const json e = abctest::loadJson(abctest::expectedPath(c.expected));
    // core starts as Layer, so the comparison shows that openArchive actually wrote the detected
    // core type.
    CoreType core = CoreType::Layer;
    const Archive archive = openArchive(abctest::dataPath(c.fixture), &core);
    ASSERT_EQ(static_cast<int>(core), e["coreType"].get<int>());
    ASSERT_EQ(archive.valid(), e["cameraInfo"]["archiveValid"].get<bool>());
    // For an archive the JSON also marks invalid, only the core type and validity are checked.
    if (!archive.valid())
        return;
    const SampleSelector sel(c.time);
    checkCamera(archive, sel, e["cameraInfo"]);

    const json& mi = e["meshInfo"];
    std::vector<PolyMesh> meshes;
    abctest::collectPolyMeshes(archive.getTop(), meshes);
    ASSERT_EQ(meshes.size(), mi["meshCount"].get<std::size_t>());
    for (const auto& m : mi["meshes"]) {
        // Mesh indices in the JSON are 1-based. A 0 would wrap to the largest size_t and fail
        // ASSERT_LT.
        const std::size_t i = m["index"].get<std::size_t>() - 1;
        ASSERT_LT(i, meshes.size());
        EXPECT_EQ(meshes[i].getObject().getFullName(), m["path"].get<std::string>());
        // Meshes the JSON marks as unprocessed are checked only by name.
        if (m["processed"].get<bool>())
            checkMesh(meshes[i], sel, m);
    }
}

// loadCases runs while tests are registered, so the cases follow whatever JSON and fixtures exist
// at program start.
INSTANTIATE_TEST_SUITE_P(Fixtures, ExpectedResults, testing::ValuesIn(loadCases()), caseName);

} // namespace
