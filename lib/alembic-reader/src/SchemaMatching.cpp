/*
 * Matches a schema title exactly against an object's schemaObjTitle or schema metadata entry.
 */
#include "abcread/SchemaMatching.h"

namespace abcread {

bool matchesSchemaStrict(const MetaData& objectMetaData, std::string_view objTitle)
{
    return objectMetaData.get("schemaObjTitle") == objTitle || objectMetaData.get("schema") == objTitle;
}

} // namespace abcread
