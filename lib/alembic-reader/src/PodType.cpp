/*
 * Maps each PodType to its per-value byte width and to the type name shown in error messages.
 */
#include "abcread/Property.h"

namespace abcread {

std::size_t podSize(PodType pod)
{
    // String, Wstring and Unknown have no fixed width and return 0, which checkNotString treats as
    // "not plain numbers".
    switch (pod) {
    case PodType::Bool:
    case PodType::Uint8:
    case PodType::Int8: return 1;
    case PodType::Uint16:
    case PodType::Int16:
    case PodType::Float16: return 2;
    case PodType::Uint32:
    case PodType::Int32:
    case PodType::Float32: return 4;
    case PodType::Uint64:
    case PodType::Int64:
    case PodType::Float64: return 8;
    case PodType::String:
    case PodType::Wstring:
    case PodType::Unknown: break;
    }
    return 0;
}

const char* podName(PodType pod)
{
    // Unknown, and any value outside the listed cases, falls through to "UNKNOWN".
    switch (pod) {
    case PodType::Bool: return "bool_t";
    case PodType::Uint8: return "uint8_t";
    case PodType::Int8: return "int8_t";
    case PodType::Uint16: return "uint16_t";
    case PodType::Int16: return "int16_t";
    case PodType::Uint32: return "uint32_t";
    case PodType::Int32: return "int32_t";
    case PodType::Uint64: return "uint64_t";
    case PodType::Int64: return "int64_t";
    case PodType::Float16: return "float16_t";
    case PodType::Float32: return "float32_t";
    case PodType::Float64: return "float64_t";
    case PodType::String: return "string";
    case PodType::Wstring: return "wstring";
    case PodType::Unknown: break;
    }
    return "UNKNOWN";
}

} // namespace abcread
