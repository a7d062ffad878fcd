/*
 * Implements the three interact suite calls, each resolving the handle through
 * InteractObject::fromHandle and answering kOfxStatErrBadHandle when that gives null; swap and
 * redraw only bump counters on the object.
 */
#include "Suites.h"

#include "ofxhost/Objects.h"

namespace ofxhost {
namespace {

OfxStatus interactSwapBuffers(OfxInteractHandle handle)
{
    InteractObject* i = InteractObject::fromHandle(handle);
    if (!i)
        return kOfxStatErrBadHandle;
    // Counted only; no buffers are swapped.
    ++i->swapRequests;
    return kOfxStatOK;
}

// Redraw requests are counted; a test host has no viewer to refresh.
OfxStatus interactRedraw(OfxInteractHandle handle)
{
    InteractObject* i = InteractObject::fromHandle(handle);
    if (!i)
        return kOfxStatErrBadHandle;
    ++i->redrawRequests;
    return kOfxStatOK;
}

OfxStatus interactGetPropertySet(OfxInteractHandle handle, OfxPropertySetHandle* out)
{
    InteractObject* i = InteractObject::fromHandle(handle);
    if (!i)
        return kOfxStatErrBadHandle;
    // The handle is checked before the output pointer, so a bad handle with a null out reports a
    // bad handle.
    if (!out)
        return kOfxStatErrValue;
    *out = i->properties().handle();
    return kOfxStatOK;
}

const OfxInteractSuiteV1 kSuite = {interactSwapBuffers, interactRedraw, interactGetPropertySet};

} // namespace

const OfxInteractSuiteV1* interactSuite()
{
    return &kSuite;
}

} // namespace ofxhost
