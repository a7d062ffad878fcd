/*
 * Drives an overlay through the C entry point that DefaultEffectOverlayDescriptor produces,
 * sending actions with the fake interact's handle. Square writes each call and argument it
 * receives into the record returned by seen(). The Overlay fixture resets that record, loads the
 * plug-in, makes a filter instance and attaches a fake interact to it. Each test that creates the
 * overlay destroys it again before the fixture's teardown.
 */
#include <stdexcept>

#include "Fixture.h"
#include "ofx/ImageEffect.h"
#include "ofx/Interact.h"

namespace {

// Square is built by the library rather than by the test, so this shared record is the only way to
// read back what it saw.
struct Seen {
  std::vector<std::string> calls;
  OFX::PenArgs *lastPen = nullptr;
  OfxPointD penPosition{0, 0};
  OfxPointD penViewport{0, 0};
  OfxPointD pixelScale{0, 0};
  int keySymbol = 0;
  std::string keyString;
  bool throwOnPenUp = false;
  OFX::ImageEffect *effectSeen = nullptr;
};

// A function-local static, so one record outlives every overlay instance; Overlay::SetUp resets it
// before each test.
Seen &seen() {
  static Seen s;
  return s;
}

class Square : public OFX::OverlayInteract {
 public:
  Square(OfxInteractHandle handle, OFX::ImageEffect *effect) : OFX::OverlayInteract(handle) {
    seen().effectSeen = effect;
  }
  bool draw(const OFX::DrawArgs &args) override {
    seen().calls.push_back("draw");
    seen().pixelScale = args.pixelScale;
    return true;
  }
  bool penDown(const OFX::PenArgs &args) override {
    seen().calls.push_back("penDown");
    seen().penPosition = args.penPosition;
    seen().penViewport = args.penViewportPosition;
    // Exercises the link from the effect back to its overlays; the test counts the resulting
    // redraw on the fake interact.
    getEffect()->redrawOverlays();
    return true;
  }
  bool penUp(const OFX::PenArgs &) override {
    if (seen().throwOnPenUp) throw std::runtime_error("pen");
    // Returning false marks the event as unhandled, which the entry point reports as
    // kOfxStatReplyDefault.
    return false;
  }
  bool keyDown(const OFX::KeyArgs &args) override {
    seen().keySymbol = args.keySymbol;
    seen().keyString = args.keyString;
    return false;
  }
  void gainFocus(const OFX::FocusArgs &) override { seen().calls.push_back("gainFocus"); }
};

class SquareDescriptor : public OFX::DefaultEffectOverlayDescriptor<SquareDescriptor, Square> {
 public:
  // Only records the call; the describe action itself still answers kOfxStatReplyDefault.
  void describe() override { seen().calls.push_back("describe"); }
};

class Overlay : public LoadedPlugin {
 protected:
  void SetUp() override {
    LoadedPlugin::SetUp();
    seen() = Seen{};
    SquareDescriptor desc;
    // Every action in these tests goes through this entry point, as a host's would.
    entry = desc.getMainEntry();
    inst = &makeInstance();
    // The interact is tied to the instance made just before; Square's constructor receives the
    // effect through it.
    interact = &host->newInteract(inst);
  }
  OfxStatus send(const char *action, fake::Props *in = nullptr) {
    return entry(action, fake::FakeHost::handle(*interact), in ? in->handle() : nullptr, nullptr);
  }
  static fake::Props penArgs(double x, double y) {
    fake::Props in;
    in.setPointer(kOfxPropEffectInstance, {nullptr});
    in.setDouble(kOfxPropTime, {0.0});
    in.setDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0});
    // A pixel scale of 2 in x lets the draw test tell it apart from the render scale of 1.
    in.setDouble(kOfxInteractPropPixelScale, {2.0, 1.0});
    in.setDouble(kOfxInteractPropBackgroundColour, {0.0, 0.0, 0.0});
    in.setDouble(kOfxInteractPropPenPosition, {x, y});
    in.setDouble(kOfxInteractPropPenPressure, {1.0});
    return in;
  }
  OfxPluginEntryPoint *entry = nullptr;
  fake::Effect *inst = nullptr;
  fake::Interact *interact = nullptr;
};

TEST_F(Overlay, LifecycleGoesThroughInstanceData) {
  EXPECT_EQ(send(kOfxActionDescribe), kOfxStatReplyDefault);
  EXPECT_EQ(send(kOfxActionCreateInstance), kOfxStatOK);
  // Create stores the Square object as the interact's instance data, and later actions look it up
  // there.
  auto *square = static_cast<Square *>(interact->props.getPointer(kOfxPropInstanceData));
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->getEffect(), OFX::ImageEffect::fromHandle(fake::FakeHost::handle(*inst)));
  EXPECT_EQ(seen().effectSeen, square->getEffect());
  EXPECT_EQ(send(kOfxActionDestroyInstance), kOfxStatOK);
  // Destroy deletes the overlay and clears the pointer.
  EXPECT_EQ(interact->props.getPointer(kOfxPropInstanceData), nullptr);
  // Once destroyed, further actions find nothing and do nothing.
  fake::Props in = penArgs(1, 1);
  EXPECT_EQ(send(kOfxInteractActionPenDown, &in), kOfxStatReplyDefault);
  // Only describe was recorded, so the late pen down never reached Square.
  EXPECT_EQ(seen().calls, (std::vector<std::string>{"describe"}));
}

