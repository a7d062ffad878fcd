// Parameters: descriptors (describe-in-context) and the instance's parameters, plus the two sets that
// create and own them.
//
//   OFX::DoubleParamDescriptor *fov = desc.defineDoubleParam("fov");   // owned by the descriptor
//   fov->setLabels("Field of View", "FOV", "Field of View");
//   fov->setDefault(45); fov->setRange(10, 120); fov->setDoubleType(OFX::eDoubleTypeAngle);
//   page->addChild(*fov);
//   ...
//   OFX::DoubleParam *p = effect.fetchDoubleParam("fov");              // owned by the effect
//   double v = p->getValueAtTime(args.time);
//
// Choice options may carry a hint each; the standard has no per-option hint, so appendOption folds
// them into the parameter's own hint ("label: hint" lines after a blank line).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ofx/PropertySet.h"

namespace OFX {

// The kind of each parameter. Descriptors and instances store it, and the typed define and fetch
// helpers compare it with the kind they ask for. eStrChoiceParam and eParametricParam are listed
// here, but this header gives them no descriptor class, instance class, define helper or fetch
// helper.
enum ParamTypeEnum {
  eDummyParam,
  eStringParam,
  eIntParam,
  eInt2DParam,
  eInt3DParam,
  eDoubleParam,
  eDouble2DParam,
  eDouble3DParam,
  eRGBParam,
  eRGBAParam,
  eBooleanParam,
  eChoiceParam,
  eStrChoiceParam,
  eCustomParam,
  eGroupParam,
  ePageParam,
  ePushButtonParam,
  eParametricParam,
};

// How the host shows and scales a double value. setDoubleType on the 1D, 2D and 3D double
// descriptors writes it, converted by mapDoubleTypeEnumToString.
enum DoubleTypeEnum {
  eDoubleTypePlain,
  eDoubleTypeAngle,
  eDoubleTypeScale,
  eDoubleTypeTime,
  eDoubleTypeAbsoluteTime,
  eDoubleTypeX,
  eDoubleTypeXAbsolute,
  eDoubleTypeY,
  eDoubleTypeYAbsolute,
  eDoubleTypeXY,
  eDoubleTypeXYAbsolute,
};

// The editor the host gives a string parameter. setStringType writes it through
// mapStringTypeEnumToString; setFilePathExists only matters for eStringTypeFilePath.
enum StringTypeEnum {
  eStringTypeSingleLine,
  eStringTypeMultiLine,
  eStringTypeFilePath,
  eStringTypeDirectoryPath,
  eStringTypeLabel,
  eStringTypeRichTextFormat,
};

// Which cached renders a value change makes stale: the frame at that time, that frame and every
// later one, or all frames. ValueParamDescriptor::setCacheInvalidation writes it.
enum CacheInvalidationEnum {
  eCacheInvalidateValueChange,
  eCacheInvalidateValueChangeToEnd,
  eCacheInvalidateValueAll,
};

// Turns the enum into the type string the parameter suite expects when a parameter is defined.
const char *mapParamTypeEnumToString(ParamTypeEnum type);
// eDummyParam for a string the layer does not know.
ParamTypeEnum mapParamTypeStringToEnum(const std::string &type);
// Both map an enum to the string value of the matching descriptor property.
const char *mapDoubleTypeEnumToString(DoubleTypeEnum type);
const char *mapStringTypeEnumToString(StringTypeEnum type);

// ---------------------------------------------------------------------------------------------------
// Descriptors

class ParamDescriptor {
 public:
  // Wraps the property set the host returned for a newly defined parameter. name and type are kept
  // so that a later define of the same name can be matched against them.
  ParamDescriptor(const std::string &name, ParamTypeEnum type, OfxPropertySetHandle props);
  virtual ~ParamDescriptor() = default;
  // Copying is deleted because the set owns each descriptor through a unique_ptr and hands out raw
  // pointers, so each object stands for exactly one host parameter.
  ParamDescriptor(const ParamDescriptor &) = delete;
  ParamDescriptor &operator=(const ParamDescriptor &) = delete;

