/*
 * Keeps a set of named, typed property values and maps raw property-set handles back to the
 * objects that own them through a registry that each object joins on construction and leaves on
 * destruction. Properties are declared with the add functions, which fix each property's type and
 * length and save its starting values. They are then read and written by index or by array through
 * status-returning accessors, or read through throwing accessors for host code. The
 * status-returning accessors go through withProperty, which looks up the name and type under the
 * set's mutex. It records requests for names it cannot match in unknown_ and names written
 * successfully in written_.
 */
#include "ofxhost/PropertySet.h"

#include <algorithm>
#include <stdexcept>

#include "HandleRegistry.h"
#include "PropertySchema.h"

namespace ofxhost {

// Counts only the vector that matches the property's type, since the other three are ignored; the
// final return covers a type value outside the four enumerators.
int Property::dimension() const
{
    switch (type) {
    case PropType::Pointer: return static_cast<int>(pointers.size());
    case PropType::String: return static_cast<int>(strings.size());
    case PropType::Double: return static_cast<int>(doubles.size());
    case PropType::Int: return static_cast<int>(ints.size());
    }
    return 0;
}

namespace {

// valuesOf and typeOf map a C++ element type to its Property vector and its PropType tag, so
// setOne, setMany and the throwing readers are written once; the primary templates have no body,
// so any other T fails to link.
template <class T>
std::vector<T>& valuesOf(Property& p);
template <>
std::vector<void*>& valuesOf<void*>(Property& p)
{
    return p.pointers;
}
template <>
std::vector<std::string>& valuesOf<std::string>(Property& p)
{
    return p.strings;
}
template <>
std::vector<double>& valuesOf<double>(Property& p)
{
    return p.doubles;
}
template <>
std::vector<int>& valuesOf<int>(Property& p)
{
    return p.ints;
}

template <class T>
PropType typeOf();
template <>
PropType typeOf<void*>()
{
    return PropType::Pointer;
}
template <>
PropType typeOf<std::string>()
{
    return PropType::String;
}
template <>
PropType typeOf<double>()
{
    return PropType::Double;
}
template <>
PropType typeOf<int>()
{
    return PropType::Int;
}

// Writes one value at `index`; a variable-length property grows to hold it.
template <class T>
OfxStatus setOne(Property& p, int index, T value)
{
    // Example: a variable-length string property holding 2 values and given index 4 grows to 5
    // values, leaving indices 2 and 3 as empty strings. A fixed-dimension property of 3 given
    // index 3 returns kOfxStatErrBadIndex and is left unchanged.
    std::vector<T>& values = valuesOf<T>(p);
    if (index < 0)
        return kOfxStatErrBadIndex;
    if (p.fixedDimension > 0 && index >= p.fixedDimension)
        return kOfxStatErrBadIndex;
    if (static_cast<size_t>(index) >= values.size())
        values.resize(static_cast<size_t>(index) + 1);
    values[static_cast<size_t>(index)] = std::move(value);
    return kOfxStatOK;
}

// A variable-length property is replaced by exactly count values, so count 0 empties it. A
// fixed-dimension property has only its first count values overwritten: with dimension 4 and count
// 2, values 2 and 3 keep their old contents. Both checks come before any write, so a failed call
// leaves the property as it was; T(in[i]) turns each const char* into a std::string for
// setStringN.
template <class T, class In>
OfxStatus setMany(Property& p, int count, const In* in)
{
    std::vector<T>& values = valuesOf<T>(p);
    if (count < 0 || (p.fixedDimension > 0 && count > p.fixedDimension))
        return kOfxStatErrBadIndex;
    if (count > 0 && !in)
        return kOfxStatErrValue;
    if (p.fixedDimension == 0)
        values.assign(static_cast<size_t>(count), T{});
    else if (values.size() < static_cast<size_t>(count))
        values.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        values[static_cast<size_t>(i)] = T(in[i]);
    return kOfxStatOK;
}

} // namespace

// Registration lets fromHandle turn the handle given to plug-ins back into this object.
PropertySet::PropertySet()
{
    HandleRegistry<PropertySet>::instance().add(this);
}

// Only props_ is copied, under the source's lock; written_ and unknown_ are not, and the copy is
// registered as an object of its own, separate from the source.
PropertySet::PropertySet(const PropertySet& other)
{
    std::lock_guard lock(other.mutex_);
    props_ = other.props_;
    HandleRegistry<PropertySet>::instance().add(this);
}

PropertySet::~PropertySet()
{
    HandleRegistry<PropertySet>::instance().remove(this);
}

PropertySet* PropertySet::fromHandle(OfxPropertySetHandle handle)
{
    return HandleRegistry<PropertySet>::instance().find(handle);
}

// A negative fixedDimension asks for the standard shape, which is used only when its type matches:
// a name known as a Double of 2 gets dimension 2 when added as Double, and 0 (variable length)
// when added as Int. The Property is prepared before the lock is taken because it is still local.
void PropertySet::add(const std::string& name, PropType type, int fixedDimension, Property&& prop)
{
    if (fixedDimension < 0) {
        auto shape = knownPropertyShape(name);
        fixedDimension = shape && shape->type == type ? shape->dimension : 0;
    }
    prop.type = type;
    prop.fixedDimension = fixedDimension;
    // A fixed-dimension property always holds exactly that many values.
    if (fixedDimension > 0) {
        // Extra given values are dropped and missing ones are default-filled, so a fixed property
        // starts at its full length.
        switch (type) {
        case PropType::Pointer: prop.pointers.resize(static_cast<size_t>(fixedDimension)); break;
        case PropType::String: prop.strings.resize(static_cast<size_t>(fixedDimension)); break;
        case PropType::Double: prop.doubles.resize(static_cast<size_t>(fixedDimension)); break;
        case PropType::Int: prop.ints.resize(static_cast<size_t>(fixedDimension)); break;
        }
    }
    // These copies are what reset restores; only the vector matching type is filled by the add
    // helpers.
    prop.defaultPointers = prop.pointers;
    prop.defaultStrings = prop.strings;
    prop.defaultDoubles = prop.doubles;
    prop.defaultInts = prop.ints;
    std::lock_guard lock(mutex_);
    // Adding a name that already exists replaces it, including its type and dimension.
    props_[name] = std::move(prop);
}

void PropertySet::addString(const std::string& name, std::vector<std::string> values, int fixedDimension)
{
    Property p;
    p.strings = std::move(values);
    add(name, PropType::String, fixedDimension, std::move(p));
}

void PropertySet::addInt(const std::string& name, std::vector<int> values, int fixedDimension)
{
    Property p;
    p.ints = std::move(values);
    add(name, PropType::Int, fixedDimension, std::move(p));
}

void PropertySet::addDouble(const std::string& name, std::vector<double> values, int fixedDimension)
{
    Property p;
    p.doubles = std::move(values);
    add(name, PropType::Double, fixedDimension, std::move(p));
}

void PropertySet::addPointer(const std::string& name, std::vector<void*> values, int fixedDimension)
{
    Property p;
    p.pointers = std::move(values);
    add(name, PropType::Pointer, fixedDimension, std::move(p));
}

bool PropertySet::has(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    return props_.count(name) != 0;
}

void PropertySet::remove(const std::string& name)
{
    std::lock_guard lock(mutex_);
    props_.erase(name);
}

std::vector<std::string> PropertySet::names() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, prop] : props_)
        out.push_back(name);
    return out;
}

