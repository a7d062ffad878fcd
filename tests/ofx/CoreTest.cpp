/*
 * Checks the support library's status and naming helpers. Success and reply statuses must pass
 * through throwSuiteStatusException, a memory error must become std::bad_alloc, and other errors
 * must become OFX::Exception::Suite carrying their status. The file also checks status-to-name
 * lookup, the exception raised for a missing host suite, the fixed numbering of public enums, and
 * that string-to-enum maps round-trip and reject unknown strings.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "ofx/Core.h"

namespace {

// The reaction expected from throwSuiteStatusException for one status.
enum class Outcome { Returns, BadAlloc, Suite };

struct StatusCase {
  OfxStatus status;
  Outcome outcome;
};

class ThrowSuiteStatus : public ::testing::TestWithParam<StatusCase> {};

// Each case has one branch, so a case that needs an exception fails if the call returns normally.
TEST_P(ThrowSuiteStatus, ThrowsOnlyForErrors) {
  const StatusCase c = GetParam();
  switch (c.outcome) {
    case Outcome::Returns: EXPECT_NO_THROW(OFX::throwSuiteStatusException(c.status)); break;
    case Outcome::BadAlloc: EXPECT_THROW(OFX::throwSuiteStatusException(c.status), std::bad_alloc); break;
    case Outcome::Suite:
      try {
        OFX::throwSuiteStatusException(c.status);
        // This line is reached only when the call did not throw. Any exception other than Suite
        // escapes the catch and also fails the test.
        FAIL() << "no exception for status " << c.status;
      } catch (const OFX::Exception::Suite &e) {
        // The exception must carry the very status that was passed in, not a generic failure.
        EXPECT_EQ(e.status(), c.status);
      }
      break;
  }
}

// The three reply statuses count as non-errors alongside kOfxStatOK. Every other listed status,
// including the GPU failure, throws.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ThrowSuiteStatus,
    ::testing::Values(StatusCase{kOfxStatOK, Outcome::Returns}, StatusCase{kOfxStatReplyYes, Outcome::Returns},
                      StatusCase{kOfxStatReplyNo, Outcome::Returns}, StatusCase{kOfxStatReplyDefault, Outcome::Returns},
                      StatusCase{kOfxStatErrMemory, Outcome::BadAlloc}, StatusCase{kOfxStatFailed, Outcome::Suite},
                      StatusCase{kOfxStatErrUnsupported, Outcome::Suite},
                      StatusCase{kOfxStatErrBadHandle, Outcome::Suite},
                      StatusCase{kOfxStatGPURenderFailed, Outcome::Suite}));

TEST(MapStatusToString, NamesKnownCodesAndFlagsUnknownOnes) {
  EXPECT_STREQ(OFX::mapStatusToString(kOfxStatErrMissingHostFeature), "kOfxStatErrMissingHostFeature");
  EXPECT_STREQ(OFX::mapStatusToString(kOfxStatGPUOutOfMemory), "kOfxStatGPUOutOfMemory");
  // 4242 is not a known status code, so a fixed fallback text comes back instead of a null pointer
  // or a throw.
  EXPECT_STREQ(OFX::mapStatusToString(4242), "unknown status code");
}

TEST(HostMissingSuite, IsAnUnsupportedSuiteStatus) {
  try {
    // The suite name is only for the message. The status is always kOfxStatErrUnsupported.
    OFX::throwHostMissingSuiteException("OfxDrawSuite");
    FAIL();
  } catch (const OFX::Exception::Suite &e) {
    EXPECT_EQ(e.status(), kOfxStatErrUnsupported);
  }
}

// The enum values are part of the interface: plug-ins log and switch on them.
TEST(EnumNumbering, MatchesTheSupportLibraryNumbers) {
  EXPECT_EQ(OFX::eContextPaint, 4);
  EXPECT_EQ(OFX::eBitDepthFloat, 4);
  EXPECT_EQ(OFX::eBitDepthCustom, 5);
  EXPECT_EQ(OFX::ePixelComponentAlpha, 3);
  EXPECT_EQ(OFX::eFieldUpper, 3);
  EXPECT_EQ(OFX::eRenderFullySafe, 2);
}

TEST(NameMaps, RoundTripAndRefuseUnknownStrings) {
  // Every context must map to a string and back to itself.
  for (OFX::ContextEnum c : {OFX::eContextGenerator, OFX::eContextFilter, OFX::eContextTransition, OFX::eContextPaint,
                             OFX::eContextGeneral, OFX::eContextRetimer})
    EXPECT_EQ(OFX::mapContextStringToEnum(OFX::mapContextEnumToString(c)), c);
  EXPECT_EQ(OFX::mapFieldStringToEnum(kOfxImageFieldUpper), OFX::eFieldUpper);
  EXPECT_EQ(OFX::mapPreMultiplicationStringToEnum("OfxImageAlphaPremultiplied"), OFX::eImagePreMultiplied);
  EXPECT_THROW(OFX::mapContextStringToEnum("OfxImageEffectContextBogus"), std::invalid_argument);
  // Only the exact string "OfxImageAlphaPremultiplied" maps. A near miss throws instead of falling
  // back to a default.
  EXPECT_THROW(OFX::mapPreMultiplicationStringToEnum("OfxImagePreMultiplied"), std::invalid_argument);
}

}  // namespace