  const std::string &getName() const { return name_; }
  ParamTypeEnum getType() const { return type_; }
  PropertySet &getPropertySet() { return paramProps_; }
  const PropertySet &getPropertySet() const { return paramProps_; }

  void setLabel(const std::string &label);
  // Sets the three label variants at once; setLabel gives one label.
  void setLabels(const std::string &label, const std::string &shortLabel, const std::string &longLabel);
  void setHint(const std::string &hint);
  void setScriptName(const std::string &scriptName);
  void setIsSecret(bool secret);
  void setEnabled(bool enabled);
  // Takes the group's descriptor rather than a name, so the group has to be defined before its
  // children.
  void setParent(const ParamDescriptor &group);

 protected:
  // The key under which ParamSetDescriptor stores this object.
  std::string name_;
  ParamTypeEnum type_;
  PropertySet paramProps_;
};

// Holds the setters that only valued parameters have. Group, page and push-button descriptors
// derive from ParamDescriptor directly and so lack them.
class ValueParamDescriptor : public ParamDescriptor {
 public:
  using ParamDescriptor::ParamDescriptor;
  void setAnimates(bool animates);
  // The misspelt name is the one callers use.
  void setIsPersistant(bool persistant);
  void setEvaluateOnChange(bool evaluate);
  void setCanUndo(bool canUndo);
  void setCacheInvalidation(CacheInvalidationEnum invalidation);
};

// setRange gives the hard limits of the value; setDisplayRange gives only the slider's span, which
// usually lies inside them.
class IntParamDescriptor : public ValueParamDescriptor {
 public:
  IntParamDescriptor(const std::string &name, OfxPropertySetHandle props);
  void setDefault(int value);
  void setRange(int min, int max);
  void setDisplayRange(int min, int max);
};

class DoubleParamDescriptor : public ValueParamDescriptor {
 public:
  DoubleParamDescriptor(const std::string &name, OfxPropertySetHandle props);
  void setDefault(double value);
  void setRange(double min, double max);
  void setDisplayRange(double min, double max);
  void setIncrement(double increment);
  void setDigits(int digits);
  void setDoubleType(DoubleTypeEnum type);
};

class BooleanParamDescriptor : public ValueParamDescriptor {
 public:
  BooleanParamDescriptor(const std::string &name, OfxPropertySetHandle props);
  void setDefault(bool value);
};

class ChoiceParamDescriptor : public ValueParamDescriptor {
 public:
  ChoiceParamDescriptor(const std::string &name, OfxPropertySetHandle props);
  // The default is an option index, counted from 0 in the order of appendOption calls.
  void setDefault(int index);
  // Appends an option; a non-empty hint is folded into the parameter's hint. order >= 0 also sets its
  // display order where the host knows about that.
  void appendOption(const std::string &label, const std::string &hint = "", int order = -1);
  // Counts the options appended so far.
  int getNOptions() const;
  void resetOptions();
};

class StringParamDescriptor : public ValueParamDescriptor {
 public:
  StringParamDescriptor(const std::string &name, OfxPropertySetHandle props);
  void setDefault(const std::string &value);
  // Picks which editor the host shows; combine it with setFilePathExists for file paths.
  void setStringType(StringTypeEnum type);
  // For file paths: whether the file must already exist (an "open" rather than a "save" dialog).
  void setFilePathExists(bool exists);
};

class GroupParamDescriptor : public ParamDescriptor {
 public:
  GroupParamDescriptor(const std::string &name, OfxPropertySetHandle props);
  // Whether the group starts expanded in the host's UI.
  void setOpen(bool open);
};

class PageParamDescriptor : public ParamDescriptor {
 public:
  PageParamDescriptor(const std::string &name, OfxPropertySetHandle props);
  // Pages lay out parameters that are already defined, in call order. The skip calls insert an
  // empty cell into that layout.
  void addChild(const ParamDescriptor &param);
  void addSkipRow();
  void addSkipColumn();
};

// Multi-dimensional values: one property index per dimension (x, y[, z]; r, g, b[, a]).
class Int2DParamDescriptor : public ValueParamDescriptor {
 public:
  // Every setter takes its values in dimension order, x then y.
  Int2DParamDescriptor(const std::string &name, OfxPropertySetHandle props);
  void setDefault(int x, int y);
  // All minimums come before all maximums, e.g. setRange(0, 0, 1920, 1080) for a width and height.
  void setRange(int xmin, int ymin, int xmax, int ymax);
  void setDisplayRange(int xmin, int ymin, int xmax, int ymax);
  void setDimensionLabels(const std::string &x, const std::string &y);
};

class Int3DParamDescriptor : public ValueParamDescriptor {
 public:
  Int3DParamDescriptor(const std::string &name, OfxPropertySetHandle props);
  void setDefault(int x, int y, int z);
  // Same order: the three minimums, then the three maximums.
  void setRange(int xmin, int ymin, int zmin, int xmax, int ymax, int zmax);
  void setDisplayRange(int xmin, int ymin, int zmin, int xmax, int ymax, int zmax);
  void setDimensionLabels(const std::string &x, const std::string &y, const std::string &z);
};

class Double2DParamDescriptor : public ValueParamDescriptor {
 public:
  Double2DParamDescriptor(const std::string &name, OfxPropertySetHandle props);
  void setDefault(double x, double y);
  void setRange(double xmin, double ymin, double xmax, double ymax);
  void setDisplayRange(double xmin, double ymin, double xmax, double ymax);
  void setIncrement(double increment);
  void setDigits(int digits);
  void setDoubleType(DoubleTypeEnum type);
  void setDimensionLabels(const std::string &x, const std::string &y);
};

class Double3DParamDescriptor : public ValueParamDescriptor {
 public:
  // Like the 2D double descriptor with a third dimension, z, after x and y in every argument list.
  Double3DParamDescriptor(const std::string &name, OfxPropertySetHandle props);
  void setDefault(double x, double y, double z);
  void setRange(double xmin, double ymin, double zmin, double xmax, double ymax, double zmax);
  void setDisplayRange(double xmin, double ymin, double zmin, double xmax, double ymax, double zmax);
  void setIncrement(double increment);
  void setDigits(int digits);
  void setDoubleType(DoubleTypeEnum type);
  void setDimensionLabels(const std::string &x, const std::string &y, const std::string &z);
};

class RGBParamDescriptor : public ValueParamDescriptor {
 public:
  RGBParamDescriptor(const std::string &name, OfxPropertySetHandle props);
  void setDefault(double r, double g, double b);
  // The three minimums (r, g, b), then the three maximums.
  void setRange(double rmin, double gmin, double bmin, double rmax, double gmax, double bmax);
  void setDisplayRange(double rmin, double gmin, double bmin, double rmax, double gmax, double bmax);
};

class RGBAParamDescriptor : public ValueParamDescriptor {
 public:
  RGBAParamDescriptor(const std::string &name, OfxPropertySetHandle props);
  void setDefault(double r, double g, double b, double a);
  // The four minimums (r, g, b, a), then the four maximums.
  void setRange(double rmin, double gmin, double bmin, double amin, double rmax, double gmax, double bmax, double amax);
  void setDisplayRange(double rmin, double gmin, double bmin, double amin, double rmax, double gmax, double bmax,
                       double amax);
};

// A button carries no value, so it derives from ParamDescriptor and has no default or range.
class PushButtonParamDescriptor : public ParamDescriptor {
 public:
  PushButtonParamDescriptor(const std::string &name, OfxPropertySetHandle props);
};

// Defines parameters on a descriptor's parameter set and owns the descriptor objects. Defining a name
// again returns the same object; defining it again as another type throws Exception::TypeRequest.
class ParamSetDescriptor {
 public:
  ParamSetDescriptor() = default;
  virtual ~ParamSetDescriptor();
  ParamSetDescriptor(const ParamSetDescriptor &) = delete;
  ParamSetDescriptor &operator=(const ParamSetDescriptor &) = delete;

