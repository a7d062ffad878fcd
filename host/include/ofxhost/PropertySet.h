#pragma once

#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ofx/c/OfxApi.h"

namespace ofxhost {

// The four value types a property can hold.
enum class PropType { Pointer, String, Double, Int };

// One property: a fixed type, a fixed dimension (or a variable one) and its default values.
struct Property {
    PropType type = PropType::Int;
    int fixedDimension = 1; // 0 = variable length
    std::vector<void*> pointers;
    std::vector<std::string> strings;
    std::vector<double> doubles;
    std::vector<int> ints;
    // What propReset goes back to (same type as the values).
    std::vector<void*> defaultPointers;
    std::vector<std::string> defaultStrings;
    std::vector<double> defaultDoubles;
    std::vector<int> defaultInts;

    int dimension() const;
};

// A typed property set as the C API sees it through OfxPropertySetHandle. Properties exist only
// when the host created them (strict: unknown names are refused, as a careful host does).
// Thread safety: every access goes through `mutex_`; strings handed out stay valid until that
// property is written again.
class PropertySet {
public:
    PropertySet();
    ~PropertySet();
    PropertySet(const PropertySet& other);
    PropertySet& operator=(const PropertySet&) = delete;

    OfxPropertySetHandle handle() const
    {
        return reinterpret_cast<OfxPropertySetHandle>(const_cast<PropertySet*>(this));
    }
    // The live set behind a C handle, or null for anything that is not a live PropertySet.
    static PropertySet* fromHandle(OfxPropertySetHandle handle);

    // Creating properties (host side). The dimension and type come from the name's known schema
    // when there is one; the explicit forms below fix them otherwise.
    void addString(const std::string& name, std::vector<std::string> values, int fixedDimension = -1);
    void addInt(const std::string& name, std::vector<int> values, int fixedDimension = -1);
    void addDouble(const std::string& name, std::vector<double> values, int fixedDimension = -1);
    void addPointer(const std::string& name, std::vector<void*> values, int fixedDimension = -1);
    bool has(const std::string& name) const;
    void remove(const std::string& name);
    std::vector<std::string> names() const;
    // Copies every property of `other` into this set (replacing same-named ones).
    void copyFrom(const PropertySet& other);

    // C-suite semantics (status codes as the standard gives them).
    OfxStatus setPointer(const char* name, int index, void* value);
    OfxStatus setString(const char* name, int index, const char* value);
    OfxStatus setDouble(const char* name, int index, double value);
    OfxStatus setInt(const char* name, int index, int value);
    OfxStatus setPointerN(const char* name, int count, void* const* values);
    OfxStatus setStringN(const char* name, int count, const char* const* values);
    OfxStatus setDoubleN(const char* name, int count, const double* values);
    OfxStatus setIntN(const char* name, int count, const int* values);
    OfxStatus getPointer(const char* name, int index, void** value) const;
    OfxStatus getString(const char* name, int index, char** value) const;
    OfxStatus getDouble(const char* name, int index, double* value) const;
    OfxStatus getInt(const char* name, int index, int* value) const;
    OfxStatus getPointerN(const char* name, int count, void** values) const;
    OfxStatus getStringN(const char* name, int count, char** values) const;
    OfxStatus getDoubleN(const char* name, int count, double* values) const;
    OfxStatus getIntN(const char* name, int count, int* values) const;
    OfxStatus reset(const char* name);
    OfxStatus getDimension(const char* name, int* count) const;

    // Convenience readers for the host and tests: throw std::out_of_range when the property is
    // missing, has another type or the index is past its end.
    std::string string(const std::string& name, int index = 0) const;
    int intValue(const std::string& name, int index = 0) const;
    double doubleValue(const std::string& name, int index = 0) const;
    void* pointer(const std::string& name, int index = 0) const;
    std::vector<std::string> strings(const std::string& name) const;
    std::vector<int> ints(const std::string& name) const;
    std::vector<double> doubles(const std::string& name) const;
    int dimension(const std::string& name) const; // -1 when missing

    // Names the plug-in tried to use that this set does not hold (diagnostics for tests).
    std::vector<std::string> unknownRequests() const;
    // Names written through the set functions (not addX), in first-write order.
    std::vector<std::string> written() const;
    bool wasWritten(const std::string& name) const;

private:
    template <class Fn>
    OfxStatus withProperty(const char* name, PropType type, Fn&& fn);
    template <class Fn>
    OfxStatus withProperty(const char* name, PropType type, Fn&& fn) const;
    void add(const std::string& name, PropType type, int fixedDimension, Property&& prop);
    void noteUnknown(const char* name) const;

    mutable std::mutex mutex_; // guards props_ and unknown_
    std::map<std::string, Property> props_;
    mutable std::vector<std::string> unknown_;
    std::vector<std::string> written_;
};

} // namespace ofxhost
