#pragma once

// The OpenCL C program of every mode, NUL-terminated: the arithmetic core (math/RenderMath.h) followed
// by the kernels (gpu/GpuKernels.h), joined by one newline at build time.
extern const char kOpenCLKernelSource[];
