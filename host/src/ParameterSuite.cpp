/*
 * Implements the OFX parameter suite over the host's ParamSet and Param objects. Each entry point
 * resolves its handle through the registry first and returns kOfxStatErrBadHandle for an unknown
 * one, then checks its arguments. Values have no animation: the time-based getters and setters
 * read or write the one stored value, the key functions report no keys, and the derivative and
 * integral treat each value as constant. Variadic value arguments are unpacked by the parameter's
 * value type and dimension, one argument per component.
 */
#include "Suites.h"

#include <cstdarg>

#include "ofxhost/Objects.h"

namespace ofxhost {
namespace {

OfxStatus paramDefine(OfxParamSetHandle setHandle, const char* type, const char* name, OfxPropertySetHandle* out)
{
    ParamSet* set = ParamSet::fromHandle(setHandle);
    if (!set)
        return kOfxStatErrBadHandle;
    // A null type, a null name and an empty name are all rejected.
    if (!type || !name || !*name)
        return kOfxStatErrValue;
    static const char* const kTypes[] = {"OfxParamTypeInteger",  "OfxParamTypeDouble",     "OfxParamTypeBoolean",
                                         "OfxParamTypeChoice",   "OfxParamTypeStrChoice",  "OfxParamTypeRGBA",
                                         "OfxParamTypeRGB",      "OfxParamTypeDouble2D",   "OfxParamTypeInteger2D",
                                         "OfxParamTypeDouble3D", "OfxParamTypeInteger3D",  "OfxParamTypeString",
                                         "OfxParamTypeCustom",   "OfxParamTypeBytes",      "OfxParamTypeGroup",
                                         "OfxParamTypePage",     "OfxParamTypePushButton", "OfxParamTypeParametric"};
    bool known = false;
    // Only the standard type names are accepted; any other name gives kOfxStatErrUnknown.
    for (const char* t : kTypes)
        known = known || std::string(t) == type;
    if (!known)
        return kOfxStatErrUnknown;
    // Parameters can be defined only on a descriptor; an instance's set is fixed.
    if (set->effect().kind() == EffectKind::Instance)
        return kOfxStatErrUnsupported;
    Param* p = set->define(type, name);
    if (!p)
        return kOfxStatErrExists;
    // The property set output is optional.
    if (out)
        *out = p->properties().handle();
    return kOfxStatOK;
}

OfxStatus paramGetHandle(OfxParamSetHandle setHandle, const char* name, OfxParamHandle* out,
                         OfxPropertySetHandle* outProps)
{
    ParamSet* set = ParamSet::fromHandle(setHandle);
    if (!set)
        return kOfxStatErrBadHandle;
    // Only the property set output is optional here.
    if (!name || !out)
        return kOfxStatErrValue;
    Param* p = set->find(name);
    if (!p)
        return kOfxStatErrUnknown;
    *out = p->handle();
    if (outProps)
        *outProps = p->properties().handle();
    return kOfxStatOK;
}

OfxStatus paramSetGetPropertySet(OfxParamSetHandle setHandle, OfxPropertySetHandle* out)
{
    ParamSet* set = ParamSet::fromHandle(setHandle);
    if (!set)
        return kOfxStatErrBadHandle;
    if (!out)
        return kOfxStatErrValue;
    *out = set->effect().properties().handle();
    return kOfxStatOK;
}

OfxStatus paramGetPropertySet(OfxParamHandle handle, OfxPropertySetHandle* out)
{
    Param* p = Param::fromHandle(handle);
    if (!p)
        return kOfxStatErrBadHandle;
    if (!out)
        return kOfxStatErrValue;
    *out = p->properties().handle();
    return kOfxStatOK;
}

// Writes the value through the pointers the plug-in passed, one per component.
OfxStatus readValue(Param& p, va_list args)
{
    // Group, page, push button, parametric, bytes and unknown types have dimension 0 and report
    // unsupported.
    const int n = p.valueDimension();
    if (n == 0)
        return kOfxStatErrUnsupported;
    switch (p.valueType()) {
    case PropType::Int: {
        std::vector<int> v = p.ints();
        for (int i = 0; i < n; ++i) {
            int* out = va_arg(args, int*);
            // A null pointer stops the read; components before it have already been written.
            if (!out)
                return kOfxStatErrValue;
            *out = v[static_cast<size_t>(i)];
        }
        return kOfxStatOK;
    }
    case PropType::Double: {
        // The value was copied once, so every component comes from the same snapshot even when
        // another thread sets the value meanwhile.
        std::vector<double> v = p.doubles();
        for (int i = 0; i < n; ++i) {
            double* out = va_arg(args, double*);
            if (!out)
                return kOfxStatErrValue;
            *out = v[static_cast<size_t>(i)];
        }
        return kOfxStatOK;
    }
    case PropType::String: {
        char** out = va_arg(args, char**);
        if (!out)
            return kOfxStatErrValue;
        // Host-owned text, valid until the value is set again.
        *out = const_cast<char*>(p.stringData());
        return kOfxStatOK;
    }
    case PropType::Pointer: break;
    }
    return kOfxStatErrUnsupported;
}

// Reads exactly dimension arguments of the value's type: ints for integer, boolean and choice
// types, doubles for double and colour types, and one C string for string types.
OfxStatus writeValue(Param& p, va_list args)
{
    const int n = p.valueDimension();
    if (n == 0)
        return kOfxStatErrUnsupported;
    switch (p.valueType()) {
    case PropType::Int: {
        std::vector<int> v(static_cast<size_t>(n));
        for (int& x : v)
            x = va_arg(args, int);
        p.setInts(v);
        return kOfxStatOK;
    }
    case PropType::Double: {
        std::vector<double> v(static_cast<size_t>(n));
        for (double& x : v)
            x = va_arg(args, double);
        p.setDoubles(v);
        return kOfxStatOK;
    }
    case PropType::String: {
        const char* s = va_arg(args, const char*);
        // A null string is refused and the stored text is kept.
        if (!s)
            return kOfxStatErrValue;
        p.setString(s);
        return kOfxStatOK;
    }
    case PropType::Pointer: break;
    }
    return kOfxStatErrUnsupported;
}

OfxStatus paramGetValue(OfxParamHandle handle, ...)
{
    Param* p = Param::fromHandle(handle);
    if (!p)
        return kOfxStatErrBadHandle;
    va_list args;
    va_start(args, handle);
    OfxStatus st = readValue(*p, args);
    va_end(args);
    return st;
}

// The time is ignored, since the one value holds at every time.
OfxStatus paramGetValueAtTime(OfxParamHandle handle, OfxTime time, ...)
{
    Param* p = Param::fromHandle(handle);
    if (!p)
        return kOfxStatErrBadHandle;
    va_list args;
    va_start(args, time);
    OfxStatus st = readValue(*p, args);
    va_end(args);
    return st;
}

// Writes f(value) for each value of a double parameter through the caller's out-pointers, one per
// dimension: the derivative and the integral of a value that does not change over time.
template <class F>
OfxStatus writeDerivedDoubles(const Param& p, va_list args, F f)
{
    // Only double-valued parameters qualify, so integer and string parameters report unsupported.
    if (p.valueType() != PropType::Double || p.valueDimension() == 0)
        return kOfxStatErrUnsupported;
    const std::vector<double> v = p.doubles();
    for (int i = 0; i < p.valueDimension(); ++i) {
        double* out = va_arg(args, double*);
        if (!out)
            return kOfxStatErrValue;
        *out = f(v[static_cast<size_t>(i)]);
    }
    return kOfxStatOK;
}

// Values do not change over time here: the derivative is zero.
OfxStatus paramGetDerivative(OfxParamHandle handle, OfxTime time, ...)
{
    Param* p = Param::fromHandle(handle);
    if (!p)
        return kOfxStatErrBadHandle;
    va_list args;
    va_start(args, time);
    OfxStatus st = writeDerivedDoubles(*p, args, [](double) { return 0.0; });
    va_end(args);
    return st;
}

// A constant value integrates to value x (t2 - t1).
OfxStatus paramGetIntegral(OfxParamHandle handle, OfxTime t1, OfxTime t2, ...)
{
    Param* p = Param::fromHandle(handle);
    if (!p)
        return kOfxStatErrBadHandle;
    va_list args;
    va_start(args, t2);
    // Example: value 3, t1 1, t2 5 gives 3 x (5 - 1) = 12. With t2 before t1 the result is
    // negative.
    OfxStatus st = writeDerivedDoubles(*p, args, [&](double v) { return v * (t2 - t1); });
    va_end(args);
    return st;
}

OfxStatus paramSetValue(OfxParamHandle handle, ...)
{
    Param* p = Param::fromHandle(handle);
    if (!p)
        return kOfxStatErrBadHandle;
    va_list args;
    va_start(args, handle);
    OfxStatus st = writeValue(*p, args);
    va_end(args);
    return st;
}

// No animation: a key at any time sets the one value.
OfxStatus paramSetValueAtTime(OfxParamHandle handle, OfxTime time, ...)
{
    Param* p = Param::fromHandle(handle);
    if (!p)
        return kOfxStatErrBadHandle;
    va_list args;
    va_start(args, time);
    OfxStatus st = writeValue(*p, args);
    va_end(args);
    return st;
}

// With no animation there are never any keys: the count is 0, every key index is out of range and
// no key is found near any time.
OfxStatus paramGetNumKeys(OfxParamHandle handle, unsigned int* n)
{
    if (!Param::fromHandle(handle))
        return kOfxStatErrBadHandle;
    if (!n)
        return kOfxStatErrValue;
    *n = 0;
    return kOfxStatOK;
}

OfxStatus paramGetKeyTime(OfxParamHandle handle, unsigned int, OfxTime*)
{
    if (!Param::fromHandle(handle))
        return kOfxStatErrBadHandle;
    return kOfxStatErrBadIndex;
}

OfxStatus paramGetKeyIndex(OfxParamHandle handle, OfxTime, int, int* index)
{
    if (!Param::fromHandle(handle))
        return kOfxStatErrBadHandle;
    // The index is set to -1 even though the call fails; a null index pointer is allowed.
    if (index)
        *index = -1;
    return kOfxStatFailed;
}

OfxStatus paramDeleteKey(OfxParamHandle handle, OfxTime)
{
    if (!Param::fromHandle(handle))
        return kOfxStatErrBadHandle;
    return kOfxStatErrBadIndex;
}

OfxStatus paramDeleteAllKeys(OfxParamHandle handle)
{
    if (!Param::fromHandle(handle))
        return kOfxStatErrBadHandle;
    // Nothing to delete, so this always succeeds for a live parameter.
    return kOfxStatOK;
}

// The time and range are ignored; the whole current value is copied.
OfxStatus paramCopy(OfxParamHandle to, OfxParamHandle from, OfxTime, const OfxRangeD*)
{
    Param* dst = Param::fromHandle(to);
    Param* src = Param::fromHandle(from);
    if (!dst || !src)
        return kOfxStatErrBadHandle;
    // Both parameters must have the same type name, so the setters' resizing keeps every
    // component.
    if (dst->type() != src->type())
        return kOfxStatErrValue;
    // All three stores are copied, whichever one the type actually uses.
    dst->setInts(src->ints());
    dst->setDoubles(src->doubles());
    dst->setString(src->string());
    return kOfxStatOK;
}

// Edit bracketing only checks the handle; edits apply immediately.
OfxStatus paramEditBegin(OfxParamSetHandle setHandle, const char*)
{
    return ParamSet::fromHandle(setHandle) ? kOfxStatOK : kOfxStatErrBadHandle;
}

OfxStatus paramEditEnd(OfxParamSetHandle setHandle)
{
    return ParamSet::fromHandle(setHandle) ? kOfxStatOK : kOfxStatErrBadHandle;
}

// The entries follow the field order of OfxParameterSuiteV1, so a plug-in calling a field reaches
// the matching function.
const OfxParameterSuiteV1 kSuite = {
    paramDefine,         paramGetHandle,     paramSetGetPropertySet, paramGetPropertySet, paramGetValue,
    paramGetValueAtTime, paramGetDerivative, paramGetIntegral,       paramSetValue,       paramSetValueAtTime,
    paramGetNumKeys,     paramGetKeyTime,    paramGetKeyIndex,       paramDeleteKey,      paramDeleteAllKeys,
    paramCopy,           paramEditBegin,     paramEditEnd,
};

} // namespace

// The suite is a static object, so the pointer stays valid for the life of the program.
const OfxParameterSuiteV1* parameterSuite()
{
    return &kSuite;
}

} // namespace ofxhost
