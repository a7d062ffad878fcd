#pragma once

#include "abcread/MetaData.h"
#include "abcread/Property.h"

#include <cstddef>
#include <memory>
#include <string>

namespace abcread {

namespace detail {
struct ObjectNode;
}

struct ObjectHeader {
    std::string name;     // "ABC" for the top object
    std::string fullName; // "/" for the top object, "/a/b" below it
    MetaData metaData;
};

// A node of the archive's object tree. Default-constructed it is invalid. Handles are cheap to copy
// and keep the archive's data alive.
class Object {
public:
    Object() = default;
    explicit Object(std::shared_ptr<detail::ObjectNode> node);

    bool valid() const { return node_ != nullptr; }
    const ObjectHeader& getHeader() const;
    const std::string& getName() const { return getHeader().name; }
    const std::string& getFullName() const { return getHeader().fullName; }
    const MetaData& getMetaData() const { return getHeader().metaData; }

    // Invalid for the top object.
    Object getParent() const;
    std::size_t getNumChildren() const;
    // Error when i is out of range or the child is damaged.
    Object getChild(std::size_t i) const;
    // Invalid when no child has that name.
    Object getChild(const std::string& name) const;
    // The object's top compound property (name empty, metadata = the object's metadata).
    CompoundProperty getProperties() const;

    // Levels below the top object (0 for the top object).
    std::size_t depth() const;

private:
    std::shared_ptr<detail::ObjectNode> node_;
};

} // namespace abcread