// The self check is needed because scoped_lock would lock the same mutex twice. Locking both
// mutexes together keeps two sets that copy into each other at the same time from deadlocking.
// Names found only in this set are kept, shared names are overwritten, and written_ and unknown_
// are not touched.
void PropertySet::copyFrom(const PropertySet& other)
{
    if (&other == this)
        return;
    std::scoped_lock lock(mutex_, other.mutex_);
    for (const auto& [name, prop] : other.props_)
        props_[name] = prop;
}

// Called from const methods, so unknown_ must be mutable. The linear search keeps each name once,
// in the order it was first requested.
void PropertySet::noteUnknown(const char* name) const
{
    // Caller holds mutex_.
    std::string n = name ? name : "(null)";
    for (const std::string& u : unknown_)
        if (u == n)
            return;
    unknown_.push_back(std::move(n));
}

// A name that exists with another type is treated like a missing name. The lock is held while fn
// runs, so each write is done in one step; a name is added to written_ only after fn returns
// kOfxStatOK, and only once.
template <class Fn>
OfxStatus PropertySet::withProperty(const char* name, PropType type, Fn&& fn)
{
    std::lock_guard lock(mutex_);
    if (!name)
        return kOfxStatErrUnknown;
    auto it = props_.find(name);
    if (it == props_.end() || it->second.type != type) {
        noteUnknown(name);
        return kOfxStatErrUnknown;
    }
    const OfxStatus st = fn(it->second);
    if (st == kOfxStatOK && std::find(written_.begin(), written_.end(), it->first) == written_.end())
        written_.push_back(it->first);
    return st;
}

// The getters reach this overload because they are const; it never touches written_, so reads do
// not count as writes.
template <class Fn>
OfxStatus PropertySet::withProperty(const char* name, PropType type, Fn&& fn) const
{
    std::lock_guard lock(mutex_);
    if (!name)
        return kOfxStatErrUnknown;
    auto it = props_.find(name);
    if (it == props_.end() || it->second.type != type) {
        noteUnknown(name);
        return kOfxStatErrUnknown;
    }
    return fn(it->second);
}

