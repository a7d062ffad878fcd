/*
 * Keeps the process-wide host and suite pointers, plus the counted load and unload that fill and
 * clear them. setHost must come before loadAction. The first load fetches the required suites,
 * throwing HostInadequate for any the host lacks, then the optional ones, then reads the host's
 * properties into an ImageEffectHostDescription. It fetches the interact suite only when overlays
 * or custom interacts are supported. Any failure in that step clears every suite and the
 * description before rethrowing; later loads only raise the count, and matching unloads clear
 * everything when it drops back to zero.
 */
#include "ofx/Suites.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "ofx/PropertySet.h"

namespace OFX {

namespace Private {

// Set only by setHost and left in place by unloadAction, so a later load reuses the same host.
OfxHost *gHost = nullptr;
OfxPropertySuiteV1 *gPropSuite = nullptr;
OfxImageEffectSuiteV1 *gEffectSuite = nullptr;
OfxParameterSuiteV1 *gParamSuite = nullptr;
OfxMemorySuiteV1 *gMemorySuite = nullptr;
OfxMultiThreadSuiteV1 *gThreadSuite = nullptr;
OfxMessageSuiteV1 *gMessageSuite = nullptr;
OfxMessageSuiteV2 *gMessageSuiteV2 = nullptr;
OfxInteractSuiteV1 *gInteractSuite = nullptr;
OfxProgressSuiteV1 *gProgressSuiteV1 = nullptr;
OfxProgressSuiteV2 *gProgressSuiteV2 = nullptr;
OfxTimeLineSuiteV1 *gTimelineSuite = nullptr;
// Kept untyped; readHostDescription uses it only to tell whether the host offers the parametric
// parameter suite.
const void *gParametricParameterSuite = nullptr;

}  // namespace Private

namespace {

// Guards the load count and the description; load and unload come from the host's main thread, but a
// careless host may overlap them with nothing worse than waiting here.
std::mutex gLoadMutex;
// Number of loads not yet matched by an unload. It becomes nonzero only after a first load has
// fully succeeded.
int gLoadCount = 0;
std::unique_ptr<ImageEffectHostDescription> gHostDescription;

// Answers null instead of calling through a missing host or fetchSuite pointer; mandatory then
// reports that as HostInadequate, and optional as absence.
const void *rawFetch(const char *name, int version) {
  if (Private::gHost == nullptr || Private::gHost->fetchSuite == nullptr) return nullptr;
  return Private::gHost->fetchSuite(Private::gHost->host, name, version);
}

template <typename Suite>
Suite *mandatory(const char *name, int version) {
  // fetchSuite hands back a const pointer while the globals are non-const, hence the const_cast
  // before the static_cast.
  auto *suite = static_cast<Suite *>(const_cast<void *>(rawFetch(name, version)));
  if (suite == nullptr)
    throw Exception::HostInadequate(std::string("host has no suite ") + name + " version " + std::to_string(version));
  return suite;
}

template <typename Suite>
Suite *optional(const char *name, int version) {
  return static_cast<Suite *>(const_cast<void *>(rawFetch(name, version)));
}

// Reads a property the layer cannot work without; a host that lacks it is inadequate.
int requiredInt(const PropertySet &props, const char *name, int index = 0) {
  // Only PropertyUnknownToHost is turned into HostInadequate, and it is thrown only while the
  // throw-on-unsupported flag is on. With the flag off, a missing property reads as 0 here and
  // passes silently. Other exceptions, such as bad_alloc, pass through unchanged.
  try {
    return props.propGetInt(name, index);
  } catch (const Exception::PropertyUnknownToHost &) {
    throw Exception::HostInadequate(std::string("host property missing: ") + name);
  }
}

std::string requiredString(const PropertySet &props, const char *name) {
  try {
    return props.propGetString(name);
  } catch (const Exception::PropertyUnknownToHost &) {
    throw Exception::HostInadequate(std::string("host property missing: ") + name);
  }
}

std::vector<std::string> requiredStrings(const PropertySet &props, const char *name) {
  try {
    return props.propGetNString(name);
  } catch (const Exception::PropertyUnknownToHost &) {
    throw Exception::HostInadequate(std::string("host property missing: ") + name);
  }
}

// These flags are read as strings and count only when exactly "true". Any other text, or a failed
// read returning an empty string, gives false.
bool gpuFlag(const PropertySet &props, const char *name) { return props.propGetString(name, 0, false) == "true"; }

// Must run after the suite fetches in loadAction. It calls through gPropSuite and tests the
// parametric, progress, timeline and message V2 pointers, which would all read as null if fetched
// later.
std::unique_ptr<ImageEffectHostDescription> readHostDescription() {
  PropertySet props(Private::gHost->host);
  auto d = std::make_unique<ImageEffectHostDescription>();
  d->APIVersionMajor = props.propGetInt(kOfxPropAPIVersion, 0, false);
  // A host that gives no API version reads as 0 and is treated as 1. The minor part then also
  // reads as 0, so the result is 1.0.
  if (d->APIVersionMajor == 0) d->APIVersionMajor = 1;
  d->APIVersionMinor = props.propGetInt(kOfxPropAPIVersion, 1, false);
  d->hostName = requiredString(props, kOfxPropName);
  d->hostLabel = requiredString(props, kOfxPropLabel);
  d->versionMajor = props.propGetInt(kOfxPropVersion, 0, false);
  d->versionMinor = props.propGetInt(kOfxPropVersion, 1, false);
  d->versionMicro = props.propGetInt(kOfxPropVersion, 2, false);
  d->versionLabel = props.propGetString(kOfxPropVersionLabel, 0, false);
  d->hostIsBackground = requiredInt(props, kOfxImageEffectHostPropIsBackground) != 0;
  d->supportsOverlays = requiredInt(props, kOfxImageEffectPropSupportsOverlays) != 0;
  d->supportsMultiResolution = requiredInt(props, kOfxImageEffectPropSupportsMultiResolution) != 0;
  d->supportsTiles = requiredInt(props, kOfxImageEffectPropSupportsTiles) != 0;
  d->temporalClipAccess = requiredInt(props, kOfxImageEffectPropTemporalClipAccess) != 0;
  d->supportsMultipleClipDepths = requiredInt(props, kOfxImageEffectPropSupportsMultipleClipDepths) != 0;
  d->supportsMultipleClipPARs = requiredInt(props, kOfxImageEffectPropSupportsMultipleClipPARs) != 0;
  d->supportsSetableFrameRate = requiredInt(props, kOfxImageEffectPropSetableFrameRate) != 0;
  d->supportsSetableFielding = requiredInt(props, kOfxImageEffectPropSetableFielding) != 0;
  // Read without the required check and kept as the raw integer, not reduced to a bool like the
  // other flags.
  d->sequentialRender = props.propGetInt(kOfxImageEffectInstancePropSequentialRender, 0, false);
  d->supportsStringAnimation = requiredInt(props, kOfxParamHostPropSupportsStringAnimation) != 0;
  d->supportsCustomInteract = requiredInt(props, kOfxParamHostPropSupportsCustomInteract) != 0;
  d->supportsChoiceAnimation = requiredInt(props, kOfxParamHostPropSupportsChoiceAnimation) != 0;
  d->supportsStrChoice = props.propGetInt(kOfxParamHostPropSupportsStrChoice, 0, false) != 0;
  d->supportsStrChoiceAnimation = props.propGetInt(kOfxParamHostPropSupportsStrChoiceAnimation, 0, false) != 0;
  d->supportsBooleanAnimation = requiredInt(props, kOfxParamHostPropSupportsBooleanAnimation) != 0;
  d->supportsCustomAnimation = requiredInt(props, kOfxParamHostPropSupportsCustomAnimation) != 0;
  d->osHandle = props.propGetPointer(kOfxPropHostOSHandle, 0, false);
  d->supportsParametricParameter = Private::gParametricParameterSuite != nullptr;
  d->supportsParametricAnimation = props.propGetInt(kOfxParamHostPropSupportsParametricAnimation, 0, false) != 0;
  d->supportsRenderQualityDraft = props.propGetInt(kOfxImageEffectPropRenderQualityDraft, 0, false) != 0;
  // A missing or unrecognised origin string matches neither branch, leaving nativeOrigin at the
  // value the description was built with.
  const std::string origin = props.propGetString(kOfxImageEffectHostPropNativeOrigin, 0, false);
  if (origin == kOfxImageEffectHostPropNativeOriginTopLeft)
    d->nativeOrigin = eNativeOriginTopLeft;
  else if (origin == kOfxImageEffectHostPropNativeOriginCenter)
    d->nativeOrigin = eNativeOriginCenter;
  d->supportsOpenCLRender = gpuFlag(props, kOfxImageEffectPropOpenCLRenderSupported);
  d->supportsCudaRender = gpuFlag(props, kOfxImageEffectPropCudaRenderSupported);
  d->supportsCudaStream = gpuFlag(props, kOfxImageEffectPropCudaStreamSupported);
  d->supportsMetalRender = gpuFlag(props, kOfxImageEffectPropMetalRenderSupported);
  d->maxParameters = requiredInt(props, kOfxParamHostPropMaxParameters);
  d->maxPages = requiredInt(props, kOfxParamHostPropMaxPages);
  d->pageRowCount = requiredInt(props, kOfxParamHostPropPageRowColumnCount, 0);
  d->pageColumnCount = requiredInt(props, kOfxParamHostPropPageRowColumnCount, 1);

  // Lists: entries this layer has no name for are skipped, except contexts, which must all be known.
  for (const std::string &s : requiredStrings(props, kOfxImageEffectPropSupportedComponents)) {
    // Example: a host listing three components, one of them unknown, yields two entries in the
    // host's order, and the first known one becomes the default component.
    try {
      d->_supportedComponents.push_back(mapPixelComponentStringToEnum(s));
    } catch (const std::invalid_argument &) {
    }
  }
  // There is no try here, so whatever mapContextStringToEnum throws for a string it cannot map
  // leaves readHostDescription. loadAction's catch then clears the suites and fails the whole
  // load.
  for (const std::string &s : requiredStrings(props, kOfxImageEffectPropSupportedContexts))
    d->_supportedContexts.push_back(mapContextStringToEnum(s));
  for (const std::string &s : requiredStrings(props, kOfxImageEffectPropSupportedPixelDepths)) {
    try {
      d->_supportedPixelDepths.push_back(mapBitDepthStringToEnum(s));
    } catch (const std::invalid_argument &) {
    }
  }
  // Either progress suite version is enough to report progress support.
  d->supportsProgressSuite = Private::gProgressSuiteV1 != nullptr || Private::gProgressSuiteV2 != nullptr;
  d->supportsTimeLineSuite = Private::gTimelineSuite != nullptr;
  d->supportsMessageSuiteV2 = Private::gMessageSuiteV2 != nullptr;
  return d;
}

// Resets every suite pointer but leaves gHost alone.
void clearSuites() {
  using namespace Private;
  gPropSuite = nullptr;
  gEffectSuite = nullptr;
  gParamSuite = nullptr;
  gMemorySuite = nullptr;
  gThreadSuite = nullptr;
  gMessageSuite = nullptr;
  gMessageSuiteV2 = nullptr;
  gInteractSuite = nullptr;
  gProgressSuiteV1 = nullptr;
  gProgressSuiteV2 = nullptr;
  gTimelineSuite = nullptr;
  gParametricParameterSuite = nullptr;
}

}  // namespace

bool ImageEffectHostDescription::supportsPixelComponent(PixelComponentEnum component) const {
  return std::find(_supportedComponents.begin(), _supportedComponents.end(), component) != _supportedComponents.end();
}

bool ImageEffectHostDescription::supportsBitDepth(BitDepthEnum depth) const {
  return std::find(_supportedPixelDepths.begin(), _supportedPixelDepths.end(), depth) != _supportedPixelDepths.end();
}

bool ImageEffectHostDescription::supportsContext(ContextEnum context) const {
  return std::find(_supportedContexts.begin(), _supportedContexts.end(), context) != _supportedContexts.end();
}

// Falls back to float when the host listed no depths this layer knows; otherwise the host's first
// listed depth is the default.
BitDepthEnum ImageEffectHostDescription::getDefaultPixelDepth() const {
  return _supportedPixelDepths.empty() ? eBitDepthFloat : _supportedPixelDepths.front();
}

PixelComponentEnum ImageEffectHostDescription::getDefaultPixelComponent() const {
  return _supportedComponents.empty() ? ePixelComponentRGBA : _supportedComponents.front();
}

// Null before the first successful load and after the last unload. unloadAction destroys the
// object, so a pointer kept across that unload dangles.
const ImageEffectHostDescription *getImageEffectHostDescription() { return gHostDescription.get(); }

// Unlike mandatory, the error text omits the version, and a null suiteName is shown as "(null)".
// With isOptional true, a missing suite simply returns null.
const void *fetchSuite(const char *suiteName, int suiteVersion, bool isOptional) {
  const void *suite = rawFetch(suiteName, suiteVersion);
  if (suite == nullptr && !isOptional)
    throw Exception::HostInadequate(std::string("host has no suite ") + (suiteName ? suiteName : "(null)"));
  return suite;
}

namespace Private {

void setHost(OfxHost *host) { gHost = host; }

bool isLoaded() {
  std::lock_guard<std::mutex> lock(gLoadMutex);
  return gLoadCount > 0 && gPropSuite != nullptr;
}

void loadAction() {
  std::lock_guard<std::mutex> lock(gLoadMutex);
  // Checked before the count, so even a nested load fails without a host, and the count is left
  // unchanged.
  if (gHost == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "no host was set before load");
  // A nested load only counts; suites and the description are not fetched again.
  if (gLoadCount > 0) {
    ++gLoadCount;
    return;
  }
  try {
    gEffectSuite = mandatory<OfxImageEffectSuiteV1>(kOfxImageEffectSuite, 1);
    // gPropSuite must be set before readHostDescription below, which reads every host property
    // through it.
    gPropSuite = mandatory<OfxPropertySuiteV1>(kOfxPropertySuite, 1);
    gParamSuite = mandatory<OfxParameterSuiteV1>(kOfxParameterSuite, 1);
    gMemorySuite = mandatory<OfxMemorySuiteV1>(kOfxMemorySuite, 1);
    gThreadSuite = mandatory<OfxMultiThreadSuiteV1>(kOfxMultiThreadSuite, 1);
    gMessageSuite = mandatory<OfxMessageSuiteV1>(kOfxMessageSuite, 1);
    gMessageSuiteV2 = optional<OfxMessageSuiteV2>(kOfxMessageSuite, 2);
    gProgressSuiteV1 = optional<OfxProgressSuiteV1>(kOfxProgressSuite, 1);
    gProgressSuiteV2 = optional<OfxProgressSuiteV2>(kOfxProgressSuite, 2);
    gTimelineSuite = optional<OfxTimeLineSuiteV1>(kOfxTimeLineSuite, 1);
    gParametricParameterSuite = rawFetch(kOfxParametricParameterSuite, 1);
    auto description = readHostDescription();
    // The interact suite is required only when the host says it can show overlays or custom
    // interacts; otherwise it stays null.
    if (description->supportsOverlays || description->supportsCustomInteract)
      gInteractSuite = mandatory<OfxInteractSuiteV1>(kOfxInteractSuite, 1);
    // The description is published only after every fetch and read has succeeded, so
    // getImageEffectHostDescription never sees a partial one.
    gHostDescription = std::move(description);
  } catch (...) {
    // A failed load leaves nothing half set up; the host will not use the plug-in.
    clearSuites();
    gHostDescription.reset();
    throw;
  }
  // Set after the try, so a failed load leaves the count at 0 and the next loadAction starts from
  // scratch.
  gLoadCount = 1;
}

void unloadAction() {
  std::lock_guard<std::mutex> lock(gLoadMutex);
  // An unload without a matching load is ignored rather than driving the count below zero.
  if (gLoadCount == 0) return;
  if (--gLoadCount > 0) return;
  clearSuites();
  gHostDescription.reset();
}

}  // namespace Private
}  // namespace OFX
