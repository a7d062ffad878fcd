// The plug-in's OpenCL loader on a machine without an OpenCL library (this copy of it looks for one
// that no machine has): every call reports an error, as an ICD loader without a platform does, instead
// of the plug-in failing to load or crashing.
#include <CL/cl.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr cl_int kPlatformNotFound = -1001; // CL_PLATFORM_NOT_FOUND_KHR

struct Call {
    std::string name;
    cl_int expected;
    std::function<cl_int()> run; // the call's status, or its errcode_ret when it returns an object
};

// An object-returning call's error code; a non-null object is a failure of its own.
template <typename Create>
cl_int errorOf(Create create)
{
    cl_int error = CL_SUCCESS;
    const auto object = create(&error);
    return object == nullptr ? error : CL_SUCCESS;
}

TEST(OpenCLLoader, WithoutTheLibraryEveryCallReportsAnError)
{
    const std::vector<Call> calls = {
        {"clGetPlatformIDs", kPlatformNotFound,
         [] {
             cl_uint count = 0;
             return clGetPlatformIDs(0, nullptr, &count);
         }},
        {"clGetDeviceIDs", CL_INVALID_OPERATION,
         [] {
             cl_uint count = 0;
             return clGetDeviceIDs(nullptr, CL_DEVICE_TYPE_ALL, 0, nullptr, &count);
         }},
        {"clCreateContext", CL_INVALID_OPERATION,
         [] { return errorOf([](cl_int* e) { return clCreateContext(nullptr, 0, nullptr, nullptr, nullptr, e); }); }},
        {"clCreateCommandQueue", CL_INVALID_OPERATION,
         [] { return errorOf([](cl_int* e) { return clCreateCommandQueue(nullptr, nullptr, 0, e); }); }},
        {"clCreateBuffer", CL_INVALID_OPERATION,
         [] { return errorOf([](cl_int* e) { return clCreateBuffer(nullptr, CL_MEM_READ_WRITE, 16, nullptr, e); }); }},
        {"clCreateProgramWithSource", CL_INVALID_OPERATION,
         [] {
             return errorOf([](cl_int* e) {
                 const char* source = "__kernel void k() {}";
                 return clCreateProgramWithSource(nullptr, 1, &source, nullptr, e);
             });
         }},
        {"clEnqueueNDRangeKernel", CL_INVALID_OPERATION,
         [] {
             const size_t global = 1;
             return clEnqueueNDRangeKernel(nullptr, nullptr, 1, nullptr, &global, nullptr, 0, nullptr, nullptr);
         }},
        {"clReleaseMemObject", CL_INVALID_OPERATION, [] { return clReleaseMemObject(nullptr); }},
        {"clGetExtensionFunctionAddressForPlatform", CL_INVALID_OPERATION,
         [] {
             return clGetExtensionFunctionAddressForPlatform(nullptr, "clIcdGetPlatformIDsKHR") == nullptr
                        ? CL_INVALID_OPERATION
                        : CL_SUCCESS;
         }},
    };
    // Twice: later calls meet the library the first one did not find.
    for (int round = 0; round < 2; ++round) {
        for (const Call& call : calls)
            EXPECT_EQ(call.run(), call.expected) << call.name << ", round " << round;
    }
}

} // namespace
