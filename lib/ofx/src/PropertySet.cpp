/*
 * Wraps the host's property suite for one property-set handle. Every getter and setter runs the
 * same three steps: preflight rejects a missing suite or a null handle without calling the host,
 * the suite call runs, and check turns a failing status into a C++ exception only when
 * throwOnFailure is set. On failure, getters return zero, null or an empty string, and reply
 * statuses count as success throughout. One process-wide flag decides whether unknown or
 * unsupported properties throw or fail quietly.
 */
#include "ofx/PropertySet.h"

#include <atomic>
#include <new>

#include "ofx/Suites.h"

namespace OFX {

namespace {

// Shared by every thread; a plain flag flipped by the plug-in at describe time at most.
std::atomic<bool> gThrowOnUnsupported{true};

// Null handles and a missing suite are answered here so that no call reaches the host with them.
OfxStatus preflight(OfxPropertySetHandle handle) {
  // The suite is tested before the handle, so when both are missing the caller gets
  // kOfxStatErrMissingHostFeature, which throwPropertyStatus raises as HostInadequate.
  if (Private::gPropSuite == nullptr) return kOfxStatErrMissingHostFeature;
  if (handle == nullptr) return kOfxStatErrBadHandle;
  return kOfxStatOK;
}

// Reply statuses count as successes here, so a getter answered with kOfxStatReplyDefault still
// returns the value the host wrote.
bool failed(OfxStatus status) {
  return status != kOfxStatOK && status != kOfxStatReplyDefault && status != kOfxStatReplyYes &&
         status != kOfxStatReplyNo;
}

// With throwOnFailure false every status is swallowed, and the caller learns of a failure only
// from the default value the getter returns.
void check(OfxStatus status, const char *property, bool throwOnFailure) {
  if (throwOnFailure && failed(status)) Private::throwPropertyStatus(status, property);
}

}  // namespace

namespace Private {

// A null property name is reported as "(null)". A success or reply status returns without
// throwing, so callers may pass any status in.
void throwPropertyStatus(OfxStatus status, const char *property) {
  const std::string name = property ? property : "(null)";
  switch (status) {
    case kOfxStatOK:
    case kOfxStatReplyDefault:
    case kOfxStatReplyYes:
    case kOfxStatReplyNo: return;
    case kOfxStatErrUnknown:
    case kOfxStatErrUnsupported:
      // Only these two statuses consult the flag. With the flag off, an unknown property falls
      // through to return, and a getter then yields its 0, 0.0, null or empty default.
      if (gThrowOnUnsupported.load()) throw Exception::PropertyUnknownToHost(name);
      return;
    case kOfxStatErrMemory: throw std::bad_alloc();
    case kOfxStatErrValue: throw Exception::PropertyValueIllegalToHost(name);
    case kOfxStatErrMissingHostFeature: throw Exception::HostInadequate("no property suite for " + name);
    default: throw Exception::Suite(status, std::string(mapStatusToString(status)) + " on property " + name);
  }
}

}  // namespace Private

// The flag is shared by every PropertySet and every thread, so changing it alters the next check
// made anywhere, not just on this set.
void PropertySet::setThrowOnUnsupportedProperties(bool enabled) { gThrowOnUnsupported.store(enabled); }
bool PropertySet::getThrowOnUnsupportedProperties() { return gThrowOnUnsupported.load(); }

int PropertySet::propGetDimension(const char *property, bool throwOnFailure) const {
  int count = 0;
  OfxStatus status = preflight(handle_);
  if (status == kOfxStatOK) status = Private::gPropSuite->propGetDimension(handle_, property, &count);
  check(status, property, throwOnFailure);
  // A failed read gives 0 even if the host wrote to count, so propGetNString then returns an empty
  // vector.
  return failed(status) ? 0 : count;
}

void PropertySet::propReset(const char *property, bool throwOnFailure) {
  OfxStatus status = preflight(handle_);
  if (status == kOfxStatOK) status = Private::gPropSuite->propReset(handle_, property);
  check(status, property, throwOnFailure);
}

// The wrapper takes value before index, but the suite takes index before value; every single-value
// setter below makes the same swap.
void PropertySet::propSetPointer(const char *property, void *value, int index, bool throwOnFailure) {
  OfxStatus status = preflight(handle_);
  if (status == kOfxStatOK) status = Private::gPropSuite->propSetPointer(handle_, property, index, value);
  check(status, property, throwOnFailure);
}

void PropertySet::propSetString(const char *property, const std::string &value, int index, bool throwOnFailure) {
  OfxStatus status = preflight(handle_);
  if (status == kOfxStatOK) status = Private::gPropSuite->propSetString(handle_, property, index, value.c_str());
  check(status, property, throwOnFailure);
}

void PropertySet::propSetDouble(const char *property, double value, int index, bool throwOnFailure) {
  OfxStatus status = preflight(handle_);
  if (status == kOfxStatOK) status = Private::gPropSuite->propSetDouble(handle_, property, index, value);
  check(status, property, throwOnFailure);
}

void PropertySet::propSetInt(const char *property, int value, int index, bool throwOnFailure) {
  OfxStatus status = preflight(handle_);
  if (status == kOfxStatOK) status = Private::gPropSuite->propSetInt(handle_, property, index, value);
  check(status, property, throwOnFailure);
}

// values must hold count entries. count goes to the host unchecked, in the suite's
// count-then-values order.
void PropertySet::propSetDoubleN(const char *property, const double *values, int count, bool throwOnFailure) {
  OfxStatus status = preflight(handle_);
  if (status == kOfxStatOK) status = Private::gPropSuite->propSetDoubleN(handle_, property, count, values);
  check(status, property, throwOnFailure);
}

void PropertySet::propSetIntN(const char *property, const int *values, int count, bool throwOnFailure) {
  OfxStatus status = preflight(handle_);
  if (status == kOfxStatOK) status = Private::gPropSuite->propSetIntN(handle_, property, count, values);
  check(status, property, throwOnFailure);
}

void *PropertySet::propGetPointer(const char *property, int index, bool throwOnFailure) const {
  void *value = nullptr;
  OfxStatus status = preflight(handle_);
  if (status == kOfxStatOK) status = Private::gPropSuite->propGetPointer(handle_, property, index, &value);
  check(status, property, throwOnFailure);
  return failed(status) ? nullptr : value;
}

std::string PropertySet::propGetString(const char *property, int index, bool throwOnFailure) const {
  char *value = nullptr;
  OfxStatus status = preflight(handle_);
  if (status == kOfxStatOK) status = Private::gPropSuite->propGetString(handle_, property, index, &value);
  check(status, property, throwOnFailure);
  // The host's text is only valid until our next call: copy it now.
  return (failed(status) || value == nullptr) ? std::string() : std::string(value);
}

double PropertySet::propGetDouble(const char *property, int index, bool throwOnFailure) const {
  double value = 0.0;
  OfxStatus status = preflight(handle_);
  if (status == kOfxStatOK) status = Private::gPropSuite->propGetDouble(handle_, property, index, &value);
  check(status, property, throwOnFailure);
  return failed(status) ? 0.0 : value;
}

int PropertySet::propGetInt(const char *property, int index, bool throwOnFailure) const {
  int value = 0;
  OfxStatus status = preflight(handle_);
  if (status == kOfxStatOK) status = Private::gPropSuite->propGetInt(handle_, property, index, &value);
  check(status, property, throwOnFailure);
  return failed(status) ? 0 : value;
}

// Reads the dimension first and then each index in turn, so the result has as many entries as the
// dimension reports. Example: dimension 3 with index 1 unknown and throwing off gives {"a", "",
// "c"}. With throwing on, the exception from index 1 escapes and nothing is returned.
std::vector<std::string> PropertySet::propGetNString(const char *property, bool throwOnFailure) const {
  std::vector<std::string> values;
  const int count = propGetDimension(property, throwOnFailure);
  for (int i = 0; i < count; ++i) values.push_back(propGetString(property, i, throwOnFailure));
  return values;
}

}  // namespace OFX
