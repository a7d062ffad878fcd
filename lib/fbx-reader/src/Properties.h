#pragma once

// An object's property records (Properties70 in 7.x, Properties60 in 6.x) and lookup through the
// object's template.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "NodeTree.h"
#include "fbxr/fbxr.h"

namespace fbxr {

struct Property {
    std::string name;
    std::string type;
    std::int64_t valueInt = 0;
    double valueReal[4] = {0.0, 0.0, 0.0, 0.0};
    std::string valueString;
};

class PropertySet {
public:
    // Reads the object's first Properties70 child, else its first Properties60 child. Fails (false,
    // error set) on a record whose name or type (7.x: or third field) is not a string.
    bool read(const TreeNode& object, Error& error);

    // When several records share a name the last one counts.
    const Property* find(std::string_view name) const;
    bool empty() const { return props_.empty(); }
    void add(Property property);

private:
    std::map<std::string, Property, std::less<>> props_; // by name; a later record replaces an earlier one
};

// Property lookup: the object's own records, then its template's (template may be null).
struct PropertyLookup {
    const PropertySet* own = nullptr;
    const PropertySet* templ = nullptr;

    const Property* find(std::string_view name) const;
    double real(std::string_view name, double fallback) const;
    Vec3 vec3(std::string_view name, const Vec3& fallback) const;
    std::optional<std::int64_t> integer(std::string_view name) const;
    // An integer code in [lo, hi]; absent or out of range gives fallback (not the template's value).
    int enumeration(std::string_view name, int lo, int hi, int fallback) const;
};

} // namespace fbxr
