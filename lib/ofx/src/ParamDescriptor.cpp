/*
 * Describes plug-in parameters to the host by writing each setting into the property set the host
 * returned for that parameter. ParamSetDescriptor creates parameters through the parameter suite's
 * paramDefine and keeps one descriptor per name in definedParams_. Setters on the descriptor
 * subclasses then write OFX property values through paramProps_. Enum values are translated to the
 * OFX string constants by the map* helpers. A descriptor must be created by a define* call first,
 * because that call supplies the property handle every setter writes to.
 */
#include "ofx/Param.h"
#include "ofx/Suites.h"

namespace OFX {

// Lists are appended at their current length; a host that has not created the list yet starts it.

namespace {

// Pairs a parameter kind with its OFX type string so one table serves lookups in both directions.
struct TypeName {
  ParamTypeEnum type;
  const char *name;
};

// Each enum value appears once and each name once, so the two lookups below are inverses for every
// listed entry; a new parameter kind must be added here or define cannot name it to the host.
constexpr TypeName kParamTypes[] = {
    {eStringParam, kOfxParamTypeString},
    {eIntParam, kOfxParamTypeInteger},
    {eInt2DParam, kOfxParamTypeInteger2D},
    {eInt3DParam, kOfxParamTypeInteger3D},
    {eDoubleParam, kOfxParamTypeDouble},
    {eDouble2DParam, kOfxParamTypeDouble2D},
    {eDouble3DParam, kOfxParamTypeDouble3D},
    {eRGBParam, kOfxParamTypeRGB},
    {eRGBAParam, kOfxParamTypeRGBA},
    {eBooleanParam, kOfxParamTypeBoolean},
    {eChoiceParam, kOfxParamTypeChoice},
    {eStrChoiceParam, kOfxParamTypeStrChoice},
    {eCustomParam, kOfxParamTypeCustom},
    {eGroupParam, kOfxParamTypeGroup},
    {ePageParam, kOfxParamTypePage},
    {ePushButtonParam, kOfxParamTypePushButton},
    {eParametricParam, kOfxParamTypeParametric},
};

}  // namespace

// Linear scan of kParamTypes; a kind with no table entry yields an empty name rather than
// throwing.
const char *mapParamTypeEnumToString(ParamTypeEnum type) {
  for (const TypeName &t : kParamTypes)
    if (t.type == type) return t.name;
  return "";
}

// The match is an exact string comparison, so the name must equal the OFX constant character for
// character; any other string yields eDummyParam.
ParamTypeEnum mapParamTypeStringToEnum(const std::string &type) {
  for (const TypeName &t : kParamTypes)
    if (type == t.name) return t.type;
  return eDummyParam;
}

const char *mapDoubleTypeEnumToString(DoubleTypeEnum type) {
  switch (type) {
    case eDoubleTypePlain: return kOfxParamDoubleTypePlain;
    case eDoubleTypeAngle: return kOfxParamDoubleTypeAngle;
    case eDoubleTypeScale: return kOfxParamDoubleTypeScale;
    case eDoubleTypeTime: return kOfxParamDoubleTypeTime;
    case eDoubleTypeAbsoluteTime: return kOfxParamDoubleTypeAbsoluteTime;
    case eDoubleTypeX: return kOfxParamDoubleTypeX;
    case eDoubleTypeXAbsolute: return kOfxParamDoubleTypeXAbsolute;
    case eDoubleTypeY: return kOfxParamDoubleTypeY;
    case eDoubleTypeYAbsolute: return kOfxParamDoubleTypeYAbsolute;
    case eDoubleTypeXY: return kOfxParamDoubleTypeXY;
    case eDoubleTypeXYAbsolute: return kOfxParamDoubleTypeXYAbsolute;
  }
  // Reached only for a value outside the listed enumerators, for example an integer cast to
  // DoubleTypeEnum, which is then reported as plain.
  return kOfxParamDoubleTypePlain;
}

const char *mapStringTypeEnumToString(StringTypeEnum type) {
  switch (type) {
    case eStringTypeSingleLine: return kOfxParamStringIsSingleLine;
    case eStringTypeMultiLine: return kOfxParamStringIsMultiLine;
    case eStringTypeFilePath: return kOfxParamStringIsFilePath;
    case eStringTypeDirectoryPath: return kOfxParamStringIsDirectoryPath;
    case eStringTypeLabel: return kOfxParamStringIsLabel;
    case eStringTypeRichTextFormat: return kOfxParamStringIsRichTextFormat;
  }
  // As above, an unlisted value falls back to single-line.
  return kOfxParamStringIsSingleLine;
}

// Only records the name, the kind and the host property handle; nothing is sent to the host until
// a setter runs.
ParamDescriptor::ParamDescriptor(const std::string &name, ParamTypeEnum type, OfxPropertySetHandle props)
    : name_(name), type_(type), paramProps_(props) {}

void ParamDescriptor::setLabel(const std::string &label) { paramProps_.propSetString(kOfxPropLabel, label); }

// The plain label goes through setLabel, and the short and long forms are written to their own
// properties at index 0.
void ParamDescriptor::setLabels(const std::string &label, const std::string &shortLabel, const std::string &longLabel) {
  setLabel(label);
  paramProps_.propSetString(kOfxPropShortLabel, shortLabel, 0, false);
  paramProps_.propSetString(kOfxPropLongLabel, longLabel, 0, false);
}

void ParamDescriptor::setHint(const std::string &hint) { paramProps_.propSetString(kOfxParamPropHint, hint, 0, false); }

void ParamDescriptor::setScriptName(const std::string &scriptName) {
  paramProps_.propSetString(kOfxParamPropScriptName, scriptName, 0, false);
}

void ParamDescriptor::setIsSecret(bool secret) { paramProps_.propSetInt(kOfxParamPropSecret, secret ? 1 : 0); }

void ParamDescriptor::setEnabled(bool enabled) { paramProps_.propSetInt(kOfxParamPropEnabled, enabled ? 1 : 0); }

// The parent is stored only as the group's name, so the group needs no other link to this
// descriptor.
void ParamDescriptor::setParent(const ParamDescriptor &group) {
  paramProps_.propSetString(kOfxParamPropParent, group.getName());
}

void ValueParamDescriptor::setAnimates(bool animates) {
  paramProps_.propSetInt(kOfxParamPropAnimates, animates ? 1 : 0);
}

void ValueParamDescriptor::setIsPersistant(bool persistant) {
  paramProps_.propSetInt(kOfxParamPropPersistant, persistant ? 1 : 0);
}

void ValueParamDescriptor::setEvaluateOnChange(bool evaluate) {
  paramProps_.propSetInt(kOfxParamPropEvaluateOnChange, evaluate ? 1 : 0);
}

void ValueParamDescriptor::setCanUndo(bool canUndo) { paramProps_.propSetInt(kOfxParamPropCanUndo, canUndo ? 1 : 0); }

// Two values are tested explicitly; any other value, including eCacheInvalidateValueChange,
// selects kOfxParamInvalidateValueChange.
void ValueParamDescriptor::setCacheInvalidation(CacheInvalidationEnum invalidation) {
  const char *value = invalidation == eCacheInvalidateValueChangeToEnd ? kOfxParamInvalidateValueChangeToEnd
                      : invalidation == eCacheInvalidateValueAll       ? kOfxParamInvalidateAll
                                                                       : kOfxParamInvalidateValueChange;
  paramProps_.propSetString(kOfxParamPropCacheInvalidation, value);
}

IntParamDescriptor::IntParamDescriptor(const std::string &name, OfxPropertySetHandle props)
    : ValueParamDescriptor(name, eIntParam, props) {}

void IntParamDescriptor::setDefault(int value) { paramProps_.propSetInt(kOfxParamPropDefault, value); }

// Min and max are written as given, with no check that min is at most max.
void IntParamDescriptor::setRange(int min, int max) {
  paramProps_.propSetInt(kOfxParamPropMin, min);
  paramProps_.propSetInt(kOfxParamPropMax, max);
}

void IntParamDescriptor::setDisplayRange(int min, int max) {
  paramProps_.propSetInt(kOfxParamPropDisplayMin, min);
  paramProps_.propSetInt(kOfxParamPropDisplayMax, max);
}

DoubleParamDescriptor::DoubleParamDescriptor(const std::string &name, OfxPropertySetHandle props)
    : ValueParamDescriptor(name, eDoubleParam, props) {}

void DoubleParamDescriptor::setDefault(double value) { paramProps_.propSetDouble(kOfxParamPropDefault, value); }

void DoubleParamDescriptor::setRange(double min, double max) {
  paramProps_.propSetDouble(kOfxParamPropMin, min);
  paramProps_.propSetDouble(kOfxParamPropMax, max);
}

void DoubleParamDescriptor::setDisplayRange(double min, double max) {
  paramProps_.propSetDouble(kOfxParamPropDisplayMin, min);
  paramProps_.propSetDouble(kOfxParamPropDisplayMax, max);
}

void DoubleParamDescriptor::setIncrement(double increment) {
  paramProps_.propSetDouble(kOfxParamPropIncrement, increment);
}

void DoubleParamDescriptor::setDigits(int digits) { paramProps_.propSetInt(kOfxParamPropDigits, digits); }

void DoubleParamDescriptor::setDoubleType(DoubleTypeEnum type) {
  paramProps_.propSetString(kOfxParamPropDoubleType, mapDoubleTypeEnumToString(type));
}

BooleanParamDescriptor::BooleanParamDescriptor(const std::string &name, OfxPropertySetHandle props)
    : ValueParamDescriptor(name, eBooleanParam, props) {}

void BooleanParamDescriptor::setDefault(bool value) { paramProps_.propSetInt(kOfxParamPropDefault, value ? 1 : 0); }

ChoiceParamDescriptor::ChoiceParamDescriptor(const std::string &name, OfxPropertySetHandle props)
    : ValueParamDescriptor(name, eChoiceParam, props) {}

void ChoiceParamDescriptor::setDefault(int index) { paramProps_.propSetInt(kOfxParamPropDefault, index); }

// The option's label, its optional order and its hint all share slot n, the current option count,
// so they stay aligned. A negative order writes nothing, leaving that slot of the order list
// unset.
void ChoiceParamDescriptor::appendOption(const std::string &label, const std::string &hint, int order) {
  const int n = paramProps_.propGetDimension(kOfxParamPropChoiceOption, false);
  paramProps_.propSetString(kOfxParamPropChoiceOption, label, n);
  if (order >= 0) paramProps_.propSetInt(kOfxParamPropChoiceOrder, order, n, false);
  if (hint.empty()) return;
  // Option hints are folded into the parameter's single hint text. With hint "Blend mode",
  // appending "Add" with "adds" gives "Blend mode\n\nAdd: adds", and then "Sub" with "subs" adds
  // "\nSub: subs". With no parameter hint, the first result is just "Add: adds".
  std::string full = paramProps_.propGetString(kOfxParamPropHint, 0, false);
  if (!full.empty()) {
    full += '\n';
    if (n == 0) full += '\n';  // a blank line between the parameter's own hint and the options
  }
  full += label + ": " + hint;
  paramProps_.propSetString(kOfxParamPropHint, full, 0, false);
}

// The count is the current length of the option list, which appendOption also reads to pick the
// next slot.
int ChoiceParamDescriptor::getNOptions() const { return paramProps_.propGetDimension(kOfxParamPropChoiceOption); }

// Only the option labels are reset; any order entries and the hint text built by appendOption are
// left as they are.
void ChoiceParamDescriptor::resetOptions() { paramProps_.propReset(kOfxParamPropChoiceOption); }

StringParamDescriptor::StringParamDescriptor(const std::string &name, OfxPropertySetHandle props)
    : ValueParamDescriptor(name, eStringParam, props) {}

void StringParamDescriptor::setDefault(const std::string &value) {
  paramProps_.propSetString(kOfxParamPropDefault, value);
}

void StringParamDescriptor::setStringType(StringTypeEnum type) {
  paramProps_.propSetString(kOfxParamPropStringMode, mapStringTypeEnumToString(type));
}

void StringParamDescriptor::setFilePathExists(bool exists) {
  paramProps_.propSetInt(kOfxParamPropStringFilePathExists, exists ? 1 : 0);
}

GroupParamDescriptor::GroupParamDescriptor(const std::string &name, OfxPropertySetHandle props)
    : ParamDescriptor(name, eGroupParam, props) {}

void GroupParamDescriptor::setOpen(bool open) { paramProps_.propSetInt(kOfxParamPropGroupOpen, open ? 1 : 0); }

PageParamDescriptor::PageParamDescriptor(const std::string &name, OfxPropertySetHandle props)
    : ParamDescriptor(name, ePageParam, props) {}

// Children are recorded by name in call order, so the order of addChild, addSkipRow and
// addSkipColumn calls is the layout order.
void PageParamDescriptor::addChild(const ParamDescriptor &param) {
  const int n = paramProps_.propGetDimension(kOfxParamPropPageChild, false);
  paramProps_.propSetString(kOfxParamPropPageChild, param.getName(), n);
}

// A skip entry takes a slot in the same child list as real parameters.
void PageParamDescriptor::addSkipRow() {
  const int n = paramProps_.propGetDimension(kOfxParamPropPageChild, false);
  paramProps_.propSetString(kOfxParamPropPageChild, kOfxParamPageSkipRow, n);
}

void PageParamDescriptor::addSkipColumn() {
  const int n = paramProps_.propGetDimension(kOfxParamPropPageChild, false);
  paramProps_.propSetString(kOfxParamPropPageChild, kOfxParamPageSkipColumn, n);
}

PushButtonParamDescriptor::PushButtonParamDescriptor(const std::string &name, OfxPropertySetHandle props)
    : ParamDescriptor(name, ePushButtonParam, props) {}

ParamSetDescriptor::~ParamSetDescriptor() = default;

void ParamSetDescriptor::setParamSetHandle(OfxParamSetHandle handle) { paramSetHandle_ = handle; }

// Only parameters created through define in this set are known; parameters the host has but this
// map lacks are reported absent.
bool ParamSetDescriptor::paramExists(const std::string &name) const { return definedParams_.count(name) != 0; }

// The pointer is owned by definedParams_ and stays valid while this set lives; an unknown name
// gives nullptr.
ParamDescriptor *ParamSetDescriptor::getParamDescriptor(const std::string &name) const {
  auto it = definedParams_.find(name);
  return it == definedParams_.end() ? nullptr : it->second.get();
}

template <typename T>
T *ParamSetDescriptor::define(const std::string &name, ParamTypeEnum type) {
  auto it = definedParams_.find(name);
  if (it != definedParams_.end()) {
    // A name reused with a different kind is rejected, since the stored object is a different
    // descriptor class.
    if (it->second->getType() != type)
      throw Exception::TypeRequest("parameter \"" + name + "\" already defined as another type");
    // The cast is sound because the define* wrappers pair each kind with one descriptor class and
    // the kind was just checked.
    return static_cast<T *>(it->second.get());
  }
  // The suite is checked before use, so a host that gave no parameter suite gets an exception here
  // instead of a null dereference.
  if (Private::gParamSuite == nullptr) throwHostMissingSuiteException(kOfxParameterSuite);
  OfxPropertySetHandle props = nullptr;
  // A failing status is turned into an exception before props is read, so nothing is stored for a
  // failed define.
  throwSuiteStatusException(
      Private::gParamSuite->paramDefine(paramSetHandle_, mapParamTypeEnumToString(type), name.c_str(), &props));
  // A success status with no property set is still treated as a failure, because every setter
  // needs the handle.
  if (props == nullptr)
    throw Exception::Suite(kOfxStatErrBadHandle, "host defined \"" + name + "\" without properties");
  // The raw pointer is taken before the unique_ptr is moved into the map, which then owns the
  // descriptor.
  auto param = std::make_unique<T>(name, props);
  T *raw = param.get();
  definedParams_.emplace(name, std::move(param));
  return raw;
}

// Each wrapper fixes the kind that matches its class, so callers cannot mismatch the two.
IntParamDescriptor *ParamSetDescriptor::defineIntParam(const std::string &name) {
  return define<IntParamDescriptor>(name, eIntParam);
}
DoubleParamDescriptor *ParamSetDescriptor::defineDoubleParam(const std::string &name) {
  return define<DoubleParamDescriptor>(name, eDoubleParam);
}
BooleanParamDescriptor *ParamSetDescriptor::defineBooleanParam(const std::string &name) {
  return define<BooleanParamDescriptor>(name, eBooleanParam);
}
ChoiceParamDescriptor *ParamSetDescriptor::defineChoiceParam(const std::string &name) {
  return define<ChoiceParamDescriptor>(name, eChoiceParam);
}
StringParamDescriptor *ParamSetDescriptor::defineStringParam(const std::string &name) {
  return define<StringParamDescriptor>(name, eStringParam);
}
GroupParamDescriptor *ParamSetDescriptor::defineGroupParam(const std::string &name) {
  return define<GroupParamDescriptor>(name, eGroupParam);
}
PageParamDescriptor *ParamSetDescriptor::definePageParam(const std::string &name) {
  return define<PageParamDescriptor>(name, ePageParam);
}
PushButtonParamDescriptor *ParamSetDescriptor::definePushButtonParam(const std::string &name) {
  return define<PushButtonParamDescriptor>(name, ePushButtonParam);
}

Int2DParamDescriptor *ParamSetDescriptor::defineInt2DParam(const std::string &name) {
  return define<Int2DParamDescriptor>(name, eInt2DParam);
}
Int3DParamDescriptor *ParamSetDescriptor::defineInt3DParam(const std::string &name) {
  return define<Int3DParamDescriptor>(name, eInt3DParam);
}
Double2DParamDescriptor *ParamSetDescriptor::defineDouble2DParam(const std::string &name) {
  return define<Double2DParamDescriptor>(name, eDouble2DParam);
}
Double3DParamDescriptor *ParamSetDescriptor::defineDouble3DParam(const std::string &name) {
  return define<Double3DParamDescriptor>(name, eDouble3DParam);
}
RGBParamDescriptor *ParamSetDescriptor::defineRGBParam(const std::string &name) {
  return define<RGBParamDescriptor>(name, eRGBParam);
}
RGBAParamDescriptor *ParamSetDescriptor::defineRGBAParam(const std::string &name) {
  return define<RGBAParamDescriptor>(name, eRGBAParam);
}

}  // namespace OFX
