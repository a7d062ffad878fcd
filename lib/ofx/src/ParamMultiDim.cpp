/*
 * Handles parameters with two to four components, both when a plug-in describes them and when it
 * reads or writes their values. Describe-time setters spread one argument per component across
 * consecutive indices of a single property through setEach, and dimension labels go through
 * setDimensionLabelList. Instance classes call the parameter suite's paramGetValue,
 * paramGetValueAtTime, paramSetValue and paramSetValueAtTime, going through paramSuite so a
 * missing suite raises an exception instead of dereferencing null. Any failing suite status is
 * turned into an exception by throwSuiteStatusException.
 */
#include <initializer_list>
#include <type_traits>

#include "ofx/Param.h"
#include "ofx/Suites.h"

namespace OFX {

namespace {

// One property index per dimension, in order.
template <typename T>
void setEach(PropertySet &props, const char *name, std::initializer_list<T> values) {
  // Values go to indices 0, 1, 2 and so on in argument order, so {x, y} writes x at index 0 and y
  // at index 1.
  int index = 0;
  for (T v : values) {
    // The branch is chosen at compile time: int lists use the integer setter and every other
    // element type uses the double setter.
    if constexpr (std::is_same_v<T, int>)
      props.propSetInt(name, v, index++);
    else
      props.propSetDouble(name, v, index++);
  }
}

// Labels are written in argument order at indices 0 upward, matching the component order used by
// setEach.
void setDimensionLabelList(PropertySet &props, std::initializer_list<std::string> labels) {
  int index = 0;
  for (const std::string &label : labels) props.propSetString(kOfxParamPropDimensionLabel, label, index++, false);
}

// Every instance call below goes through this helper, so each read or write checks for the suite
// first.
OfxParameterSuiteV1 &paramSuite() {
  if (Private::gParamSuite == nullptr) throwHostMissingSuiteException(kOfxParameterSuite);
  return *Private::gParamSuite;
}

}  // namespace

Int2DParamDescriptor::Int2DParamDescriptor(const std::string &name, OfxPropertySetHandle props)
    : ValueParamDescriptor(name, eInt2DParam, props) {}
// The two components land at indices 0 and 1 of the default property.
void Int2DParamDescriptor::setDefault(int x, int y) { setEach(paramProps_, kOfxParamPropDefault, {x, y}); }
// Arguments are all minimums first, then all maximums, not per-component pairs: setRange(0, 1, 10,
// 20) stores min (0, 1) and max (10, 20).
void Int2DParamDescriptor::setRange(int xmin, int ymin, int xmax, int ymax) {
  setEach(paramProps_, kOfxParamPropMin, {xmin, ymin});
  setEach(paramProps_, kOfxParamPropMax, {xmax, ymax});
}
void Int2DParamDescriptor::setDisplayRange(int xmin, int ymin, int xmax, int ymax) {
  setEach(paramProps_, kOfxParamPropDisplayMin, {xmin, ymin});
  setEach(paramProps_, kOfxParamPropDisplayMax, {xmax, ymax});
}
// Two labels fill indices 0 and 1; a third component would need the 3D overload.
void Int2DParamDescriptor::setDimensionLabels(const std::string &x, const std::string &y) {
  setDimensionLabelList(paramProps_, {x, y});
}

Int3DParamDescriptor::Int3DParamDescriptor(const std::string &name, OfxPropertySetHandle props)
    : ValueParamDescriptor(name, eInt3DParam, props) {}
// Three components fill indices 0 to 2.
void Int3DParamDescriptor::setDefault(int x, int y, int z) { setEach(paramProps_, kOfxParamPropDefault, {x, y, z}); }
// The same minimums-then-maximums order holds with three components: x, y, z minimums, then x, y,
// z maximums.
void Int3DParamDescriptor::setRange(int xmin, int ymin, int zmin, int xmax, int ymax, int zmax) {
  setEach(paramProps_, kOfxParamPropMin, {xmin, ymin, zmin});
  setEach(paramProps_, kOfxParamPropMax, {xmax, ymax, zmax});
}
void Int3DParamDescriptor::setDisplayRange(int xmin, int ymin, int zmin, int xmax, int ymax, int zmax) {
  setEach(paramProps_, kOfxParamPropDisplayMin, {xmin, ymin, zmin});
  setEach(paramProps_, kOfxParamPropDisplayMax, {xmax, ymax, zmax});
}
// Labels follow the x, y, z order used for defaults and ranges.
void Int3DParamDescriptor::setDimensionLabels(const std::string &x, const std::string &y, const std::string &z) {
  setDimensionLabelList(paramProps_, {x, y, z});
}

Double2DParamDescriptor::Double2DParamDescriptor(const std::string &name, OfxPropertySetHandle props)
    : ValueParamDescriptor(name, eDouble2DParam, props) {}
// The values are double here, so setEach takes its double branch.
void Double2DParamDescriptor::setDefault(double x, double y) { setEach(paramProps_, kOfxParamPropDefault, {x, y}); }
void Double2DParamDescriptor::setRange(double xmin, double ymin, double xmax, double ymax) {
  setEach(paramProps_, kOfxParamPropMin, {xmin, ymin});
  setEach(paramProps_, kOfxParamPropMax, {xmax, ymax});
}
void Double2DParamDescriptor::setDisplayRange(double xmin, double ymin, double xmax, double ymax) {
  setEach(paramProps_, kOfxParamPropDisplayMin, {xmin, ymin});
  setEach(paramProps_, kOfxParamPropDisplayMax, {xmax, ymax});
}
// One increment value is written, not one per component.
void Double2DParamDescriptor::setIncrement(double increment) {
  paramProps_.propSetDouble(kOfxParamPropIncrement, increment);
}
void Double2DParamDescriptor::setDigits(int digits) { paramProps_.propSetInt(kOfxParamPropDigits, digits); }
// The enum is translated by mapDoubleTypeEnumToString, so an unlisted value is reported as plain.
void Double2DParamDescriptor::setDoubleType(DoubleTypeEnum type) {
  paramProps_.propSetString(kOfxParamPropDoubleType, mapDoubleTypeEnumToString(type));
}
void Double2DParamDescriptor::setDimensionLabels(const std::string &x, const std::string &y) {
  setDimensionLabelList(paramProps_, {x, y});
}

Double3DParamDescriptor::Double3DParamDescriptor(const std::string &name, OfxPropertySetHandle props)
    : ValueParamDescriptor(name, eDouble3DParam, props) {}
void Double3DParamDescriptor::setDefault(double x, double y, double z) {
  setEach(paramProps_, kOfxParamPropDefault, {x, y, z});
}
// Minimums for x, y and z come first, then the three maximums.
void Double3DParamDescriptor::setRange(double xmin, double ymin, double zmin, double xmax, double ymax, double zmax) {
  setEach(paramProps_, kOfxParamPropMin, {xmin, ymin, zmin});
  setEach(paramProps_, kOfxParamPropMax, {xmax, ymax, zmax});
}
void Double3DParamDescriptor::setDisplayRange(double xmin, double ymin, double zmin, double xmax, double ymax,
                                              double zmax) {
  setEach(paramProps_, kOfxParamPropDisplayMin, {xmin, ymin, zmin});
  setEach(paramProps_, kOfxParamPropDisplayMax, {xmax, ymax, zmax});
}
void Double3DParamDescriptor::setIncrement(double increment) {
  paramProps_.propSetDouble(kOfxParamPropIncrement, increment);
}
void Double3DParamDescriptor::setDigits(int digits) { paramProps_.propSetInt(kOfxParamPropDigits, digits); }
void Double3DParamDescriptor::setDoubleType(DoubleTypeEnum type) {
  paramProps_.propSetString(kOfxParamPropDoubleType, mapDoubleTypeEnumToString(type));
}
void Double3DParamDescriptor::setDimensionLabels(const std::string &x, const std::string &y, const std::string &z) {
  setDimensionLabelList(paramProps_, {x, y, z});
}

RGBParamDescriptor::RGBParamDescriptor(const std::string &name, OfxPropertySetHandle props)
    : ValueParamDescriptor(name, eRGBParam, props) {}
// Colour components map in r, g, b order to indices 0 to 2.
void RGBParamDescriptor::setDefault(double r, double g, double b) {
  setEach(paramProps_, kOfxParamPropDefault, {r, g, b});
}
void RGBParamDescriptor::setRange(double rmin, double gmin, double bmin, double rmax, double gmax, double bmax) {
  setEach(paramProps_, kOfxParamPropMin, {rmin, gmin, bmin});
  setEach(paramProps_, kOfxParamPropMax, {rmax, gmax, bmax});
}
void RGBParamDescriptor::setDisplayRange(double rmin, double gmin, double bmin, double rmax, double gmax, double bmax) {
  setEach(paramProps_, kOfxParamPropDisplayMin, {rmin, gmin, bmin});
  setEach(paramProps_, kOfxParamPropDisplayMax, {rmax, gmax, bmax});
}

RGBAParamDescriptor::RGBAParamDescriptor(const std::string &name, OfxPropertySetHandle props)
    : ValueParamDescriptor(name, eRGBAParam, props) {}
// Alpha takes index 3, after the three colour components.
void RGBAParamDescriptor::setDefault(double r, double g, double b, double a) {
  setEach(paramProps_, kOfxParamPropDefault, {r, g, b, a});
}
// All four minimums come first, in r, g, b, a order, then all four maximums.
void RGBAParamDescriptor::setRange(double rmin, double gmin, double bmin, double amin, double rmax, double gmax,
                                   double bmax, double amax) {
  setEach(paramProps_, kOfxParamPropMin, {rmin, gmin, bmin, amin});
  setEach(paramProps_, kOfxParamPropMax, {rmax, gmax, bmax, amax});
}
void RGBAParamDescriptor::setDisplayRange(double rmin, double gmin, double bmin, double amin, double rmax, double gmax,
                                          double bmax, double amax) {
  setEach(paramProps_, kOfxParamPropDisplayMin, {rmin, gmin, bmin, amin});
  setEach(paramProps_, kOfxParamPropDisplayMax, {rmax, gmax, bmax, amax});
}

// Instances: one out pointer per dimension for reads, one value per dimension for writes.

Int2DParam::Int2DParam(const std::string &name, OfxParamHandle handle) : ValueParam(name, eInt2DParam, handle) {}
// The suite's value calls are variadic, so the out pointers must be int pointers for integer
// parameters; there is no conversion.
OfxPointI Int2DParam::getValue() const {
  OfxPointI v{0, 0};
  // The point is zero-filled before the call, so its members are never read uninitialised.
  throwSuiteStatusException(paramSuite().paramGetValue(handle_, &v.x, &v.y));
  return v;
}
// The time comes before the out pointers, as the suite's at-time call expects.
OfxPointI Int2DParam::getValueAtTime(double time) const {
  OfxPointI v{0, 0};
  throwSuiteStatusException(paramSuite().paramGetValueAtTime(handle_, time, &v.x, &v.y));
  return v;
}
// The components are passed as ints by value, one per dimension, in x, y order.
void Int2DParam::setValue(int x, int y) { throwSuiteStatusException(paramSuite().paramSetValue(handle_, x, y)); }
void Int2DParam::setValueAtTime(double time, int x, int y) {
  throwSuiteStatusException(paramSuite().paramSetValueAtTime(handle_, time, x, y));
}

Int3DParam::Int3DParam(const std::string &name, OfxParamHandle handle) : ValueParam(name, eInt3DParam, handle) {}
// Same pattern as the 2D read, with a third out pointer for z.
Ofx3DPointI Int3DParam::getValue() const {
  Ofx3DPointI v{0, 0, 0};
  throwSuiteStatusException(paramSuite().paramGetValue(handle_, &v.x, &v.y, &v.z));
  return v;
}
Ofx3DPointI Int3DParam::getValueAtTime(double time) const {
  Ofx3DPointI v{0, 0, 0};
  throwSuiteStatusException(paramSuite().paramGetValueAtTime(handle_, time, &v.x, &v.y, &v.z));
  return v;
}
void Int3DParam::setValue(int x, int y, int z) {
  throwSuiteStatusException(paramSuite().paramSetValue(handle_, x, y, z));
}
void Int3DParam::setValueAtTime(double time, int x, int y, int z) {
  throwSuiteStatusException(paramSuite().paramSetValueAtTime(handle_, time, x, y, z));
}

Double2DParam::Double2DParam(const std::string &name, OfxParamHandle handle)
    : ValueParam(name, eDouble2DParam, handle) {}
// For double parameters the out pointers must be double pointers to match what the host writes
// through the variadic call.
OfxPointD Double2DParam::getValue() const {
  OfxPointD v{0, 0};
  throwSuiteStatusException(paramSuite().paramGetValue(handle_, &v.x, &v.y));
  return v;
}
OfxPointD Double2DParam::getValueAtTime(double time) const {
  OfxPointD v{0, 0};
  throwSuiteStatusException(paramSuite().paramGetValueAtTime(handle_, time, &v.x, &v.y));
  return v;
}
// The parameters are declared double, so the values reach the variadic call as doubles, as the
// host expects for this kind.
void Double2DParam::setValue(double x, double y) {
  throwSuiteStatusException(paramSuite().paramSetValue(handle_, x, y));
}
void Double2DParam::setValueAtTime(double time, double x, double y) {
  throwSuiteStatusException(paramSuite().paramSetValueAtTime(handle_, time, x, y));
}

Double3DParam::Double3DParam(const std::string &name, OfxParamHandle handle)
    : ValueParam(name, eDouble3DParam, handle) {}
Ofx3DPointD Double3DParam::getValue() const {
  Ofx3DPointD v{0, 0, 0};
  throwSuiteStatusException(paramSuite().paramGetValue(handle_, &v.x, &v.y, &v.z));
  return v;
}
Ofx3DPointD Double3DParam::getValueAtTime(double time) const {
  Ofx3DPointD v{0, 0, 0};
  throwSuiteStatusException(paramSuite().paramGetValueAtTime(handle_, time, &v.x, &v.y, &v.z));
  return v;
}
// Three doubles are passed in x, y, z order.
void Double3DParam::setValue(double x, double y, double z) {
  throwSuiteStatusException(paramSuite().paramSetValue(handle_, x, y, z));
}
void Double3DParam::setValueAtTime(double time, double x, double y, double z) {
  throwSuiteStatusException(paramSuite().paramSetValueAtTime(handle_, time, x, y, z));
}

RGBParam::RGBParam(const std::string &name, OfxParamHandle handle) : ValueParam(name, eRGBParam, handle) {}
// The colour is read through three double out pointers in r, g, b order.
OfxRGBColourD RGBParam::getValue() const {
  OfxRGBColourD v{0, 0, 0};
  throwSuiteStatusException(paramSuite().paramGetValue(handle_, &v.r, &v.g, &v.b));
  return v;
}
OfxRGBColourD RGBParam::getValueAtTime(double time) const {
  OfxRGBColourD v{0, 0, 0};
  throwSuiteStatusException(paramSuite().paramGetValueAtTime(handle_, time, &v.r, &v.g, &v.b));
  return v;
}
void RGBParam::setValue(double r, double g, double b) {
  throwSuiteStatusException(paramSuite().paramSetValue(handle_, r, g, b));
}
void RGBParam::setValueAtTime(double time, double r, double g, double b) {
  throwSuiteStatusException(paramSuite().paramSetValueAtTime(handle_, time, r, g, b));
}

RGBAParam::RGBAParam(const std::string &name, OfxParamHandle handle) : ValueParam(name, eRGBAParam, handle) {}
// Four out pointers, with alpha last.
OfxRGBAColourD RGBAParam::getValue() const {
  OfxRGBAColourD v{0, 0, 0, 0};
  throwSuiteStatusException(paramSuite().paramGetValue(handle_, &v.r, &v.g, &v.b, &v.a));
  return v;
}
OfxRGBAColourD RGBAParam::getValueAtTime(double time) const {
  OfxRGBAColourD v{0, 0, 0, 0};
  throwSuiteStatusException(paramSuite().paramGetValueAtTime(handle_, time, &v.r, &v.g, &v.b, &v.a));
  return v;
}
// Four doubles are passed in r, g, b, a order.
void RGBAParam::setValue(double r, double g, double b, double a) {
  throwSuiteStatusException(paramSuite().paramSetValue(handle_, r, g, b, a));
}
// The time precedes the four component values.
void RGBAParam::setValueAtTime(double time, double r, double g, double b, double a) {
  throwSuiteStatusException(paramSuite().paramSetValueAtTime(handle_, time, r, g, b, a));
}

}  // namespace OFX