TEST_F(Overlay, PenAndDrawArgumentsReachTheInteract) {
  ASSERT_EQ(send(kOfxActionCreateInstance), kOfxStatOK);
  fake::Props in = penArgs(3.5, -4.0);
  // The host gives viewport positions as integers; the overlay sees them as doubles.
  in.setInt(kOfxInteractPropPenViewportPosition, {120, 80});
  EXPECT_EQ(send(kOfxInteractActionPenDown, &in), kOfxStatOK);
  EXPECT_EQ(seen().penPosition.x, 3.5);
  EXPECT_EQ(seen().penPosition.y, -4.0);
  EXPECT_EQ(seen().penViewport.x, 120.0);
  EXPECT_EQ(interact->redraws, 1);  // redrawOverlays reached the registered overlay
  EXPECT_EQ(send(kOfxInteractActionDraw, &in), kOfxStatOK);
  EXPECT_EQ(seen().pixelScale.x, 2.0);
  EXPECT_EQ(send(kOfxActionDestroyInstance), kOfxStatOK);
}

TEST_F(Overlay, OlderHostsWithoutViewportPositionGiveMinusOne) {
  ASSERT_EQ(send(kOfxActionCreateInstance), kOfxStatOK);
  fake::Props in = penArgs(0, 0);
  EXPECT_EQ(send(kOfxInteractActionPenDown, &in), kOfxStatOK);
  // When the viewport position is absent, both axes are filled with -1 instead of the action
  // failing.
  EXPECT_EQ(seen().penViewport.x, -1.0);
  EXPECT_EQ(seen().penViewport.y, -1.0);
  EXPECT_EQ(send(kOfxActionDestroyInstance), kOfxStatOK);
}

TEST_F(Overlay, UnusedEventsAndFocusAnswerDefault) {
  ASSERT_EQ(send(kOfxActionCreateInstance), kOfxStatOK);
  fake::Props pen = penArgs(0, 0);
  // Handlers that return false and handlers Square does not override, such as pen motion, both
  // answer kOfxStatReplyDefault.
  EXPECT_EQ(send(kOfxInteractActionPenUp, &pen), kOfxStatReplyDefault);
  EXPECT_EQ(send(kOfxInteractActionPenMotion, &pen), kOfxStatReplyDefault);
  fake::Props key = penArgs(0, 0);
  key.setInt(kOfxPropKeySym, {kOfxKey_Escape});
  key.setString(kOfxPropKeyString, {""});
  EXPECT_EQ(send(kOfxInteractActionKeyDown, &key), kOfxStatReplyDefault);
  // The key arguments still reach Square even though the reply is the default one.
  EXPECT_EQ(seen().keySymbol, 0xff1b);
  // Focus handlers return nothing, so the call is made and the reply is the default one.
  EXPECT_EQ(send(kOfxInteractActionGainFocus, &pen), kOfxStatReplyDefault);
  EXPECT_EQ(seen().calls.back(), "gainFocus");
  // An unknown action name is not an error.
  EXPECT_EQ(send("OfxInteractActionSomethingNew", &pen), kOfxStatReplyDefault);
  EXPECT_EQ(send(kOfxActionDestroyInstance), kOfxStatOK);
}

TEST_F(Overlay, FailuresBecomeAFailedStatus) {
  ASSERT_EQ(send(kOfxActionCreateInstance), kOfxStatOK);
  seen().throwOnPenUp = true;
  fake::Props pen = penArgs(0, 0);
  // An exception thrown inside a handler is caught at the entry point and becomes kOfxStatFailed.
  EXPECT_EQ(send(kOfxInteractActionPenUp, &pen), kOfxStatFailed);
  fake::Props incomplete;  // no time, no pen position
  // A property set lacking time and pen position fails the action.
  EXPECT_EQ(send(kOfxInteractActionPenDown, &incomplete), kOfxStatFailed);
  // A null argument set and a null interact handle are both reported as bad handles.
  EXPECT_EQ(send(kOfxInteractActionPenDown, nullptr), kOfxStatErrBadHandle);
  EXPECT_EQ(entry(kOfxInteractActionDraw, nullptr, pen.handle(), nullptr), kOfxStatErrBadHandle);
  EXPECT_EQ(send(kOfxActionDestroyInstance), kOfxStatOK);
}

TEST_F(Overlay, DestroyedOverlayNoLongerGetsRedraws) {
  ASSERT_EQ(send(kOfxActionCreateInstance), kOfxStatOK);
  OFX::ImageEffect *effect = OFX::ImageEffect::fromHandle(fake::FakeHost::handle(*inst));
  // While the overlay exists, redrawOverlays reaches the registered fake interact.
  effect->redrawOverlays();
  EXPECT_EQ(interact->redraws, 1);
  ASSERT_EQ(send(kOfxActionDestroyInstance), kOfxStatOK);
  // Destroy unregisters the overlay from its effect, so the count stays at 1.
  effect->redrawOverlays();
  EXPECT_EQ(interact->redraws, 1);
}

}  // namespace
