// An image fetched from a clip, wrapped from the property set the host returned.
//
//   std::unique_ptr<OFX::Image> img(clip->fetchImage(time));   // null: no image at that time
//   auto *px = static_cast<float *>(img->getPixelAddress(x, y)); // null outside the bounds
//
// Deleting the object hands the image back to the host (clipReleaseImage); never copy it.
#pragma once

#include <string>

#include "ofx/PropertySet.h"

namespace OFX {

class ImageBase {
 public:
  // Throws when a required image property is missing or the premultiplication string is unknown.
  explicit ImageBase(OfxPropertySetHandle props);
  virtual ~ImageBase();
  ImageBase(const ImageBase &) = delete;
  ImageBase &operator=(const ImageBase &) = delete;

  const PropertySet &getPropertySet() const { return imageProps_; }
  OfxPropertySetHandle getPropertySetHandle() const { return imageProps_.propSetHandle(); }

  BitDepthEnum getPixelDepth() const { return pixelDepth_; }
  PixelComponentEnum getPixelComponents() const { return pixelComponents_; }
  int getPixelComponentCount() const { return pixelComponentCount_; }
  const std::string &getPixelComponentsProperty() const { return pixelComponentsString_; }
  PreMultiplicationEnum getPreMultiplication() const { return preMultiplication_; }
  OfxPointD getRenderScale() const { return renderScale_; }
  double getPixelAspectRatio() const { return pixelAspectRatio_; }
  // Pixel coordinates.
  OfxRectI getRegionOfDefinition() const { return regionOfDefinition_; }
  OfxRectI getBounds() const { return bounds_; }
  // Bytes from one row to the next; negative for top-down storage.
  int getRowBytes() const { return rowBytes_; }
  int getPixelBytes() const { return pixelBytes_; }
  FieldEnum getField() const { return field_; }
  const std::string &getUniqueIdentifier() const { return uniqueID_; }

 protected:
  PropertySet imageProps_;
  PixelComponentEnum pixelComponents_ = ePixelComponentNone;
  int pixelComponentCount_ = 0;
  std::string pixelComponentsString_;
  int rowBytes_ = 0;
  int pixelBytes_ = 0;
  BitDepthEnum pixelDepth_ = eBitDepthNone;
  PreMultiplicationEnum preMultiplication_ = eImageOpaque;
  OfxRectI regionOfDefinition_{0, 0, 0, 0};
  OfxRectI bounds_{0, 0, 0, 0};
  double pixelAspectRatio_ = 1.0;
  FieldEnum field_ = eFieldNone;
  std::string uniqueID_;
  OfxPointD renderScale_{1.0, 1.0};
};

class Image : public ImageBase {
 public:
  explicit Image(OfxPropertySetHandle props);

  // The CPU address of the bottom-left pixel of the bounds; on GPU renders the device buffer handle.
  void *getPixelData() const { return pixelData_; }
  // Only set when the host delivers OpenCL images rather than buffers.
  void *getOpenCLImage() const { return openCLImage_; }
  // Address of pixel (x, y) in pixel coordinates; null outside the bounds, for pixel types the layer
  // cannot size, and for images without CPU data. Meaningless on GPU images.
  void *getPixelAddress(int x, int y) const;

 private:
  void *pixelData_ = nullptr;
  void *openCLImage_ = nullptr;
};

// Bytes of one sample of a depth; 0 for none and custom.
int bytesPerSample(BitDepthEnum depth);
// Samples per pixel of a component layout; 0 for none and custom.
int componentCount(PixelComponentEnum components);

}  // namespace OFX
