/* The loader's half shared by the entry points: one slot per entry point, filled on first use. */
#pragma once

#define CL_USE_DEPRECATED_OPENCL_1_1_APIS
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS
#include <CL/cl.h>
#include <stddef.h>

#ifndef CL_PLATFORM_NOT_FOUND_KHR
#define CL_PLATFORM_NOT_FOUND_KHR -1001
#endif

/* The address of `name` in the system's OpenCL library (slot `index` caches it), or NULL when the
   library or the function is missing. Thread-safe. */
void* velmarOpenCLSymbol(size_t index, const char* name);
