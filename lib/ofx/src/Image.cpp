/*
 * Wraps a host image's property set: the ImageBase constructor reads its format, geometry, field
 * and identity once into fields, Image adds the pixel pointer or OpenCL image, and getPixelAddress
 * turns a coordinate into a byte address from bounds, row bytes and bytes per pixel. Strings the
 * layer cannot map become custom or default values instead of errors, so an odd format shows up as
 * zero bytes per pixel and null addresses. The image is handed back to the host by the ImageBase
 * destructor, or by its constructor when reading fails part way.
 */
#include "ofx/Image.h"

#include <cstddef>
#include <stdexcept>

#include "ofx/Suites.h"

namespace OFX {

namespace {

// Unknown depth strings map to eBitDepthCustom instead of letting invalid_argument escape, so
// bytesPerSample later yields 0 for them.
BitDepthEnum depthOrCustom(const std::string &s) {
  try {
    return mapBitDepthStringToEnum(s);
  } catch (const std::invalid_argument &) {
    return eBitDepthCustom;
  }
}

PixelComponentEnum componentsOrCustom(const std::string &s) {
  try {
    return mapPixelComponentStringToEnum(s);
  } catch (const std::invalid_argument &) {
    return ePixelComponentCustom;
  }
}

OfxRectI readRect(const PropertySet &props, const char *name) {
  return OfxRectI{props.propGetInt(name, 0), props.propGetInt(name, 1), props.propGetInt(name, 2),
                  props.propGetInt(name, 3)};
}

}  // namespace

// Size of one channel sample; custom or unknown depths give 0, which makes pixelBytes_ 0 and
// getPixelAddress return null.
int bytesPerSample(BitDepthEnum depth) {
  switch (depth) {
    case eBitDepthUByte: return 1;
    case eBitDepthUShort:
    case eBitDepthHalf: return 2;
    case eBitDepthFloat: return 4;
    default: return 0;
  }
}

// Channels per pixel; custom components give 0. For RGBA float, pixelBytes_ becomes 4 * 4 = 16.
int componentCount(PixelComponentEnum components) {
  switch (components) {
    case ePixelComponentRGBA: return 4;
    case ePixelComponentRGB: return 3;
    case ePixelComponentAlpha: return 1;
    default: return 0;
  }
}

ImageBase::ImageBase(OfxPropertySetHandle props) : imageProps_(props) {
  // A destructor does not run for a half-built object, so a refused image is handed back here.
  try {
    pixelComponentsString_ = imageProps_.propGetString(kOfxImageEffectPropComponents);
    pixelComponents_ = componentsOrCustom(pixelComponentsString_);
    pixelComponentCount_ = componentCount(pixelComponents_);
    // Read tolerantly: a host that omits it gets null pixel addresses rather than a failed action.
    rowBytes_ = imageProps_.propGetInt(kOfxImagePropRowBytes, 0, false);
    pixelDepth_ = depthOrCustom(imageProps_.propGetString(kOfxImageEffectPropPixelDepth));
    pixelBytes_ = pixelComponentCount_ * bytesPerSample(pixelDepth_);
    preMultiplication_ =
        mapPreMultiplicationStringToEnum(imageProps_.propGetString(kOfxImageEffectPropPreMultiplication));
    regionOfDefinition_ = readRect(imageProps_, kOfxImagePropRegionOfDefinition);
    bounds_ = readRect(imageProps_, kOfxImagePropBounds);
    pixelAspectRatio_ = imageProps_.propGetDouble(kOfxImagePropPixelAspectRatio);
    const std::string field = imageProps_.propGetString(kOfxImagePropField);
    try {
      field_ = mapFieldStringToEnum(field);
    } catch (const std::invalid_argument &) {
      field_ = eFieldNone;  // an unknown field value is not worth failing a render for
    }
    uniqueID_ = imageProps_.propGetString(kOfxImagePropUniqueIdentifier);
    renderScale_.x = imageProps_.propGetDouble(kOfxImageEffectPropRenderScale, 0);
    renderScale_.y = imageProps_.propGetDouble(kOfxImageEffectPropRenderScale, 1);
  } catch (...) {
    // Release the image the host handed over, then rethrow the original exception unchanged.
    if (Private::gEffectSuite != nullptr && props != nullptr) Private::gEffectSuite->clipReleaseImage(props);
    throw;
  }
}

ImageBase::~ImageBase() {
  if (Private::gEffectSuite != nullptr && imageProps_.propSetHandle() != nullptr)
    Private::gEffectSuite->clipReleaseImage(imageProps_.propSetHandle());
}

Image::Image(OfxPropertySetHandle props) : ImageBase(props) {
  openCLImage_ = imageProps_.propGetPointer(kOfxImageEffectPropOpenCLImage, 0, false);
  // Without an OpenCL image the data pointer is read strictly; if that throws, ImageBase is
  // already fully built, so its destructor still releases the image. With an OpenCL image the data
  // pointer may be absent.
  if (openCLImage_ == nullptr)
    pixelData_ = imageProps_.propGetPointer(kOfxImagePropData);
  else
    pixelData_ = imageProps_.propGetPointer(kOfxImagePropData, 0, false);
}

void *Image::getPixelAddress(int x, int y) const {
  if (pixelData_ == nullptr || pixelBytes_ == 0) return nullptr;
  // Bounds are half-open: x == bounds_.x2 or y == bounds_.y2 gives null.
  if (x < bounds_.x1 || x >= bounds_.x2 || y < bounds_.y1 || y >= bounds_.y2) return nullptr;
  // Offsets in pointer-sized signed arithmetic: row bytes may be negative and rows many.
  const std::ptrdiff_t rowOffset = (static_cast<std::ptrdiff_t>(y) - bounds_.y1) * rowBytes_;
  // Example: bounds_ x1=10, y1=20, rowBytes_=6400, pixelBytes_=16; pixel (12, 21) lies 1*6400 +
  // 2*16 = 6432 bytes past pixelData_, which is pixel (x1, y1).
  const std::ptrdiff_t colOffset = (static_cast<std::ptrdiff_t>(x) - bounds_.x1) * pixelBytes_;
  return static_cast<unsigned char *>(pixelData_) + rowOffset + colOffset;
}

}  // namespace OFX
