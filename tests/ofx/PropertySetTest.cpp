/*
 * Exercises OFX::PropertySet, the typed wrapper over a property-set handle, against fake::Props,
 * which stores values and can be told to fail. Each test wraps props.handle() and then checks
 * indexing and dimensions, and how host status codes map to exception types. It also covers the
 * tolerant mode, where a final false argument returns zero values instead of throwing, the
 * null-handle path, and the process-wide switch for unknown properties.
 */
#include <new>

#include "Fixture.h"
#include "ofx/PropertySet.h"

namespace {

using PropertySetTest = LoadedPlugin;

TEST_F(PropertySetTest, ReadsAndWritesEachTypeByIndex) {
  fake::Props props;
  OFX::PropertySet set(props.handle());
  int dummy = 0;
  // Writing at index 1 of a new property gives it dimension 2, as the check below expects; index 2
  // for s likewise gives dimension 3.
  set.propSetInt("i", 7, 1);
  set.propSetDouble("d", 2.5, 0);
  set.propSetString("s", "hello", 2);
  set.propSetPointer("p", &dummy);
  EXPECT_EQ(set.propGetInt("i", 1), 7);
  EXPECT_EQ(set.propGetDimension("i"), 2);
  EXPECT_DOUBLE_EQ(set.propGetDouble("d"), 2.5);
  EXPECT_EQ(set.propGetString("s", 2), "hello");
  EXPECT_EQ(set.propGetPointer("p"), &dummy);
}

TEST_F(PropertySetTest, AppendingAtTheDimensionBuildsAList) {
  fake::Props props;
  props.setString("list", {});
  OFX::PropertySet set(props.handle());
  // Each write goes to the index equal to the current dimension, so the list grows by one per
  // call: index 0, then 1, then 2.
  for (const char *v : {"a", "b", "c"}) set.propSetString("list", v, set.propGetDimension("list"));
  EXPECT_EQ(set.propGetNString("list"), (std::vector<std::string>{"a", "b", "c"}));
}

struct FailureCase {
  OfxStatus hostStatus;
  // The exception expected for the matching host status; Memory expects the standard
  // std::bad_alloc rather than an OFX type.
  enum { Unknown, Illegal, Memory, Suite } thrown;
};

class PropertyFailure : public PropertySetTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PropertyFailure, ThrowsByHostStatusOrReturnsDefaultsWhenTolerant) {
  fake::Props props;
  props.forceStatus("x", GetParam().hostStatus);
  OFX::PropertySet set(props.handle());
  auto get = [&] { set.propGetInt("x"); };
  switch (GetParam().thrown) {
    case FailureCase::Unknown: EXPECT_THROW(get(), OFX::Exception::PropertyUnknownToHost); break;
    case FailureCase::Illegal: EXPECT_THROW(get(), OFX::Exception::PropertyValueIllegalToHost); break;
    case FailureCase::Memory: EXPECT_THROW(get(), std::bad_alloc); break;
    case FailureCase::Suite: EXPECT_THROW(get(), OFX::Exception::Suite); break;
  }
  // Whatever the status, the tolerant form returns 0, an empty string or nullptr, and a tolerant
  // set does not throw.
  EXPECT_EQ(set.propGetInt("x", 0, false), 0);
  EXPECT_EQ(set.propGetString("x", 0, false), "");
  EXPECT_EQ(set.propGetPointer("x", 0, false), nullptr);
  EXPECT_NO_THROW(set.propSetInt("x", 1, 0, false));
}

// Two statuses map to the unknown-property exception, while both bad index and plain failure fall
// through to the general Suite exception.
INSTANTIATE_TEST_SUITE_P(HostStatuses, PropertyFailure,
                         ::testing::Values(FailureCase{kOfxStatErrUnknown, FailureCase::Unknown},
                                           FailureCase{kOfxStatErrUnsupported, FailureCase::Unknown},
                                           FailureCase{kOfxStatErrValue, FailureCase::Illegal},
                                           FailureCase{kOfxStatErrMemory, FailureCase::Memory},
                                           FailureCase{kOfxStatErrBadIndex, FailureCase::Suite},
                                           FailureCase{kOfxStatFailed, FailureCase::Suite}));

TEST_F(PropertySetTest, ReadingPastTheDimensionFails) {
  fake::Props props;
  props.setInt("pair", {1, 2});
  OFX::PropertySet set(props.handle());
  // pair has dimension 2, so index 2 is one past the end.
  EXPECT_THROW(set.propGetInt("pair", 2), OFX::Exception::Suite);
  EXPECT_EQ(set.propGetInt("pair", 2, false), 0);
}

TEST_F(PropertySetTest, NullHandleIsRefusedWithoutReachingTheHost) {
  OFX::PropertySet set(nullptr);
  try {
    set.propGetInt(kOfxPropTime);
    FAIL();
  } catch (const OFX::Exception::Suite &e) {
    EXPECT_EQ(e.status(), kOfxStatErrBadHandle);
  }
  EXPECT_EQ(set.propGetDouble(kOfxPropTime, 0, false), 0.0);
}

TEST_F(PropertySetTest, UnknownPropertiesCanBeMadeTolerated) {
  fake::Props props;
  OFX::PropertySet set(props.handle());
  // The switch is static and shared by every PropertySet, so it is set back to true before the
  // test ends. EXPECT_NO_THROW does not abort on failure, so the reset still runs.
  OFX::PropertySet::setThrowOnUnsupportedProperties(false);
  EXPECT_NO_THROW(set.propGetInt("nothing"));
  OFX::PropertySet::setThrowOnUnsupportedProperties(true);
  EXPECT_THROW(set.propGetInt("nothing"), OFX::Exception::PropertyUnknownToHost);
}

// The host's string is only valid until the next call; the wrapper must hand back its own copy.
TEST_F(PropertySetTest, StringsAreCopiedOutOfHostStorage) {
  fake::Props props;
  props.setString("s", {"first"});
  OFX::PropertySet set(props.handle());
  const std::string value = set.propGetString("s");
  // The second value is longer, which may make the host replace the storage the first value lived
  // in.
  set.propSetString("s", "second and longer");
  EXPECT_EQ(value, "first");
}

}  // namespace
