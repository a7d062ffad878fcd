/*
 * Describe-time side of an effect: the descriptor fetches the effect's property and parameter sets
 * from the host, and its setters write labels, version, grouping, capabilities and supported
 * contexts or depths straight into that property set. defineClip asks the host to create each clip
 * once, caches its ClipDescriptor and precomputes the per-clip property names for region of
 * interest, frame range, components, depth and pixel aspect ratio. Setters passing false as the
 * last argument write optional properties tolerantly, the same flag Image.cpp uses for tolerant
 * reads.
 */
#include "ofx/ImageEffect.h"
#include "ofx/Interact.h"
#include "ofx/Suites.h"

namespace OFX {

// Lists are appended at their current length; a host that has not created the list yet starts it.

ImageEffectDescriptor::ImageEffectDescriptor(OfxImageEffectHandle handle) : effectHandle_(handle) {
  // Checked before the handle is used; each host failure throws out of the constructor.
  if (Private::gEffectSuite == nullptr) throwHostMissingSuiteException(kOfxImageEffectSuite);
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(Private::gEffectSuite->getPropertySet(handle, &props));
  effectProps_.propSetHandle(props);
  OfxParamSetHandle params = nullptr;
  throwSuiteStatusException(Private::gEffectSuite->getParamSet(handle, &params));
  setParamSetHandle(params);
}

ImageEffectDescriptor::~ImageEffectDescriptor() = default;

void ImageEffectDescriptor::setLabel(const std::string &label) { effectProps_.propSetString(kOfxPropLabel, label); }

void ImageEffectDescriptor::setLabels(const std::string &label, const std::string &shortLabel,
                                      const std::string &longLabel) {
  // The main label is set strictly; the short and long labels are optional.
  setLabel(label);
  effectProps_.propSetString(kOfxPropShortLabel, shortLabel, 0, false);
  effectProps_.propSetString(kOfxPropLongLabel, longLabel, 0, false);
}

void ImageEffectDescriptor::setPluginGrouping(const std::string &grouping) {
  effectProps_.propSetString(kOfxImageEffectPluginPropGrouping, grouping);
}

void ImageEffectDescriptor::setPluginDescription(const std::string &description) {
  effectProps_.propSetString(kOfxPropPluginDescription, description, 0, false);
}

void ImageEffectDescriptor::setVersion(int major, int minor, int micro, int build, const std::string &label) {
  // Only as many indices as carry information.
  const int parts[] = {major, minor, micro, build};
  // Trailing zero parts are dropped, keeping at least the major: (1, 2, 0, 0) writes indices 0 and
  // 1, and (0, 0, 0, 0) writes only index 0.
  int count = 4;
  while (count > 1 && parts[count - 1] == 0) --count;
  for (int i = 0; i < count; ++i) effectProps_.propSetInt(kOfxPropVersion, parts[i], i, false);
  // An empty label leaves the version label property untouched.
  if (!label.empty()) effectProps_.propSetString(kOfxPropVersionLabel, label, 0, false);
}

void ImageEffectDescriptor::addSupportedContext(ContextEnum context) {
  // Nothing checks for duplicates, so adding the same context twice stores it twice.
  const int n = effectProps_.propGetDimension(kOfxImageEffectPropSupportedContexts, false);
  effectProps_.propSetString(kOfxImageEffectPropSupportedContexts, mapContextEnumToString(context), n);
}

void ImageEffectDescriptor::addSupportedBitDepth(BitDepthEnum depth) {
  const int n = effectProps_.propGetDimension(kOfxImageEffectPropSupportedPixelDepths, false);
  effectProps_.propSetString(kOfxImageEffectPropSupportedPixelDepths, mapBitDepthEnumToString(depth), n);
}

void ImageEffectDescriptor::setSingleInstance(bool enabled) {
  effectProps_.propSetInt(kOfxImageEffectPluginPropSingleInstance, enabled ? 1 : 0);
}

void ImageEffectDescriptor::setHostFrameThreading(bool enabled) {
  effectProps_.propSetInt(kOfxImageEffectPluginPropHostFrameThreading, enabled ? 1 : 0);
}

void ImageEffectDescriptor::setSupportsMultiResolution(bool enabled) {
  effectProps_.propSetInt(kOfxImageEffectPropSupportsMultiResolution, enabled ? 1 : 0);
}

void ImageEffectDescriptor::setSupportsTiles(bool enabled) {
  effectProps_.propSetInt(kOfxImageEffectPropSupportsTiles, enabled ? 1 : 0);
}

void ImageEffectDescriptor::setTemporalClipAccess(bool enabled) {
  effectProps_.propSetInt(kOfxImageEffectPropTemporalClipAccess, enabled ? 1 : 0);
}

void ImageEffectDescriptor::setRenderTwiceAlways(bool enabled) {
  effectProps_.propSetInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways, enabled ? 1 : 0);
}

