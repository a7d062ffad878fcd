/*
 * Checks the image and clip wrappers against property sets filled the way a host fills them.
 * PixelAddress runs a table of memory layouts through getPixelAddress. The other tests cover how
 * properties map to enums, how handles are released and how OpenCL images are handled. The clip
 * tests use makeInstance and the fake clip's makeImage, getImageStatus and rodStatus hooks to show
 * how host statuses become results or exceptions. Plain images are built straight from
 * fake::Props, so only the clip tests fetch anything through the host.
 */
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "Fixture.h"
#include "ofx/Clip.h"
#include "ofx/Image.h"

namespace {

// Fills an image property set the way a host does.
void describeImage(fake::Props &p, const char *depth, const char *components, OfxRectI bounds, int rowBytes, void *data,
                   const char *premult = kOfxImagePreMultiplied) {
  p.setString(kOfxImageEffectPropPixelDepth, {depth});
  p.setString(kOfxImageEffectPropComponents, {components});
  p.setString(kOfxImageEffectPropPreMultiplication, {premult});
  p.setInt(kOfxImagePropBounds, {bounds.x1, bounds.y1, bounds.x2, bounds.y2});
  p.setInt(kOfxImagePropRegionOfDefinition, {bounds.x1, bounds.y1, bounds.x2, bounds.y2});
  p.setInt(kOfxImagePropRowBytes, {rowBytes});
  p.setPointer(kOfxImagePropData, {data});
  p.setDouble(kOfxImagePropPixelAspectRatio, {1.0});
  p.setString(kOfxImagePropField, {kOfxImageFieldNone});
  p.setString(kOfxImagePropUniqueIdentifier, {"img-1"});
  // The two render scale entries differ, so a test reading y gets 0.25 and cannot pass by reading
  // x by mistake.
  p.setDouble(kOfxImageEffectPropRenderScale, {0.5, 0.25});
}

struct AddressCase {
  const char *what;
  const char *depth;
  const char *components;
  OfxRectI bounds;
  // Signed: a negative value describes rows stored top-down, stepping backwards through memory
  // from the data pointer.
  int rowBytes;
  std::ptrdiff_t dataOffset;  // where in the buffer the data pointer (bottom-left pixel) sits
  int x, y;
  std::ptrdiff_t expected;  // byte offset from the buffer start, or -1 for no address
};

class PixelAddress : public LoadedPlugin, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(PixelAddress, FollowsBoundsRowBytesAndPixelSize) {
  const AddressCase c = GetParam();
  // 4096 bytes is larger than every case's highest offset, so all expected addresses lie inside
  // this one buffer.
  std::vector<unsigned char> buffer(4096);
  fake::Props props;
  describeImage(props, c.depth, c.components, c.bounds, c.rowBytes, buffer.data() + c.dataOffset);
  OFX::Image image(props.handle());
  void *address = image.getPixelAddress(c.x, c.y);
  // A negative expectation means the wrapper must refuse the coordinate and not compute an address
  // at all.
  if (c.expected < 0) {
    EXPECT_EQ(address, nullptr) << c.what;
  } else {
    EXPECT_EQ(address, buffer.data() + c.expected) << c.what;
  }
}

// Pixel size is component count times component size: float RGBA 16, half RGBA 8, short RGB 6,
// byte alpha 1. An address is data + (y - y1) * rowBytes + (x - x1) * pixelBytes, with x1 and y1
// inside the bounds and x2 and y2 outside. For (13, 22) in float bounds starting at (10, 20): 2 *
// 64 + 3 * 16 = 176. Top-down, data sits 48 bytes in, so (1, 2) gives 48 - 48 + 6 = 6. Padded
// alpha packs 5 one-byte pixels into 8-byte rows, so (-3, -4) gives 8 + 2 = 10.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PixelAddress,
    ::testing::Values(
        AddressCase{
            "float RGBA bottom-left", kOfxBitDepthFloat, kOfxImageComponentRGBA, {10, 20, 14, 23}, 64, 0, 10, 20, 0},
        AddressCase{"float RGBA top-right",
                    kOfxBitDepthFloat,
                    kOfxImageComponentRGBA,
                    {10, 20, 14, 23},
                    64,
                    0,
                    13,
                    22,
                    2 * 64 + 3 * 16},
        AddressCase{
            "x at x2 is outside", kOfxBitDepthFloat, kOfxImageComponentRGBA, {10, 20, 14, 23}, 64, 0, 14, 20, -1},
        AddressCase{
            "y at y2 is outside", kOfxBitDepthFloat, kOfxImageComponentRGBA, {10, 20, 14, 23}, 64, 0, 10, 23, -1},
        AddressCase{
            "left of x1 is outside", kOfxBitDepthFloat, kOfxImageComponentRGBA, {10, 20, 14, 23}, 64, 0, 9, 21, -1},
        AddressCase{
            "below y1 is outside", kOfxBitDepthFloat, kOfxImageComponentRGBA, {10, 20, 14, 23}, 64, 0, 11, 19, -1},
        AddressCase{"byte alpha with padded rows",
                    kOfxBitDepthByte,
                    kOfxImageComponentAlpha,
                    {-5, -5, 0, 0},
                    8,
                    0,
                    -3,
                    -4,
                    8 + 2},
        AddressCase{
            "short RGB stored top-down", kOfxBitDepthShort, kOfxImageComponentRGB, {0, 0, 4, 3}, -24, 48, 1, 2, 6},
        AddressCase{"half RGBA", kOfxBitDepthHalf, kOfxImageComponentRGBA, {0, 0, 10, 10}, 80, 0, 2, 1, 80 + 16},
        AddressCase{"unknown depth has no addresses",
                    "OfxBitDepthStrange",
                    kOfxImageComponentRGBA,
                    {0, 0, 10, 10},
                    40,
                    0,
                    0,
                    0,
                    -1},
        AddressCase{"unknown components have no addresses",
                    kOfxBitDepthFloat,
                    "OfxImageComponentYUVA",
                    {0, 0, 10, 10},
                    40,
                    0,
                    0,
                    0,
                    -1}));

