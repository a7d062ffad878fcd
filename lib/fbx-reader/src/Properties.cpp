/*
 * Reads an object's property records into a set keyed by name, and looks names up in the object's
 * own set before its template's. Each record gives its name and type as strings, with its values
 * in later fields. read copies the first integer, up to four reals and a string from those fields,
 * so a caller can take whichever view the property's type needs.
 */
#include "Properties.h"

#include "ParseError.h"

namespace fbxr {

void PropertySet::add(Property property)
{
    // The name is copied into key first, so the map key never comes from a Property that has
    // already been moved from.
    std::string key = property.name;
    props_.insert_or_assign(std::move(key), std::move(property));
}

const Property* PropertySet::find(std::string_view name) const
{
    const auto it = props_.find(name);
    return it == props_.end() ? nullptr : &it->second;
}

bool PropertySet::read(const TreeNode& object, Error& error)
{
    const TreeNode* block = object.child("Properties70");
    const bool modern = block != nullptr;
    if (!block)
        block = object.child("Properties60");
    if (!block)
        return true;
    // The values start after the header fields. In Properties70 that means name, type, a third
    // string and one more field, so values start at index 4. In Properties60 they start at index
    // 3.
    const std::size_t first = modern ? 4 : 3;
    for (const TreeNode& record : block->children) {
        const auto name = record.stringValue(0);
        const auto type = record.stringValue(1);
        if (!name || !type || (modern && !record.stringValue(2))) {
            error = makeError("Bad property record in " + object.name + " " + block->name, record.offset);
            return false;
        }
        Property p;
        p.name = std::string(*name);
        p.type = std::string(*type);
        // valueInt is set only when the first value field is a number; otherwise it stays 0.
        if (auto i = record.intValue(first))
            p.valueInt = *i;
        // Reals are copied until the first field that is not a number. For example, values 1, 2,
        // "x" give {1, 2, 0, 0}.
        for (std::size_t k = 0; k < 4; ++k) {
            const auto r = record.realValue(first + k);
            if (!r)
                break;
            p.valueReal[k] = *r;
        }
        // The string may sit in the first value field or in the one after it, and the first string
        // found wins.
        if (auto s = record.stringValue(first))
            p.valueString = std::string(*s);
        else if (auto s2 = record.stringValue(first + 1))
            p.valueString = std::string(*s2);
        add(std::move(p));
    }
    return true;
}

const Property* PropertyLookup::find(std::string_view name) const
{
    // A record on the object hides a record of the same name in the template, even when the
    // object's values are all defaults.
    if (own)
        if (const Property* p = own->find(name))
            return p;
    if (templ)
        if (const Property* p = templ->find(name))
            return p;
    return nullptr;
}

double PropertyLookup::real(std::string_view name, double fallback) const
{
    const Property* p = find(name);
    return p ? p->valueReal[0] : fallback;
}

Vec3 PropertyLookup::vec3(std::string_view name, const Vec3& fallback) const
{
    const Property* p = find(name);
    return p ? Vec3{p->valueReal[0], p->valueReal[1], p->valueReal[2]} : fallback;
}

std::optional<std::int64_t> PropertyLookup::integer(std::string_view name) const
{
    const Property* p = find(name);
    if (!p)
        return std::nullopt;
    return p->valueInt;
}

// For example, with lo 0 and hi 2, a stored 5 gives fallback. Because find already chose the
// object's own record, the template is not consulted in that case.
int PropertyLookup::enumeration(std::string_view name, int lo, int hi, int fallback) const
{
    const auto v = integer(name);
    if (!v || *v < lo || *v > hi)
        return fallback;
    return static_cast<int>(*v);
}

} // namespace fbxr