  // paramSetHandle_ stays null until this is called with the descriptor's parameter set.
  void setParamSetHandle(OfxParamSetHandle handle);
  OfxParamSetHandle getParamSetHandle() const { return paramSetHandle_; }

  bool paramExists(const std::string &name) const;
  ParamDescriptor *getParamDescriptor(const std::string &name) const;

  // Each helper returns a pointer owned by the set; it stays valid until the set is destroyed.
  IntParamDescriptor *defineIntParam(const std::string &name);
  DoubleParamDescriptor *defineDoubleParam(const std::string &name);
  BooleanParamDescriptor *defineBooleanParam(const std::string &name);
  ChoiceParamDescriptor *defineChoiceParam(const std::string &name);
  StringParamDescriptor *defineStringParam(const std::string &name);
  GroupParamDescriptor *defineGroupParam(const std::string &name);
  PageParamDescriptor *definePageParam(const std::string &name);
  PushButtonParamDescriptor *definePushButtonParam(const std::string &name);
  Int2DParamDescriptor *defineInt2DParam(const std::string &name);
  Int3DParamDescriptor *defineInt3DParam(const std::string &name);
  Double2DParamDescriptor *defineDouble2DParam(const std::string &name);
  Double3DParamDescriptor *defineDouble3DParam(const std::string &name);
  RGBParamDescriptor *defineRGBParam(const std::string &name);
  RGBAParamDescriptor *defineRGBAParam(const std::string &name);

