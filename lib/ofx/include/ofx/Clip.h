// Clips: the descriptor written in describe-in-context and the instance's clip.
//
//   OFX::ClipDescriptor *src = desc.defineClip(kOfxImageEffectSimpleSourceClipName);
//   src->addSupportedComponent(OFX::ePixelComponentRGBA);
//   ...
//   OFX::Clip *clip = effect.fetchClip("Source");          // owned by the effect
//   std::unique_ptr<OFX::Image> img(clip->fetchImage(t));   // owned by the caller; null = no image
#pragma once

#include <string>

#include "ofx/Image.h"
#include "ofx/PropertySet.h"

namespace OFX {

class ImageEffect;

class ClipDescriptor {
 public:
  ClipDescriptor(const std::string &name, OfxPropertySetHandle props);

  const std::string &getName() const { return name_; }
  const PropertySet &getPropertySet() const { return clipProps_; }
  PropertySet &getPropertySet() { return clipProps_; }

  void setLabel(const std::string &label);
  // The short and long labels are optional for a host; a host without them is not an error.
  void setLabels(const std::string &label, const std::string &shortLabel, const std::string &longLabel);
  void addSupportedComponent(PixelComponentEnum component);
  void addSupportedComponent(const std::string &component);
  void setTemporalClipAccess(bool enabled);
  void setOptional(bool optional);
  void setSupportsTiles(bool enabled);
  void setIsMask(bool isMask);
  void setFieldExtraction(FieldEnum field);

 private:
  std::string name_;
  PropertySet clipProps_;
};

class Clip {
 public:
  Clip(ImageEffect *effect, const std::string &name, OfxImageClipHandle handle, OfxPropertySetHandle props);

  const std::string &name() const { return name_; }
  const std::string &getName() const { return name_; }
  OfxImageClipHandle getHandle() const { return clipHandle_; }
  ImageEffect *getEffect() const { return effect_; }
  const PropertySet &getPropertySet() const { return clipProps_; }

  std::string getLabel() const;
  BitDepthEnum getPixelDepth() const;
  PixelComponentEnum getPixelComponents() const;
  int getPixelComponentCount() const;
  BitDepthEnum getUnmappedPixelDepth() const;
  PixelComponentEnum getUnmappedPixelComponents() const;
  PreMultiplicationEnum getPreMultiplication() const;
  FieldEnum getFieldOrder() const;
  bool isConnected() const;
  bool hasContinuousSamples() const;
  double getPixelAspectRatio() const;  // 1 when the host has no answer
  double getFrameRate() const;
  OfxRangeD getFrameRange() const;
  double getUnmappedFrameRate() const;
  OfxRangeD getUnmappedFrameRange() const;

  // Canonical coordinates; throws when the host cannot say.
  OfxRectD getRegionOfDefinition(double time) const;
  // A new image the caller owns, or null when the host has none at that time.
  Image *fetchImage(double time) const;
  Image *fetchImage(double time, const OfxRectD &region) const;

 private:
  Image *fetch(double time, const OfxRectD *region) const;

  ImageEffect *effect_;
  std::string name_;
  OfxImageClipHandle clipHandle_;
  PropertySet clipProps_;
};

}  // namespace OFX
