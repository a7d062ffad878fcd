/*
 * Parameter wrappers hold a host parameter handle. Values are read and written through the host's
 * parameter suite, while label, ranges, defaults and flags come from the parameter's property set,
 * fetched once at construction. ParamSet resolves names to handles, checks the type, and caches
 * one wrapper per name under a recursive mutex, so repeated fetches of a name return the same
 * pointer. A failing suite call becomes an exception through throwSuiteStatusException, and
 * paramSuite() throws when the host gave no parameter suite.
 */
#include "ofx/Param.h"

#include "ofx/Suites.h"

namespace OFX {

namespace {

// Throws instead of returning a null reference when the host supplied no parameter suite.
OfxParameterSuiteV1 &paramSuite() {
  if (Private::gParamSuite == nullptr) throwHostMissingSuiteException(kOfxParameterSuite);
  return *Private::gParamSuite;
}

OfxPropertySetHandle propertiesOf(OfxParamHandle handle) {
  OfxPropertySetHandle props = nullptr;
  throwSuiteStatusException(paramSuite().paramGetPropertySet(handle, &props));
  return props;
}

}  // namespace

// The property set is fetched in the initialiser, so construction throws if the host rejects the
// handle.
Param::Param(const std::string &name, ParamTypeEnum type, OfxParamHandle handle)
    : name_(name), type_(type), handle_(handle), paramProps_(propertiesOf(handle)) {}

std::string Param::getLabel() const { return paramProps_.propGetString(kOfxPropLabel); }
std::string Param::getHint() const { return paramProps_.propGetString(kOfxParamPropHint); }
std::string Param::getScriptName() const { return paramProps_.propGetString(kOfxParamPropScriptName); }
std::string Param::getParentName() const { return paramProps_.propGetString(kOfxParamPropParent); }
bool Param::getIsSecret() const { return paramProps_.propGetInt(kOfxParamPropSecret) != 0; }
bool Param::getIsEnabled() const { return paramProps_.propGetInt(kOfxParamPropEnabled) != 0; }

void Param::setEnabled(bool enabled) {
  // Writes go through a fresh PropertySet over the same property-set handle.
  PropertySet props(paramProps_.propSetHandle());
  props.propSetInt(kOfxParamPropEnabled, enabled ? 1 : 0);
}

void Param::setIsSecret(bool secret) {
  PropertySet props(paramProps_.propSetHandle());
  props.propSetInt(kOfxParamPropSecret, secret ? 1 : 0);
}

bool ValueParam::getIsAnimating() const { return paramProps_.propGetInt(kOfxParamPropIsAnimating) != 0; }

unsigned int ValueParam::getNumKeys() const {
  unsigned int keys = 0;
  // keys stays 0 only when the call fails, and the call then throws.
  throwSuiteStatusException(paramSuite().paramGetNumKeys(handle_, &keys));
  return keys;
}

IntParam::IntParam(const std::string &name, OfxParamHandle handle) : ValueParam(name, eIntParam, handle) {}

int IntParam::getValue() const {
  int v = 0;
  throwSuiteStatusException(paramSuite().paramGetValue(handle_, &v));
  return v;
}

int IntParam::getValueAtTime(double time) const {
  int v = 0;
  throwSuiteStatusException(paramSuite().paramGetValueAtTime(handle_, time, &v));
  return v;
}

void IntParam::setValue(int value) { throwSuiteStatusException(paramSuite().paramSetValue(handle_, value)); }

void IntParam::setValueAtTime(double time, int value) {
  throwSuiteStatusException(paramSuite().paramSetValueAtTime(handle_, time, value));
}

int IntParam::getDefault() const { return paramProps_.propGetInt(kOfxParamPropDefault); }

// Both bounds come from index 0 of their properties.
void IntParam::getRange(int &min, int &max) const {
  min = paramProps_.propGetInt(kOfxParamPropMin);
  max = paramProps_.propGetInt(kOfxParamPropMax);
}

void IntParam::getDisplayRange(int &min, int &max) const {
  min = paramProps_.propGetInt(kOfxParamPropDisplayMin);
  max = paramProps_.propGetInt(kOfxParamPropDisplayMax);
}

DoubleParam::DoubleParam(const std::string &name, OfxParamHandle handle) : ValueParam(name, eDoubleParam, handle) {}

double DoubleParam::getValue() const {
  double v = 0.0;
  throwSuiteStatusException(paramSuite().paramGetValue(handle_, &v));
  return v;
}

double DoubleParam::getValueAtTime(double time) const {
  double v = 0.0;
  throwSuiteStatusException(paramSuite().paramGetValueAtTime(handle_, time, &v));
  return v;
}

void DoubleParam::setValue(double value) { throwSuiteStatusException(paramSuite().paramSetValue(handle_, value)); }

void DoubleParam::setValueAtTime(double time, double value) {
  throwSuiteStatusException(paramSuite().paramSetValueAtTime(handle_, time, value));
}

double DoubleParam::getDefault() const { return paramProps_.propGetDouble(kOfxParamPropDefault); }

void DoubleParam::getRange(double &min, double &max) const {
  min = paramProps_.propGetDouble(kOfxParamPropMin);
  max = paramProps_.propGetDouble(kOfxParamPropMax);
}

void DoubleParam::getDisplayRange(double &min, double &max) const {
  min = paramProps_.propGetDouble(kOfxParamPropDisplayMin);
  max = paramProps_.propGetDouble(kOfxParamPropDisplayMax);
}

BooleanParam::BooleanParam(const std::string &name, OfxParamHandle handle) : ValueParam(name, eBooleanParam, handle) {}

// Booleans travel as int, never as a C++ bool.
bool BooleanParam::getValue() const {
  int v = 0;
  throwSuiteStatusException(paramSuite().paramGetValue(handle_, &v));
  return v != 0;
}

bool BooleanParam::getValueAtTime(double time) const {
  int v = 0;
  throwSuiteStatusException(paramSuite().paramGetValueAtTime(handle_, time, &v));
  return v != 0;
}

void BooleanParam::setValue(bool value) {
  throwSuiteStatusException(paramSuite().paramSetValue(handle_, value ? 1 : 0));
}

void BooleanParam::setValueAtTime(double time, bool value) {
  throwSuiteStatusException(paramSuite().paramSetValueAtTime(handle_, time, value ? 1 : 0));
}

bool BooleanParam::getDefault() const { return paramProps_.propGetInt(kOfxParamPropDefault) != 0; }

ChoiceParam::ChoiceParam(const std::string &name, OfxParamHandle handle) : ValueParam(name, eChoiceParam, handle) {}

int ChoiceParam::getValue() const {
  int v = 0;
  throwSuiteStatusException(paramSuite().paramGetValue(handle_, &v));
  return v;
}

int ChoiceParam::getValueAtTime(double time) const {
  int v = 0;
  throwSuiteStatusException(paramSuite().paramGetValueAtTime(handle_, time, &v));
  return v;
}

void ChoiceParam::setValue(int value) { throwSuiteStatusException(paramSuite().paramSetValue(handle_, value)); }

void ChoiceParam::setValueAtTime(double time, int value) {
  throwSuiteStatusException(paramSuite().paramSetValueAtTime(handle_, time, value));
}

int ChoiceParam::getDefault() const { return paramProps_.propGetInt(kOfxParamPropDefault); }

// The option count is the dimension of the option-label property, so valid indices for getOption
// are 0 to count minus 1.
int ChoiceParam::getNOptions() const { return paramProps_.propGetDimension(kOfxParamPropChoiceOption); }

std::string ChoiceParam::getOption(int index) const {
  return paramProps_.propGetString(kOfxParamPropChoiceOption, index);
}

StringParam::StringParam(const std::string &name, OfxParamHandle handle) : ValueParam(name, eStringParam, handle) {}

// The host's text is valid only until our next call: copy it at once.
std::string StringParam::getValue() const {
  char *v = nullptr;
  throwSuiteStatusException(paramSuite().paramGetValue(handle_, &v));
  // A null pointer from the host becomes an empty string.
  return v ? std::string(v) : std::string();
}

std::string StringParam::getValueAtTime(double time) const {
  char *v = nullptr;
  throwSuiteStatusException(paramSuite().paramGetValueAtTime(handle_, time, &v));
  return v ? std::string(v) : std::string();
}

void StringParam::setValue(const std::string &value) {
  throwSuiteStatusException(paramSuite().paramSetValue(handle_, value.c_str()));
}

void StringParam::setValueAtTime(double time, const std::string &value) {
  throwSuiteStatusException(paramSuite().paramSetValueAtTime(handle_, time, value.c_str()));
}

std::string StringParam::getDefault() const { return paramProps_.propGetString(kOfxParamPropDefault); }

GroupParam::GroupParam(const std::string &name, OfxParamHandle handle) : Param(name, eGroupParam, handle) {}

bool GroupParam::getIsOpen() const { return paramProps_.propGetInt(kOfxParamPropGroupOpen) != 0; }

PageParam::PageParam(const std::string &name, OfxParamHandle handle) : Param(name, ePageParam, handle) {}

PushButtonParam::PushButtonParam(const std::string &name, OfxParamHandle handle)
    : Param(name, ePushButtonParam, handle) {}

ParamSet::~ParamSet() = default;

void ParamSet::setParamSetHandle(OfxParamSetHandle handle) { paramSetHandle_ = handle; }

// Resolves a name to its handle and reads the type from the parameter's properties. handle is an
// out-argument and is reset to null first.
ParamTypeEnum ParamSet::lookUpType(const std::string &name, OfxParamHandle &handle) const {
  OfxPropertySetHandle props = nullptr;
  handle = nullptr;
  const OfxStatus status = paramSuite().paramGetHandle(paramSetHandle_, name.c_str(), &handle, &props);
  if (status != kOfxStatOK)
    throw Exception::Suite(status == kOfxStatReplyDefault ? kOfxStatErrUnknown : status,
                           "no parameter \"" + name + "\"");
  if (handle == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "no handle for parameter \"" + name + "\"");
  // When the host returns no property set with the handle, it is fetched separately.
  if (props == nullptr) throwSuiteStatusException(paramSuite().paramGetPropertySet(handle, &props));
  return mapParamTypeStringToEnum(PropertySet(props).propGetString(kOfxParamPropType));
}

// Checks the cache first, then asks the host without requesting properties. With no suite the
// answer is false instead of an exception, and any non-OK status counts as absent.
bool ParamSet::paramExists(const std::string &name) const {
  {
    std::lock_guard<std::recursive_mutex> lock(fetchMutex_);
    if (fetchedParams_.count(name) != 0) return true;
  }
  if (Private::gParamSuite == nullptr) return false;
  OfxParamHandle handle = nullptr;
  return Private::gParamSuite->paramGetHandle(paramSetHandle_, name.c_str(), &handle, nullptr) == kOfxStatOK;
}

// The mutex is recursive because getParam holds it while calling fetch* methods that lock it
// again. Example: fetching "gain" as a DoubleParam and later as an IntParam throws TypeRequest
// from the cached type check.
template <typename T>
T *ParamSet::fetch(const std::string &name, ParamTypeEnum type) {
  std::lock_guard<std::recursive_mutex> lock(fetchMutex_);
  auto it = fetchedParams_.find(name);
  if (it != fetchedParams_.end()) {
    if (it->second->getType() != type)
      throw Exception::TypeRequest("parameter \"" + name + "\" was fetched as another type");
    return static_cast<T *>(it->second.get());
  }
  OfxParamHandle handle = nullptr;
  if (lookUpType(name, handle) != type)
    throw Exception::TypeRequest("parameter \"" + name + "\" is not a " + mapParamTypeEnumToString(type));
  auto param = std::make_unique<T>(name, handle);
  T *raw = param.get();
  // The map owns the wrapper; callers get a raw pointer to the object it holds.
  fetchedParams_.emplace(name, std::move(param));
  return raw;
}

// On a cache miss the type is looked up here, and fetch looks it up once more before building the
// wrapper. Types with no case below throw TypeRequest.
Param *ParamSet::getParam(const std::string &name) {
  std::lock_guard<std::recursive_mutex> lock(fetchMutex_);
  auto it = fetchedParams_.find(name);
  if (it != fetchedParams_.end()) return it->second.get();
  OfxParamHandle handle = nullptr;
  switch (lookUpType(name, handle)) {
    case eIntParam: return fetchIntParam(name);
    case eDoubleParam: return fetchDoubleParam(name);
    case eBooleanParam: return fetchBooleanParam(name);
    case eChoiceParam: return fetchChoiceParam(name);
    case eStringParam: return fetchStringParam(name);
    case eGroupParam: return fetchGroupParam(name);
    case ePageParam: return fetchPageParam(name);
    case ePushButtonParam: return fetchPushButtonParam(name);
    case eInt2DParam: return fetchInt2DParam(name);
    case eInt3DParam: return fetchInt3DParam(name);
    case eDouble2DParam: return fetchDouble2DParam(name);
    case eDouble3DParam: return fetchDouble3DParam(name);
    case eRGBParam: return fetchRGBParam(name);
    case eRGBAParam: return fetchRGBAParam(name);
    default: throw Exception::TypeRequest("parameter \"" + name + "\" has a type this layer does not wrap");
  }
}

IntParam *ParamSet::fetchIntParam(const std::string &name) { return fetch<IntParam>(name, eIntParam); }
DoubleParam *ParamSet::fetchDoubleParam(const std::string &name) { return fetch<DoubleParam>(name, eDoubleParam); }
BooleanParam *ParamSet::fetchBooleanParam(const std::string &name) { return fetch<BooleanParam>(name, eBooleanParam); }
ChoiceParam *ParamSet::fetchChoiceParam(const std::string &name) { return fetch<ChoiceParam>(name, eChoiceParam); }
StringParam *ParamSet::fetchStringParam(const std::string &name) { return fetch<StringParam>(name, eStringParam); }
GroupParam *ParamSet::fetchGroupParam(const std::string &name) { return fetch<GroupParam>(name, eGroupParam); }
PageParam *ParamSet::fetchPageParam(const std::string &name) { return fetch<PageParam>(name, ePageParam); }
PushButtonParam *ParamSet::fetchPushButtonParam(const std::string &name) {
  return fetch<PushButtonParam>(name, ePushButtonParam);
}

Int2DParam *ParamSet::fetchInt2DParam(const std::string &name) { return fetch<Int2DParam>(name, eInt2DParam); }
Int3DParam *ParamSet::fetchInt3DParam(const std::string &name) { return fetch<Int3DParam>(name, eInt3DParam); }
Double2DParam *ParamSet::fetchDouble2DParam(const std::string &name) {
  return fetch<Double2DParam>(name, eDouble2DParam);
}
Double3DParam *ParamSet::fetchDouble3DParam(const std::string &name) {
  return fetch<Double3DParam>(name, eDouble3DParam);
}
RGBParam *ParamSet::fetchRGBParam(const std::string &name) { return fetch<RGBParam>(name, eRGBParam); }
RGBAParam *ParamSet::fetchRGBAParam(const std::string &name) { return fetch<RGBAParam>(name, eRGBAParam); }

// The label is passed to the host with the start of an edit block; endEditBlock closes it. Both
// throw on a failing status.
void ParamSet::beginEditBlock(const std::string &label) {
  throwSuiteStatusException(paramSuite().paramEditBegin(paramSetHandle_, label.c_str()));
}

void ParamSet::endEditBlock() { throwSuiteStatusException(paramSuite().paramEditEnd(paramSetHandle_)); }

}  // namespace OFX
