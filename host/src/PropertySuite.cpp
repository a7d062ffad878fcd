/*
 * Exposes PropertySet to plug-ins as the C property suite. Each function turns the raw handle into
 * a PropertySet through fromHandle and passes its arguments to the member of the same name,
 * returning that member's status. The functions stay in an anonymous namespace and are reached
 * only through the constant table that propertySuite returns.
 */
#include "Suites.h"

#include "ofxhost/PropertySet.h"

namespace ofxhost {
namespace {

// Every function checks the handle first: an unknown handle is a bad handle, never a crash.
#define OFXHOST_WITH_SET(handle, call)                      \
    do {                                                    \
        PropertySet* set = PropertySet::fromHandle(handle); \
        if (!set)                                           \
            return kOfxStatErrBadHandle;                    \
        return set->call;                                   \
    } while (0)

// The macro returns from the enclosing function on both paths, so these bodies need no return of
// their own, and a handle that does not resolve returns kOfxStatErrBadHandle before any member is
// called.
OfxStatus setPointer(OfxPropertySetHandle h, const char* n, int i, void* v)
{
    OFXHOST_WITH_SET(h, setPointer(n, i, v));
}
OfxStatus setString(OfxPropertySetHandle h, const char* n, int i, const char* v)
{
    OFXHOST_WITH_SET(h, setString(n, i, v));
}
OfxStatus setDouble(OfxPropertySetHandle h, const char* n, int i, double v)
{
    OFXHOST_WITH_SET(h, setDouble(n, i, v));
}
OfxStatus setInt(OfxPropertySetHandle h, const char* n, int i, int v)
{
    OFXHOST_WITH_SET(h, setInt(n, i, v));
}
OfxStatus setPointerN(OfxPropertySetHandle h, const char* n, int c, void* const* v)
{
    OFXHOST_WITH_SET(h, setPointerN(n, c, v));
}
OfxStatus setStringN(OfxPropertySetHandle h, const char* n, int c, const char* const* v)
{
    OFXHOST_WITH_SET(h, setStringN(n, c, v));
}
OfxStatus setDoubleN(OfxPropertySetHandle h, const char* n, int c, const double* v)
{
    OFXHOST_WITH_SET(h, setDoubleN(n, c, v));
}
OfxStatus setIntN(OfxPropertySetHandle h, const char* n, int c, const int* v)
{
    OFXHOST_WITH_SET(h, setIntN(n, c, v));
}
OfxStatus getPointer(OfxPropertySetHandle h, const char* n, int i, void** v)
{
    OFXHOST_WITH_SET(h, getPointer(n, i, v));
}
OfxStatus getString(OfxPropertySetHandle h, const char* n, int i, char** v)
{
    OFXHOST_WITH_SET(h, getString(n, i, v));
}
OfxStatus getDouble(OfxPropertySetHandle h, const char* n, int i, double* v)
{
    OFXHOST_WITH_SET(h, getDouble(n, i, v));
}
OfxStatus getInt(OfxPropertySetHandle h, const char* n, int i, int* v)
{
    OFXHOST_WITH_SET(h, getInt(n, i, v));
}
OfxStatus getPointerN(OfxPropertySetHandle h, const char* n, int c, void** v)
{
    OFXHOST_WITH_SET(h, getPointerN(n, c, v));
}
OfxStatus getStringN(OfxPropertySetHandle h, const char* n, int c, char** v)
{
    OFXHOST_WITH_SET(h, getStringN(n, c, v));
}
OfxStatus getDoubleN(OfxPropertySetHandle h, const char* n, int c, double* v)
{
    OFXHOST_WITH_SET(h, getDoubleN(n, c, v));
}
OfxStatus getIntN(OfxPropertySetHandle h, const char* n, int c, int* v)
{
    OFXHOST_WITH_SET(h, getIntN(n, c, v));
}
OfxStatus reset(OfxPropertySetHandle h, const char* n)
{
    OFXHOST_WITH_SET(h, reset(n));
}
OfxStatus getDimension(OfxPropertySetHandle h, const char* n, int* c)
{
    OFXHOST_WITH_SET(h, getDimension(n, c));
}

#undef OFXHOST_WITH_SET

// Filled by position, so the functions must appear in the struct's member order: eight setters,
// eight getters, then reset and getDimension.
const OfxPropertySuiteV1 kSuite = {
    setPointer, setString, setDouble, setInt,      setPointerN, setStringN, setDoubleN, setIntN, getPointer,
    getString,  getDouble, getInt,    getPointerN, getStringN,  getDoubleN, getIntN,    reset,   getDimension,
};

} // namespace

// Returns the address of one constant table, so every caller gets the same pointer and it stays
// valid for the whole run.
const OfxPropertySuiteV1* propertySuite()
{
    return &kSuite;
}

} // namespace ofxhost