 private:
  // Shared by all typed define helpers; T must be the descriptor class that matches type.
  template <typename T>
  T *define(const std::string &name, ParamTypeEnum type);

  OfxParamSetHandle paramSetHandle_ = nullptr;
  // A std::map of unique_ptr keeps each descriptor at a fixed address when later names are
  // inserted, so pointers handed out earlier stay valid.
  std::map<std::string, std::unique_ptr<ParamDescriptor>> definedParams_;
};

// ---------------------------------------------------------------------------------------------------
// Instances

class Param {
 public:
  // Wraps the handle the host returned when the parameter was fetched. name and type are kept so
  // later fetches can be checked against them.
  Param(const std::string &name, ParamTypeEnum type, OfxParamHandle handle);
  virtual ~Param() = default;
  // Copying is deleted because ParamSet owns each parameter and returns raw pointers to it.
  Param(const Param &) = delete;
  Param &operator=(const Param &) = delete;

  const std::string &getName() const { return name_; }
  ParamTypeEnum getType() const { return type_; }
  OfxParamHandle getHandle() const { return handle_; }
  // Instances call this getProperties; descriptors call theirs getPropertySet.
  const PropertySet &getProperties() const { return paramProps_; }

  std::string getLabel() const;
  std::string getHint() const;
  std::string getScriptName() const;
  std::string getParentName() const;
  bool getIsSecret() const;
  bool getIsEnabled() const;
  // Runtime counterparts of the descriptor setters, for changing the UI state from an action.
  void setEnabled(bool enabled);
  void setIsSecret(bool secret);

