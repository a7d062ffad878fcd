// The effect: its descriptor (describe / describe-in-context) and the instance class a plug-in derives
// from. The dispatcher calls the instance's virtual actions; each default does what a host expects
// when the action is not trapped.
//
//   void MyFactory::describe(OFX::ImageEffectDescriptor &desc) {
//     desc.setLabels("My Effect", "My Effect", "My Effect");
//     desc.addSupportedContext(OFX::eContextFilter);
//     desc.addSupportedBitDepth(OFX::eBitDepthFloat);
//     desc.setSupportsOpenCLRender(true);
//     desc.setOverlayInteractDescriptor(new MyOverlayDescriptor);   // the descriptor takes ownership
//   }
//   class MyEffect : public OFX::ImageEffect {
//     explicit MyEffect(OfxImageEffectHandle h) : OFX::ImageEffect(h), src_(fetchClip("Source")) {}
//     void render(const OFX::RenderArguments &args) override;
//   };
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ofx/Clip.h"
#include "ofx/Param.h"
#include "ofx/PropertySet.h"
#include "ofx/RenderArguments.h"

namespace OFX {

class InteractDescriptor;
class OverlayInteract;

class ImageEffectDescriptor : public ParamSetDescriptor {
 public:
  explicit ImageEffectDescriptor(OfxImageEffectHandle handle);
  ~ImageEffectDescriptor() override;

  OfxImageEffectHandle getHandle() const { return effectHandle_; }
  PropertySet &getPropertySet() { return effectProps_; }
  const PropertySet &getPropertySet() const { return effectProps_; }

  void setLabel(const std::string &label);
  void setLabels(const std::string &label, const std::string &shortLabel, const std::string &longLabel);
  void setPluginGrouping(const std::string &grouping);
  void setPluginDescription(const std::string &description);
  void setVersion(int major, int minor = 0, int micro = 0, int build = 0, const std::string &label = "");
  void addSupportedContext(ContextEnum context);
  void addSupportedBitDepth(BitDepthEnum depth);
  void setSingleInstance(bool enabled);
  void setHostFrameThreading(bool enabled);
  void setSupportsMultiResolution(bool enabled);
  void setSupportsTiles(bool enabled);
  void setTemporalClipAccess(bool enabled);
  void setRenderTwiceAlways(bool enabled);
  void setSupportsMultipleClipDepths(bool enabled);
  void setSupportsMultipleClipPARs(bool enabled);
  void setRenderThreadSafety(RenderSafetyEnum safety);
  void addClipPreferencesSlaveParam(const ParamDescriptor &param);

  // GPU render capabilities, written as the strings "true" / "false". A host that does not know the
  // property is not an error: the capability is simply not offered.
  void setSupportsOpenCLRender(bool enabled);        // OpenCL buffers in the image data pointer
  void setSupportsOpenCLImagesRender(bool enabled);  // OpenCL image objects
  void setSupportsCudaRender(bool enabled);
  void setSupportsCudaStream(bool enabled);
  void setSupportsMetalRender(bool enabled);

  // Defines a clip (once per name; a repeated name returns the same object, owned here).
  ClipDescriptor *defineClip(const std::string &name);
  const std::map<std::string, std::unique_ptr<ClipDescriptor>> &getClips() const { return clips_; }
  // Per-clip out-argument names of the clips defined so far, e.g. "OfxImageClipPropRoI_Source".
  const std::map<std::string, std::string> &getClipROIPropNames() const { return clipROIPropNames_; }
  const std::map<std::string, std::string> &getClipFrameRangePropNames() const { return clipFrameRangePropNames_; }
  const std::map<std::string, std::string> &getClipComponentPropNames() const { return clipComponentPropNames_; }
  const std::map<std::string, std::string> &getClipDepthPropNames() const { return clipDepthPropNames_; }
  const std::map<std::string, std::string> &getClipPARPropNames() const { return clipPARPropNames_; }

  // Takes ownership of the descriptor (deleting one held before). Its entry point is published to the
  // host only when the host supports overlays and the entry point is non-null.
  void setOverlayInteractDescriptor(InteractDescriptor *descriptor);
  InteractDescriptor *getOverlayInteractDescriptor() const { return overlayDescriptor_.get(); }

 private:
  void setGpuCapability(const char *property, bool enabled);

