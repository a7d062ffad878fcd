/*
 * Implements an in-process OFX host for tests. Property sets, effects, clips, params, images and
 * interacts are plain C++ objects whose addresses go to the plugin as opaque handles. Static suite
 * tables of free functions turn each suite call back into work on those objects. fetchSuite is the
 * only way the plugin gets these tables, and it and several suite functions find the host through
 * the static FakeHost::current. A FakeHost must therefore exist before the plugin fetches suites
 * or defines clips. Tests inject failures through fields such as forced statuses, rodStatus,
 * getImageStatus, abortAnswer and withheldSuites, and read back what the plugin did through
 * messages and released.
 */
#include "FakeHost.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace fake {

// The constructor sets this and the destructor clears it only while it still points at that host.
// Suite functions that need the host read it, so they reach whichever host was built last.
FakeHost *FakeHost::current = nullptr;

// Counts the entries of the vector that matches the type tag. A property reset to empty therefore
// reports 0 but keeps its type, and an untagged Value also reports 0.
int Value::dimension() const {
  switch (type) {
    case 'i': return static_cast<int>(i.size());
    case 'd': return static_cast<int>(d.size());
    case 's': return static_cast<int>(s.size());
    case 'p': return static_cast<int>(p.size());
    default: return 0;
  }
}

// Replaces any earlier value of any type. The slot is reset first so no vector from the old type
// lingers, then tagged 'i'. The double, string and pointer setters below follow the same pattern
// with their own tags.
void Props::setInt(const std::string &name, std::vector<int> v) {
  Value &x = values_[name];
  x = Value{};
  x.type = 'i';
  x.i = std::move(v);
}

void Props::setDouble(const std::string &name, std::vector<double> v) {
  Value &x = values_[name];
  x = Value{};
  x.type = 'd';
  x.d = std::move(v);
}

void Props::setString(const std::string &name, std::vector<std::string> v) {
  Value &x = values_[name];
  x = Value{};
  x.type = 's';
  x.s = std::move(v);
}

void Props::setPointer(const std::string &name, std::vector<void *> v) {
  Value &x = values_[name];
  x = Value{};
  x.type = 'p';
  x.p = std::move(v);
}

