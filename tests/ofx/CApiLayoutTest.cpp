// The C declarations must match the binary layout real hosts use.
#include <gtest/gtest.h>

#include <cstddef>

#include "ofx/c/OfxApi.h"

namespace {

// On 64-bit targets the plug-in record is 48 bytes. When pointers are not 8 bytes, the left
// operand makes every assert in this group pass trivially, so only 64-bit layouts are pinned.
static_assert(sizeof(void *) != 8 || sizeof(OfxPlugin) == 48, "plug-in record is 48 bytes on 64-bit targets");
// The identifier pointer starts at byte 16, so whatever precedes it takes exactly two 8-byte
// slots.
static_assert(sizeof(void *) != 8 || offsetof(OfxPlugin, pluginIdentifier) == 16);
// The two version numbers share one 8-byte slot: major at 24 and minor at 28. A wider type or
// padding between them would push setHost past 32.
static_assert(sizeof(void *) != 8 || offsetof(OfxPlugin, pluginVersionMajor) == 24);
static_assert(sizeof(void *) != 8 || offsetof(OfxPlugin, pluginVersionMinor) == 28);
// setHost at 32 and mainEntry at 40, each 8 bytes wide, end the record at 48. That agrees with the
// size assert above.
static_assert(sizeof(void *) != 8 || offsetof(OfxPlugin, setHost) == 32);
static_assert(sizeof(void *) != 8 || offsetof(OfxPlugin, mainEntry) == 40);
static_assert(sizeof(void *) != 8 || sizeof(OfxHost) == 16);
// These hold no pointers, so they are checked on every target. Four ints make 16, four doubles
// make 32, and two doubles make 16.
static_assert(sizeof(OfxRectI) == 16 && sizeof(OfxRectD) == 32 && sizeof(OfxPointD) == 16);
// The colour structs must carry no padding: three bytes make 3, three shorts make 6, and four
// doubles make 32.
static_assert(sizeof(OfxRGBColourB) == 3 && sizeof(OfxRGBColourS) == 6 && sizeof(OfxRGBAColourD) == 32);

// One row of the table: a label for failure messages, the measured sizeof, and the slot count the
// standard suite has.
struct SuiteSize {
  const char *suite;
  std::size_t bytes;
  std::size_t slots;
};

class SuiteSlotCount : public ::testing::TestWithParam<SuiteSize> {};

// Every slot is one function pointer, so a missing or extra slot shows in the size.
TEST_P(SuiteSlotCount, MatchesTheStandardSlotCount) {
  // For example, the property suite's 18 slots times an 8-byte function pointer must measure 144
  // bytes on a 64-bit target.
  EXPECT_EQ(GetParam().bytes, GetParam().slots * sizeof(void (*)())) << GetParam().suite;
}

INSTANTIATE_TEST_SUITE_P(AllSuites, SuiteSlotCount,
                         ::testing::Values(SuiteSize{"property", sizeof(OfxPropertySuiteV1), 18},
                                           SuiteSize{"image effect", sizeof(OfxImageEffectSuiteV1), 13},
                                           SuiteSize{"parameter", sizeof(OfxParameterSuiteV1), 18},
                                           SuiteSize{"memory", sizeof(OfxMemorySuiteV1), 2},
                                           SuiteSize{"multithread", sizeof(OfxMultiThreadSuiteV1), 9},
                                           SuiteSize{"message v1", sizeof(OfxMessageSuiteV1), 1},
                                           SuiteSize{"message v2", sizeof(OfxMessageSuiteV2), 3},
                                           SuiteSize{"interact", sizeof(OfxInteractSuiteV1), 3},
                                           SuiteSize{"progress v1", sizeof(OfxProgressSuiteV1), 3},
                                           SuiteSize{"progress v2", sizeof(OfxProgressSuiteV2), 3},
                                           SuiteSize{"timeline", sizeof(OfxTimeLineSuiteV1), 3},
                                           SuiteSize{"opengl render", sizeof(OfxImageEffectOpenGLRenderSuiteV1), 3}));

// Slot positions that real hosts index into; a swap would call the wrong function.
TEST(SuiteSlotOrder, KeySlotsSitAtTheirStandardOffsets) {
  // Suites hold only function pointers, so an offset divided by this size gives the zero-based
  // slot index.
  const std::size_t slot = sizeof(void (*)());
  // Offset 9 slots means propGetString is the tenth entry of the property suite.
  EXPECT_EQ(offsetof(OfxPropertySuiteV1, propGetString), 9 * slot);
  EXPECT_EQ(offsetof(OfxPropertySuiteV1, propGetDimension), 17 * slot);
  EXPECT_EQ(offsetof(OfxImageEffectSuiteV1, clipGetImage), 5 * slot);
  EXPECT_EQ(offsetof(OfxImageEffectSuiteV1, abort), 8 * slot);
  EXPECT_EQ(offsetof(OfxParameterSuiteV1, paramGetValueAtTime), 5 * slot);
  EXPECT_EQ(offsetof(OfxParameterSuiteV1, paramEditEnd), 17 * slot);
  EXPECT_EQ(offsetof(OfxMultiThreadSuiteV1, mutexUnLock), 7 * slot);
  EXPECT_EQ(offsetof(OfxInteractSuiteV1, interactGetPropertySet), 2 * slot);
}

// Strings that do not follow the usual "macro name minus k" rule.
TEST(IrregularNames, CarryTheirExactStrings) {
  // Here the macro name says SupportsMultipleClipDepths, but the string drops "Supports". The
  // literal must be used wherever the exact string matters.
  EXPECT_STREQ(kOfxImageEffectPropSupportsMultipleClipDepths, "OfxImageEffectPropMultipleClipDepths");
  EXPECT_STREQ(kOfxImageEffectPropProjectPixelAspectRatio, "OfxImageEffectPropPixelAspectRatio");
  EXPECT_STREQ(kOfxParamPropCustomInterpCallbackV1, "OfxParamPropCustomCallbackV1");
  // These strings keep the leading "k" that other property strings drop.
  EXPECT_STREQ(kOfxParamPropUseHostOverlayHandle, "kOfxParamPropUseHostOverlayHandle");
  EXPECT_STREQ(kOfxPropKeySym, "kOfxPropKeySym");
  EXPECT_STREQ(kOfxPropKeyString, "kOfxPropKeyString");
  EXPECT_STREQ(kOfxActionOpenGLContextDetached, "kOfxActionOpenGLContextDetached");
  EXPECT_STREQ(kOfxImageFieldNone, "OfxFieldNone");
  EXPECT_STREQ(kOfxImagePreMultiplied, "OfxImageAlphaPremultiplied");
  EXPECT_STREQ(kOfxImageUnPreMultiplied, "OfxImageAlphaUnPremultiplied");
  EXPECT_STREQ(kOfxImageClipPropRoI_, "OfxImageClipPropRoI_");
  EXPECT_STREQ(kOfxImageEffectHostPropNativeOriginBottomLeft, "kOfxImageEffectHostPropNativeOriginBottomLeft");
}

}  // namespace