 protected:
  std::string name_;
  ParamTypeEnum type_;
  OfxParamHandle handle_;
  PropertySet paramProps_;
};

class ValueParam : public Param {
 public:
  using Param::Param;
  // getIsAnimating tells whether the value has keyframes; getNumKeys counts them.
  bool getIsAnimating() const;
  unsigned int getNumKeys() const;
};

class IntParam : public ValueParam {
 public:
  IntParam(const std::string &name, OfxParamHandle handle);
  // getValue reads the value at the current time; getValueAtTime reads an animated parameter at
  // the given frame.
  int getValue() const;
  int getValueAtTime(double time) const;
  // Out-parameter overloads; each only forwards to the returning version above it.
  void getValue(int &value) const { value = getValue(); }
  void getValueAtTime(double time, int &value) const { value = getValueAtTime(time); }
  void setValue(int value);
  // Sets a keyframe at time, where setValue sets the value without a time.
  void setValueAtTime(double time, int value);
  int getDefault() const;
  // Read back what the descriptor's setRange and setDisplayRange wrote.
  void getRange(int &min, int &max) const;
  void getDisplayRange(int &min, int &max) const;
};

class DoubleParam : public ValueParam {
 public:
  DoubleParam(const std::string &name, OfxParamHandle handle);
  double getValue() const;
  double getValueAtTime(double time) const;
  void getValue(double &value) const { value = getValue(); }
  void getValueAtTime(double time, double &value) const { value = getValueAtTime(time); }
  void setValue(double value);
  void setValueAtTime(double time, double value);
  double getDefault() const;
  void getRange(double &min, double &max) const;
  void getDisplayRange(double &min, double &max) const;
};

class BooleanParam : public ValueParam {
 public:
  BooleanParam(const std::string &name, OfxParamHandle handle);
  bool getValue() const;
  bool getValueAtTime(double time) const;
  void getValue(bool &value) const { value = getValue(); }
  void getValueAtTime(double time, bool &value) const { value = getValueAtTime(time); }
  void setValue(bool value);
  void setValueAtTime(double time, bool value);
  bool getDefault() const;
};

class ChoiceParam : public ValueParam {
 public:
  ChoiceParam(const std::string &name, OfxParamHandle handle);
  // The value is an option index from 0 to getNOptions() - 1; getOption gives the label at an
  // index.
  int getValue() const;
  int getValueAtTime(double time) const;
  void getValue(int &value) const { value = getValue(); }
  void getValueAtTime(double time, int &value) const { value = getValueAtTime(time); }
  void setValue(int value);
  void setValueAtTime(double time, int value);
  int getDefault() const;
  int getNOptions() const;
  std::string getOption(int index) const;
};

class StringParam : public ValueParam {
 public:
  StringParam(const std::string &name, OfxParamHandle handle);
  // The string value is returned by value, so each call yields a copy the caller owns.
  std::string getValue() const;
  std::string getValueAtTime(double time) const;
  void getValue(std::string &value) const { value = getValue(); }
  void getValueAtTime(double time, std::string &value) const { value = getValueAtTime(time); }
  void setValue(const std::string &value);
  void setValueAtTime(double time, const std::string &value);
  std::string getDefault() const;
};

class Int2DParam : public ValueParam {
 public:
  Int2DParam(const std::string &name, OfxParamHandle handle);
  // Returns both dimensions in one OfxPointI; there are no out-parameter overloads here.
  OfxPointI getValue() const;
  OfxPointI getValueAtTime(double time) const;
  void setValue(int x, int y);
  void setValueAtTime(double time, int x, int y);
};

class Int3DParam : public ValueParam {
 public:
  Int3DParam(const std::string &name, OfxParamHandle handle);
  // Returns x, y and z in one Ofx3DPointI.
  Ofx3DPointI getValue() const;
  Ofx3DPointI getValueAtTime(double time) const;
  void setValue(int x, int y, int z);
  void setValueAtTime(double time, int x, int y, int z);
};

class Double2DParam : public ValueParam {
 public:
  Double2DParam(const std::string &name, OfxParamHandle handle);
  OfxPointD getValue() const;
  OfxPointD getValueAtTime(double time) const;
  void setValue(double x, double y);
  void setValueAtTime(double time, double x, double y);
};

class Double3DParam : public ValueParam {
 public:
  Double3DParam(const std::string &name, OfxParamHandle handle);
  Ofx3DPointD getValue() const;
  Ofx3DPointD getValueAtTime(double time) const;
  void setValue(double x, double y, double z);
  void setValueAtTime(double time, double x, double y, double z);
};

class RGBParam : public ValueParam {
 public:
  RGBParam(const std::string &name, OfxParamHandle handle);
  // Returns the three channels in one OfxRGBColourD; setters take r, g, b as separate arguments.
  OfxRGBColourD getValue() const;
  OfxRGBColourD getValueAtTime(double time) const;
  void setValue(double r, double g, double b);
  void setValueAtTime(double time, double r, double g, double b);
};

class RGBAParam : public ValueParam {
 public:
  RGBAParam(const std::string &name, OfxParamHandle handle);
  // Returns the four channels in one OfxRGBAColourD.
  OfxRGBAColourD getValue() const;
  OfxRGBAColourD getValueAtTime(double time) const;
  void setValue(double r, double g, double b, double a);
  void setValueAtTime(double time, double r, double g, double b, double a);
};

class GroupParam : public Param {
 public:
  GroupParam(const std::string &name, OfxParamHandle handle);
  // The group's current expanded state.
  bool getIsOpen() const;
};

class PageParam : public Param {
 public:
  // Pages and buttons carry no value; fetching them gives access only to the common Param
  // properties.
  PageParam(const std::string &name, OfxParamHandle handle);
};

class PushButtonParam : public Param {
 public:
  PushButtonParam(const std::string &name, OfxParamHandle handle);
};

// The instance's parameters, fetched by name and cached; owns the Param objects. A name unknown to the
// host throws Exception::Suite with the host's status; a name of another type throws
// Exception::TypeRequest.
class ParamSet {
 public:
  ParamSet() = default;
  virtual ~ParamSet();
  ParamSet(const ParamSet &) = delete;
  ParamSet &operator=(const ParamSet &) = delete;

