#pragma once

// Checks shared by the schema wrappers: which compound holds a schema and what type each of its
// properties must have.

#include "abcread/Object.h"
#include "abcread/Property.h"

#include <string>

namespace abcread::detail {

// The schema compound (".geom", ".xform") of an object; Error when missing.
CompoundProperty schemaCompound(const Object& object, const std::string& name);

// Error unless the property has this POD and, when extent is not 0, this extent.
void requireDataType(const PropertyHeader& header, const std::string& where, PodType pod, unsigned extent);

// Opens a required array property of the given type; Error when missing or mistyped.
ArrayProperty requireArray(const CompoundProperty& parent, const std::string& objectPath, const std::string& name,
                           PodType pod, unsigned extent);

// Checks the optional properties every geometry schema may carry (".childBnds", ".arbGeomParams",
// ".userProperties"): when present they must have the right kind and type.
void checkOptionalGeomProperties(const CompoundProperty& schema, const std::string& objectPath);

} // namespace abcread::detail
