#pragma once

#include <cstdlib>
#include <filesystem>

// The shared fixtures (plates, the demo shot) beside the checkout; a checkout elsewhere names them
// through the environment variable VELMAR_SHARED_DIR.
inline std::filesystem::path sharedDir()
{
    if (const char* dir = std::getenv("VELMAR_SHARED_DIR"))
        return dir;
    return VELMAR_SHARED_DIR;
}
