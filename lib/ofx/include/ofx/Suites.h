// The host and its suites as seen by the whole layer, and the host description read at load.
//
// The suite pointers are written only by the load and unload actions (on the host's main thread) and
// read everywhere else, including render worker threads; they never change while an instance exists.
#pragma once

#include <string>
#include <vector>

#include "ofx/Core.h"

namespace OFX {

enum NativeOriginEnum {
  eNativeOriginBottomLeft,
  eNativeOriginTopLeft,
  eNativeOriginCenter,
};

// What the host said about itself in its descriptor property set.
struct ImageEffectHostDescription {
  int APIVersionMajor = 1;
  int APIVersionMinor = 0;
  std::string hostName;
  std::string hostLabel;
  int versionMajor = 0;
  int versionMinor = 0;
  int versionMicro = 0;
  std::string versionLabel;
  bool hostIsBackground = false;
  bool supportsOverlays = false;
  bool supportsMultiResolution = false;
  bool supportsTiles = false;
  bool temporalClipAccess = false;
  bool supportsMultipleClipDepths = false;
  bool supportsMultipleClipPARs = false;
  bool supportsSetableFrameRate = false;
  bool supportsSetableFielding = false;
  int sequentialRender = 0;
  bool supportsStringAnimation = false;
  bool supportsCustomInteract = false;
  bool supportsChoiceAnimation = false;
  bool supportsStrChoice = false;
  bool supportsStrChoiceAnimation = false;
  bool supportsBooleanAnimation = false;
  bool supportsCustomAnimation = false;
  void *osHandle = nullptr;
  bool supportsParametricParameter = false;
  bool supportsParametricAnimation = false;
  bool supportsRenderQualityDraft = false;
  NativeOriginEnum nativeOrigin = eNativeOriginBottomLeft;
  bool supportsOpenCLRender = false;
  bool supportsCudaRender = false;
  bool supportsCudaStream = false;
  bool supportsMetalRender = false;
  int maxParameters = 0;
  int maxPages = 0;
  int pageRowCount = 0;
  int pageColumnCount = 0;
  std::vector<PixelComponentEnum> _supportedComponents;
  std::vector<ContextEnum> _supportedContexts;
  std::vector<BitDepthEnum> _supportedPixelDepths;
  bool supportsProgressSuite = false;
  bool supportsTimeLineSuite = false;
  bool supportsMessageSuiteV2 = false;

  bool supportsPixelComponent(PixelComponentEnum component) const;
  bool supportsBitDepth(BitDepthEnum depth) const;
  bool supportsContext(ContextEnum context) const;
  // First listed, or float / RGBA when the host listed none.
  BitDepthEnum getDefaultPixelDepth() const;
  PixelComponentEnum getDefaultPixelComponent() const;
};

// The description read at the first load; null before it and after the last unload.
const ImageEffectHostDescription *getImageEffectHostDescription();

// Fetches another suite from the stored host. A missing suite returns null when optional, else throws
// Exception::HostInadequate.
const void *fetchSuite(const char *suiteName, int suiteVersion, bool optional = false);

namespace Private {

extern OfxHost *gHost;
extern OfxPropertySuiteV1 *gPropSuite;
extern OfxImageEffectSuiteV1 *gEffectSuite;
extern OfxParameterSuiteV1 *gParamSuite;
extern OfxMemorySuiteV1 *gMemorySuite;
extern OfxMultiThreadSuiteV1 *gThreadSuite;
extern OfxMessageSuiteV1 *gMessageSuite;
extern OfxMessageSuiteV2 *gMessageSuiteV2;     // optional
extern OfxInteractSuiteV1 *gInteractSuite;     // only when the host has overlays or custom interacts
extern OfxProgressSuiteV1 *gProgressSuiteV1;   // optional
extern OfxProgressSuiteV2 *gProgressSuiteV2;   // optional
extern OfxTimeLineSuiteV1 *gTimelineSuite;     // optional
extern const void *gParametricParameterSuite;  // optional, not used by the layer itself

// Stores the host handed to the plug-in record; makes no API call.
void setHost(OfxHost *host);
// First load: fetches the suites and reads the host description (throws HostInadequate when a required
// suite or host property is missing, Suite(kOfxStatErrBadHandle) without a host). Later loads only count.
void loadAction();
// Last unload clears the suites and the description.
void unloadAction();
// Whether a load is in effect (suites usable).
bool isLoaded();

}  // namespace Private
}  // namespace OFX