using ImageTest = LoadedPlugin;

TEST_F(ImageTest, ReportsItsPropertiesAsEnums) {
  float pixel[4] = {};
  fake::Props props;
  describeImage(props, kOfxBitDepthShort, kOfxImageComponentRGB, {1, 2, 3, 4}, 12, pixel, kOfxImageUnPreMultiplied);
  // Replaces the default field value so that getField has something other than the default to
  // report.
  props.setString(kOfxImagePropField, {kOfxImageFieldUpper});
  OFX::Image image(props.handle());
  // Short depth maps to the unsigned 16-bit enum; three components at two bytes each give a count
  // of 3 and 6 bytes per pixel.
  EXPECT_EQ(image.getPixelDepth(), OFX::eBitDepthUShort);
  EXPECT_EQ(image.getPixelComponents(), OFX::ePixelComponentRGB);
  EXPECT_EQ(image.getPixelComponentCount(), 3);
  EXPECT_EQ(image.getPixelBytes(), 6);
  EXPECT_EQ(image.getPreMultiplication(), OFX::eImageUnPreMultiplied);
  EXPECT_EQ(image.getField(), OFX::eFieldUpper);
  EXPECT_EQ(image.getUniqueIdentifier(), "img-1");
  EXPECT_EQ(image.getRenderScale().y, 0.25);
  EXPECT_EQ(image.getBounds().x2, 3);
  EXPECT_EQ(image.getPixelData(), pixel);
}

// An image handed out by the host goes back exactly once, also when the wrapper refuses it.
TEST_F(ImageTest, ReleasesTheHandleOnceWhateverHappens) {
  float pixel[4] = {};
  fake::Props good, badPremult, noData;
  describeImage(good, kOfxBitDepthFloat, kOfxImageComponentRGBA, {0, 0, 1, 1}, 16, pixel);
  // This premultiplication string matches none of the known values, so the constructor rejects it
  // with std::invalid_argument.
  describeImage(badPremult, kOfxBitDepthFloat, kOfxImageComponentRGBA, {0, 0, 1, 1}, 16, pixel,
                "OfxImagePremultiplied");
  describeImage(noData, kOfxBitDepthFloat, kOfxImageComponentRGBA, {0, 0, 1, 1}, 16, pixel);
  // With neither a data pointer nor an OpenCL image, construction fails as a property the host
  // does not know.
  noData.erase(kOfxImagePropData);

  { OFX::Image image(good.handle()); }
  EXPECT_THROW(OFX::Image image(badPremult.handle()), std::invalid_argument);
  EXPECT_THROW(OFX::Image image(noData.handle()), OFX::Exception::PropertyUnknownToHost);
  // Each handle appears once and in construction order, so the two constructors that threw still
  // released theirs before the exception left.
  EXPECT_EQ(host->released, (std::vector<OfxPropertySetHandle>{good.handle(), badPremult.handle(), noData.handle()}));
}

