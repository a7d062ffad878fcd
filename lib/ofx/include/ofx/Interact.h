// Overlay interacts: the descriptor, the entry-point helper, the interact instance classes and the
// arguments of their actions.
//
//   class MyInteract : public OFX::OverlayInteract {
//    public:
//     MyInteract(OfxInteractHandle h, OFX::ImageEffect *) : OFX::OverlayInteract(h) {}
//     bool draw(const OFX::DrawArgs &args) override;
//   };
//   class MyOverlayDescriptor : public OFX::DefaultEffectOverlayDescriptor<MyOverlayDescriptor, MyInteract> {};
//   ...in describe: desc.setOverlayInteractDescriptor(new MyOverlayDescriptor);
//
// The entry point of the overlay keeps one static MyOverlayDescriptor, made on first use.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ofx/PropertySet.h"

namespace OFX {

class ImageEffect;
class Param;
class Interact;

// Common in-args of every interact action.
struct InteractArgs {
  explicit InteractArgs(const PropertySet &inArgs);
  double time = 0.0;
  OfxPointD renderScale{1.0, 1.0};
};

struct DrawArgs : InteractArgs {
  explicit DrawArgs(const PropertySet &inArgs);
  OfxRGBColourD backGroundColour{0.0, 0.0, 0.0};
  OfxPointD pixelScale{1.0, 1.0};
};

struct PenArgs : InteractArgs {
  explicit PenArgs(const PropertySet &inArgs);
  OfxPointD pixelScale{1.0, 1.0};
  OfxRGBColourD backGroundColour{0.0, 0.0, 0.0};
  OfxPointD penPosition{0.0, 0.0};            // canonical coordinates
  OfxPointD penViewportPosition{-1.0, -1.0};  // viewport pixels; (-1, -1) when the host does not say
  double penPressure = 0.0;
};

struct KeyArgs : InteractArgs {
  explicit KeyArgs(const PropertySet &inArgs);
  int keySymbol = 0;  // kOfxKey_* value, 0 for an unknown key
  std::string keyString;
};

struct FocusArgs : InteractArgs {
  explicit FocusArgs(const PropertySet &inArgs);
  OfxPointD pixelScale{1.0, 1.0};
  OfxRGBColourD backGroundColour{0.0, 0.0, 0.0};
  OfxPointD viewportSize{0.0, 0.0};
};

class InteractDescriptor {
 public:
  InteractDescriptor();
  virtual ~InteractDescriptor();
  InteractDescriptor(const InteractDescriptor &) = delete;
  InteractDescriptor &operator=(const InteractDescriptor &) = delete;

  virtual Interact *createInstance(OfxInteractHandle handle, ImageEffect *effect) = 0;
  virtual OfxPluginEntryPoint *getMainEntry() = 0;
  virtual void describe() {}

  // Set by the describe action; null before it.
  void setPropertySet(OfxPropertySetHandle props);
  PropertySet *getPropertySet() const { return props_.get(); }
  bool getHasAlpha() const;
  int getBitDepth() const;

 private:
  std::unique_ptr<PropertySet> props_;
};

using EffectOverlayDescriptor = InteractDescriptor;

namespace Private {
// Dispatches one interact action to the descriptor (describe, create) or to the instance found in the
// interact's OfxPropInstanceData; any exception becomes kOfxStatFailed.
OfxStatus interactMainEntry(const char *action, const void *handle, OfxPropertySetHandle inArgs,
                            OfxPropertySetHandle outArgs, InteractDescriptor &descriptor);
}  // namespace Private

template <class DESC>
class InteractMainEntry {
 protected:
  static OfxStatus overlayInteractMainEntry(const char *action, const void *handle, OfxPropertySetHandle inArgs,
                                            OfxPropertySetHandle outArgs) {
    static DESC descriptor;  // made once, on first use, safely under concurrent first calls
    return Private::interactMainEntry(action, handle, inArgs, outArgs, descriptor);
  }
};

template <class DESC, class INSTANCE>
class DefaultEffectOverlayDescriptor : public EffectOverlayDescriptor, public InteractMainEntry<DESC> {
 public:
  Interact *createInstance(OfxInteractHandle handle, ImageEffect *effect) override {
    return new INSTANCE(handle, effect);
  }
  OfxPluginEntryPoint *getMainEntry() override { return InteractMainEntry<DESC>::overlayInteractMainEntry; }
};

class Interact {
 public:
  // Registers this object in the interact's OfxPropInstanceData and finds the owning effect.
  explicit Interact(OfxInteractHandle handle);
  virtual ~Interact();
  Interact(const Interact &) = delete;
  Interact &operator=(const Interact &) = delete;

  // The actions; true means the event was used. The defaults use nothing.
  virtual bool draw(const DrawArgs &) { return false; }
  virtual bool penMotion(const PenArgs &) { return false; }
  virtual bool penDown(const PenArgs &) { return false; }
  virtual bool penUp(const PenArgs &) { return false; }
  virtual bool keyDown(const KeyArgs &) { return false; }
  virtual bool keyUp(const KeyArgs &) { return false; }
  virtual bool keyRepeat(const KeyArgs &) { return false; }
  virtual void gainFocus(const FocusArgs &) {}
  virtual void loseFocus(const FocusArgs &) {}

  OfxInteractHandle getHandle() const { return interactHandle_; }
  ImageEffect *getEffect() const { return effect_; }
  const PropertySet &getPropertySet() const { return interactProps_; }

  OfxPointD getPixelScale() const;
  OfxRGBColourD getBackgroundColour() const;
  // False when the host has no suggestion.
  bool getSuggestedColour(OfxRGBColourD &colour) const;
  int getBitDepth() const;
  bool hasAlpha() const;
  OfxPointD getViewportSize() const;

  // Asks the host to redraw soon; throws when the host refuses.
  void requestRedraw() const;
  void swapBuffers() const;

  void addParamToSlaveTo(Param *param);
  void removeParamToSlaveTo(Param *param);

 protected:
  OfxInteractHandle interactHandle_;
  PropertySet interactProps_;
  std::vector<Param *> slaveParams_;
  ImageEffect *effect_ = nullptr;
};

// An interact drawn over the effect's viewer; known to its effect for redrawOverlays().
class OverlayInteract : public Interact {
 public:
  explicit OverlayInteract(OfxInteractHandle handle);
  ~OverlayInteract() override;
};

}  // namespace OFX
