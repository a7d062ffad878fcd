// Well-formed HDF5 files that are damaged or hostile as archives: wrong versions, attribute types
// and shapes, lying property headers, linked cycles. Each gives an invalid archive or an
// abcread::Error, never a crash or an oversized read.

#include "TestSupport.h"

#include "Readers.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <functional>
#include <string>
#include <vector>

using namespace abcread;

namespace {

// Groups keep their link creation order, as archive writers do.
hid_t makeGroup(hid_t loc, const std::string& name)
{
    // The returned group handle belongs to the caller, who must close it. The creation property
    // list is closed here once the group has been created.
    const hid_t gcpl = H5Pcreate(H5P_GROUP_CREATE);
    H5Pset_link_creation_order(gcpl, H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED);
    const hid_t g = H5Gcreate2(loc, name.c_str(), H5P_DEFAULT, gcpl, H5P_DEFAULT);
    H5Pclose(gcpl);
    return g;
}

// Makes a scalar dataspace, or a 1-D one of count elements, and writes data given as memType. HDF5
// converts it to the stored fileType, so a float in memory can be stored as F32 and an int32 as
// I32. Handles are closed after the write, dataspace last.
void attribute(hid_t loc, const std::string& name, hid_t fileType, hid_t memType, const void* data, hsize_t count,
               bool scalar = false)
{
    const hid_t space = scalar ? H5Screate(H5S_SCALAR) : H5Screate_simple(1, &count, nullptr);
    const hid_t a = H5Acreate2(loc, name.c_str(), fileType, space, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(a, memType, data);
    H5Aclose(a);
    H5Sclose(space);
}

void stringAttribute(hid_t loc, const std::string& name, const std::string& text)
{
    // A fixed-length string type exactly text.size() bytes long, with no terminator stored. The
    // same type is used for memory and file, so no conversion happens.
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, text.size());
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t a = H5Acreate2(loc, name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(a, type, text.data());
    H5Aclose(a);
    H5Sclose(space);
    H5Tclose(type);
}

void info(hid_t loc, const std::string& prop, const std::vector<std::uint32_t>& values)
{
    // For example, info(p, "v", {810}) creates a one-element uint32 attribute named "v.info".
    attribute(loc, prop + ".info", H5T_STD_U32LE, H5T_NATIVE_UINT32, values.data(), values.size());
}

void floatDataset(hid_t loc, const std::string& name, hid_t fileType, const std::vector<float>& values, int rank = 1)
{
    // Rank 1 stores all n values in one row. Rank 2 stores n/2 rows of two, so six values become
    // 3×2. Values always come in as native float and are converted to fileType.
    const hsize_t dims1[1] = {values.size()};
    const hsize_t dims2[2] = {values.size() / 2, 2};
    const hid_t space = H5Screate_simple(rank, rank == 1 ? dims1 : dims2, nullptr);
    const hid_t d = H5Dcreate2(loc, name.c_str(), fileType, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(d, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    H5Dclose(d);
    H5Sclose(space);
}

// info word of a simple property: type, POD, extent.
std::uint32_t infoWord(unsigned kind, unsigned pod, unsigned extent)
{
    // Shift binds tighter than |, so infoWord(2, 10, 3) = 2 | 40 | 768 = 810. The fields stay
    // apart only while kind is below 4 and pod is below 64.
    return kind | pod << 2 | extent << 8;
}

// A file with abc_version and /ABC; `fill` adds to the root group and to /ABC.
std::string makeArchive(const std::string& tag, const std::function<void(hid_t root, hid_t top)>& fill,
                        std::int32_t version = -8)
{
    // The process id and tag keep concurrent test runs apart. H5F_ACC_TRUNC replaces a leftover
    // file with the same name.
    const std::string path = "/tmp/abcread-test-" + std::to_string(getpid()) + "-" + tag + ".abc";
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    const hid_t root = H5Gopen2(file, "/", H5P_DEFAULT);
    // abc_version is stored as a one-element 1-D int32, not as a scalar.
    attribute(root, "abc_version", H5T_STD_I32LE, H5T_NATIVE_INT32, &version, 1);
    const hid_t top = makeGroup(file, "ABC");
    // fill runs while both handles are open. Whatever it writes is flushed by H5Fclose. Handles
    // that fill opens itself must be closed inside fill.
    fill(root, top);
    H5Gclose(top);
    H5Gclose(root);
    H5Fclose(file);
    return path;
}

// /ABC/m with a top compound holding one property written by `fill`.
std::string archiveWithProperty(const std::string& tag, const std::function<void(hid_t prop)>& fill)
{
    // fill is captured by reference and used only during this makeArchive call. The property group
    // ".prop" sits under object m.
    return makeArchive(tag, [&](hid_t, hid_t top) {
        const hid_t m = makeGroup(top, "m");
        const hid_t prop = makeGroup(m, ".prop");
        fill(prop);
        H5Gclose(prop);
        H5Gclose(m);
    });
}

// Any exception other than abcread::Error propagates and fails the test. A call that does not
// throw gives "", which callers reject with EXPECT_NE, so Error messages must not be empty.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

TEST(Hdf5Hostile, MinimalArchiveOpens)
{
    const std::string path = makeArchive("minimal", [](hid_t, hid_t top) {
        const hid_t a = makeGroup(top, "a");
        stringAttribute(a, ".prop.meta", "note=plain object");
        H5Gclose(a);
    });
    // core starts as Unknown, so seeing Hdf5 afterwards shows that openArchive set it.
    CoreType core = CoreType::Unknown;
    const Archive archive = openArchive(path, &core);
    abctest::removeTemp(path);
    ASSERT_TRUE(archive.valid());
    EXPECT_EQ(core, CoreType::Hdf5);
    ASSERT_EQ(archive.getTop().getNumChildren(), 1u);
    // The ".prop.meta" string "note=plain object" is read back as key note with value "plain
    // object".
    EXPECT_EQ(archive.getTop().getChild(0).getMetaData().get("note"), "plain object");
}

// Once the reader has opened an HDF5 archive, HDF5 loads no filter plug-ins: a file naming an
// unknown filter cannot bring outside code (and a second, shared HDF5) into the process.
TEST(Hdf5Hostile, FilterPlugInsAreNeverLoaded)
{
    const std::string path = makeArchive("plugins", [](hid_t, hid_t) {});
    const Archive archive = openArchive(path);
    abctest::removeTemp(path);
    ASSERT_TRUE(archive.valid());
    // All bits start set, so a result of 0 shows that the call wrote the mask. A negative return
    // from H5PLget_loading_state means failure.
    unsigned int enabled = 0xFFFFFFFFu;
    ASSERT_GE(H5PLget_loading_state(&enabled), 0);
    EXPECT_EQ(enabled, 0u);
}

// Every damage below is refused when the archive is opened: the whole file is read in a child
// process first, and a file with any damage is not read in-process at all. The reader's own checks
// behind that screening are exercised through the unscreened back end.
Archive openUnscreened(const std::string& path)
{
    // EXPECT rather than ASSERT keeps going when screening does let the file through, so the
    // in-process checks still run. The file image is read into memory and handed straight to the
    // HDF5 back end.
    EXPECT_FALSE(openArchive(path).valid()) << "screening let a damaged archive through";
    return Archive(abcread::detail::openHdf5Archive(abcread::detail::readHdf5FileImage(path), path));
}

TEST(Hdf5Hostile, SchemaWithoutItsCompoundIsRefusedWhole)
{
    // The metadata names the Xform schema, but the ".xform" compound it points to is never
    // written.
    const std::string path = makeArchive("noxform", [](hid_t, hid_t top) {
        const hid_t a = makeGroup(top, "a");
        stringAttribute(a, ".prop.meta", "schema=AbcGeom_Xform_v3;schemaObjTitle=AbcGeom_Xform_v3:.xform");
        H5Gclose(a);
    });
    const Archive archive = openUnscreened(path);
    abctest::removeTemp(path);
    ASSERT_TRUE(archive.valid());
    const Object a = archive.getTop().getChild(0);
    EXPECT_TRUE(Xform::matches(a.getMetaData()));
    // The metadata still matches Xform; only constructing the Xform temporary must throw.
    EXPECT_NE(errorOf([&] { Xform{a}; }), "");
}

TEST(Hdf5Hostile, ArchiveLevelDamageMakesItUnreadable)
{
    // Both are captured by reference in the case lambdas below and outlive the loop that calls
    // them.
    const std::uint32_t zero = 0;
    const double negative = -1.0;
    const struct {
        const char* what;
        std::function<std::string()> make;
    } cases[] = {
        {"version -7",
         [] {
             // The same layout as every other archive, but with -7 where makeArchive writes -8 by
             // default.
             return makeArchive(
                 "v7", [](hid_t, hid_t) {}, -7);
         }},
        {"version stored as a float",
         [] {
             // Built by hand rather than with makeArchive so that abc_version can be stored as a
             // float. ABC is created and closed at once.
             const std::string path = "/tmp/abcread-test-" + std::to_string(getpid()) + "-vf.abc";
             const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
             const float v = -8;
             attribute(file, "abc_version", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, &v, 1);
             H5Gclose(makeGroup(file, "ABC"));
             H5Fclose(file);
             return path;
         }},
        {"version with two values",
         [] {
             // abc_version holds two int32 values where one is written elsewhere.
             const std::string path = "/tmp/abcread-test-" + std::to_string(getpid()) + "-v2.abc";
             const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
             const std::int32_t v[2] = {-8, -8};
             attribute(file, "abc_version", H5T_STD_I32LE, H5T_NATIVE_INT32, v, 2);
             H5Gclose(makeGroup(file, "ABC"));
             H5Fclose(file);
             return path;
         }},
        {"zero samples per cycle",
         [&] {
             return makeArchive("tspc", [&](hid_t root, hid_t) {
                 // "1.tspc" is a scalar uint32 of zero, next to a single "1.time" value.
                 attribute(root, "1.tspc", H5T_STD_U32LE, H5T_NATIVE_UINT32, &zero, 1, true);
                 const double t = 0;
                 attribute(root, "1.time", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &t, 1);
             });
         }},
        {"negative time per cycle",
         [&] {
             return makeArchive("ttpc", [&](hid_t root, hid_t) {
                 // "1.ttpc" is a scalar double of -1, with one stored time.
                 attribute(root, "1.ttpc", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &negative, 1, true);
                 const double t = 0;
                 attribute(root, "1.time", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &t, 1);
             });
         }},
        {"sampling without times",
         [] {
             return makeArchive("notime", [](hid_t root, hid_t) {
                 const double tpc = 1.0 / 24;
                 // "1.ttpc" is written, but no "1.time" attribute goes with it.
                 attribute(root, "1.ttpc", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &tpc, 1, true);
             });
         }},
        {"top object metadata is a number",
         [] {
             return makeArchive("topmeta", [](hid_t, hid_t top) {
                 const std::int32_t v = 1;
                 // The top object's ".prop.meta" is a scalar int32 where the other tests store a
                 // string.
                 attribute(top, ".prop.meta", H5T_STD_I32LE, H5T_NATIVE_INT32, &v, 1, true);
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.make();
        // core starts as Layer; each refused file must also reset it to Unknown.
        CoreType core = CoreType::Layer;
        EXPECT_FALSE(openArchive(path, &core).valid());
        EXPECT_EQ(core, CoreType::Unknown);
        abctest::removeTemp(path);
    }
}

// Each case writes one broken "v.info". The failure must show up both when "v" is looked up by
// name and when headers are listed by index, and both messages must name the object path "/m".
TEST(Hdf5Hostile, BrokenPropertyHeadersThrow)
{
    const struct {
        const char* what;
        std::function<void(hid_t)> fill;
    } cases[] = {
        {"six info values",
         [](hid_t p) {
             // The first word is infoWord(1, 11, 1) = 1 | 44 | 256 = 301, followed by five more
             // words, six in all.
             info(p, "v", {infoWord(1, 11, 1), 2, 0, 1, 0, 0});
         }},
        {"POD 14", [](hid_t p) { info(p, "v", {infoWord(1, 14, 1)}); }},
        {"extent 0", [](hid_t p) { info(p, "v", {infoWord(1, 11, 0)}); }},
        {"unknown time sampling",
         [](hid_t p) {
             info(p, "v", {infoWord(1, 11, 1) | 0x40, 2, 5});
         }},
        {"first changed after last",
         [](hid_t p) {
             info(p, "v", {infoWord(2, 10, 3), 5, 4, 2});
         }},
        {"last changed beyond the samples",
         [](hid_t p) {
             info(p, "v", {infoWord(2, 10, 3), 3, 1, 7});
         }},
        {"info of the wrong type",
         [](hid_t p) {
             // The same value, 301, but stored as int64 rather than uint32.
             const std::int64_t v = infoWord(1, 11, 1);
             attribute(p, "v.info", H5T_STD_I64LE, H5T_NATIVE_INT64, &v, 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = archiveWithProperty("prop", c.fill);
        const Archive a = openUnscreened(path);
        abctest::removeTemp(path);
        ASSERT_TRUE(a.valid());
        const CompoundProperty props = a.getTop().getChild(0).getProperties();
        // Looked up by name, and listed with all the others.
        const std::string byName = errorOf([&] { props.findPropertyHeader("v"); });
        EXPECT_NE(byName.find("/m"), std::string::npos) << byName;
        // The loop stops at the first header that throws; errorOf returns that message.
        const std::string listed = errorOf([&] {
            for (std::size_t i = 0; i < props.getNumProperties(); ++i)
                props.getPropertyHeader(i);
        });
        EXPECT_NE(listed.find("/m"), std::string::npos) << listed;
    }
}

// Each case damages only the sample data of array property P. Reading every sample index as float
// triples must throw with a message naming "/m/P".
TEST(Hdf5Hostile, BrokenSamplesThrow)
{
    const struct {
        const char* what;
        std::function<void(hid_t)> fill;
    } cases[] = {
        {"points stored as doubles",
         [](hid_t p) {
             info(p, "P", {infoWord(2, 10, 3)});
             // Native floats are converted to F64 on write, so the stored type is double.
             floatDataset(p, "P.smp0", H5T_IEEE_F64LE, {0, 0, 0});
         }},
        {"two-dimensional points",
         [](hid_t p) {
             info(p, "P", {infoWord(2, 10, 3)});
             // Six values with rank 2 give a 3×2 dataset instead of a flat list.
             floatDataset(p, "P.smp0", H5T_IEEE_F32LE, {0, 0, 0, 0, 0, 0}, 2);
         }},
        {"points not a multiple of three values",
         [](hid_t p) {
             info(p, "P", {infoWord(2, 10, 3)});
             // Seven values: 7 is not a multiple of 3.
             floatDataset(p, "P.smp0", H5T_IEEE_F32LE, {0, 0, 0, 0, 0, 0, 0});
         }},
        {"later samples missing",
         [](hid_t p) {
             // Only sample 0 is written, while the header asks for three samples.
             info(p, "P", {infoWord(2, 10, 3) | 0x80, 3}); // no repeats: items 0, 1, 2 expected
             floatDataset(p, "P.smp0", H5T_IEEE_F32LE, {0, 0, 0});
         }},
        {"200 MB of points in a file of a few KB",
         [](hid_t p) {
             // Chunked and never written: the file stays tiny while the dataset claims 50M values.
             info(p, "P", {infoWord(2, 10, 3)});
             // n = 3 << 24 = 50,331,648 floats, about 201 MB at 4 bytes each. With 65,536-element
             // chunks that is 768 chunks, none of them allocated.
             const hsize_t n = hsize_t{3} << 24;
             const hsize_t chunk = 1 << 16;
             const hid_t space = H5Screate_simple(1, &n, nullptr);
             const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
             H5Pset_chunk(dcpl, 1, &chunk);
             H5Pset_deflate(dcpl, 9);
             H5Dclose(H5Dcreate2(p, "P.smp0", H5T_IEEE_F32LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT));
             H5Pclose(dcpl);
             H5Sclose(space);
         }},
        {"sample is a group, not a dataset",
         [](hid_t p) {
             info(p, "P", {infoWord(2, 10, 3)});
             // P.smp0 exists, but as a group rather than a dataset.
             H5Gclose(makeGroup(p, "P.smp0"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = archiveWithProperty("sample", c.fill);
        const Archive a = openUnscreened(path);
        abctest::removeTemp(path);
        ASSERT_TRUE(a.valid());
        const std::string err = errorOf([&] {
            const ArrayProperty p = a.getTop().getChild(0).getProperties().getArray("P");
            std::vector<Imath::V3f> out;
            // getNumSamples comes from the header, so the loop reaches the damaged or missing
            // sample indices.
            for (std::int64_t i = 0; i < p.getNumSamples(); ++i)
                p.get(out, SampleSelector::atIndex(i));
        });
        EXPECT_NE(err.find("/m/P"), std::string::npos) << err;
    }
}

TEST(Hdf5Hostile, LinkedCyclesAndSharedGroupsAreRefused)
{
    const std::string path = makeArchive("links", [](hid_t, hid_t top) {
        const hid_t a = makeGroup(top, "a");
        // The hard link "up" inside /ABC/a points to "." from top, which is /ABC itself.
        H5Lcreate_hard(top, ".", a, "up", H5P_DEFAULT, H5P_DEFAULT); // /a/up is /ABC again
        H5Gclose(a);
        const hid_t b = makeGroup(top, "b");
        H5Gclose(b);
        // A second hard link to group b, so one group is reachable under two names.
        H5Lcreate_hard(top, "b", top, "alsoB", H5P_DEFAULT, H5P_DEFAULT); // /alsoB is /b
    });
    const Archive archive = openUnscreened(path);
    abctest::removeTemp(path);
    ASSERT_TRUE(archive.valid());
    const Object top = archive.getTop();
    // Listing shows all three links. The refusal comes only when a looping or shared child is
    // opened.
    ASSERT_EQ(top.getNumChildren(), 3u);
    const Object a = top.getChild("a");
    ASSERT_TRUE(a.valid());
    EXPECT_NE(errorOf([&] { a.getChild("up"); }), "");
    // b itself opens normally; opening it again through alsoB must throw.
    EXPECT_NO_THROW(top.getChild("b"));
    EXPECT_NE(errorOf([&] { top.getChild("alsoB"); }), "");
}

} // namespace