TEST_F(ImageTest, OpenCLImagesNeedNoDataPointer) {
  int clImage = 0;
  fake::Props props;
  describeImage(props, kOfxBitDepthFloat, kOfxImageComponentRGBA, {0, 0, 1, 1}, 16, nullptr);
  // The data pointer is removed altogether, yet construction still succeeds because an OpenCL
  // image is present.
  props.erase(kOfxImagePropData);
  props.setPointer(kOfxImageEffectPropOpenCLImage, {&clImage});
  OFX::Image image(props.handle());
  EXPECT_EQ(image.getOpenCLImage(), &clImage);
  // With no CPU data there is no pixel address, even for an in-bounds coordinate.
  EXPECT_EQ(image.getPixelAddress(0, 0), nullptr);
}

TEST_F(ImageTest, ClipFetchMapsHostAnswers) {
  fake::Effect &inst = makeInstance();
  OFX::ImageEffect *effect = OFX::ImageEffect::fromHandle(fake::FakeHost::handle(inst));
  ASSERT_NE(effect, nullptr);
  fake::Clip &source = inst.clips["Source"];
  OFX::Clip *clip = effect->fetchClip("Source");

  // While makeImage is empty the fake clip gives no image and answers with getImageStatus. This
  // lets each status be mapped in turn: a plain failure becomes a null image and a memory error
  // becomes std::bad_alloc.
  source.getImageStatus = kOfxStatFailed;
  EXPECT_EQ(clip->fetchImage(1.0), nullptr);
  source.getImageStatus = kOfxStatErrMemory;
  EXPECT_THROW(clip->fetchImage(1.0), std::bad_alloc);

  float pixel[4] = {};
  fake::Image &img = host->newImage();
  describeImage(img.props, kOfxBitDepthFloat, kOfxImageComponentRGBA, {0, 0, 1, 1}, 16, pixel);
  // Once makeImage returns an image the fetch succeeds, even though getImageStatus still holds the
  // memory error.
  source.makeImage = [&] { return &img; };
  std::unique_ptr<OFX::Image> fetched(clip->fetchImage(1.0));
  ASSERT_NE(fetched, nullptr);
  EXPECT_EQ(fetched->getPixelAddress(0, 0), pixel);
  // Deleting the wrapper hands the image back to the host exactly once.
  fetched.reset();
  EXPECT_EQ(host->releasedImages, 1);
}

TEST_F(ImageTest, ClipRegionOfDefinitionFailureIsNotSwallowed) {
  fake::Effect &inst = makeInstance();
  OFX::Clip *clip = OFX::ImageEffect::fromHandle(fake::FakeHost::handle(inst))->fetchClip("Source");
  // The fake clip answers from rod and rodStatus at call time, so each change affects the very
  // next query.
  inst.clips["Source"].rod = {0, 0, 1920, 1080};
  EXPECT_EQ(clip->getRegionOfDefinition(3.0).x2, 1920);
  // A failed status must come out as OFX::Exception::Suite carrying that status; FAIL() catches
  // the case where nothing is thrown.
  inst.clips["Source"].rodStatus = kOfxStatFailed;
  try {
    clip->getRegionOfDefinition(3.0);
    FAIL();
  } catch (const OFX::Exception::Suite &e) {
    EXPECT_EQ(e.status(), kOfxStatFailed);
  }
}

TEST_F(ImageTest, ClipReadsItsFormatAndConnection) {
  fake::Effect &inst = makeInstance();
  fake::Props &p = inst.clips["Matte"].props;
  p.setString(kOfxImageEffectPropPixelDepth, {kOfxBitDepthNone});
  p.setString(kOfxImageEffectPropComponents, {kOfxImageComponentNone});
  p.setInt(kOfxImageClipPropConnected, {0});
  OFX::Clip *clip = OFX::ImageEffect::fromHandle(fake::FakeHost::handle(inst))->fetchClip("Matte");
  EXPECT_FALSE(clip->isConnected());
  EXPECT_EQ(clip->getPixelDepth(), OFX::eBitDepthNone);
  // No components gives a count of zero.
  EXPECT_EQ(clip->getPixelComponentCount(), 0);
  // The clip reads its properties on every call rather than once at fetch, so changing them after
  // fetchClip changes the answers.
  p.setString(kOfxImageEffectPropPixelDepth, {kOfxBitDepthHalf});
  p.setString(kOfxImageEffectPropComponents, {kOfxImageComponentAlpha});
  p.setInt(kOfxImageClipPropConnected, {1});
  EXPECT_TRUE(clip->isConnected());
  EXPECT_EQ(clip->getPixelDepth(), OFX::eBitDepthHalf);
  EXPECT_EQ(clip->getPixelComponents(), OFX::ePixelComponentAlpha);
  EXPECT_DOUBLE_EQ(clip->getPixelAspectRatio(), 1.0);  // the host gives none
}

}  // namespace