OfxStatus PropertySet::setPointer(const char* name, int index, void* value)
{
    return withProperty(name, PropType::Pointer, [&](Property& p) { return setOne<void*>(p, index, value); });
}

OfxStatus PropertySet::setString(const char* name, int index, const char* value)
{
    // Checked before the lookup, so a null value returns kOfxStatErrValue even for an unknown
    // name, and that name is not noted.
    if (!value)
        return kOfxStatErrValue;
    return withProperty(name, PropType::String,
                        [&](Property& p) { return setOne<std::string>(p, index, std::string(value)); });
}

OfxStatus PropertySet::setDouble(const char* name, int index, double value)
{
    return withProperty(name, PropType::Double, [&](Property& p) { return setOne<double>(p, index, value); });
}

OfxStatus PropertySet::setInt(const char* name, int index, int value)
{
    return withProperty(name, PropType::Int, [&](Property& p) { return setOne<int>(p, index, value); });
}

OfxStatus PropertySet::setPointerN(const char* name, int count, void* const* values)
{
    return withProperty(name, PropType::Pointer, [&](Property& p) { return setMany<void*>(p, count, values); });
}

OfxStatus PropertySet::setStringN(const char* name, int count, const char* const* values)
{
    // Every entry is checked before anything is written, so one null string leaves the property
    // unchanged. When values itself is null the loop does nothing, and setMany then rejects any
    // count above 0.
    for (int i = 0; values && i < count; ++i)
        if (!values[i])
            return kOfxStatErrValue;
    return withProperty(name, PropType::String, [&](Property& p) { return setMany<std::string>(p, count, values); });
}

OfxStatus PropertySet::setDoubleN(const char* name, int count, const double* values)
{
    return withProperty(name, PropType::Double, [&](Property& p) { return setMany<double>(p, count, values); });
}

OfxStatus PropertySet::setIntN(const char* name, int count, const int* values)
{
    return withProperty(name, PropType::Int, [&](Property& p) { return setMany<int>(p, count, values); });
}

namespace {

// The index is bounded by the current length, which for a variable-length property is however many
// values it holds now.
template <class T, class Out>
OfxStatus getOne(const std::vector<T>& values, int index, Out* out)
{
    if (!out)
        return kOfxStatErrValue;
    if (index < 0 || static_cast<size_t>(index) >= values.size())
        return kOfxStatErrBadIndex;
    *out = values[static_cast<size_t>(index)];
    return kOfxStatOK;
}

// Reads the first count values: with 3 stored, count 2 copies two and count 4 returns
// kOfxStatErrBadIndex without writing to out.
template <class T, class Out>
OfxStatus getMany(const std::vector<T>& values, int count, Out* out)
{
    if (count < 0 || static_cast<size_t>(count) > values.size())
        return kOfxStatErrBadIndex;
    if (count > 0 && !out)
        return kOfxStatErrValue;
    for (int i = 0; i < count; ++i)
        out[i] = values[static_cast<size_t>(i)];
    return kOfxStatOK;
}

} // namespace

OfxStatus PropertySet::getPointer(const char* name, int index, void** value) const
{
    return withProperty(name, PropType::Pointer, [&](const Property& p) { return getOne(p.pointers, index, value); });
}

OfxStatus PropertySet::getString(const char* name, int index, char** value) const
{
    return withProperty(name, PropType::String, [&](const Property& p) {
        if (!value)
            return kOfxStatErrValue;
        if (index < 0 || static_cast<size_t>(index) >= p.strings.size())
            return kOfxStatErrBadIndex;
        // Points into our storage: valid until this property is written again.
        *value = const_cast<char*>(p.strings[static_cast<size_t>(index)].c_str());
        return kOfxStatOK;
    });
}

OfxStatus PropertySet::getDouble(const char* name, int index, double* value) const
{
    return withProperty(name, PropType::Double, [&](const Property& p) { return getOne(p.doubles, index, value); });
}

OfxStatus PropertySet::getInt(const char* name, int index, int* value) const
{
    return withProperty(name, PropType::Int, [&](const Property& p) { return getOne(p.ints, index, value); });
}

OfxStatus PropertySet::getPointerN(const char* name, int count, void** values) const
{
    return withProperty(name, PropType::Pointer, [&](const Property& p) { return getMany(p.pointers, count, values); });
}

// Each pointer has the same lifetime as one returned by getString.
OfxStatus PropertySet::getStringN(const char* name, int count, char** values) const
{
    return withProperty(name, PropType::String, [&](const Property& p) {
        if (count < 0 || static_cast<size_t>(count) > p.strings.size())
            return kOfxStatErrBadIndex;
        if (count > 0 && !values)
            return kOfxStatErrValue;
        for (int i = 0; i < count; ++i)
            values[i] = const_cast<char*>(p.strings[static_cast<size_t>(i)].c_str());
        return kOfxStatOK;
    });
}

