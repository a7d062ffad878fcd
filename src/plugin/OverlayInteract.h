#pragma once

#include "ofx/Interact.h"

// A square the user can drag over the viewer. It is tied to no parameter and changes nothing in the
// output; its position lives only in the interact instance.
class BasicInteract : public OFX::OverlayInteract {
public:
    BasicInteract(OfxInteractHandle handle, OFX::ImageEffect* effect);

    bool draw(const OFX::DrawArgs& args) override;
    bool penMotion(const OFX::PenArgs& args) override;
    bool penDown(const OFX::PenArgs& args) override;
    bool penUp(const OFX::PenArgs& args) override;

private:
    void requestOverlayRedraw();

    enum State { kIdle = 0, kHover = 1, kDragging = 2 };

    // Touched only by the host's overlay actions on this interact.
    OfxPointD position;
    int state;
};

class BasicExampleOverlayDescriptor
    : public OFX::DefaultEffectOverlayDescriptor<BasicExampleOverlayDescriptor, BasicInteract> {};