// Returns null when the name was never set. The const and non-const overloads differ only in
// constness.
const Value *Props::find(const std::string &name) const {
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

Value *Props::find(const std::string &name) {
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

// Test-side reader that never fails. A missing name, another type or an index past the end all
// give -999, so a check against a real value shows the miss plainly.
int Props::getInt(const std::string &name, int index) const {
  const Value *v = find(name);
  return v && v->type == 'i' && index < static_cast<int>(v->i.size()) ? v->i[index] : -999;
}

double Props::getDouble(const std::string &name, int index) const {
  const Value *v = find(name);
  return v && v->type == 'd' && index < static_cast<int>(v->d.size()) ? v->d[index] : -999.0;
}

// The "<absent>" marker keeps a missing property apart from one set to an empty string, which the
// identity test relies on when it expects "".
std::string Props::getString(const std::string &name, int index) const {
  const Value *v = find(name);
  return v && v->type == 's' && index < static_cast<int>(v->s.size()) ? v->s[index] : "<absent>";
}

// Missing and set-to-null both read as nullptr here, so a test that must tell them apart has to
// use find.
void *Props::getPointer(const std::string &name, int index) const {
  const Value *v = find(name);
  return v && v->type == 'p' && index < static_cast<int>(v->p.size()) ? v->p[index] : nullptr;
}

// Casts the handle back and checks magic_. A handle that is not a Props reads as null, and the
// suite functions then answer kOfxStatErrBadHandle instead of writing through it.
Props *Props::from(OfxPropertySetHandle h) {
  auto *p = reinterpret_cast<Props *>(h);
  return (p != nullptr && p->magic_ == kMagic) ? p : nullptr;
}

// Common path for every property-suite setter, and the order matters. A forced status for the name
// wins first, so a test can make one property fail even when it exists. Next, a missing name is
// refused when strict_ is set, otherwise it is created with the caller's type. A type mismatch or
// negative index is refused before write runs, so a failed set never changes the stored value.
OfxStatus Props::set(const char *name, char type, int index, const std::function<void(Value &, int)> &write) {
  if (auto it = forced_.find(name); it != forced_.end()) return it->second;
  Value *v = find(name);
  if (v == nullptr) {
    if (strict_) return kOfxStatErrUnknown;
    v = &values_[name];
    v->type = type;
  }
  if (v->type != type) return kOfxStatErrUnknown;
  if (index < 0) return kOfxStatErrBadIndex;
  write(*v, index);
  return kOfxStatOK;
}

// Mirror of set without creation. A forced status wins, a missing or mistyped name gives
// kOfxStatErrUnknown, and an index outside 0..dimension-1 gives kOfxStatErrBadIndex. read
// therefore only sees a valid index; for example, index 2 on a two-entry double fails.
OfxStatus Props::get(const char *name, char type, int index,
                     const std::function<void(const Value &, int)> &read) const {
  if (auto it = forced_.find(name); it != forced_.end()) return it->second;
  const Value *v = find(name);
  if (v == nullptr || v->type != type) return kOfxStatErrUnknown;
  if (index < 0 || index >= v->dimension()) return kOfxStatErrBadIndex;
  read(*v, index);
  return kOfxStatOK;
}

namespace {

// Grows the vector until index fits, then writes there, and skipped entries are value-initialised.
// Example: size 1 and index 3 resizes to 4 and sets element 3, leaving elements 1 and 2 as zero,
// empty or null.
template <typename T>
void put(std::vector<T> &values, int index, T value) {
  if (static_cast<int>(values.size()) <= index) values.resize(static_cast<std::size_t>(index) + 1);
  values[static_cast<std::size_t>(index)] = value;
}

// ---- property suite ----
OfxStatus propSetPointer(OfxPropertySetHandle h, const char *n, int i, void *v) {
  Props *p = Props::from(h);
  if (!p) return kOfxStatErrBadHandle;
  return p->set(n, 'p', i, [&](Value &x, int k) { put(x.p, k, v); });
}
OfxStatus propSetString(OfxPropertySetHandle h, const char *n, int i, const char *v) {
  Props *p = Props::from(h);
  if (!p) return kOfxStatErrBadHandle;
  // A null C string is stored as an empty std::string, so the value always has an entry at that
  // index.
  return p->set(n, 's', i, [&](Value &x, int k) { put(x.s, k, std::string(v ? v : "")); });
}
OfxStatus propSetDouble(OfxPropertySetHandle h, const char *n, int i, double v) {
  Props *p = Props::from(h);
  if (!p) return kOfxStatErrBadHandle;
  return p->set(n, 'd', i, [&](Value &x, int k) { put(x.d, k, v); });
}
OfxStatus propSetInt(OfxPropertySetHandle h, const char *n, int i, int v) {
  Props *p = Props::from(h);
  if (!p) return kOfxStatErrBadHandle;
  return p->set(n, 'i', i, [&](Value &x, int k) { put(x.i, k, v); });
}
// The N setters pass index 0 only to get past the negative-index check. The lambda replaces the
// whole vector with the c given values, so a shorter array shrinks the property.
OfxStatus propSetPointerN(OfxPropertySetHandle h, const char *n, int c, void *const *v) {
  Props *p = Props::from(h);
  if (!p) return kOfxStatErrBadHandle;
  return p->set(n, 'p', 0, [&](Value &x, int) { x.p.assign(v, v + c); });
}
OfxStatus propSetStringN(OfxPropertySetHandle h, const char *n, int c, const char *const *v) {
  Props *p = Props::from(h);
  if (!p) return kOfxStatErrBadHandle;
  return p->set(n, 's', 0, [&](Value &x, int) { x.s.assign(v, v + c); });
}
OfxStatus propSetDoubleN(OfxPropertySetHandle h, const char *n, int c, const double *v) {
  Props *p = Props::from(h);
  if (!p) return kOfxStatErrBadHandle;
  return p->set(n, 'd', 0, [&](Value &x, int) { x.d.assign(v, v + c); });
}
OfxStatus propSetIntN(OfxPropertySetHandle h, const char *n, int c, const int *v) {
  Props *p = Props::from(h);
  if (!p) return kOfxStatErrBadHandle;
  return p->set(n, 'i', 0, [&](Value &x, int) { x.i.assign(v, v + c); });
}
OfxStatus propGetPointer(OfxPropertySetHandle h, const char *n, int i, void **v) {
  Props *p = Props::from(h);
  if (!p) return kOfxStatErrBadHandle;
  return p->get(n, 'p', i, [&](const Value &x, int k) { *v = x.p[k]; });
}
// The pointer handed out points into the stored std::string and stays valid only until that
// property is set or reset again.
OfxStatus propGetString(OfxPropertySetHandle h, const char *n, int i, char **v) {
  Props *p = Props::from(h);
  if (!p) return kOfxStatErrBadHandle;
  return p->get(n, 's', i, [&](const Value &x, int k) { *v = const_cast<char *>(x.s[k].c_str()); });
}
OfxStatus propGetDouble(OfxPropertySetHandle h, const char *n, int i, double *v) {
  Props *p = Props::from(h);
  if (!p) return kOfxStatErrBadHandle;
  return p->get(n, 'd', i, [&](const Value &x, int k) { *v = x.d[k]; });
}
OfxStatus propGetInt(OfxPropertySetHandle h, const char *n, int i, int *v) {
  Props *p = Props::from(h);
  if (!p) return kOfxStatErrBadHandle;
  return p->get(n, 'i', i, [&](const Value &x, int k) { *v = x.i[k]; });
}
// Reads c values one index at a time through the single getter. The first failure is returned, and
// entries already written to v stay written. Asking for more entries than exist fails with
// kOfxStatErrBadIndex at the first missing index.
OfxStatus propGetPointerN(OfxPropertySetHandle h, const char *n, int c, void **v) {
  for (int k = 0; k < c; ++k)
    if (OfxStatus s = propGetPointer(h, n, k, v + k); s != kOfxStatOK) return s;
  return kOfxStatOK;
}
OfxStatus propGetStringN(OfxPropertySetHandle h, const char *n, int c, char **v) {
  for (int k = 0; k < c; ++k)
    if (OfxStatus s = propGetString(h, n, k, v + k); s != kOfxStatOK) return s;
  return kOfxStatOK;
}
OfxStatus propGetDoubleN(OfxPropertySetHandle h, const char *n, int c, double *v) {
  for (int k = 0; k < c; ++k)
    if (OfxStatus s = propGetDouble(h, n, k, v + k); s != kOfxStatOK) return s;
  return kOfxStatOK;
}
OfxStatus propGetIntN(OfxPropertySetHandle h, const char *n, int c, int *v) {
  for (int k = 0; k < c; ++k)
    if (OfxStatus s = propGetInt(h, n, k, v + k); s != kOfxStatOK) return s;
  return kOfxStatOK;
}
// Empties every vector but keeps the type tag, so the dimension drops to 0 while a later set of
// the same type still passes the type check. Unlike set and get, it ignores forced statuses.
OfxStatus propReset(OfxPropertySetHandle h, const char *n) {
  Props *p = Props::from(h);
  if (!p) return kOfxStatErrBadHandle;
  Value *v = p->find(n);
  if (!v) return kOfxStatErrUnknown;
  v->i.clear();
  v->d.clear();
  v->s.clear();
  v->p.clear();
  return kOfxStatOK;
}
// Like propReset, this ignores forced statuses and strict mode: only a name that was never set
// fails.
OfxStatus propGetDimension(OfxPropertySetHandle h, const char *n, int *count) {
  Props *p = Props::from(h);
  if (!p) return kOfxStatErrBadHandle;
  const Value *v = p->find(n);
  if (!v) return kOfxStatErrUnknown;
  *count = v->dimension();
  return kOfxStatOK;
}

// Positional initialiser, so the order must follow the field order of OfxPropertySuiteV1.
// Otherwise the plugin would reach the wrong function for a call.
OfxPropertySuiteV1 gProps = {propSetPointer, propSetString,  propSetDouble,   propSetInt,     propSetPointerN,
                             propSetStringN, propSetDoubleN, propSetIntN,     propGetPointer, propGetString,
                             propGetDouble,  propGetInt,     propGetPointerN, propGetStringN, propGetDoubleN,
                             propGetIntN,    propReset,      propGetDimension};

// ---- image effect suite ----
Effect *effectOf(OfxImageEffectHandle h) { return reinterpret_cast<Effect *>(h); }

// Effect handles are Effect addresses cast straight back, with no check beyond null.
OfxStatus getPropertySet(OfxImageEffectHandle h, OfxPropertySetHandle *out) {
  if (!h) return kOfxStatErrBadHandle;
  *out = effectOf(h)->props.handle();
  return kOfxStatOK;
}
// The param set handle is the address of the Effect's embedded ParamSet, which paramDefine and
// paramGetHandle cast back.
OfxStatus getParamSet(OfxImageEffectHandle h, OfxParamSetHandle *out) {
  if (!h) return kOfxStatErrBadHandle;
  *out = reinterpret_cast<OfxParamSetHandle>(&effectOf(h)->params);
  return kOfxStatOK;
}
// Goes through FakeHost::current->addClip, so the clip is also appended to clipOrder. Defining an
// existing name reuses that Clip and resets its name and components.
OfxStatus clipDefine(OfxImageEffectHandle h, const char *name, OfxPropertySetHandle *out) {
  if (!h) return kOfxStatErrBadHandle;
  Clip &c = FakeHost::current->addClip(*effectOf(h), name);
  *out = c.props.handle();
  return kOfxStatOK;
}
// Looks a clip up by name only; unknown names give kOfxStatErrUnknown. The property-set
// out-pointer is optional and is filled only when given.
OfxStatus clipGetHandle(OfxImageEffectHandle h, const char *name, OfxImageClipHandle *clip,
                        OfxPropertySetHandle *props) {
  if (!h) return kOfxStatErrBadHandle;
  auto it = effectOf(h)->clips.find(name);
  if (it == effectOf(h)->clips.end()) return kOfxStatErrUnknown;
  *clip = reinterpret_cast<OfxImageClipHandle>(&it->second);
  if (props) *props = it->second.props.handle();
  return kOfxStatOK;
}
OfxStatus clipGetPropertySet(OfxImageClipHandle clip, OfxPropertySetHandle *out) {
  if (!clip) return kOfxStatErrBadHandle;
  *out = reinterpret_cast<Clip *>(clip)->props.handle();
  return kOfxStatOK;
}
// Time and region are ignored. Each fetch calls the clip's makeImage callback. When there is no
// callback or it returns null, the clip's getImageStatus is returned and out is left untouched.
OfxStatus clipGetImage(OfxImageClipHandle clip, OfxTime, const OfxRectD *, OfxPropertySetHandle *out) {
  if (!clip) return kOfxStatErrBadHandle;
  Clip *c = reinterpret_cast<Clip *>(clip);
  Image *img = c->makeImage ? c->makeImage() : nullptr;
  if (!img) return c->getImageStatus;
  *out = img->props.handle();
  return kOfxStatOK;
}
// Accepts any handle and only records it, so tests can count releases and match them against the
// images handed out.
OfxStatus clipReleaseImage(OfxPropertySetHandle img) {
  FakeHost::current->releasedImages++;
  FakeHost::current->released.push_back(img);
  return kOfxStatOK;
}
// out is written only on success, so a failing clip leaves the caller's rectangle as it was. The
// status returned is whatever the test stored in rodStatus.
OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle clip, OfxTime, OfxRectD *out) {
  if (!clip) return kOfxStatErrBadHandle;
  Clip *c = reinterpret_cast<Clip *>(clip);
  if (c->rodStatus == kOfxStatOK) *out = c->rod;
  return c->rodStatus;
}
// Returns the abortAnswer the test set on the effect; a null handle reads as not aborted.
int abortFn(OfxImageEffectHandle h) { return h ? effectOf(h)->abortAnswer : 0; }
// Every image-memory call is refused, so plugin code that asks the host for memory only ever meets
// kOfxStatErrUnsupported.
OfxStatus imageMemoryAlloc(OfxImageEffectHandle, size_t, OfxImageMemoryHandle *) { return kOfxStatErrUnsupported; }
OfxStatus imageMemoryFree(OfxImageMemoryHandle) { return kOfxStatErrUnsupported; }
OfxStatus imageMemoryLock(OfxImageMemoryHandle, void **) { return kOfxStatErrUnsupported; }
OfxStatus imageMemoryUnlock(OfxImageMemoryHandle) { return kOfxStatErrUnsupported; }

OfxImageEffectSuiteV1 gEffect = {getPropertySet,
                                 getParamSet,
                                 clipDefine,
                                 clipGetHandle,
                                 clipGetPropertySet,
                                 clipGetImage,
                                 clipReleaseImage,
                                 clipGetRegionOfDefinition,
                                 abortFn,
                                 imageMemoryAlloc,
                                 imageMemoryFree,
                                 imageMemoryLock,
                                 imageMemoryUnlock};

// ---- parameter suite ----
ParamSet *setOf(OfxParamSetHandle h) { return reinterpret_cast<ParamSet *>(h); }
Param *paramOf(OfxParamHandle h) { return reinterpret_cast<Param *>(h); }

// Names are unique within a set: defining the same name again gives kOfxStatErrExists and keeps
// the first param. Type and name are also written into the param's props, so property reads agree
// with the C++ fields.
OfxStatus paramDefine(OfxParamSetHandle set, const char *type, const char *name, OfxPropertySetHandle *props) {
  if (!set) return kOfxStatErrBadHandle;
  if (setOf(set)->find(name)) return kOfxStatErrExists;
  Param &p = setOf(set)->params.emplace_back();
  p.name = name;
  p.type = type;
  p.props.setString(kOfxParamPropType, {type});
  p.props.setString(kOfxPropName, {name});
  if (props) *props = p.props.handle();
  return kOfxStatOK;
}
// Linear lookup through ParamSet::find. The props out-pointer is optional, as in clipGetHandle.
OfxStatus paramGetHandle(OfxParamSetHandle set, const char *name, OfxParamHandle *param, OfxPropertySetHandle *props) {
  if (!set) return kOfxStatErrBadHandle;
  Param *p = setOf(set)->find(name);
  if (!p) return kOfxStatErrUnknown;
  *param = reinterpret_cast<OfxParamHandle>(p);
  if (props) *props = p->props.handle();
  return kOfxStatOK;
}
// A ParamSet has no props of its own. props points at the owning Effect's props, linked by
// newDescriptor and newInstance, and a set without that link is refused.
OfxStatus paramSetGetPropertySet(OfxParamSetHandle set, OfxPropertySetHandle *out) {
  if (!set || !setOf(set)->props) return kOfxStatErrBadHandle;
  *out = setOf(set)->props->handle();
  return kOfxStatOK;
}
OfxStatus paramGetPropertySet(OfxParamHandle h, OfxPropertySetHandle *out) {
  if (!h) return kOfxStatErrBadHandle;
  *out = paramOf(h)->props.handle();
  return kOfxStatOK;
}
// Dimensions of the multi-valued types; 0 for the others.
int intDimensions(const std::string &type) {
  return type == kOfxParamTypeInteger2D ? 2 : type == kOfxParamTypeInteger3D ? 3 : 0;
}
// RGB uses Double3D's count because both hold three doubles, and RGBA holds four. Plain Double
// returns 0 here and is handled as a single value.
int doubleDimensions(const std::string &type) {
  if (type == kOfxParamTypeDouble2D) return 2;
  if (type == kOfxParamTypeDouble3D || type == kOfxParamTypeRGB) return 3;
  if (type == kOfxParamTypeRGBA) return 4;
  return 0;
}

// Reads the value pointers the way a host must: int for integer, boolean and choice, double for double,
// char** for strings, one pointer per dimension.
OfxStatus readValue(Param *p, va_list ap) {
  // Multi-value types are checked first. The stored vector is resized to the dimension before
  // reading, so a param that was never written reads back zeros, one per output pointer.
  if (int n = intDimensions(p->type)) {
    p->ints.resize(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) *va_arg(ap, int *) = p->ints[static_cast<std::size_t>(k)];
  } else if (int m = doubleDimensions(p->type)) {
    p->doubles.resize(static_cast<std::size_t>(m));
    for (int k = 0; k < m; ++k) *va_arg(ap, double *) = p->doubles[static_cast<std::size_t>(k)];
  } else if (p->type == kOfxParamTypeDouble) {
    *va_arg(ap, double *) = p->doubleValue;
  } else if (p->type == kOfxParamTypeString) {
    *va_arg(ap, char **) = const_cast<char *>(p->stringValue.c_str());
  } else if (p->type == kOfxParamTypeInteger || p->type == kOfxParamTypeBoolean || p->type == kOfxParamTypeChoice) {
    *va_arg(ap, int *) = p->intValue;
  } else {
    // Types with no stored value fall through to here and get kOfxStatErrUnsupported without
    // consuming any argument.
    return kOfxStatErrUnsupported;
  }
  return kOfxStatOK;
}
// Arguments arrive by value in their promoted variadic types: int for integer, boolean and choice,
// and double for every double type. assign zero-fills first so the vector ends with exactly the
// dimension, even if it held more before.
OfxStatus writeValue(Param *p, va_list ap) {
  if (int n = intDimensions(p->type)) {
    p->ints.assign(static_cast<std::size_t>(n), 0);
    for (int k = 0; k < n; ++k) p->ints[static_cast<std::size_t>(k)] = va_arg(ap, int);
  } else if (int m = doubleDimensions(p->type)) {
    p->doubles.assign(static_cast<std::size_t>(m), 0.0);
    for (int k = 0; k < m; ++k) p->doubles[static_cast<std::size_t>(k)] = va_arg(ap, double);
  } else if (p->type == kOfxParamTypeDouble) {
    p->doubleValue = va_arg(ap, double);
  } else if (p->type == kOfxParamTypeString) {
    // Assigning to std::string copies the text, so the caller's buffer does not have to outlive
    // the call.
    p->stringValue = va_arg(ap, const char *);
  } else if (p->type == kOfxParamTypeInteger || p->type == kOfxParamTypeBoolean || p->type == kOfxParamTypeChoice) {
    p->intValue = va_arg(ap, int);
  } else {
    return kOfxStatErrUnsupported;
  }
  return kOfxStatOK;
}
OfxStatus paramGetValue(OfxParamHandle h, ...) {
  if (!h) return kOfxStatErrBadHandle;
  va_list ap;
  va_start(ap, h);
  OfxStatus s = readValue(paramOf(h), ap);
  va_end(ap);
  return s;
}
// The fake keeps no animation, so every time reads the single current value.
OfxStatus paramGetValueAtTime(OfxParamHandle h, OfxTime time, ...) {
  if (!h) return kOfxStatErrBadHandle;
  (void)time;
  va_list ap;
  va_start(ap, time);
  OfxStatus s = readValue(paramOf(h), ap);
  va_end(ap);
  return s;
}
OfxStatus paramGetDerivative(OfxParamHandle, OfxTime, ...) { return kOfxStatErrUnsupported; }
OfxStatus paramGetIntegral(OfxParamHandle, OfxTime, OfxTime, ...) { return kOfxStatErrUnsupported; }
OfxStatus paramSetValue(OfxParamHandle h, ...) {
  if (!h) return kOfxStatErrBadHandle;
  va_list ap;
  va_start(ap, h);
  OfxStatus s = writeValue(paramOf(h), ap);
  va_end(ap);
  return s;
}
// Time is ignored here too: setting at any time overwrites the one stored value.
OfxStatus paramSetValueAtTime(OfxParamHandle h, OfxTime time, ...) {
  if (!h) return kOfxStatErrBadHandle;
  va_list ap;
  va_start(ap, time);
  OfxStatus s = writeValue(paramOf(h), ap);
  va_end(ap);
  return s;
}
// The keyframe queries describe a param that never animates: zero keys, no key at any index, no
// key near any time, and deleting all keys succeeds.
OfxStatus paramGetNumKeys(OfxParamHandle, unsigned int *n) {
  *n = 0;
  return kOfxStatOK;
}
OfxStatus paramGetKeyTime(OfxParamHandle, unsigned int, OfxTime *) { return kOfxStatErrBadIndex; }
OfxStatus paramGetKeyIndex(OfxParamHandle, OfxTime, int, int *) { return kOfxStatFailed; }
OfxStatus paramDeleteKey(OfxParamHandle, OfxTime) { return kOfxStatErrBadIndex; }
OfxStatus paramDeleteAllKeys(OfxParamHandle) { return kOfxStatOK; }
OfxStatus paramCopy(OfxParamHandle, OfxParamHandle, OfxTime, const OfxRangeD *) { return kOfxStatErrUnsupported; }
OfxStatus paramEditBegin(OfxParamSetHandle, const char *) { return kOfxStatOK; }
OfxStatus paramEditEnd(OfxParamSetHandle) { return kOfxStatOK; }

// Like gProps, this is positional and must follow the field order of OfxParameterSuiteV1.
OfxParameterSuiteV1 gParams = {paramDefine,      paramGetHandle,      paramSetGetPropertySet, paramGetPropertySet,
                               paramGetValue,    paramGetValueAtTime, paramGetDerivative,     paramGetIntegral,
                               paramSetValue,    paramSetValueAtTime, paramGetNumKeys,        paramGetKeyTime,
                               paramGetKeyIndex, paramDeleteKey,      paramDeleteAllKeys,     paramCopy,
                               paramEditBegin,   paramEditEnd};

// ---- the small suites ----
OfxStatus memoryAlloc(void *, size_t, void **) { return kOfxStatErrMemory; }
// The memory suite fails every call, so any plugin path through it meets kOfxStatErrMemory or
// kOfxStatErrBadHandle.
OfxStatus memoryFree(void *) { return kOfxStatErrBadHandle; }
OfxMemorySuiteV1 gMemory = {memoryAlloc, memoryFree};

// Runs the n jobs one after another on the calling thread with indices 0..n-1, so threaded plugin
// code runs in a fixed order; n of 0 runs nothing. numCPUs reporting 1 and threadIndex reporting 0
// agree with this.
OfxStatus multiThread(OfxThreadFunctionV1 func, unsigned int n, void *arg) {
  for (unsigned int i = 0; i < n; ++i) func(i, n, arg);
  return kOfxStatOK;
}
OfxStatus numCPUs(unsigned int *n) {
  *n = 1;
  return kOfxStatOK;
}
OfxStatus threadIndex(unsigned int *i) {
  *i = 0;
  return kOfxStatOK;
}
int isSpawned() { return 0; }
// Mutex handles are null, and destroy, lock, unlock and try-lock all succeed without doing
// anything. That is enough because multiThread never runs two jobs at once.
OfxStatus mutexCreate(OfxMutexHandle *m, int) {
  *m = nullptr;
  return kOfxStatOK;
}
OfxStatus mutexNoop(const OfxMutexHandle) { return kOfxStatOK; }
OfxMultiThreadSuiteV1 gThreads = {multiThread, numCPUs,   threadIndex, isSpawned, mutexCreate,
                                  mutexNoop,   mutexNoop, mutexNoop,   mutexNoop};

// Formats into a 512-byte buffer, cutting off longer text, and logs it as "type|text" in the
// current host's messages. The plain and persistent message slots both point here, so tests see
// both kinds in one log.
OfxStatus message(void *, const char *type, const char *, const char *format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  FakeHost::current->messages.push_back(std::string(type) + "|" + text);
  return kOfxStatOK;
}
OfxStatus clearPersistent(void *) { return kOfxStatOK; }
OfxMessageSuiteV2 gMessages = {message, message, clearPersistent};

OfxStatus swapBuffers(OfxInteractHandle) { return kOfxStatOK; }
// Counts redraw requests on the Interact so tests can check that the plugin asked for one.
OfxStatus redraw(OfxInteractHandle h) {
  if (!h) return kOfxStatErrBadHandle;
  reinterpret_cast<Interact *>(h)->redraws++;
  return kOfxStatOK;
}
OfxStatus interactGetPropertySet(OfxInteractHandle h, OfxPropertySetHandle *out) {
  if (!h) return kOfxStatErrBadHandle;
  *out = reinterpret_cast<Interact *>(h)->props.handle();
  return kOfxStatOK;
}
OfxInteractSuiteV1 gInteract = {swapBuffers, redraw, interactGetPropertySet};

// Returns null when no host exists or the test withheld the suite name, which is how tests model a
// host without a suite. Each suite answers only the versions listed. The message table is
// V2-shaped but is also handed out for version 1, whose single function is its first field.
const void *fetchSuite(OfxPropertySetHandle, const char *name, int version) {
  FakeHost *h = FakeHost::current;
  if (h == nullptr || h->withheldSuites.count(name)) return nullptr;
  const std::string n = name;
  if (n == kOfxPropertySuite && version == 1) return &gProps;
  if (n == kOfxImageEffectSuite && version == 1) return &gEffect;
  if (n == kOfxParameterSuite && version == 1) return &gParams;
  if (n == kOfxMemorySuite && version == 1) return &gMemory;
  if (n == kOfxMultiThreadSuite && version == 1) return &gThreads;
  if (n == kOfxMessageSuite && (version == 1 || version == 2)) return &gMessages;
  if (n == kOfxInteractSuite && version == 1) return &gInteract;
  return nullptr;
}

}  // namespace

// Linear search that returns the first param with the name, or null when there is none.
Param *ParamSet::find(const std::string &name) {
  for (Param &p : params)
    if (p.name == name) return &p;
  return nullptr;
}

// Registers itself as current, which fetchSuite and the clip and message functions depend on. It
// also points host_ at hostProps_ and fetchSuite, and fills the host description the plugin reads
// when it loads.
FakeHost::FakeHost() {
  current = this;
  host_.host = hostProps_.handle();
  host_.fetchSuite = fetchSuite;
  Props &p = hostProps_;
  p.setString(kOfxPropType, {kOfxTypeImageEffectHost});
  p.setString(kOfxPropName, {"org.test.fakehost"});
  p.setString(kOfxPropLabel, {"Fake Host"});
  p.setInt(kOfxPropAPIVersion, {1, 4});
  p.setInt(kOfxPropVersion, {2, 3, 4});
  p.setString(kOfxPropVersionLabel, {"2.3.4"});
  p.setInt(kOfxImageEffectHostPropIsBackground, {0});
  p.setInt(kOfxImageEffectPropSupportsOverlays, {1});
  p.setInt(kOfxImageEffectPropSupportsMultiResolution, {1});
  p.setInt(kOfxImageEffectPropSupportsTiles, {1});
  p.setInt(kOfxImageEffectPropTemporalClipAccess, {0});
  p.setInt(kOfxImageEffectPropSupportsMultipleClipDepths, {0});
  p.setInt(kOfxImageEffectPropSupportsMultipleClipPARs, {0});
  p.setInt(kOfxImageEffectPropSetableFrameRate, {0});
  p.setInt(kOfxImageEffectPropSetableFielding, {0});
  p.setString(kOfxImageEffectPropSupportedComponents,
              {kOfxImageComponentRGBA, kOfxImageComponentRGB, kOfxImageComponentAlpha});
  p.setString(kOfxImageEffectPropSupportedContexts,
              {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral, kOfxImageEffectContextPaint});
  p.setString(kOfxImageEffectPropSupportedPixelDepths, {kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthFloat});
  p.setInt(kOfxParamHostPropSupportsCustomInteract, {0});
  p.setInt(kOfxParamHostPropSupportsStringAnimation, {0});
  p.setInt(kOfxParamHostPropSupportsChoiceAnimation, {0});
  p.setInt(kOfxParamHostPropSupportsBooleanAnimation, {0});
  p.setInt(kOfxParamHostPropSupportsCustomAnimation, {0});
  p.setInt(kOfxParamHostPropMaxParameters, {-1});
  p.setInt(kOfxParamHostPropMaxPages, {0});
  p.setInt(kOfxParamHostPropPageRowColumnCount, {0, 0});
  // The GPU capability properties are strings rather than ints. OpenCL and CUDA rendering are
  // advertised; CUDA streams and Metal are not.
  p.setString(kOfxImageEffectPropOpenCLRenderSupported, {"true"});
  p.setString(kOfxImageEffectPropCudaRenderSupported, {"true"});
  p.setString(kOfxImageEffectPropCudaStreamSupported, {"false"});
  p.setString(kOfxImageEffectPropMetalRenderSupported, {"false"});
}

// Clears current only while it still points here, so destroying an older host after a newer one
// was built leaves the newer one reachable.
FakeHost::~FakeHost() {
  if (current == this) current = nullptr;
}

// Descriptors get the image-effect type and empty supported-context and pixel-depth lists for the
// plugin's describe to fill. The ParamSet's props link is set to the Effect's own props so
// paramSetGetPropertySet works on it.
Effect &FakeHost::newDescriptor() {
  Effect &e = effects_.emplace_back();
  e.params.props = &e.props;
  e.props.setString(kOfxPropType, {kOfxTypeImageEffect});
  e.props.setString(kOfxImageEffectPropSupportedContexts, {});
  e.props.setString(kOfxImageEffectPropSupportedPixelDepths, {});
  return e;
}

Effect &FakeHost::newContextDescriptor(const std::string &context) {
  Effect &e = newDescriptor();
  e.props.setString(kOfxImageEffectPropContext, {context});
  return e;
}

// An instance starts with a null instance-data pointer, which the create action fills and destroy
// clears, and a frame rate of 25 that the dispatch tests read back.
Effect &FakeHost::newInstance(const std::string &context) {
  Effect &e = effects_.emplace_back();
  e.params.props = &e.props;
  e.props.setString(kOfxPropType, {kOfxTypeImageEffectInstance});
  e.props.setString(kOfxImageEffectPropContext, {context});
  e.props.setPointer(kOfxPropInstanceData, {nullptr});
  e.props.setDouble(kOfxImageEffectPropFrameRate, {25.0});
  return e;
}

// Creates the clip on the first use of a name and reuses it afterwards. clipOrder receives the
// name on every call, and the name and empty components list are set again each time.
Clip &FakeHost::addClip(Effect &effect, const std::string &name) {
  Clip &c = effect.clips[name];
  effect.clipOrder.push_back(name);
  c.props.setString(kOfxPropName, {name});
  c.props.setString(kOfxImageEffectPropSupportedComponents, {});
  return c;
}

// Sets a param up the way paramDefine does, for tests that need params without the plugin defining
// them. It does not check for an existing name.
Param &FakeHost::addParam(Effect &effect, const std::string &type, const std::string &name) {
  Param &p = effect.params.params.emplace_back();
  p.name = name;
  p.type = type;
  p.props.setString(kOfxParamPropType, {type});
  p.props.setString(kOfxPropName, {name});
  return p;
}

Image &FakeHost::newImage() { return images_.emplace_back(); }

// Stores the given effect pointer as the interact's kOfxPropEffectInstance and starts its instance
// data as null.
Interact &FakeHost::newInteract(Effect *effectInstance) {
  Interact &i = interacts_.emplace_back();
  i.props.setPointer(kOfxPropEffectInstance, {effectInstance});
  i.props.setPointer(kOfxPropInstanceData, {nullptr});
  return i;
}

}  // namespace fake
