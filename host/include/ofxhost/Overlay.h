#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ofx/c/OfxApi.h"
#include "ofxhost/Objects.h"

namespace ofxhost {

class Instance;

// An offscreen OpenGL context (Mesa OSMesa, compatibility profile, RGBA8) whose pixels tests can
// read. Plug-ins linked against the system GL library draw into it because the host process has
// OSMesa's GL entry points in its global symbol scope.
class GLContext {
public:
    GLContext(int width, int height); // throws std::runtime_error when no context can be made
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    void makeCurrent();
    int width() const { return width_; }
    int height() const { return height_; }
    // RGBA8 of viewport pixel (x, y), origin bottom-left; zeros outside.
    std::array<std::uint8_t, 4> pixel(int x, int y) const;
    const std::vector<std::uint8_t>& pixels() const { return buffer_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int width_;
    int height_;
    std::vector<std::uint8_t> buffer_;
};

// What a viewer passes with overlay actions.
struct OverlayView {
    OfxPointD pixelScale = {1.0, 1.0}; // canonical units per screen pixel
    std::array<double, 3> background = {0.0, 0.0, 0.0};
    double time = 0.0;
    OfxPointD renderScale = {1.0, 1.0};
    OfxPointD origin = {0.0, 0.0}; // canonical point at the viewport's bottom-left
};

// The effect's overlay interact on one instance: created from the descriptor's
// OfxImageEffectPluginPropOverlayInteractV1 entry, destroyed (before the effect) with this object.
class Overlay {
public:
    // Throws std::runtime_error when the plug-in published no overlay or the host has overlays off.
    explicit Overlay(Instance& instance);
    ~Overlay();
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    OfxStatus createStatus() const { return createStatus_; }
    InteractObject& object() { return *interact_; }
    int redrawRequests() const { return interact_->redrawRequests.load(); }
    int swapRequests() const { return interact_->swapRequests.load(); }
    bool focused() const { return focused_; }

    // Sets up the viewport and a canonical projection, clears to the background, calls draw and
    // waits for GL to finish so the context's pixels can be read.
    OfxStatus draw(GLContext& gl, const OverlayView& view = {});
    // Pen and key events are preceded by a gain-focus action when the overlay does not have the
    // focus yet, as a viewer does when the pointer enters it.
    OfxStatus penMotion(OfxPointD position, double pressure = 0.0, const OverlayView& view = {});
    OfxStatus penDown(OfxPointD position, double pressure = 1.0, const OverlayView& view = {});
    OfxStatus penUp(OfxPointD position, double pressure = 0.0, const OverlayView& view = {});
    OfxStatus keyDown(int keySym, const std::string& keyString, const OverlayView& view = {});
    OfxStatus keyUp(int keySym, const std::string& keyString, const OverlayView& view = {});
    OfxStatus keyRepeat(int keySym, const std::string& keyString, const OverlayView& view = {});
    OfxStatus gainFocus(const OverlayView& view = {});
    OfxStatus loseFocus(const OverlayView& view = {});

private:
    OfxStatus call(const char* action, PropertySet& in);
    void addCommon(PropertySet& in, const OverlayView& view);
    OfxStatus pen(const char* action, OfxPointD position, double pressure, const OverlayView& view);
    OfxStatus key(const char* action, int keySym, const std::string& keyString, const OverlayView& view);
    OfxStatus focus(const char* action, const OverlayView& view);
    void ensureFocus(const OverlayView& view);

    Instance& instance_;
    OfxPluginEntryPoint* entry_ = nullptr;
    std::unique_ptr<InteractObject> interact_;
    OfxStatus createStatus_ = kOfxStatFailed;
    bool focused_ = false;
};

} // namespace ofxhost
