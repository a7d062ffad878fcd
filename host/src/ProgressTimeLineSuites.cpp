/*
 * Provides the progress suites and the timeline suite as constant C function tables that the host
 * hands to plug-ins by pointer. Each function maps the plug-in's opaque handle to an Effect with
 * findEffect and returns kOfxStatErrBadHandle when none matches. Progress calls are forwarded to
 * the effect's host, while the timeline calls read or write the current time and time bounds kept
 * on the Effect itself.
 */
#include "Suites.h"

#include "ofxhost/Host.h"
#include "ofxhost/Objects.h"

namespace ofxhost {
namespace {

OfxStatus progressStartV1(void* effect, const char* label)
{
    Effect* e = findEffect(effect);
    if (!e)
        return kOfxStatErrBadHandle;
    // A null label is passed on as an empty string.
    e->host().progressStart(label ? label : "");
    return kOfxStatOK;
}

OfxStatus progressStartV2(void* effect, const char* message, const char*)
{
    // The second argument is ignored, so V2 behaves exactly like V1.
    return progressStartV1(effect, message);
}

OfxStatus progressUpdate(void* effect, double value)
{
    Effect* e = findEffect(effect);
    if (!e)
        return kOfxStatErrBadHandle;
    return e->host().progressUpdate(value);
}

OfxStatus progressEnd(void* effect)
{
    Effect* e = findEffect(effect);
    if (!e)
        return kOfxStatErrBadHandle;
    e->host().progressEnd();
    return kOfxStatOK;
}

OfxStatus getTime(void* instance, double* time)
{
    Effect* e = findEffect(instance);
    if (!e)
        return kOfxStatErrBadHandle;
    // A null output pointer is rejected instead of written through.
    if (!time)
        return kOfxStatErrValue;
    *time = e->currentTime;
    return kOfxStatOK;
}

OfxStatus gotoTime(void* instance, double time)
{
    Effect* e = findEffect(instance);
    if (!e)
        return kOfxStatErrBadHandle;
    // The time is stored as given, with no clamping to timeBounds.
    e->currentTime = time;
    return kOfxStatOK;
}

OfxStatus getTimeBounds(void* instance, double* first, double* last)
{
    Effect* e = findEffect(instance);
    if (!e)
        return kOfxStatErrBadHandle;
    if (!first || !last)
        return kOfxStatErrValue;
    *first = e->timeBounds.min;
    *last = e->timeBounds.max;
    return kOfxStatOK;
}

// Initialisers follow the suite structs' member order, which the plug-in relies on when calling
// through them.
const OfxProgressSuiteV1 kProgressV1 = {progressStartV1, progressUpdate, progressEnd};
const OfxProgressSuiteV2 kProgressV2 = {progressStartV2, progressUpdate, progressEnd};
const OfxTimeLineSuiteV1 kTimeLine = {getTime, gotoTime, getTimeBounds};

} // namespace

const OfxProgressSuiteV1* progressSuiteV1()
{
    return &kProgressV1;
}
const OfxProgressSuiteV2* progressSuiteV2()
{
    return &kProgressV2;
}
const OfxTimeLineSuiteV1* timeLineSuite()
{
    return &kTimeLine;
}

} // namespace ofxhost