  // paramSetHandle_ stays null until this is called with the instance's parameter set.
  void setParamSetHandle(OfxParamSetHandle handle);
  OfxParamSetHandle getParamSetHandle() const { return paramSetHandle_; }

  // Answers whether a parameter with this name exists.
  bool paramExists(const std::string &name) const;
  // The cached object, fetching it with its own type when needed.
  Param *getParam(const std::string &name);

  // Each helper returns the cached object when there is one, or fetches and caches it. Concurrent
  // calls are serialised by fetchMutex_, and the pointer stays valid until the set is destroyed.
  IntParam *fetchIntParam(const std::string &name);
  DoubleParam *fetchDoubleParam(const std::string &name);
  BooleanParam *fetchBooleanParam(const std::string &name);
  ChoiceParam *fetchChoiceParam(const std::string &name);
  StringParam *fetchStringParam(const std::string &name);
  GroupParam *fetchGroupParam(const std::string &name);
  PageParam *fetchPageParam(const std::string &name);
  PushButtonParam *fetchPushButtonParam(const std::string &name);
  Int2DParam *fetchInt2DParam(const std::string &name);
  Int3DParam *fetchInt3DParam(const std::string &name);
  Double2DParam *fetchDouble2DParam(const std::string &name);
  Double3DParam *fetchDouble3DParam(const std::string &name);
  RGBParam *fetchRGBParam(const std::string &name);
  RGBAParam *fetchRGBAParam(const std::string &name);

  // Calls are paired: the changes made between them are grouped under label, usually as one undo
  // step.
  void beginEditBlock(const std::string &label);
  void endEditBlock();

 private:
  // Shared by all typed fetchers; T must be the instance class that matches type.
  template <typename T>
  T *fetch(const std::string &name, ParamTypeEnum type);
  // Asks the host for the parameter's handle and reports its type, so getParam can choose which
  // typed fetcher to call.
  ParamTypeEnum lookUpType(const std::string &name, OfxParamHandle &handle) const;

  OfxParamSetHandle paramSetHandle_ = nullptr;
  // Guards fetchedParams_: render threads and the main thread may both fetch. Recursive because
  // getParam fetches through the typed fetchers.
  mutable std::recursive_mutex fetchMutex_;
  // unique_ptr values in a std::map keep each Param at a fixed address when later names are
  // inserted, so cached pointers stay valid.
  std::map<std::string, std::unique_ptr<Param>> fetchedParams_;
};

}  // namespace OFX
