/*
 * Type checks the schema wrappers run while opening a schema. Each helper finds a property under a
 * schema compound, builds a path of the form object/compound/property for its messages, and throws
 * Error when a required property is absent or its POD or extent differs from what is asked.
 * Optional properties are checked only when they are present.
 */
#include "SchemaSupport.h"

#include "abcread/Error.h"

namespace abcread::detail {

CompoundProperty schemaCompound(const Object& object, const std::string& name)
{
    CompoundProperty top = object.getProperties();
    CompoundProperty schema = top.getCompound(name);
    if (!schema.valid())
        throw Error("object '" + object.getFullName() + "' has no '" + name + "' schema compound");
    return schema;
}

void requireDataType(const PropertyHeader& header, const std::string& where, PodType pod, unsigned extent)
{
    // An extent of 0 accepts any extent. For example, asking for Float64 with extent 6 rejects a
    // Float64 x 3 property, while asking for Float64 with extent 0 accepts it.
    if (header.dataType.pod != pod || (extent != 0 && header.dataType.extent != extent))
        throw Error("'" + where + "' holds " + podName(header.dataType.pod) + " x " +
                    std::to_string(header.dataType.extent) + ", expected " + podName(pod) +
                    (extent != 0 ? " x " + std::to_string(extent) : std::string()));
}

ArrayProperty requireArray(const CompoundProperty& parent, const std::string& objectPath, const std::string& name,
                           PodType pod, unsigned extent)
{
    const std::string where = objectPath + "/" + parent.getName() + "/" + name;
    ArrayProperty p = parent.getArray(name);
    if (!p.valid())
        throw Error("'" + where + "' is missing");
    requireDataType(p.getHeader(), where, pod, extent);
    return p;
}

void checkOptionalGeomProperties(const CompoundProperty& schema, const std::string& objectPath)
{
    const ScalarProperty childBounds = schema.getScalar(".childBnds");
    // A missing .childBnds is accepted; only a present one must be Float64 x 6.
    if (childBounds.valid())
        requireDataType(childBounds.getHeader(), objectPath + "/" + schema.getName() + "/.childBnds", PodType::Float64,
                        6);
    schema.getCompound(".arbGeomParams");
    schema.getCompound(".userProperties");
}

} // namespace abcread::detail
