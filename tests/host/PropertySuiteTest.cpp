/*
 * Tests the host's property suite against a PropertySet holding one property of each value type.
 * It checks the status codes for misuse, how fixed and variable dimensions react to writes, reset,
 * how long returned strings stay readable, and the set's record of written and unknown names.
 * Further tests check the host's own properties, which suites fetchSuite serves, and the memory
 * and message suites.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "ofxhost/Host.h"
#include "ofxhost/PropertySet.h"

namespace {

using ofxhost::PropertySet;

class PropertySuiteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        suite = static_cast<const OfxPropertySuiteV1*>(host.fetchSuite("OfxPropertySuite", 1));
        ASSERT_NE(suite, nullptr);
        // The values given here are the defaults propReset returns to.
        set.addInt("OfxImagePropBounds", {1, 2, 3, 4});              // int x4, fixed
        set.addString("OfxImageEffectPropSupportedContexts", {"A"}); // string x N
        set.addDouble("OfxPropTime", {2.5});                         // double x1
        set.addPointer("OfxPropInstanceData", {nullptr});            // pointer x1
        set.addDouble("OfxImageEffectPropRenderScale", {1.0, 1.0});  // double x2
        // The C suite calls take this handle; it refers back to set, so suite writes can be
        // checked through the set's own getters.
        h = set.handle();
    }

    ofxhost::Host host;
    const OfxPropertySuiteV1* suite = nullptr;
    PropertySet set;
    OfxPropertySetHandle h = nullptr;
};

// Each case names itself in the failure message, calls one suite function and gives the status it
// must return.
struct StatusCase {
    const char* what;
    std::function<OfxStatus(const OfxPropertySuiteV1&, OfxPropertySetHandle)> call;
    OfxStatus expected;
};

TEST_F(PropertySuiteTest, StatusCodesFollowTheStandard)
{
    int i = 0;
    double d = 0;
    char* s = nullptr;
    void* p = nullptr;
    int four[4] = {};
    int local = 0;
    // The address of a local int, never a property set.
    auto bad = reinterpret_cast<OfxPropertySetHandle>(&local);
    // A type mismatch reports ErrUnknown, just like a missing name. Indexes outside the value
    // report ErrBadIndex, including a read at index 1 of the one-value list. Reading all 4 bounds
    // succeeds and fills four.
    const StatusCase cases[] = {
        {"unknown name", [&](auto& su, auto hh) { return su.propGetInt(hh, "NoSuchProperty", 0, &i); },
         kOfxStatErrUnknown},
        {"int read of a string",
         [&](auto& su, auto hh) { return su.propGetInt(hh, "OfxImageEffectPropSupportedContexts", 0, &i); },
         kOfxStatErrUnknown},
        {"double write of an int",
         [&](auto& su, auto hh) { return su.propSetDouble(hh, "OfxImagePropBounds", 0, 1.0); }, kOfxStatErrUnknown},
        {"index past a fixed dimension",
         [&](auto& su, auto hh) { return su.propGetInt(hh, "OfxImagePropBounds", 4, &i); }, kOfxStatErrBadIndex},
        {"negative index", [&](auto& su, auto hh) { return su.propGetDouble(hh, "OfxPropTime", -1, &d); },
         kOfxStatErrBadIndex},
        {"write past a fixed dimension",
         [&](auto& su, auto hh) { return su.propSetInt(hh, "OfxImagePropBounds", 4, 9); }, kOfxStatErrBadIndex},
        {"read past a variable end",
         [&](auto& su, auto hh) { return su.propGetString(hh, "OfxImageEffectPropSupportedContexts", 1, &s); },
         kOfxStatErrBadIndex},
        {"N-read longer than the value",
         [&](auto& su, auto hh) {
             // Asks for five values from a four-value property.
             int five[5];
             return su.propGetIntN(hh, "OfxImagePropBounds", 5, five);
         },
         kOfxStatErrBadIndex},
        {"N-read of all values", [&](auto& su, auto hh) { return su.propGetIntN(hh, "OfxImagePropBounds", 4, four); },
         kOfxStatOK},
        {"pointer read", [&](auto& su, auto hh) { return su.propGetPointer(hh, "OfxPropInstanceData", 0, &p); },
         kOfxStatOK},
        {"null string value",
         [&](auto& su, auto hh) { return su.propSetString(hh, "OfxImageEffectPropSupportedContexts", 0, nullptr); },
         kOfxStatErrValue},
        {"garbage handle", [&](auto& su, auto) { return su.propGetInt(bad, "OfxImagePropBounds", 0, &i); },
         kOfxStatErrBadHandle},
        {"null handle", [&](auto& su, auto) { return su.propSetInt(nullptr, "OfxImagePropBounds", 0, 1); },
         kOfxStatErrBadHandle},
        {"dimension of unknown", [&](auto& su, auto hh) { return su.propGetDimension(hh, "NoSuchProperty", &i); },
         kOfxStatErrUnknown},
        {"reset of unknown", [&](auto& su, auto hh) { return su.propReset(hh, "NoSuchProperty"); }, kOfxStatErrUnknown},
    };
    for (const StatusCase& c : cases)
        EXPECT_EQ(c.call(*suite, h), c.expected) << c.what;
    EXPECT_EQ(four[0], 1);
    EXPECT_EQ(four[3], 4);
}

TEST_F(PropertySuiteTest, VariableDimensionGrowsByAppendAndIsReplacedBySetN)
{
    int dim = 0;
    // Writing at index 1 of a one-value list appends, and index 2 then appends again, giving 3
    // values.
    ASSERT_EQ(suite->propSetString(h, "OfxImageEffectPropSupportedContexts", 1, "B"), kOfxStatOK);
    ASSERT_EQ(suite->propSetString(h, "OfxImageEffectPropSupportedContexts", 2, "C"), kOfxStatOK);
    ASSERT_EQ(suite->propGetDimension(h, "OfxImageEffectPropSupportedContexts", &dim), kOfxStatOK);
    EXPECT_EQ(dim, 3);
    EXPECT_EQ(set.strings("OfxImageEffectPropSupportedContexts"), (std::vector<std::string>{"A", "B", "C"}));

    const char* two[] = {"X", "Y"};
    // SetN replaces the whole list, so the 3 values become 2.
    ASSERT_EQ(suite->propSetStringN(h, "OfxImageEffectPropSupportedContexts", 2, two), kOfxStatOK);
    suite->propGetDimension(h, "OfxImageEffectPropSupportedContexts", &dim);
    EXPECT_EQ(dim, 2);

    // A fixed dimension never changes, whatever is written.
    const int one[] = {7};
    // Only index 0 is overwritten; the other three values stay.
    ASSERT_EQ(suite->propSetIntN(h, "OfxImagePropBounds", 1, one), kOfxStatOK);
    suite->propGetDimension(h, "OfxImagePropBounds", &dim);
    EXPECT_EQ(dim, 4);
    EXPECT_EQ(set.ints("OfxImagePropBounds"), (std::vector<int>{7, 2, 3, 4}));
}

TEST_F(PropertySuiteTest, ResetRestoresTheDefaultOfEveryDimension)
{
    // Both render scale values and a second supported context are changed before the resets.
    suite->propSetDouble(h, "OfxImageEffectPropRenderScale", 0, 0.5);
    suite->propSetDouble(h, "OfxImageEffectPropRenderScale", 1, 0.25);
    suite->propSetString(h, "OfxImageEffectPropSupportedContexts", 1, "B");
    ASSERT_EQ(suite->propReset(h, "OfxImageEffectPropRenderScale"), kOfxStatOK);
    ASSERT_EQ(suite->propReset(h, "OfxImageEffectPropSupportedContexts"), kOfxStatOK);
    EXPECT_EQ(set.doubles("OfxImageEffectPropRenderScale"), (std::vector<double>{1.0, 1.0}));
    // Reset shrinks the variable list back to its single default value as well as restoring the
    // value itself.
    EXPECT_EQ(set.strings("OfxImageEffectPropSupportedContexts"), (std::vector<std::string>{"A"}));
}

TEST_F(PropertySuiteTest, StringsAreCopiedInAndStayReadable)
{
    std::string text = "OfxImageEffectContextFilter";
    suite->propSetString(h, "OfxImageEffectPropSupportedContexts", 0, text.c_str());
    text.assign(text.size(), '#'); // the caller's buffer changes; the property must not
    char* out = nullptr;
    ASSERT_EQ(suite->propGetString(h, "OfxImageEffectPropSupportedContexts", 0, &out), kOfxStatOK);
    EXPECT_STREQ(out, "OfxImageEffectContextFilter");
    int dummy = 0;
    // The pointer returned by propGetString must stay readable across a later suite call.
    suite->propGetDimension(h, "OfxImagePropBounds", &dummy); // another call on a different property
    EXPECT_STREQ(out, "OfxImageEffectContextFilter");
}

TEST_F(PropertySuiteTest, WrittenNamesAreTrackedSeparatelyFromHostDefaults)
{
    // A value added when the set was built does not count as written; only a suite write does.
    EXPECT_FALSE(set.wasWritten("OfxPropTime"));
    suite->propSetDouble(h, "OfxPropTime", 0, 3.0);
    EXPECT_TRUE(set.wasWritten("OfxPropTime"));
    int i = 0;
    // The get fails on a name the set lacks, and that name is logged among the set's unknown
    // requests.
    suite->propGetInt(h, "OfxImageClipPropRoI_Source", 0, &i);
    EXPECT_EQ(set.unknownRequests(), std::vector<std::string>{"OfxImageClipPropRoI_Source"});
}

TEST(HostPropertiesTest, DescribeTheHostAsConfigured)
{
    ofxhost::HostOptions options;
    // Only OpenCL is turned off; CUDA and overlays keep the options' defaults, seen below as
    // "true" and 1.
    options.openCLRender = false;
    options.contexts = {"OfxImageEffectContextFilter"};
    ofxhost::Host host(options);
    PropertySet& p = host.properties();
    EXPECT_EQ(p.string("OfxPropType"), "OfxTypeImageEffectHost");
    EXPECT_FALSE(p.string("OfxPropName").empty());
    EXPECT_FALSE(p.string("OfxPropLabel").empty());
    EXPECT_EQ(p.strings("OfxImageEffectPropSupportedContexts"), options.contexts);
    EXPECT_EQ(p.strings("OfxImageEffectPropSupportedPixelDepths"),
              (std::vector<std::string>{"OfxBitDepthByte", "OfxBitDepthShort", "OfxBitDepthFloat"}));
    // GPU capabilities are strings, never ints.
    EXPECT_EQ(p.string("OfxImageEffectPropOpenCLRenderSupported"), "false");
    EXPECT_EQ(p.string("OfxImageEffectPropCudaRenderSupported"), "true");
    EXPECT_EQ(p.intValue("OfxImageEffectPropSupportsOverlays"), 1);
    EXPECT_EQ(p.dimension("OfxParamHostPropPageRowColumnCount"), 2);
    // The OfxHost struct given to plug-ins carries the handle of this same property set.
    EXPECT_EQ(host.ofxHost()->host, p.handle());
}

TEST(HostSuitesTest, FetchSuiteServesKnownSuitesAndRefusesOthers)
{
    ofxhost::HostOptions options;
    // Withholding hides a suite the host otherwise serves.
    options.withheldSuites = {"OfxTimeLineSuite"};
    ofxhost::Host host(options);
    OfxHost* h = host.ofxHost();
    // Both versions 1 and 2 of the message and progress suites are served.
    for (auto [name, version] : {std::pair{"OfxPropertySuite", 1},
                                 {"OfxImageEffectSuite", 1},
                                 {"OfxParameterSuite", 1},
                                 {"OfxMemorySuite", 1},
                                 {"OfxMultiThreadSuite", 1},
                                 {"OfxMessageSuite", 1},
                                 {"OfxMessageSuite", 2},
                                 {"OfxProgressSuite", 1},
                                 {"OfxProgressSuite", 2},
                                 {"OfxInteractSuite", 1}})
        EXPECT_NE(h->fetchSuite(h->host, name, version), nullptr) << name << " " << version;
    // A known name at an unserved version is refused like an unknown name, and so are a withheld
    // suite and a null host handle.
    EXPECT_EQ(h->fetchSuite(h->host, "OfxPropertySuite", 2), nullptr);
    EXPECT_EQ(h->fetchSuite(h->host, "NoSuchSuite", 1), nullptr);
    EXPECT_EQ(h->fetchSuite(h->host, "OfxTimeLineSuite", 1), nullptr);
    EXPECT_EQ(h->fetchSuite(nullptr, "OfxPropertySuite", 1), nullptr);
    // The same pointer every time.
    EXPECT_EQ(h->fetchSuite(h->host, "OfxPropertySuite", 1), h->fetchSuite(h->host, "OfxPropertySuite", 1));
}

TEST(MemorySuiteTest, AllocatesAlignedBlocksAndRefusesForeignPointers)
{
    ofxhost::Host host;
    auto* mem = static_cast<const OfxMemorySuiteV1*>(host.fetchSuite("OfxMemorySuite", 1));
    void* block = nullptr;
    ASSERT_EQ(mem->memoryAlloc(nullptr, 1000, &block), kOfxStatOK);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    // Writing all 1000 bytes shows the whole block is usable.
    std::memset(block, 0xab, 1000);
    int local = 0;
    // A pointer the suite never allocated is refused.
    EXPECT_EQ(mem->memoryFree(&local), kOfxStatErrBadHandle);
    EXPECT_EQ(mem->memoryFree(block), kOfxStatOK);
    EXPECT_EQ(mem->memoryFree(block), kOfxStatErrBadHandle); // a second free is refused, not a double free
}

TEST(MessageSuiteTest, RecordsFormattedMessagesAndAnswersQuestions)
{
    ofxhost::Host host;
    // Every question message is answered with this status.
    host.setQuestionReply(kOfxStatReplyNo);
    auto* msg = static_cast<const OfxMessageSuiteV2*>(host.fetchSuite("OfxMessageSuite", 2));
    // The text is built printf-style from the trailing arguments: "value %d of %s: %.2f" with 3,
    // "x" and 0.5 gives "value 3 of x: 0.50".
    EXPECT_EQ(msg->message(nullptr, "OfxMessageError", "id.1", "value %d of %s: %.2f", 3, "x", 0.5), kOfxStatOK);
    EXPECT_EQ(msg->message(nullptr, "OfxMessageQuestion", nullptr, "sure?"), kOfxStatReplyNo);
    const auto messages = host.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, "OfxMessageError");
    EXPECT_EQ(messages[0].id, "id.1");
    EXPECT_EQ(messages[0].text, "value 3 of x: 0.50");
    // A null id is recorded as an empty string.
    EXPECT_EQ(messages[1].id, "");
    int local = 0;
    // A pointer to a local is not a handle the host made, so it is refused.
    EXPECT_EQ(msg->setPersistentMessage(&local, "OfxMessageWarning", "", "x"), kOfxStatErrBadHandle);
}

} // namespace
