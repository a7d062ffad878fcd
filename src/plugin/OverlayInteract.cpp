/*
 * Draws a square of fixed on-screen size in the viewer and lets the pen drag it. A small state
 * machine joins the pen handlers: motion switches between idle and hover by hit-testing the
 * square, a press on the square starts dragging, motion while dragging moves the square's centre
 * to the pen, and release goes back to hover. draw colours the fill from the state and the outline
 * with the opposite grey. The position lives only in the interact and feeds no parameter, and each
 * state or position change asks the effect to redraw its overlays.
 */
#include "plugin/OverlayInteract.h"

#include "ofx/ImageEffect.h"

#include <GL/gl.h>

#include <cmath>

namespace {

// Half the square's side in screen pixels, so it keeps its on-screen size at any zoom.
constexpr double kHalfSizePixels = 20.0;

struct HalfSize {
    float x;
    float y;
};

// pixelScale is canonical units per screen pixel, so pixelScale 2 gives a half side of 40
// canonical units.
HalfSize halfSize(const OfxPointD& pixelScale)
{
    return {static_cast<float>(pixelScale.x * kHalfSizePixels), static_cast<float>(pixelScale.y * kHalfSizePixels)};
}

void emitSquare(const OfxPointD& centre, HalfSize h, GLenum mode, float grey)
{
    // The push and pop keep the translation from leaking into the host's matrix.
    glPushMatrix();
    glColor3f(grey, grey, grey);
    glTranslated(centre.x, centre.y, 0);
    glBegin(mode);
    glVertex2f(-h.x, -h.y);
    glVertex2f(-h.x, h.y);
    glVertex2f(h.x, h.y);
    glVertex2f(h.x, -h.y);
    glEnd();
    glPopMatrix();
}

} // namespace

void BasicInteract::requestOverlayRedraw()
{
    if (OFX::ImageEffect* effect = getEffect())
        effect->redrawOverlays();
}

// The effect pointer is not kept; requestOverlayRedraw reaches the effect through getEffect
// instead.
BasicInteract::BasicInteract(OfxInteractHandle handle, OFX::ImageEffect* /*effect*/)
    : OFX::OverlayInteract(handle), position{0.0, 0.0}, state(kIdle)
{
}

bool BasicInteract::draw(const OFX::DrawArgs& args)
{
    const HalfSize h = halfSize(args.pixelScale);
    // Idle fills black with a white outline, hover fills mid grey with a mid-grey outline, and
    // dragging fills white with a black outline.
    const float grey = state == kIdle ? 0.0f : (state == kHover ? 0.5f : 1.0f);
    emitSquare(position, h, GL_POLYGON, grey);
    emitSquare(position, h, GL_LINE_LOOP, 1.0f - grey);
    return true;
}

bool BasicInteract::penMotion(const OFX::PenArgs& args)
{
    const HalfSize h = halfSize(args.pixelScale);
    const OfxPointD& pen = args.penPosition;
    if (state == kDragging) {
        position = pen;
        requestOverlayRedraw();
    } else {
        // Strict comparisons mean a pen exactly on the edge counts as outside.
        const bool over = h.x > std::fabs(pen.x - position.x) && h.y > std::fabs(pen.y - position.y);
        const int hover = over ? kHover : kIdle;
        if (hover != state) {
            state = hover;
            requestOverlayRedraw();
        }
    }
    // True while hovering or dragging, so the event is reported as handled only over the square.
    return state != kIdle;
}

bool BasicInteract::penDown(const OFX::PenArgs& args)
{
    // Re-tests hover first, so a press starts a drag only when it lands on the square; a press
    // elsewhere returns false.
    penMotion(args);
    if (state == kHover) {
        state = kDragging;
        // The square's centre jumps to the pen at the start of the drag.
        position = args.penPosition;
        requestOverlayRedraw();
    }
    return state == kDragging;
}

bool BasicInteract::penUp(const OFX::PenArgs& args)
{
    if (state != kDragging)
        return false;
    // Back to hover, then penMotion re-tests the hit; the drag last set the centre to the pen, so
    // the state stays hover unless the pen moved after that.
    state = kHover;
    penMotion(args);
    requestOverlayRedraw();
    return true;
}
