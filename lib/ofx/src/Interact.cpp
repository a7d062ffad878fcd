/*
 * Plugin side of the interact protocol: interactMainEntry turns a host action on an interact
 * handle into a call on the C++ Interact stored in that handle's instance-data property, building
 * the matching argument object from the action's properties. Describe fills the
 * InteractDescriptor, create-instance asks it for a new Interact that stores itself in the
 * property set and looks up its owning ImageEffect, and destroy deletes that object, whose
 * destructor clears the pointer again. OverlayInteract also registers with its effect so the
 * effect can request redraws of all its overlays. Exceptions never leave the entry point; they
 * become kOfxStatFailed.
 */
#include "ofx/Interact.h"

#include <algorithm>
#include <cstring>

#include "ofx/ImageEffect.h"
#include "ofx/Suites.h"

namespace OFX {

namespace {

OfxInteractSuiteV1 &interactSuite() {
  // Returns the interact suite or throws the missing-suite exception.
  if (Private::gInteractSuite == nullptr) throwHostMissingSuiteException(kOfxInteractSuite);
  return *Private::gInteractSuite;
}

OfxPropertySetHandle interactProperties(OfxInteractHandle handle) {
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(interactSuite().interactGetPropertySet(handle, &props));
  if (props == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "interact without properties");
  return props;
}

// The effect an interact belongs to: its effect instance handle, then that instance's C++ object.
ImageEffect *owningEffect(const PropertySet &interactProps) {
  // Read tolerantly; an interact without an effect instance property gets a null effect rather
  // than an error.
  auto *effectHandle =
      static_cast<OfxImageEffectHandle>(interactProps.propGetPointer(kOfxPropEffectInstance, 0, false));
  return effectHandle ? ImageEffect::fromHandle(effectHandle) : nullptr;
}

OfxPointD readPoint(const PropertySet &props, const char *name) {
  return OfxPointD{props.propGetDouble(name, 0), props.propGetDouble(name, 1)};
}

OfxRGBColourD readColour(const PropertySet &props, const char *name) {
  return OfxRGBColourD{props.propGetDouble(name, 0), props.propGetDouble(name, 1), props.propGetDouble(name, 2)};
}

}  // namespace

// Time and render scale are read without the tolerant flag, unlike the viewport position in
// PenArgs.
InteractArgs::InteractArgs(const PropertySet &inArgs)
    : time(inArgs.propGetDouble(kOfxPropTime)), renderScale(readPoint(inArgs, kOfxImageEffectPropRenderScale)) {}

DrawArgs::DrawArgs(const PropertySet &inArgs)
    : InteractArgs(inArgs),
      backGroundColour(readColour(inArgs, kOfxInteractPropBackgroundColour)),
      pixelScale(readPoint(inArgs, kOfxInteractPropPixelScale)) {}

PenArgs::PenArgs(const PropertySet &inArgs)
    : InteractArgs(inArgs),
      pixelScale(readPoint(inArgs, kOfxInteractPropPixelScale)),
      backGroundColour(readColour(inArgs, kOfxInteractPropBackgroundColour)),
      penPosition(readPoint(inArgs, kOfxInteractPropPenPosition)),
      penPressure(inArgs.propGetDouble(kOfxInteractPropPenPressure)) {
  // Older hosts do not send the viewport position.
  if (inArgs.propGetDimension(kOfxInteractPropPenViewportPosition, false) >= 2) {
    // Left at its default when the host sends fewer than two values.
    penViewportPosition.x = inArgs.propGetInt(kOfxInteractPropPenViewportPosition, 0, false);
    penViewportPosition.y = inArgs.propGetInt(kOfxInteractPropPenViewportPosition, 1, false);
  }
}

KeyArgs::KeyArgs(const PropertySet &inArgs)
    : InteractArgs(inArgs),
      keySymbol(inArgs.propGetInt(kOfxPropKeySym)),
      keyString(inArgs.propGetString(kOfxPropKeyString)) {}

FocusArgs::FocusArgs(const PropertySet &inArgs)
    : InteractArgs(inArgs),
      pixelScale(readPoint(inArgs, kOfxInteractPropPixelScale)),
      backGroundColour(readColour(inArgs, kOfxInteractPropBackgroundColour)) {}

InteractDescriptor::InteractDescriptor() = default;
InteractDescriptor::~InteractDescriptor() = default;

void InteractDescriptor::setPropertySet(OfxPropertySetHandle props) { props_ = std::make_unique<PropertySet>(props); }

bool InteractDescriptor::getHasAlpha() const {
  // Before setPropertySet runs, props_ is empty and these getters return false and 0.
  return props_ && props_->propGetInt(kOfxInteractPropHasAlpha, 0, false) != 0;
}

int InteractDescriptor::getBitDepth() const {
  return props_ ? props_->propGetInt(kOfxInteractPropBitDepth, 0, false) : 0;
}

Interact::Interact(OfxInteractHandle handle) : interactHandle_(handle), interactProps_(interactProperties(handle)) {
  // Stores this in the host property set; dispatchInteract reads it back for every later action on
  // the handle.
  interactProps_.propSetPointer(kOfxPropInstanceData, this);
  effect_ = owningEffect(interactProps_);
}

Interact::~Interact() {
  // The host may keep the handle a little longer; it must not find a dangling object through it.
  interactProps_.propSetPointer(kOfxPropInstanceData, nullptr, 0, false);
}

OfxPointD Interact::getPixelScale() const { return readPoint(interactProps_, kOfxInteractPropPixelScale); }

OfxRGBColourD Interact::getBackgroundColour() const {
  return readColour(interactProps_, kOfxInteractPropBackgroundColour);
}

bool Interact::getSuggestedColour(OfxRGBColourD &colour) const {
  if (Private::gPropSuite == nullptr) return false;
  double c[3] = {0.0, 0.0, 0.0};
  // Uses the property suite directly so a host without a suggested colour yields false instead of
  // an exception; colour is then left unchanged.
  if (Private::gPropSuite->propGetDoubleN(interactProps_.propSetHandle(), kOfxInteractPropSuggestedColour, 3, c) !=
      kOfxStatOK)
    return false;
  colour = OfxRGBColourD{c[0], c[1], c[2]};
  return true;
}

int Interact::getBitDepth() const { return interactProps_.propGetInt(kOfxInteractPropBitDepth, 0, false); }

bool Interact::hasAlpha() const { return interactProps_.propGetInt(kOfxInteractPropHasAlpha, 0, false) != 0; }

OfxPointD Interact::getViewportSize() const {
  return OfxPointD{interactProps_.propGetDouble(kOfxInteractPropViewportSize, 0, false),
                   interactProps_.propGetDouble(kOfxInteractPropViewportSize, 1, false)};
}

// Host failures are rethrown as suite exceptions.
void Interact::requestRedraw() const { throwSuiteStatusException(interactSuite().interactRedraw(interactHandle_)); }

void Interact::swapBuffers() const { throwSuiteStatusException(interactSuite().interactSwapBuffers(interactHandle_)); }

void Interact::addParamToSlaveTo(Param *param) {
  // Null and already listed params are ignored, so the property never holds a name twice.
  if (param == nullptr || std::find(slaveParams_.begin(), slaveParams_.end(), param) != slaveParams_.end()) return;
  slaveParams_.push_back(param);
  const int n = interactProps_.propGetDimension(kOfxInteractPropSlaveToParam, false);
  interactProps_.propSetString(kOfxInteractPropSlaveToParam, param->getName(), n);
}

void Interact::removeParamToSlaveTo(Param *param) {
  auto it = std::find(slaveParams_.begin(), slaveParams_.end(), param);
  if (it == slaveParams_.end()) return;
  slaveParams_.erase(it);
  // Rewrites the whole list from index 0 so no gap remains: slaves a, b, c with b removed become a
  // at 0 and c at 1.
  interactProps_.propReset(kOfxInteractPropSlaveToParam, false);
  for (std::size_t i = 0; i < slaveParams_.size(); ++i)
    interactProps_.propSetString(kOfxInteractPropSlaveToParam, slaveParams_[i]->getName(), static_cast<int>(i));
}

OverlayInteract::OverlayInteract(OfxInteractHandle handle) : Interact(handle) {
  // Registration lets ImageEffect::redrawOverlays reach this overlay and the destructor undoes it;
  // without an owning effect nothing is registered.
  if (effect_ != nullptr) effect_->addOverlayInteract(this);
}

OverlayInteract::~OverlayInteract() {
  if (effect_ != nullptr) effect_->removeOverlayInteract(this);
}

namespace Private {

namespace {

OfxStatus dispatchInteract(const char *action, OfxInteractHandle handle, OfxPropertySetHandle inArgs,
                           InteractDescriptor &descriptor) {
  // Describe comes before any instance exists, so it is handled before the instance lookup.
  if (std::strcmp(action, kOfxActionDescribe) == 0) {
    descriptor.setPropertySet(interactProperties(handle));
    descriptor.describe();
    return kOfxStatReplyDefault;
  }
  PropertySet props(interactProperties(handle));
  if (std::strcmp(action, kOfxActionCreateInstance) == 0) {
    // The returned object is not kept here; it is reached again only through the instance-data
    // property.
    descriptor.createInstance(handle, owningEffect(props));  // registers itself in OfxPropInstanceData
    return kOfxStatOK;
  }
  auto *interact = static_cast<Interact *>(props.propGetPointer(kOfxPropInstanceData, 0, false));
  // Actions on a handle without an instance are answered with kOfxStatReplyDefault.
  if (interact == nullptr) return kOfxStatReplyDefault;
  if (std::strcmp(action, kOfxActionDestroyInstance) == 0) {
    // The destructor clears the instance pointer, and an OverlayInteract also unregisters from its
    // effect.
    delete interact;
    return kOfxStatOK;
  }
  // Every remaining action needs its argument set.
  if (inArgs == nullptr) return kOfxStatErrBadHandle;
  const PropertySet args(inArgs);
  // A handler returning false did not use the event, reported as kOfxStatReplyDefault.
  auto answer = [](bool used) { return used ? kOfxStatOK : kOfxStatReplyDefault; };
  if (std::strcmp(action, kOfxInteractActionDraw) == 0) return answer(interact->draw(DrawArgs(args)));
  if (std::strcmp(action, kOfxInteractActionPenMotion) == 0) return answer(interact->penMotion(PenArgs(args)));
  if (std::strcmp(action, kOfxInteractActionPenDown) == 0) return answer(interact->penDown(PenArgs(args)));
  if (std::strcmp(action, kOfxInteractActionPenUp) == 0) return answer(interact->penUp(PenArgs(args)));
  if (std::strcmp(action, kOfxInteractActionKeyDown) == 0) return answer(interact->keyDown(KeyArgs(args)));
  if (std::strcmp(action, kOfxInteractActionKeyUp) == 0) return answer(interact->keyUp(KeyArgs(args)));
  if (std::strcmp(action, kOfxInteractActionKeyRepeat) == 0) return answer(interact->keyRepeat(KeyArgs(args)));
  // Focus handlers return nothing, so both focus actions answer kOfxStatReplyDefault.
  if (std::strcmp(action, kOfxInteractActionGainFocus) == 0) {
    interact->gainFocus(FocusArgs(args));
    return kOfxStatReplyDefault;
  }
  if (std::strcmp(action, kOfxInteractActionLoseFocus) == 0) {
    interact->loseFocus(FocusArgs(args));
    return kOfxStatReplyDefault;
  }
  return kOfxStatReplyDefault;
}

}  // namespace

OfxStatus interactMainEntry(const char *action, const void *handle, OfxPropertySetHandle inArgs,
                            OfxPropertySetHandle /*outArgs*/, InteractDescriptor &descriptor) {
  // Checked before the cast, so dispatchInteract never sees a null action or handle.
  if (action == nullptr || handle == nullptr) return kOfxStatErrBadHandle;
  try {
    auto interactHandle = static_cast<OfxInteractHandle>(const_cast<void *>(handle));
    return dispatchInteract(action, interactHandle, inArgs, descriptor);
  } catch (...) {
    return kOfxStatFailed;
  }
}

}  // namespace Private
}  // namespace OFX
