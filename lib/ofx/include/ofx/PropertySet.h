// Typed access to a host property set through the property suite.
//
//   OFX::PropertySet props(handle);
//   props.propSetString(kOfxPropLabel, "Name");          // throws when the host refuses
//   int n = props.propGetInt(kOfxImageClipPropConnected, 0, false);  // 0 when the host has no answer
//
// With throwOnFailure (the default) a host error throws: unknown property or unsupported →
// Exception::PropertyUnknownToHost, out of memory → std::bad_alloc, illegal value →
// Exception::PropertyValueIllegalToHost, anything else → Exception::Suite. Without it a failed get
// returns 0 / nullptr / "" and a failed set is ignored.
#pragma once

#include <string>
#include <vector>

#include "ofx/Core.h"

namespace OFX {

class PropertySet {
 public:
  explicit PropertySet(OfxPropertySetHandle handle = nullptr) : handle_(handle) {}

  void propSetHandle(OfxPropertySetHandle handle) { handle_ = handle; }
  OfxPropertySetHandle propSetHandle() const { return handle_; }

  int propGetDimension(const char *property, bool throwOnFailure = true) const;
  void propReset(const char *property, bool throwOnFailure = true);

  void propSetPointer(const char *property, void *value, int index = 0, bool throwOnFailure = true);
  void propSetString(const char *property, const std::string &value, int index = 0, bool throwOnFailure = true);
  void propSetDouble(const char *property, double value, int index = 0, bool throwOnFailure = true);
  void propSetInt(const char *property, int value, int index = 0, bool throwOnFailure = true);
  void propSetDoubleN(const char *property, const double *values, int count, bool throwOnFailure = true);
  void propSetIntN(const char *property, const int *values, int count, bool throwOnFailure = true);

  void *propGetPointer(const char *property, int index = 0, bool throwOnFailure = true) const;
  std::string propGetString(const char *property, int index = 0, bool throwOnFailure = true) const;
  double propGetDouble(const char *property, int index = 0, bool throwOnFailure = true) const;
  int propGetInt(const char *property, int index = 0, bool throwOnFailure = true) const;
  // Every value of a string property, in index order.
  std::vector<std::string> propGetNString(const char *property, bool throwOnFailure = true) const;

  // When off, an unknown property no longer throws even with throwOnFailure (other errors still do).
  static void setThrowOnUnsupportedProperties(bool enabled);
  static bool getThrowOnUnsupportedProperties();

 private:
  OfxPropertySetHandle handle_;
};

namespace Private {
// Turns a property-suite status into the exception described above; returns for OK and replies.
void throwPropertyStatus(OfxStatus status, const char *property);
}  // namespace Private

}  // namespace OFX