  OfxImageEffectHandle effectHandle_;
  PropertySet effectProps_;
  std::map<std::string, std::unique_ptr<ClipDescriptor>> clips_;
  std::map<std::string, std::string> clipROIPropNames_;
  std::map<std::string, std::string> clipFrameRangePropNames_;
  std::map<std::string, std::string> clipComponentPropNames_;
  std::map<std::string, std::string> clipDepthPropNames_;
  std::map<std::string, std::string> clipPARPropNames_;
  std::unique_ptr<InteractDescriptor> overlayDescriptor_;
};

// Writes the regions of interest the effect asks for, one per input clip.
class RegionOfInterestSetter {
 public:
  virtual ~RegionOfInterestSetter() = default;
  virtual void setRegionOfInterest(const Clip &clip, const OfxRectD &roi) = 0;
};

// Writes the frame ranges an effect with temporal access needs, per input clip.
class FramesNeededSetter {
 public:
  virtual ~FramesNeededSetter() = default;
  virtual void setFramesNeeded(const Clip &clip, const OfxRangeD &range) = 0;
};

// Writes the clip preferences an effect asks for.
class ClipPreferencesSetter {
 public:
  virtual ~ClipPreferencesSetter() = default;
  virtual void setClipComponents(const Clip &clip, PixelComponentEnum components) = 0;
  virtual void setClipBitDepth(const Clip &clip, BitDepthEnum depth) = 0;
  virtual void setPixelAspectRatio(const Clip &clip, double par) = 0;
  virtual void setOutputFrameVarying(bool varying) = 0;
  virtual void setOutputHasContinuousSamples(bool continuous) = 0;
  virtual void setOutputPremultiplication(PreMultiplicationEnum premult) = 0;
  virtual void setOutputFielding(FieldEnum field) = 0;
  virtual void setOutputFrameRate(double rate) = 0;
};

class ImageEffect : public ParamSet {
 public:
  // Registers this object in the instance's OfxPropInstanceData and reads the context.
  explicit ImageEffect(OfxImageEffectHandle handle);
  // Clears OfxPropInstanceData; the clips and parameters fetched go with the effect.
  ~ImageEffect() override;

  OfxImageEffectHandle getHandle() const { return effectHandle_; }
  const PropertySet &getPropertySet() const { return effectProps_; }
  // The effect behind an instance handle (its OfxPropInstanceData), or null.
  static ImageEffect *fromHandle(OfxImageEffectHandle handle);

  ContextEnum getContext() const { return context_; }
  double getFrameRate() const;
  OfxPointD getProjectSize() const;
  OfxPointD getProjectOffset() const;
  OfxPointD getProjectExtent() const;
  double getProjectPixelAspectRatio() const;
  double getEffectDuration() const;
  bool isInteractive() const;

  // Cached per name; owned by the effect. A clip the host does not know throws.
  Clip *fetchClip(const std::string &name);
  // Whether the host asks the current render to stop; safe from render worker threads.
  bool abort() const;

  // Asks every overlay of this effect to redraw.
  void redrawOverlays();
  void addOverlayInteract(OverlayInteract *interact);
  void removeOverlayInteract(OverlayInteract *interact);

  // Messages through the message suites. A missing suite or slot throws Suite(kOfxStatErrUnsupported).
  MessageReplyEnum sendMessage(MessageTypeEnum type, const std::string &id, const std::string &message);
  MessageReplyEnum setPersistentMessage(MessageTypeEnum type, const std::string &id, const std::string &message);
  void clearPersistentMessage();

  // Optional suites: silently nothing (false / 0) when the host lacks them.
  void progressStart(const std::string &message, const std::string &id = "");
  bool progressUpdate(double fraction);  // false: the user asked to stop
  void progressEnd();
  double timeLineGetTime();
  void timeLineGotoTime(double time);
  void timeLineGetBounds(double &first, double &last);

  void setSequentialRender(bool enabled);
  void setSupportsTiles(bool enabled);
  void setParamSetNeedsSyncing();

  // The actions, in this order; each default is the host's own behaviour.
  virtual void purgeCaches() {}
  virtual void syncPrivateData() {}
  virtual void render(const RenderArguments &args) = 0;
  virtual void beginSequenceRender(const BeginSequenceRenderArguments &) {}
  virtual void endSequenceRender(const EndSequenceRenderArguments &) {}
  // Return true and set clip (and time) to pass that clip through instead of rendering.
  virtual bool isIdentity(const IsIdentityArguments &args, Clip *&identityClip, double &identityTime);
  // Return true after filling rod (canonical coordinates) to override the host's default.
  virtual bool getRegionOfDefinition(const RegionOfDefinitionArguments &args, OfxRectD &rod);
  virtual void getRegionsOfInterest(const RegionsOfInterestArguments &, RegionOfInterestSetter &) {}
  virtual void getFramesNeeded(const FramesNeededArguments &, FramesNeededSetter &) {}
  virtual void getClipPreferences(ClipPreferencesSetter &) {}
  virtual void beginEdit() {}
  virtual void endEdit() {}
  virtual void beginChanged(InstanceChangeReason) {}
  virtual void changedParam(const InstanceChangedArgs &, const std::string &) {}
  virtual void changedClip(const InstanceChangedArgs &, const std::string &) {}
  virtual void endChanged(InstanceChangeReason) {}
  virtual std::string interpolateCustomParam(const InterpolateCustomArgs &args, const std::string &paramName);
  virtual bool getTimeDomain(OfxRangeD &range);

 private:
  OfxImageEffectHandle effectHandle_;
  PropertySet effectProps_;
  ContextEnum context_ = eContextNone;
  mutable std::mutex clipsMutex_;  // guards clips_: render threads and the main thread may both fetch
  std::map<std::string, std::unique_ptr<Clip>> clips_;
  std::mutex overlaysMutex_;  // guards overlays_
  std::vector<OverlayInteract *> overlays_;
};

}  // namespace OFX
