/*
 * Tests how metadata text of the form "key=value;key=value" is parsed, how lookups of missing keys
 * behave, how the "geoScope" entry becomes a GeometryScope, and how PolyMesh, Xform and Camera
 * decide from metadata alone whether an object is theirs. Every test is table-driven, and each row
 * runs under SCOPED_TRACE with its input text, so a failure names the string that caused it.
 */
#include "abcread/abcread.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using abcread::MetaData;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// One parse row: the raw metadata text and the key/value pairs entries() must return, in order.
struct ParseCase {
    const char* text;
    Pairs expected;
};

TEST(MetaData, ParsesLikeOtherReaders)
{
    // Each text is split on ';' and each segment at its first '='. Parsing ends at the first
    // segment that is empty or has no '='. For example, "a=1;;b=2" keeps ("a","1"), then stops at
    // the empty segment, so "b" is never read. The long schema row shows that ':' and '.' inside a
    // value pass through unchanged.
    const ParseCase cases[] = {
        {"", {}},
        {"a=1", {{"a", "1"}}},
        {"schema=AbcGeom_PolyMesh_v1;schemaBaseType=AbcGeom_GeomBase_v1;schemaObjTitle=AbcGeom_PolyMesh_v1:.geom",
         {{"schema", "AbcGeom_PolyMesh_v1"},
          {"schemaBaseType", "AbcGeom_GeomBase_v1"},
          {"schemaObjTitle", "AbcGeom_PolyMesh_v1:.geom"}}},
        {"a=b=c", {{"a", "b=c"}}},      // a value may hold '='
        {"=x", {{"", "x"}}},            // an empty key is kept
        {"a=1;", {{"a", "1"}}},         // a trailing ';' is harmless
        {"a=1;;b=2", {{"a", "1"}}},     // an empty segment stops parsing
        {"a=1;junk;b=2", {{"a", "1"}}}, // so does a segment without '='
        {"a=1;b", {{"a", "1"}}},        // the last segment has no '=': nothing more
        {"a=1;a=2", {{"a", "1"}}},      // the first of a repeated key wins
        {"k=;x=y", {{"k", ""}, {"x", "y"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The comparison is against a vector, so the order of entries counts, and a repeated key
        // must appear only once.
        EXPECT_EQ(MetaData::parse(c.text).entries(), c.expected);
    }
}

TEST(MetaData, MissingKeyReadsEmpty)
{
    const MetaData md = MetaData::parse("geoScope=fvr");
    EXPECT_EQ(md.get("geoScope"), "fvr");
    // A missing key reads as "", the same as an empty value such as "k=". Only contains() tells
    // the two cases apart.
    EXPECT_EQ(md.get("schema"), "");
    EXPECT_FALSE(md.contains("schema"));
}

TEST(GeometryScope, FromMetaData)
{
    // An empty text has no geoScope key and still reads as Constant. Only the exact lower-case
    // three-letter codes are recognised, so "FVR" and "facevarying" both give Unknown.
    const std::pair<const char*, abcread::GeometryScope> cases[] = {
        {"", abcread::GeometryScope::Constant},
        {"geoScope=con", abcread::GeometryScope::Constant},
        {"geoScope=uni", abcread::GeometryScope::Uniform},
        {"geoScope=var", abcread::GeometryScope::Varying},
        {"geoScope=vtx", abcread::GeometryScope::Vertex},
        {"geoScope=fvr", abcread::GeometryScope::FaceVarying},
        {"geoScope=FVR", abcread::GeometryScope::Unknown},
        {"geoScope=facevarying", abcread::GeometryScope::Unknown},
    };
    for (const auto& [text, scope] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(abcread::getGeometryScope(MetaData::parse(text)), scope);
    }
}

TEST(SchemaMatching, StrictNeedsTheFullObjectTitle)
{
    struct Case {
        const char* metaData;
        bool mesh;
        bool xform;
        bool camera;
    };
    // A schema key on its own never matches. A schemaObjTitle equal to the full
    // "<schema>:<suffix>" text matches, even when that text sits under the schema key. The title
    // must match exactly: a trailing space fails, and a SubD title matches none of the three.
    const Case cases[] = {
        {"schema=AbcGeom_PolyMesh_v1;schemaBaseType=AbcGeom_GeomBase_v1;schemaObjTitle=AbcGeom_PolyMesh_v1:.geom", true,
         false, false},
        {"schema=AbcGeom_PolyMesh_v1", false, false, false},
        {"schemaObjTitle=AbcGeom_PolyMesh_v1:.geom", true, false, false},
        {"schema=AbcGeom_PolyMesh_v1:.geom", true, false, false},
        {"schema=AbcGeom_Xform_v3;schemaObjTitle=AbcGeom_Xform_v3:.xform", false, true, false},
        {"schema=AbcGeom_Xform_v3", false, false, false},
        {"schema=AbcGeom_Camera_v1;schemaObjTitle=AbcGeom_Camera_v1:.geom", false, false, true},
        {"schemaObjTitle=AbcGeom_Camera_v1:.geom ", false, false, false},
        {"schema=AbcGeom_SubD_v1;schemaObjTitle=AbcGeom_SubD_v1:.geom", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metaData);
        const MetaData md = MetaData::parse(c.metaData);
        EXPECT_EQ(abcread::PolyMesh::matches(md), c.mesh);
        EXPECT_EQ(abcread::Xform::matches(md), c.xform);
        EXPECT_EQ(abcread::Camera::matches(md), c.camera);
    }
}

} // namespace