void ImageEffectDescriptor::setSupportsMultipleClipDepths(bool enabled) {
  effectProps_.propSetInt(kOfxImageEffectPropSupportsMultipleClipDepths, enabled ? 1 : 0);
}

void ImageEffectDescriptor::setSupportsMultipleClipPARs(bool enabled) {
  effectProps_.propSetInt(kOfxImageEffectPropSupportsMultipleClipPARs, enabled ? 1 : 0);
}

void ImageEffectDescriptor::setRenderThreadSafety(RenderSafetyEnum safety) {
  effectProps_.propSetString(kOfxImageEffectPluginRenderThreadSafety, mapRenderSafetyEnumToString(safety));
}

void ImageEffectDescriptor::addClipPreferencesSlaveParam(const ParamDescriptor &param) {
  // Appends the parameter's name the same way as the context and depth lists.
  const int n = effectProps_.propGetDimension(kOfxImageEffectPropClipPreferencesSlaveParam, false);
  effectProps_.propSetString(kOfxImageEffectPropClipPreferencesSlaveParam, param.getName(), n);
}

void ImageEffectDescriptor::setGpuCapability(const char *property, bool enabled) {
  // GPU capabilities are string properties holding "true" or "false", written tolerantly at index
  // 0.
  effectProps_.propSetString(property, enabled ? "true" : "false", 0, false);
}

void ImageEffectDescriptor::setSupportsOpenCLRender(bool enabled) {
  setGpuCapability(kOfxImageEffectPropOpenCLRenderSupported, enabled);
}

void ImageEffectDescriptor::setSupportsOpenCLImagesRender(bool enabled) {
  setGpuCapability(kOfxImageEffectPropOpenCLSupported, enabled);
}

void ImageEffectDescriptor::setSupportsCudaRender(bool enabled) {
  setGpuCapability(kOfxImageEffectPropCudaRenderSupported, enabled);
}

void ImageEffectDescriptor::setSupportsCudaStream(bool enabled) {
  setGpuCapability(kOfxImageEffectPropCudaStreamSupported, enabled);
}

void ImageEffectDescriptor::setSupportsMetalRender(bool enabled) {
  setGpuCapability(kOfxImageEffectPropMetalRenderSupported, enabled);
}

ClipDescriptor *ImageEffectDescriptor::defineClip(const std::string &name) {
  // A repeated name returns the cached descriptor without asking the host again.
  auto it = clips_.find(name);
  if (it != clips_.end()) return it->second.get();
  if (Private::gEffectSuite == nullptr) throwHostMissingSuiteException(kOfxImageEffectSuite);
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(Private::gEffectSuite->clipDefine(effectHandle_, name.c_str(), &props));
  // A success status without a property set is reported as a bad handle.
  if (props == nullptr)
    throw Exception::Suite(kOfxStatErrBadHandle, "host defined clip \"" + name + "\" without properties");
  auto clip = std::make_unique<ClipDescriptor>(name, props);
  ClipDescriptor *raw = clip.get();
  clips_.emplace(name, std::move(clip));
  // Each per-clip name is a fixed prefix followed by the clip name, so every defined clip gets its
  // own five property names.
  clipROIPropNames_[name] = std::string(kOfxImageClipPropRoI_) + name;
  clipFrameRangePropNames_[name] = std::string(kOfxImageClipPropFrameRange_) + name;
  clipComponentPropNames_[name] = std::string(kOfxImageClipPropComponents_) + name;
  clipDepthPropNames_[name] = std::string(kOfxImageClipPropDepth_) + name;
  clipPARPropNames_[name] = std::string(kOfxImageClipPropPAR_) + name;
  return raw;
}

void ImageEffectDescriptor::setOverlayInteractDescriptor(InteractDescriptor *descriptor) {
  // Takes ownership of the descriptor and frees any earlier one; passing null frees it but leaves
  // an already published entry point in the property set.
  overlayDescriptor_.reset(descriptor);
  if (descriptor == nullptr) return;
  const ImageEffectHostDescription *host = getImageEffectHostDescription();
  OfxPluginEntryPoint *entry = descriptor->getMainEntry();
  // The entry point is published only when the host description reports overlay support and the
  // descriptor provides one.
  if (host != nullptr && host->supportsOverlays && entry != nullptr)
    effectProps_.propSetPointer(kOfxImageEffectPluginPropOverlayInteractV1, reinterpret_cast<void *>(entry));
}

}  // namespace OFX
