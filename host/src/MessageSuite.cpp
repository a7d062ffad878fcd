/*
 * Formats plug-in messages printf-style and passes them as Message records to the Host that owns
 * the effect handle. Persistent ones are flagged so clearPersistentMessage can later drop them per
 * effect. A question message returns the host's configured reply instead of OK.
 */
#include "Suites.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "ofxhost/Objects.h"
#include "ofxhost/Host.h"

namespace ofxhost {
namespace {

std::string format(const char* fmt, va_list args)
{
    if (!fmt)
        return {};
    va_list copy;
    va_copy(copy, args);
    // A copy is measured because vsnprintf consumes a va_list, and the original is still needed
    // for the real write.
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0)
        return {};
    // One byte extra for vsnprintf's terminator, trimmed afterwards; e.g. "id %d" with 42 gives
    // n=5, a 6-byte buffer, then length 5.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

OfxStatus post(void* handle, const char* type, const char* id, const char* fmt, va_list args, bool persistent)
{
    Host* host = hostForEffectHandle(handle);
    // An unknown handle gives kOfxStatFailed here, whereas setPersistentMessage rejects it earlier
    // as a bad handle.
    if (!host)
        return kOfxStatFailed;
    if (!type)
        return kOfxStatErrValue;
    Message m;
    m.effect = handle;
    m.type = type;
    m.id = id ? id : "";
    m.text = format(fmt, args);
    m.persistent = persistent;
    host->postMessage(std::move(m));
    if (std::strcmp(type, "OfxMessageQuestion") == 0)
        return host->questionReply();
    return kOfxStatOK;
}

OfxStatus message(void* handle, const char* type, const char* id, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    OfxStatus st = post(handle, type, id, fmt, args, false);
    va_end(args);
    return st;
}

OfxStatus setPersistentMessage(void* handle, const char* type, const char* id, const char* fmt, ...)
{
    if (!findEffect(handle))
        return kOfxStatErrBadHandle;
    va_list args;
    va_start(args, fmt);
    OfxStatus st = post(handle, type, id, fmt, args, true);
    va_end(args);
    return st;
}

OfxStatus clearPersistentMessage(void* handle)
{
    Effect* effect = findEffect(handle);
    if (!effect)
        return kOfxStatErrBadHandle;
    effect->host().clearPersistentMessages(handle);
    return kOfxStatOK;
}

const OfxMessageSuiteV2 kSuite = {message, setPersistentMessage, clearPersistentMessage};

} // namespace

const OfxMessageSuiteV2* messageSuite()
{
    return &kSuite;
}

} // namespace ofxhost
