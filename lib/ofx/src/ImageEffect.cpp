/*
 * Runtime side of an effect instance: ImageEffect binds a host effect handle to its property and
 * parameter sets, stores itself in the instance-data property so fromHandle can map the handle
 * back to the object, caches Clip objects per name, and forwards messages, progress and timeline
 * requests to whichever host suites were loaded. Overlay interacts register with their effect so
 * redrawOverlays can reach them all; the clip cache and the overlay list each have their own
 * mutex. The suite pointers are globals filled elsewhere; the helpers here throw when the core
 * effect suite or the message suite is missing, while progress and timeline calls quietly do
 * nothing.
 */
#include "ofx/ImageEffect.h"

#include <algorithm>

#include "ofx/Interact.h"
#include "ofx/Suites.h"

namespace OFX {

namespace {

// Returns the core effect suite or throws the missing-suite exception, so callers never
// dereference null.
OfxImageEffectSuiteV1 &effectSuite() {
  if (Private::gEffectSuite == nullptr) throwHostMissingSuiteException(kOfxImageEffectSuite);
  return *Private::gEffectSuite;
}

OfxPropertySetHandle effectProperties(OfxImageEffectHandle handle) {
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(effectSuite().getPropertySet(handle, &props));
  // A success status with a null property set is still treated as a bad handle.
  if (props == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "effect without properties");
  return props;
}

// Any status other than the three listed, errors included, becomes eMessageReplyFailed.
MessageReplyEnum replyOf(OfxStatus status) {
  switch (status) {
    case kOfxStatOK: return eMessageReplyOK;
    case kOfxStatReplyYes: return eMessageReplyYes;
    case kOfxStatReplyNo: return eMessageReplyNo;
    default: return eMessageReplyFailed;
  }
}

}  // namespace

// If effectProperties throws, nothing has been written to the host yet, so a failed construction
// leaves no trace there.
ImageEffect::ImageEffect(OfxImageEffectHandle handle) : effectHandle_(handle), effectProps_(effectProperties(handle)) {
  context_ = mapContextStringToEnum(effectProps_.propGetString(kOfxImageEffectPropContext));
  OfxParamSetHandle params = nullptr;
  throwSuiteStatusException(effectSuite().getParamSet(handle, &params));
  setParamSetHandle(params);
  // Registered last, so that a failed construction never leaves a pointer to a dead object behind.
  effectProps_.propSetPointer(kOfxPropInstanceData, this);
}

// Cleared tolerantly so later fromHandle calls on the same handle return null instead of a
// destroyed object.
ImageEffect::~ImageEffect() { effectProps_.propSetPointer(kOfxPropInstanceData, nullptr, 0, false); }

ImageEffect *ImageEffect::fromHandle(OfxImageEffectHandle handle) {
  // Never throws: a null handle, no suite, a failed lookup or an unset instance pointer all give
  // nullptr.
  if (handle == nullptr || Private::gEffectSuite == nullptr) return nullptr;
  OfxPropertySetHandle props = nullptr;
  if (Private::gEffectSuite->getPropertySet(handle, &props) != kOfxStatOK || props == nullptr) return nullptr;
  return static_cast<ImageEffect *>(PropertySet(props).propGetPointer(kOfxPropInstanceData, 0, false));
}

double ImageEffect::getFrameRate() const { return effectProps_.propGetDouble(kOfxImageEffectPropFrameRate); }

OfxPointD ImageEffect::getProjectSize() const {
  return OfxPointD{effectProps_.propGetDouble(kOfxImageEffectPropProjectSize, 0),
                   effectProps_.propGetDouble(kOfxImageEffectPropProjectSize, 1)};
}

OfxPointD ImageEffect::getProjectOffset() const {
  return OfxPointD{effectProps_.propGetDouble(kOfxImageEffectPropProjectOffset, 0),
                   effectProps_.propGetDouble(kOfxImageEffectPropProjectOffset, 1)};
}

OfxPointD ImageEffect::getProjectExtent() const {
  return OfxPointD{effectProps_.propGetDouble(kOfxImageEffectPropProjectExtent, 0),
                   effectProps_.propGetDouble(kOfxImageEffectPropProjectExtent, 1)};
}

double ImageEffect::getProjectPixelAspectRatio() const {
  return effectProps_.propGetDouble(kOfxImageEffectPropProjectPixelAspectRatio);
}

double ImageEffect::getEffectDuration() const {
  return effectProps_.propGetDouble(kOfxImageEffectInstancePropEffectDuration);
}

bool ImageEffect::isInteractive() const { return effectProps_.propGetInt(kOfxPropIsInteractive) != 0; }

// Returns the cached Clip when present; otherwise asks the host, caches the new Clip and returns a
// pointer owned by clips_.
Clip *ImageEffect::fetchClip(const std::string &name) {
  std::lock_guard<std::mutex> lock(clipsMutex_);
  auto it = clips_.find(name);
  if (it != clips_.end()) return it->second.get();
  OfxImageClipHandle handle = nullptr;
  OfxPropertySetHandle props = nullptr;
  const OfxStatus status = effectSuite().clipGetHandle(effectHandle_, name.c_str(), &handle, &props);
  if (status != kOfxStatOK)
    throw Exception::Suite(status == kOfxStatReplyDefault ? kOfxStatErrUnknown : status, "no clip \"" + name + "\"");
  if (handle == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "no handle for clip \"" + name + "\"");
  // When the host gives a handle but no property set, the set is requested separately.
  if (props == nullptr) throwSuiteStatusException(effectSuite().clipGetPropertySet(handle, &props));
  auto clip = std::make_unique<Clip>(this, name, handle, props);
  Clip *raw = clip.get();
  clips_.emplace(name, std::move(clip));
  return raw;
}

bool ImageEffect::abort() const {
  // Without the effect suite, the render is never reported as aborted.
  return Private::gEffectSuite != nullptr && Private::gEffectSuite->abort(effectHandle_) != 0;
}

void ImageEffect::redrawOverlays() {
  // Copies the list under the lock and calls requestRedraw outside it, so code reached from a
  // redraw can add or remove overlays without locking the non-recursive mutex twice.
  std::vector<OverlayInteract *> overlays;
  {
    std::lock_guard<std::mutex> lock(overlaysMutex_);
    overlays = overlays_;
  }
  for (OverlayInteract *overlay : overlays) overlay->requestRedraw();
}

void ImageEffect::addOverlayInteract(OverlayInteract *interact) {
  std::lock_guard<std::mutex> lock(overlaysMutex_);
  // Duplicates are ignored, so each overlay is listed and redrawn once.
  if (std::find(overlays_.begin(), overlays_.end(), interact) == overlays_.end()) overlays_.push_back(interact);
}

void ImageEffect::removeOverlayInteract(OverlayInteract *interact) {
  std::lock_guard<std::mutex> lock(overlaysMutex_);
  overlays_.erase(std::remove(overlays_.begin(), overlays_.end(), interact), overlays_.end());
}

MessageReplyEnum ImageEffect::sendMessage(MessageTypeEnum type, const std::string &id, const std::string &message) {
  // Throws if the host has no message suite or leaves its message function unset.
  if (Private::gMessageSuite == nullptr || Private::gMessageSuite->message == nullptr)
    throwHostMissingSuiteException(kOfxMessageSuite);
  // The text goes through "%s" so that a '%' in it is never read as a format.
  return replyOf(Private::gMessageSuite->message(effectHandle_, mapMessageTypeEnumToString(type), id.c_str(), "%s",
                                                 message.c_str()));
}

MessageReplyEnum ImageEffect::setPersistentMessage(MessageTypeEnum type, const std::string &id,
                                                   const std::string &message) {
  // Persistent messages exist only in the V2 message suite.
  if (Private::gMessageSuiteV2 == nullptr || Private::gMessageSuiteV2->setPersistentMessage == nullptr)
    throwHostMissingSuiteException(kOfxMessageSuite);
  return replyOf(Private::gMessageSuiteV2->setPersistentMessage(effectHandle_, mapMessageTypeEnumToString(type),
                                                                id.c_str(), "%s", message.c_str()));
}

void ImageEffect::clearPersistentMessage() {
  if (Private::gMessageSuiteV2 == nullptr || Private::gMessageSuiteV2->clearPersistentMessage == nullptr)
    throwHostMissingSuiteException(kOfxMessageSuite);
  Private::gMessageSuiteV2->clearPersistentMessage(effectHandle_);
}

void ImageEffect::progressStart(const std::string &message, const std::string &id) {
  // Prefers the V2 progress suite, which also takes the id, and falls back to V1; with neither,
  // the progress calls do nothing.
  if (Private::gProgressSuiteV2 != nullptr)
    Private::gProgressSuiteV2->progressStart(effectHandle_, message.c_str(), id.c_str());
  else if (Private::gProgressSuiteV1 != nullptr)
    Private::gProgressSuiteV1->progressStart(effectHandle_, message.c_str());
}

bool ImageEffect::progressUpdate(double fraction) {
  OfxStatus status = kOfxStatOK;
  if (Private::gProgressSuiteV2 != nullptr)
    status = Private::gProgressSuiteV2->progressUpdate(effectHandle_, fraction);
  else if (Private::gProgressSuiteV1 != nullptr)
    status = Private::gProgressSuiteV1->progressUpdate(effectHandle_, fraction);
  // False only when the host replies No; with no suite or any other status the caller is told to
  // continue.
  return status != kOfxStatReplyNo;
}

void ImageEffect::progressEnd() {
  if (Private::gProgressSuiteV2 != nullptr)
    Private::gProgressSuiteV2->progressEnd(effectHandle_);
  else if (Private::gProgressSuiteV1 != nullptr)
    Private::gProgressSuiteV1->progressEnd(effectHandle_);
}

double ImageEffect::timeLineGetTime() {
  double time = 0.0;
  // Returns 0 when there is no timeline suite or the call fails.
  if (Private::gTimelineSuite != nullptr && Private::gTimelineSuite->getTime(effectHandle_, &time) == kOfxStatOK)
    return time;
  return 0.0;
}

void ImageEffect::timeLineGotoTime(double time) {
  if (Private::gTimelineSuite != nullptr) Private::gTimelineSuite->gotoTime(effectHandle_, time);
}

void ImageEffect::timeLineGetBounds(double &first, double &last) {
  first = last = 0.0;
  // Reset again on failure, since a failing call may have written one of the outputs.
  if (Private::gTimelineSuite != nullptr &&
      Private::gTimelineSuite->getTimeBounds(effectHandle_, &first, &last) != kOfxStatOK)
    first = last = 0.0;
}

void ImageEffect::setSequentialRender(bool enabled) {
  effectProps_.propSetInt(kOfxImageEffectInstancePropSequentialRender, enabled ? 1 : 0);
}

void ImageEffect::setSupportsTiles(bool enabled) {
  effectProps_.propSetInt(kOfxImageEffectPropSupportsTiles, enabled ? 1 : 0);
}

// Written with the tolerant flag, so a host without this property does not make the call fail.
void ImageEffect::setParamSetNeedsSyncing() { effectProps_.propSetInt(kOfxPropParamSetNeedsSyncing, 1, 0, false); }

// Defaults for subclasses to override: false means this effect supplies no answer.
bool ImageEffect::isIdentity(const IsIdentityArguments &, Clip *&, double &) { return false; }

bool ImageEffect::getRegionOfDefinition(const RegionOfDefinitionArguments &, OfxRectD &) { return false; }

std::string ImageEffect::interpolateCustomParam(const InterpolateCustomArgs &args, const std::string &) {
  // Returns args.value1 unchanged and ignores the string argument.
  return args.value1;
}

bool ImageEffect::getTimeDomain(OfxRangeD &) { return false; }

}  // namespace OFX
