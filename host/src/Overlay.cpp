/*
 * Drives a plug-in's overlay interact and, outside Windows, draws it into an offscreen OSMesa
 * buffer whose pixels can be read back. Overlay creates an interact instance for the effect at
 * construction and destroys it later only if creation succeeded. Each action builds a fresh input
 * property set with the instance handle, time and render scale, and copies the current pixel scale
 * and background into the interact's own properties. The first pen or key event first sends a
 * gain-focus action. draw binds a GLContext, sets a projection from the view's origin and pixel
 * scale, clears to the background, calls the draw action and waits for GL to finish.
 */
#include "ofxhost/Overlay.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <GL/osmesa.h>
#endif
#include <GL/gl.h>
#include <cmath>
#include <stdexcept>

#include "ofxhost/Host.h"
#include "ofxhost/Instance.h"
#include "ofxhost/Plugin.h"

namespace ofxhost {

#if defined(_WIN32)
// No offscreen OpenGL on Windows builds (no OSMesa for MinGW, and a WGL context needs a window and a
// driver): overlays are driven, but not drawn.
struct GLContext::Impl {};

GLContext::GLContext(int width, int height) : impl_(std::make_unique<Impl>()), width_(width), height_(height)
{
    // Building a context always fails here; callers must handle the exception.
    throw std::runtime_error("no offscreen OpenGL context in the Windows build of the host");
}

GLContext::~GLContext() = default;

void GLContext::makeCurrent() {}

#else
struct GLContext::Impl {
    OSMesaContext context = nullptr;
};

GLContext::GLContext(int width, int height) : impl_(std::make_unique<Impl>()), width_(width), height_(height)
{
    // Bounds the size so the RGBA buffer stays within 16384 x 16384 x 4 bytes.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        throw std::runtime_error("overlay context size out of range");
    buffer_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    // RGBA colour with a 24-bit depth buffer, an 8-bit stencil buffer and no accumulation buffer.
    impl_->context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
    if (!impl_->context)
        throw std::runtime_error("OSMesa could not create an OpenGL context");
    // The context is made current once at construction; draw makes it current again before each
    // use.
    makeCurrent();
}

GLContext::~GLContext()
{
    if (impl_->context)
        OSMesaDestroyContext(impl_->context);
}

void GLContext::makeCurrent()
{
    // Binds buffer_ as the render target. The buffer must not be resized while the context uses
    // it.
    if (!OSMesaMakeCurrent(impl_->context, buffer_.data(), GL_UNSIGNED_BYTE, width_, height_))
        throw std::runtime_error("OSMesa could not make the overlay context current");
}

#endif

std::array<std::uint8_t, 4> GLContext::pixel(int x, int y) const
{
    // Coordinates outside the buffer read as transparent black instead of failing.
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return {0, 0, 0, 0};
    // OSMesa stores rows bottom first by default.
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4;
    // Example: on a 10-pixel-wide buffer, (2, 3) starts at byte (3 x 10 + 2) x 4 = 128.
    return {buffer_[i], buffer_[i + 1], buffer_[i + 2], buffer_[i + 3]};
}

Overlay::Overlay(Instance& instance) : instance_(instance)
{
    // Overlays need a host that enables them and a plug-in that publishes an overlay entry point;
    // otherwise construction throws.
    if (!instance.plugin().host().options().supportsOverlays)
        throw std::runtime_error("the host was made without overlay support");
    entry_ = instance.plugin().overlayEntry();
    if (!entry_)
        throw std::runtime_error("plug-in '" + instance.plugin().identifier() + "' publishes no overlay interact");
    interact_ = std::make_unique<InteractObject>(&instance.effect(), false);
    // The status is kept so the destructor sends destroy only for an instance that was created.
    createStatus_ = entry_("OfxActionCreateInstance", interact_->handle(), nullptr, nullptr);
}

Overlay::~Overlay()
{
    if (createStatus_ == kOfxStatOK || createStatus_ == kOfxStatReplyDefault)
        entry_("OfxActionDestroyInstance", interact_->handle(), nullptr, nullptr);
}

OfxStatus Overlay::call(const char* action, PropertySet& in)
{
    return entry_(action, interact_->handle(), in.handle(), nullptr);
}

// Adds the inputs every action shares. It also writes the view's pixel scale and background into
// the interact instance's own properties, which must already have these from the non-descriptor
// InteractObject constructor.
void Overlay::addCommon(PropertySet& in, const OverlayView& view)
{
    in.addPointer("OfxPropEffectInstance", {static_cast<void*>(instance_.handle())});
    in.addDouble("OfxPropTime", {view.time});
    in.addDouble("OfxImageEffectPropRenderScale", {view.renderScale.x, view.renderScale.y});
    // The instance's own properties follow the latest viewer state too.
    PropertySet& p = interact_->properties();
    p.setDouble("OfxInteractPropPixelScale", 0, view.pixelScale.x);
    p.setDouble("OfxInteractPropPixelScale", 1, view.pixelScale.y);
    for (int i = 0; i < 3; ++i)
        p.setDouble("OfxInteractPropBackgroundColour", i, view.background[static_cast<size_t>(i)]);
}

OfxStatus Overlay::draw(GLContext& gl, const OverlayView& view)
{
    gl.makeCurrent();
    glViewport(0, 0, gl.width(), gl.height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One screen pixel spans pixelScale canonical units. Example: origin.x 0, width 100, scale 2
    // shows x from 0 to 200.
    glOrtho(view.origin.x, view.origin.x + gl.width() * view.pixelScale.x, view.origin.y,
            view.origin.y + gl.height() * view.pixelScale.y, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(static_cast<float>(view.background[0]), static_cast<float>(view.background[1]),
                 static_cast<float>(view.background[2]), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    PropertySet in;
    addCommon(in, view);
    in.addDouble("OfxInteractPropPixelScale", {view.pixelScale.x, view.pixelScale.y});
    in.addDouble("OfxInteractPropBackgroundColour", {view.background[0], view.background[1], view.background[2]});
    const OfxStatus st = call("OfxInteractActionDraw", in);
    // Waits for all drawing, so pixel() reads complete results afterwards.
    glFinish();
    return st;
}

void Overlay::ensureFocus(const OverlayView& view)
{
    if (!focused_)
        gainFocus(view);
}

OfxStatus Overlay::pen(const char* action, OfxPointD position, double pressure, const OverlayView& view)
{
    // A pen event without focus first sends gain-focus, so the plug-in sees focus before input.
    ensureFocus(view);
    PropertySet in;
    addCommon(in, view);
    in.addDouble("OfxInteractPropPixelScale", {view.pixelScale.x, view.pixelScale.y});
    in.addDouble("OfxInteractPropBackgroundColour", {view.background[0], view.background[1], view.background[2]});
    in.addDouble("OfxInteractPropPenPosition", {position.x, position.y});
    // A zero scale counts as 1, so the division below never divides by zero.
    const double sx = view.pixelScale.x != 0 ? view.pixelScale.x : 1.0;
    const double sy = view.pixelScale.y != 0 ? view.pixelScale.y : 1.0;
    // Canonical to viewport pixels, rounded: position 50, origin 10, scale 2 gives 20.
    in.addInt("OfxInteractPropPenViewportPosition", {static_cast<int>(std::lround((position.x - view.origin.x) / sx)),
                                                     static_cast<int>(std::lround((position.y - view.origin.y) / sy))});
    in.addDouble("OfxInteractPropPenPressure", {pressure});
    return call(action, in);
}

OfxStatus Overlay::penMotion(OfxPointD position, double pressure, const OverlayView& view)
{
    return pen("OfxInteractActionPenMotion", position, pressure, view);
}

OfxStatus Overlay::penDown(OfxPointD position, double pressure, const OverlayView& view)
{
    return pen("OfxInteractActionPenDown", position, pressure, view);
}

OfxStatus Overlay::penUp(OfxPointD position, double pressure, const OverlayView& view)
{
    return pen("OfxInteractActionPenUp", position, pressure, view);
}

// Sends the key symbol and its text with the shared inputs, after gaining focus if needed.
OfxStatus Overlay::key(const char* action, int keySym, const std::string& keyString, const OverlayView& view)
{
    ensureFocus(view);
    PropertySet in;
    addCommon(in, view);
    in.addInt("kOfxPropKeySym", {keySym});
    in.addString("kOfxPropKeyString", {keyString});
    return call(action, in);
}

OfxStatus Overlay::keyDown(int keySym, const std::string& keyString, const OverlayView& view)
{
    return key("OfxInteractActionKeyDown", keySym, keyString, view);
}

OfxStatus Overlay::keyUp(int keySym, const std::string& keyString, const OverlayView& view)
{
    return key("OfxInteractActionKeyUp", keySym, keyString, view);
}

OfxStatus Overlay::keyRepeat(int keySym, const std::string& keyString, const OverlayView& view)
{
    return key("OfxInteractActionKeyRepeat", keySym, keyString, view);
}

OfxStatus Overlay::focus(const char* action, const OverlayView& view)
{
    PropertySet in;
    addCommon(in, view);
    in.addDouble("OfxInteractPropPixelScale", {view.pixelScale.x, view.pixelScale.y});
    in.addDouble("OfxInteractPropBackgroundColour", {view.background[0], view.background[1], view.background[2]});
    return call(action, in);
}

OfxStatus Overlay::gainFocus(const OverlayView& view)
{
    // The flag is set before the call, so the plug-in's status does not affect it.
    focused_ = true;
    return focus("OfxInteractActionGainFocus", view);
}

OfxStatus Overlay::loseFocus(const OverlayView& view)
{
    focused_ = false;
    return focus("OfxInteractActionLoseFocus", view);
}

} // namespace ofxhost