OfxStatus PropertySet::getDoubleN(const char* name, int count, double* values) const
{
    return withProperty(name, PropType::Double, [&](const Property& p) { return getMany(p.doubles, count, values); });
}

OfxStatus PropertySet::getIntN(const char* name, int count, int* values) const
{
    return withProperty(name, PropType::Int, [&](const Property& p) { return getMany(p.ints, count, values); });
}

// Every vector is restored to its add-time snapshot without a type check; the type stays the same
// and written_ is left unchanged.
OfxStatus PropertySet::reset(const char* name)
{
    std::lock_guard lock(mutex_);
    if (!name)
        return kOfxStatErrUnknown;
    auto it = props_.find(name);
    if (it == props_.end()) {
        noteUnknown(name);
        return kOfxStatErrUnknown;
    }
    Property& p = it->second;
    p.pointers = p.defaultPointers;
    p.strings = p.defaultStrings;
    p.doubles = p.defaultDoubles;
    p.ints = p.defaultInts;
    return kOfxStatOK;
}

// The name is checked before count, so a null name with a null count gives kOfxStatErrUnknown.
OfxStatus PropertySet::getDimension(const char* name, int* count) const
{
    std::lock_guard lock(mutex_);
    if (!name)
        return kOfxStatErrUnknown;
    if (!count)
        return kOfxStatErrValue;
    auto it = props_.find(name);
    if (it == props_.end()) {
        noteUnknown(name);
        return kOfxStatErrUnknown;
    }
    *count = it->second.dimension();
    return kOfxStatOK;
}

namespace {

// The const_cast is only there because valuesOf takes a non-const Property; the values are only
// read. Missing names, wrong types and bad indices throw std::out_of_range and are never added to
// unknown_.
template <class T>
T readOrThrow(const std::map<std::string, Property>& props, const std::string& name, int index)
{
    auto it = props.find(name);
    if (it == props.end())
        throw std::out_of_range("no property " + name);
    Property& p = const_cast<Property&>(it->second);
    if (p.type != typeOf<T>())
        throw std::out_of_range("property " + name + " has another type");
    const std::vector<T>& values = valuesOf<T>(p);
    if (index < 0 || static_cast<size_t>(index) >= values.size())
        throw std::out_of_range("property " + name + " has no index " + std::to_string(index));
    return values[static_cast<size_t>(index)];
}

// Returns a copy of every value, whatever its current length.
template <class T>
std::vector<T> readAllOrThrow(const std::map<std::string, Property>& props, const std::string& name)
{
    auto it = props.find(name);
    if (it == props.end())
        throw std::out_of_range("no property " + name);
    Property& p = const_cast<Property&>(it->second);
    if (p.type != typeOf<T>())
        throw std::out_of_range("property " + name + " has another type");
    return valuesOf<T>(p);
}

} // namespace

// The lock_guard is released while the exception unwinds, so a throwing read leaves the set
// unlocked.
std::string PropertySet::string(const std::string& name, int index) const
{
    std::lock_guard lock(mutex_);
    return readOrThrow<std::string>(props_, name, index);
}

int PropertySet::intValue(const std::string& name, int index) const
{
    std::lock_guard lock(mutex_);
    return readOrThrow<int>(props_, name, index);
}

double PropertySet::doubleValue(const std::string& name, int index) const
{
    std::lock_guard lock(mutex_);
    return readOrThrow<double>(props_, name, index);
}

void* PropertySet::pointer(const std::string& name, int index) const
{
    std::lock_guard lock(mutex_);
    return readOrThrow<void*>(props_, name, index);
}

std::vector<std::string> PropertySet::strings(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    return readAllOrThrow<std::string>(props_, name);
}

std::vector<int> PropertySet::ints(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    return readAllOrThrow<int>(props_, name);
}

std::vector<double> PropertySet::doubles(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    return readAllOrThrow<double>(props_, name);
}

// A missing name gives -1 instead of an exception and is not recorded as unknown.
int PropertySet::dimension(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    auto it = props_.find(name);
    return it == props_.end() ? -1 : it->second.dimension();
}

// A copy, in the order each name was first written successfully.
std::vector<std::string> PropertySet::written() const
{
    std::lock_guard lock(mutex_);
    return written_;
}

bool PropertySet::wasWritten(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    return std::find(written_.begin(), written_.end(), name) != written_.end();
}

std::vector<std::string> PropertySet::unknownRequests() const
{
    std::lock_guard lock(mutex_);
    return unknown_;
}

} // namespace ofxhost
