/*
 * Builds the Error that each parse failure returns: one generic description, with the specific
 * cause in detail and, when known, its position in offset.
 */
#pragma once

// Building the Error values that parsing returns.

#include <cstdint>
#include <optional>
#include <string>

#include "fbxr/fbxr.h"

namespace fbxr {

inline constexpr const char* kFailedToLoad = "Failed to load";
inline constexpr const char* kNotAnFbxFile = "Not an FBX file";
inline constexpr const char* kEmptyFile = "Empty file";
inline constexpr const char* kFileNotFound = "File not found";

// Every error built here has ErrorType::Unknown, so callers can tell failures apart only by detail
// and offset.
inline Error makeError(std::string detail, std::optional<std::uint64_t> offset = std::nullopt)
{
    Error error;
    error.type = ErrorType::Unknown;
    error.description = kFailedToLoad;
    error.detail = std::move(detail);
    error.offset = offset;
    return error;
}

} // namespace fbxr
