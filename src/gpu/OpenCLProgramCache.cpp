#include "gpu/OpenCLProgramCache.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "gpu/GpuLog.h"
#include "gpu/OpenCLKernelSource.h"

namespace {
// Guards cachedProgram and cachedContext; held for the whole of a lookup or build.
std::mutex programCacheMutex;
cl_program cachedProgram = nullptr; // never released once it is the last one built
cl_context cachedContext = nullptr; // compared by handle only
} // namespace

cl_program getOpenCLProgramFromSource(cl_context context, const char* source, bool retain)
{
    std::lock_guard<std::mutex> lock(programCacheMutex);
    // The reference a launcher takes is counted under the mutex, so a replacement cannot free the
    // program between the lookup and the retain.
    const auto handOut = [retain](cl_program p) {
        if (retain && p)
            clRetainProgram(p);
        return p;
    };
    if (cachedProgram && cachedContext == context)
        return handOut(cachedProgram);

    cl_int err = CL_SUCCESS;
    const size_t length = std::strlen(source);
    cl_program program = clCreateProgramWithSource(context, 1, &source, &length, &err);
    if (err != CL_SUCCESS || !program) {
        GpuLog("[OpenCL] Failed to create program: %d\n", err);
        return nullptr;
    }
    cl_device_id device = nullptr;
    err = clGetContextInfo(context, CL_CONTEXT_DEVICES, sizeof device, &device, nullptr);
    if (err != CL_SUCCESS) {
        clReleaseProgram(program);
        GpuLog("[OpenCL] Failed to get device from context: %d\n", err);
        return nullptr;
    }
    err = clBuildProgram(program, 1, &device, "-cl-fast-relaxed-math", nullptr, nullptr);
    if (err != CL_SUCCESS) {
        size_t size = 0;
        clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
        std::vector<char> text(size + 1, '\0');
        clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size, text.data(), nullptr);
        text[size] = '\0';
        GpuLog("[OpenCL] Build failed:\n%s\n", text.data());
        clReleaseProgram(program);
        return nullptr;
    }
    if (cachedProgram)
        clReleaseProgram(cachedProgram);
    cachedProgram = program;
    cachedContext = context;
    GpuLog("[OpenCL GPU] Compiled all kernels successfully\n");
    return handOut(program);
}

cl_program getOpenCLProgram(cl_context context)
{
    return getOpenCLProgramFromSource(context, kOpenCLKernelSource, false);
}

OpenCLProgramRef::OpenCLProgramRef(cl_context context)
    : program_(getOpenCLProgramFromSource(context, kOpenCLKernelSource, true))
{
}

OpenCLProgramRef::~OpenCLProgramRef()
{
    if (program_)
        clReleaseProgram(program_);
}
