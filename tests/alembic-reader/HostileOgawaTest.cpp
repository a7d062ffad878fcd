// Hand-built Ogawa archives with lying sizes, cycles, shared and deep structures: each gives an
// invalid archive or an abcread::Error naming the place, never a crash, hang or huge allocation.

#include "OgawaBuilder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace abcread;
using abctest::Bytes;
using abctest::ChildHeader;
using abctest::OgawaBuilder;
using abctest::PropHeader;

namespace {

// On POSIX an unlinked file stays readable through a descriptor that is already open, so removing
// it before returning does not stop later reads.
Archive openBytes(const Bytes& bytes, const std::string& tag)
{
    const std::string path = abctest::writeTemp(bytes, tag);
    Archive a = openArchive(path);
    abctest::removeTemp(path);
    return a; // the reader keeps the removed file open
}

// An object group: properties, child groups, headers.
std::uint64_t objectGroup(OgawaBuilder& b, std::uint64_t props, const std::vector<std::uint64_t>& children,
                          const std::vector<ChildHeader>& headers)
{
    // Word 0 is the property group (0 for none), then one word per child group, then the header
    // data block. For example, objectGroup(b, 0, {a}, {{"a"}}) builds {0, a, data(headers)}. Child
    // i therefore sits at word i + 1.
    std::vector<std::uint64_t> words{props};
    words.insert(words.end(), children.begin(), children.end());
    words.push_back(b.data(abctest::objectHeaders(headers)));
    return b.group(words);
}

std::uint64_t leafObject(OgawaBuilder& b)
{
    // A group of two words, {0, data of an empty header list}.
    return objectGroup(b, 0, {}, {});
}

// The error thrown by f, or "" when it does not throw.
std::string errorOf(const std::function<void()>& f)
{
    try {
        // Any other exception type propagates out and fails the test.
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// Checks the builder and finishArchive against the reader on a valid two-object archive, so
// refusals in the tests below come from the damage each one adds.
TEST(HostileOgawa, BuilderMakesAReadableArchive)
{
    OgawaBuilder b;
    const std::uint64_t a = leafObject(b);
    const std::uint64_t top = objectGroup(b, 0, {a}, {{"a"}});
    const Archive archive = openBytes(abctest::finishArchive(b, top), "valid");
    ASSERT_TRUE(archive.valid());
    EXPECT_EQ(archive.getCoreType(), CoreType::Ogawa);
    ASSERT_EQ(archive.getTop().getNumChildren(), 1u);
    EXPECT_EQ(archive.getTop().getChild(0).getFullName(), "/a");
    EXPECT_EQ(archive.getTop().getChild(0).getProperties().getNumProperties(), 0u);
}

// Each case starts from the default ArchiveParts or a hand-made root and changes one thing.
// Opening must return an invalid archive and report CoreType::Unknown.
TEST(HostileOgawa, ArchiveLevelDamageMakesItUnreadable)
{
    const struct {
        const char* what;
        std::function<Bytes()> make;
    } cases[] = {
        {"layout version 1",
         [] {
             OgawaBuilder b;
             abctest::ArchiveParts p;
             p.layoutVersion = 1;
             return abctest::finishArchive(b, objectGroup(b, 0, {}, {}), p);
         }},
        {"library version too old",
         [] {
             OgawaBuilder b;
             abctest::ArchiveParts p;
             p.libraryVersion = 9998;
             return abctest::finishArchive(b, objectGroup(b, 0, {}, {}), p);
         }},
        {"huge stored-time count",
         [] {
             OgawaBuilder b;
             abctest::ArchiveParts p;
             p.timeSamplings.clear();
             abctest::putU32(p.timeSamplings, 1);
             abctest::putF64(p.timeSamplings, 1.0);
             // The layout matches the negative-time case, but the third field is 0x7FFFFFFF
             // (2,147,483,647), and only one time follows it.
             abctest::putU32(p.timeSamplings, 0x7FFFFFFF);
             abctest::putF64(p.timeSamplings, 0.0);
             return abctest::finishArchive(b, objectGroup(b, 0, {}, {}), p);
         }},
        {"negative time per cycle",
         [] {
             OgawaBuilder b;
             abctest::ArchiveParts p;
             p.timeSamplings.clear();
             abctest::putU32(p.timeSamplings, 1);
             abctest::putF64(p.timeSamplings, -1.0);
             abctest::putU32(p.timeSamplings, 1);
             abctest::putF64(p.timeSamplings, 0.0);
             return abctest::finishArchive(b, objectGroup(b, 0, {}, {}), p);
         }},
        {"metadata table over 64 KiB",
         [] {
             OgawaBuilder b;
             abctest::ArchiveParts p;
             // 300 entries, each a length byte plus 250 characters, give 75,300 bytes. That is
             // past 65,536.
             for (int i = 0; i < 300; ++i) {
                 p.metaTable.push_back(250);
                 p.metaTable.insert(p.metaTable.end(), 250, 'x');
             }
             return abctest::finishArchive(b, objectGroup(b, 0, {}, {}), p);
         }},
        {"metadata entry running past the table",
         [] {
             OgawaBuilder b;
             abctest::ArchiveParts p;
             // The length byte claims 200 bytes, but only three follow.
             p.metaTable = {200, 'a', '=', 'b'};
             return abctest::finishArchive(b, objectGroup(b, 0, {}, {}), p);
         }},
        {"root group with five children",
         [] {
             // w, a data block holding a u32 zero, fills four of the five slots, with the top
             // object at index 2. The next case builds a root of six words.
             OgawaBuilder b;
             Bytes v;
             abctest::putU32(v, 0);
             const std::uint64_t w = b.data(v);
             return b.finish(b.group({w, w, objectGroup(b, 0, {}, {}), w, w}));
         }},
        {"root group refers to itself",
         [] {
             OgawaBuilder b;
             Bytes v0, v1;
             abctest::putU32(v0, 0);
             abctest::putU32(v1, 10812);
             const std::uint64_t w0 = b.data(v0), w1 = b.data(v1);
             const std::uint64_t ts = b.data(abctest::defaultTimeSamplings());
             // A root of six words with a placeholder 0 where the top object goes; setChild then
             // puts the root itself into that slot.
             const std::uint64_t root = b.group({w0, w1, 0, OgawaBuilder::kData, ts, OgawaBuilder::kData});
             b.setChild(root, 2, root);
             return b.finish(root);
         }},
        {"root group claims 2^60 children",
         [] {
             OgawaBuilder b;
             Bytes n;
             // The block's first u64 says 2^60 children. Reading 2^60 words would need 2^63 bytes,
             // so the count must be refused before anything is allocated.
             abctest::putU64(n, 1ull << 60);
             return b.finish(b.raw(n));
         }},
        {"top object headers claim a huge block",
         [] {
             OgawaBuilder b;
             Bytes block;
             // 0xFFFFFFFFFFFF is 2^48 - 1 bytes, about 281 TB, claimed by a block that holds only
             // this one word. kData marks the word as data.
             abctest::putU64(block, 0xFFFFFFFFFFFFull);
             const std::uint64_t lying = b.raw(block) | OgawaBuilder::kData;
             return abctest::finishArchive(b, b.group({0, lying}));
         }},
        {"duplicate names under the top object",
         [] {
             OgawaBuilder b;
             const std::uint64_t x = leafObject(b), y = leafObject(b);
             // Two distinct child groups whose headers both say "x".
             return abctest::finishArchive(b, objectGroup(b, 0, {x, y}, {{"x"}, {"x"}}));
         }},
        {"object name length past the block",
         [] {
             OgawaBuilder b;
             Bytes h;
             // The name length field says 1000, but the block holds only that word, "abc" and 32
             // zero bytes.
             abctest::putU32(h, 1000);
             abctest::putText(h, "abc");
             h.insert(h.end(), 32, 0);
             return abctest::finishArchive(b, b.group({0, b.data(h)}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // core starts as Layer, so the Unknown check shows that a failed open resets it.
        CoreType core = CoreType::Layer;
        const std::string path = abctest::writeTemp(c.make(), "archive");
        EXPECT_FALSE(openArchive(path, &core).valid());
        EXPECT_EQ(core, CoreType::Unknown);
        abctest::removeTemp(path);
    }
}

TEST(HostileOgawa, CyclesAndSharedObjectsAreRefused)
{
    // /a's child group is /a's own group.
    {
        OgawaBuilder b;
        // The child slot starts as 0. setChild(a, 1, a) then points child 0, which is word 1, back
        // at a itself. /a opens, and only its child must throw.
        const std::uint64_t a = objectGroup(b, 0, {0}, {{"self"}});
        b.setChild(a, 1, a);
        const Archive archive = openBytes(abctest::finishArchive(b, objectGroup(b, 0, {a}, {{"a"}})), "self");
        ASSERT_TRUE(archive.valid());
        const Object obj = archive.getTop().getChild(0);
        EXPECT_NE(errorOf([&] { obj.getChild(0); }), "");
    }
    // /a/b's child is /a again: a cycle two levels deep.
    {
        OgawaBuilder b;
        // a's child slot starts as 0 so that bb can refer to a. setChild then closes the loop /a →
        // /a/b → /a.
        const std::uint64_t a = objectGroup(b, 0, {0}, {{"b"}});
        const std::uint64_t bb = objectGroup(b, 0, {a}, {{"back"}});
        b.setChild(a, 1, bb);
        const Archive archive = openBytes(abctest::finishArchive(b, objectGroup(b, 0, {a}, {{"a"}})), "cycle");
        ASSERT_TRUE(archive.valid());
        const Object inner = archive.getTop().getChild(0).getChild(0);
        EXPECT_EQ(inner.getFullName(), "/a/b");
        const std::string err = errorOf([&] { inner.getChild(0); });
        EXPECT_NE(err.find("/a/b"), std::string::npos) << err;
    }
    // A chain of objects where every level lists the next group twice: walking it naively would
    // visit 2^40 objects.
    {
        OgawaBuilder b;
        // Forty levels, each listing the same lower group twice, give 2^40 (about 1.1 × 10^12)
        // paths through only 41 groups.
        std::uint64_t g = leafObject(b);
        for (int level = 0; level < 40; ++level)
            g = objectGroup(b, 0, {g, g}, {{"l"}, {"r"}});
        const Archive archive = openBytes(abctest::finishArchive(b, objectGroup(b, 0, {g}, {{"root"}})), "dag");
        ASSERT_TRUE(archive.valid());
        const Object root = archive.getTop().getChild(0);
        // The first reference to a group opens; the second reference to the same group is refused.
        EXPECT_NO_THROW(root.getChild(0));
        EXPECT_NE(errorOf([&] { root.getChild(1); }), "");
    }
}

// Nested compound properties whose every level lists the same group twice.
TEST(HostileOgawa, SharedCompoundsAreRefused)
{
    // Two compound properties, "l" and "r" (kind 0). At every level they point at the same lower
    // group. The innermost level points at 0.
    OgawaBuilder b;
    PropHeader left, right;
    left.kind = right.kind = 0;
    left.name = "l";
    right.name = "r";
    Bytes headers = abctest::propertyHeader(left);
    const Bytes second = abctest::propertyHeader(right);
    headers.insert(headers.end(), second.begin(), second.end());
    std::uint64_t g = 0;
    for (int level = 0; level < 40; ++level)
        g = b.group({g, g, b.data(headers)});
    const std::uint64_t m = objectGroup(b, g, {}, {});
    const Archive archive = openBytes(abctest::finishArchive(b, objectGroup(b, 0, {m}, {{"m"}})), "compounds");
    ASSERT_TRUE(archive.valid());
    const CompoundProperty top = archive.getTop().getChild(0).getProperties();
    ASSERT_EQ(top.getNumProperties(), 2u);
    EXPECT_TRUE(top.getCompound("l").valid());
    const std::string err = errorOf([&] { top.getCompound("r"); });
    // "l" is the first to reach the shared group; "r" must be refused, with its path "/m/r" in the
    // message.
    EXPECT_NE(err.find("/m/r"), std::string::npos) << err;
}

TEST(HostileOgawa, NestingDepthIsBounded)
{
    OgawaBuilder b;
    std::uint64_t g = leafObject(b);
    // 400 nested levels below /n, each with one child "n".
    for (int level = 0; level < 400; ++level)
        g = objectGroup(b, 0, {g}, {{"n"}});
    const Archive archive = openBytes(abctest::finishArchive(b, objectGroup(b, 0, {g}, {{"n"}})), "deep");
    ASSERT_TRUE(archive.valid());
    Object o = archive.getTop();
    // o is captured by reference, so after the throw it holds the deepest object that opened.
    const std::string err = errorOf([&] {
        while (o.getNumChildren() > 0)
            o = o.getChild(0);
    });
    // The error message must contain "deeper", and the walk must stop at a depth below 400.
    EXPECT_NE(err.find("deeper"), std::string::npos) << err;
    EXPECT_LT(o.depth(), 400u);
}

// Property headers of /m's top compound; each broken one makes opening the properties throw.
TEST(HostileOgawa, BrokenPropertyHeadersThrow)
{
    // The properties group is extraProps, or a single placeholder 0 when none are given, followed
    // by the header data block. The broken header is therefore the last word.
    auto archiveWith = [](const Bytes& headers, const std::vector<std::uint64_t>& extraProps = {}) {
        OgawaBuilder b;
        std::vector<std::uint64_t> props = extraProps;
        if (props.empty())
            props.push_back(0);
        props.push_back(b.data(headers));
        const std::uint64_t m = objectGroup(b, b.group(props), {}, {});
        return openBytes(abctest::finishArchive(b, objectGroup(b, 0, {m}, {{"m"}})), "props");
    };
    PropHeader ok;
    ok.name = "v";
    // Copies the valid header ok (named "v") and changes one field, so each case differs from a
    // good header in exactly that field.
    auto with = [&](auto change) {
        PropHeader p = ok;
        change(p);
        return abctest::propertyHeader(p);
    };
    const struct {
        const char* what;
        Bytes headers;
    } cases[] = {
        {"extent 0", with([](PropHeader& p) { p.extent = 0; })},
        {"POD 14", with([](PropHeader& p) { p.pod = 14; })},
        {"empty name", with([](PropHeader& p) { p.name = ""; })},
        {"unknown time sampling", with([](PropHeader& p) { p.timeSampling = 3; })},
        {"metadata index beyond the table", with([](PropHeader& p) { p.metaIndex = 7; })},
        {"first changed after last", with([](PropHeader& p) {
             // firstChanged 3 comes after lastChanged 2.
             p.numSamples = 5;
             p.firstChanged = 3;
             p.lastChanged = 2;
         })},
        {"last changed beyond the samples", with([](PropHeader& p) {
             // lastChanged 9 lies past the last of two samples.
             p.numSamples = 2;
             p.firstChanged = 1;
             p.lastChanged = 9;
         })},
        {"truncated header", Bytes{0x01, 0x00}},
        {"duplicate names",
         [&] {
             Bytes two = abctest::propertyHeader(ok);
             const Bytes again = abctest::propertyHeader(ok);
             two.insert(two.end(), again.begin(), again.end());
             return two;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Archive a = archiveWith(c.headers);
        ASSERT_TRUE(a.valid());
        const Object m = a.getTop().getChild(0);
        // The archive and /m open; the failure must come when /m's properties are opened, and the
        // message must name "/m".
        const std::string err = errorOf([&] { m.getProperties(); });
        EXPECT_NE(err.find("/m"), std::string::npos) << err;
    }
}

// Samples whose blocks lie about their size or are missing.
TEST(HostileOgawa, BrokenSamplesThrow)
{
    // Property "v" (array float32 x 3 or scalar float64) whose group is built by makeGroup.
    auto archiveWith = [](const PropHeader& header, const std::function<std::uint64_t(OgawaBuilder&)>& makeGroup) {
        OgawaBuilder b;
        const std::uint64_t prop = makeGroup(b);
        // The properties group is {prop, header block}, so the one property's data group is word
        // 0.
        const std::uint64_t props = b.group({prop, b.data(abctest::propertyHeader(header))});
        const std::uint64_t m = objectGroup(b, props, {}, {});
        return openBytes(abctest::finishArchive(b, objectGroup(b, 0, {m}, {{"m"}})), "samples");
    };
    PropHeader array;
    array.kind = 2;
    array.pod = 10;
    array.extent = 3;
    array.name = "P";
    PropHeader scalar;
    scalar.name = "s";
    scalar.numSamples = 3;
    scalar.constant = false; // every sample stored: needs three children

    const struct {
        const char* what;
        PropHeader header;
        std::function<std::uint64_t(OgawaBuilder&)> makeGroup;
    } cases[] = {
        {"array bytes not whole elements", array,
         [](OgawaBuilder& b) {
             // 16 + 20 bytes. Twenty is not a multiple of 12, the size of one float32 × 3 element,
             // while the valid-size case below uses 16 + 12.
             return b.group({b.data(Bytes(16 + 20, 0)), OgawaBuilder::kData});
         }},
        {"array block shorter than its key", array,
         [](OgawaBuilder& b) {
             // Seven bytes, fewer than the 16 that come before the element data in the other
             // cases.
             return b.group({b.data(Bytes(7, 0)), OgawaBuilder::kData});
         }},
        {"array without a dimensions child", array,
         [](OgawaBuilder& b) { return b.group({b.data(Bytes(16 + 12, 0))}); }},
        {"array sample is a group", array,
         [](OgawaBuilder& b) {
             // The sample slot holds a group instead of a data block.
             return b.group({b.group({OgawaBuilder::kData}), OgawaBuilder::kData});
         }},
        {"array sample claims a huge size", array,
         [](OgawaBuilder& b) {
             Bytes lie;
             abctest::putU64(lie, 1ull << 40);
             // The block's size word says 2^40 bytes (1 TiB), and the block holds only that word.
             return b.group({b.raw(lie) | OgawaBuilder::kData, OgawaBuilder::kData});
         }},
        {"array property group claims huge child count", array,
         [](OgawaBuilder& b) {
             Bytes lie;
             abctest::putU64(lie, 1ull << 40);
             // The property group itself claims 2^40 children.
             return b.raw(lie);
         }},
        {"scalar samples missing", scalar, [](OgawaBuilder& b) { return b.group({b.data(Bytes(24, 0))}); }},
        {"scalar of the wrong size", scalar,
         [](OgawaBuilder& b) {
             const std::uint64_t d = b.data(Bytes(20, 0));
             // All three samples share one 20-byte block, where the missing-samples case uses 24
             // bytes for a sample.
             return b.group({d, d, d});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Archive a = archiveWith(c.header, c.makeGroup);
        ASSERT_TRUE(a.valid());
        const std::string err = errorOf([&] {
            const CompoundProperty props = a.getTop().getChild(0).getProperties();
            // Array cases read only sample 0. Scalar cases read every sample as doubles, so a
            // missing later sample is reached. The message must contain "/m/".
            if (c.header.kind == 2) {
                const ArrayProperty p = props.getArray(c.header.name);
                std::vector<Imath::V3f> out;
                p.get(out, SampleSelector::atIndex(0));
            } else {
                const ScalarProperty p = props.getScalar(c.header.name);
                for (std::int64_t i = 0; i < p.getNumSamples(); ++i)
                    p.getDoubles(SampleSelector::atIndex(i));
            }
        });
        EXPECT_NE(err.find("/m/"), std::string::npos) << err;
    }
}

} // namespace
