/*
 * Wraps a host's clip property sets and image effect suite for plug-in code: ClipDescriptor writes
 * a clip's declared abilities while the effect is described, and Clip reads a live clip's state
 * and fetches its images. Both keep a property-set wrapper, clipProps_, and route every property
 * read and write through it; Clip also keeps the host clip handle for suite calls. Host strings
 * are mapped to enums, with unknown depth, component and field strings turned into fallback values
 * instead of errors. Region queries and image fetches use the global effect suite pointer and
 * throw when it is missing.
 */
#include "ofx/Clip.h"

#include <stdexcept>

#include "ofx/Suites.h"

namespace OFX {

// Lists are appended at their current length; a host that has not created the list yet starts it.

namespace {

// A depth string outside the fixed table comes back as eBitDepthCustom instead of letting
// std::invalid_argument escape the getter.
BitDepthEnum depthOf(const std::string &s) {
  try {
    return mapBitDepthStringToEnum(s);
  } catch (const std::invalid_argument &) {
    return eBitDepthCustom;
  }
}

PixelComponentEnum componentsOf(const std::string &s) {
  try {
    return mapPixelComponentStringToEnum(s);
  } catch (const std::invalid_argument &) {
    return ePixelComponentCustom;
  }
}

// Runs before each effect-suite call, so a host without the suite raises Exception::Suite with
// kOfxStatErrUnsupported instead of dereferencing null.
void requireEffectSuite() {
  if (Private::gEffectSuite == nullptr) throwHostMissingSuiteException(kOfxImageEffectSuite);
}

}  // namespace

ClipDescriptor::ClipDescriptor(const std::string &name, OfxPropertySetHandle props) : name_(name), clipProps_(props) {}

void ClipDescriptor::setLabel(const std::string &label) { clipProps_.propSetString(kOfxPropLabel, label); }

void ClipDescriptor::setLabels(const std::string &label, const std::string &shortLabel, const std::string &longLabel) {
  setLabel(label);
  clipProps_.propSetString(kOfxPropShortLabel, shortLabel, 0, false);
  clipProps_.propSetString(kOfxPropLongLabel, longLabel, 0, false);
}

void ClipDescriptor::addSupportedComponent(PixelComponentEnum component) {
  addSupportedComponent(std::string(mapPixelComponentEnumToString(component)));
}

void ClipDescriptor::addSupportedComponent(const std::string &component) {
  // Appends at the current length: with RGBA and Alpha already listed, n is 2 and the new
  // component is written at index 2.
  const int n = clipProps_.propGetDimension(kOfxImageEffectPropSupportedComponents, false);
  clipProps_.propSetString(kOfxImageEffectPropSupportedComponents, component, n);
}

void ClipDescriptor::setTemporalClipAccess(bool enabled) {
  clipProps_.propSetInt(kOfxImageEffectPropTemporalClipAccess, enabled ? 1 : 0);
}

void ClipDescriptor::setOptional(bool optional) { clipProps_.propSetInt(kOfxImageClipPropOptional, optional ? 1 : 0); }

void ClipDescriptor::setSupportsTiles(bool enabled) {
  clipProps_.propSetInt(kOfxImageEffectPropSupportsTiles, enabled ? 1 : 0);
}

void ClipDescriptor::setIsMask(bool isMask) { clipProps_.propSetInt(kOfxImageClipPropIsMask, isMask ? 1 : 0); }

void ClipDescriptor::setFieldExtraction(FieldEnum field) {
  clipProps_.propSetString(kOfxImageClipPropFieldExtraction, mapFieldEnumToString(field));
}

Clip::Clip(ImageEffect *effect, const std::string &name, OfxImageClipHandle handle, OfxPropertySetHandle props)
    : effect_(effect), name_(name), clipHandle_(handle), clipProps_(props) {}

std::string Clip::getLabel() const { return clipProps_.propGetString(kOfxPropLabel); }

BitDepthEnum Clip::getPixelDepth() const { return depthOf(clipProps_.propGetString(kOfxImageEffectPropPixelDepth)); }

PixelComponentEnum Clip::getPixelComponents() const {
  return componentsOf(clipProps_.propGetString(kOfxImageEffectPropComponents));
}

int Clip::getPixelComponentCount() const { return componentCount(getPixelComponents()); }

// Unmapped values are the clip's own, before the host converts them to the depth and components
// the effect asked for.
BitDepthEnum Clip::getUnmappedPixelDepth() const {
  return depthOf(clipProps_.propGetString(kOfxImageClipPropUnmappedPixelDepth));
}

PixelComponentEnum Clip::getUnmappedPixelComponents() const {
  return componentsOf(clipProps_.propGetString(kOfxImageClipPropUnmappedComponents));
}

PreMultiplicationEnum Clip::getPreMultiplication() const {
  // No fallback here: an unknown premultiplication string throws std::invalid_argument out of this
  // getter.
  return mapPreMultiplicationStringToEnum(clipProps_.propGetString(kOfxImageEffectPropPreMultiplication));
}

FieldEnum Clip::getFieldOrder() const {
  try {
    // An unknown field order reads as eFieldNone instead of throwing.
    return mapFieldStringToEnum(clipProps_.propGetString(kOfxImageClipPropFieldOrder));
  } catch (const std::invalid_argument &) {
    return eFieldNone;
  }
}

bool Clip::isConnected() const { return clipProps_.propGetInt(kOfxImageClipPropConnected) != 0; }

bool Clip::hasContinuousSamples() const { return clipProps_.propGetInt(kOfxImageClipPropContinuousSamples) != 0; }

// Any std::exception from the read yields 1.0, square pixels, instead of propagating.
double Clip::getPixelAspectRatio() const {
  try {
    return clipProps_.propGetDouble(kOfxImagePropPixelAspectRatio);
  } catch (const std::exception &) {
    return 1.0;
  }
}

double Clip::getFrameRate() const { return clipProps_.propGetDouble(kOfxImageEffectPropFrameRate); }

OfxRangeD Clip::getFrameRange() const {
  // Index 0 is the range's min and index 1 its max, matching the field order of OfxRangeD.
  return OfxRangeD{clipProps_.propGetDouble(kOfxImageEffectPropFrameRange, 0),
                   clipProps_.propGetDouble(kOfxImageEffectPropFrameRange, 1)};
}

double Clip::getUnmappedFrameRate() const { return clipProps_.propGetDouble(kOfxImageEffectPropUnmappedFrameRate); }

OfxRangeD Clip::getUnmappedFrameRange() const {
  return OfxRangeD{clipProps_.propGetDouble(kOfxImageEffectPropUnmappedFrameRange, 0),
                   clipProps_.propGetDouble(kOfxImageEffectPropUnmappedFrameRange, 1)};
}

OfxRectD Clip::getRegionOfDefinition(double time) const {
  requireEffectSuite();
  OfxRectD rod{0.0, 0.0, 0.0, 0.0};
  const OfxStatus status = Private::gEffectSuite->clipGetRegionOfDefinition(clipHandle_, time, &rod);
  // Every failure throws, kOfxStatFailed included: a made-up region would be silently wrong.
  if (status != kOfxStatOK) throwSuiteStatusException(status == kOfxStatReplyDefault ? kOfxStatFailed : status);
  return rod;
}

Image *Clip::fetchImage(double time) const { return fetch(time, nullptr); }

Image *Clip::fetchImage(double time, const OfxRectD &region) const { return fetch(time, &region); }

Image *Clip::fetch(double time, const OfxRectD *region) const {
  requireEffectSuite();
  OfxPropertySetHandle imageProps = nullptr;
  const OfxStatus status = Private::gEffectSuite->clipGetImage(clipHandle_, time, region, &imageProps);
  if (status == kOfxStatFailed) return nullptr;  // no image at that time: the caller treats it as black
  // Any status other than OK or a reply code throws here; those that return fall through to the
  // null check.
  throwSuiteStatusException(status);
  if (imageProps == nullptr) return nullptr;
  // Allocated with new and handed to the caller, who then owns it.
  return new Image(imageProps);
}

}  // namespace OFX
