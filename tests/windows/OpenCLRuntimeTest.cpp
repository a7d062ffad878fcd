// OpenCL on Windows builds: OpenCL.dll is found at run time (under Wine it forwards to the machine's
// OpenCL, PoCL on a machine without a GPU) and runs a kernel. Without any OpenCL the calls report no
// platform instead of failing to load.
#include <CL/cl.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// Counts the OpenCL platforms and skips when there are none; otherwise it takes the first platform
// and its first device of any type, builds a one-line kernel from source and runs it over four
// floats. Each call needs the handle made before it: context, queue, program, kernel, buffer,
// argument, enqueue, then a blocking read.
TEST(WindowsOpenCL, FindsAPlatformOrReportsNone)
{
    cl_uint count = 0;
    const cl_int status = clGetPlatformIDs(0, nullptr, &count);
    // A failing status or a zero count both mean no platform; the expectation passes on the
    // not-found code or a zero count.
    if (status != CL_SUCCESS || count == 0) {
        EXPECT_TRUE(status == -1001 /* CL_PLATFORM_NOT_FOUND_KHR */ || count == 0) << status;
        GTEST_SKIP() << "no OpenCL platform on this machine";
    }
    cl_platform_id platform = nullptr;
    ASSERT_EQ(clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS);
    std::array<char, 256> name{};
    // Asking for one byte less than the zeroed array keeps its last byte zero, so the name stays
    // terminated.
    ASSERT_EQ(clGetPlatformInfo(platform, CL_PLATFORM_NAME, name.size() - 1, name.data(), nullptr), CL_SUCCESS);
    RecordProperty("platform", name.data());

    cl_device_id device = nullptr;
    ASSERT_EQ(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr), CL_SUCCESS);
    cl_int error = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    cl_command_queue queue = clCreateCommandQueue(context, device, 0, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    const char* source = "__kernel void twice(__global float* a) { a[get_global_id(0)] *= 2.0f; }";
    cl_program program = clCreateProgramWithSource(context, 1, &source, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    ASSERT_EQ(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS);
    cl_kernel kernel = clCreateKernel(program, "twice", &error);
    ASSERT_EQ(error, CL_SUCCESS);
    std::array<float, 4> values = {1.0f, -2.5f, 3.0f, 0.25f};
    // COPY_HOST_PTR copies the four values into the buffer when it is created.
    cl_mem buffer =
        clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, sizeof values, values.data(), &error);
    ASSERT_EQ(error, CL_SUCCESS);
    ASSERT_EQ(clSetKernelArg(kernel, 0, sizeof buffer, &buffer), CL_SUCCESS);
    const size_t global = values.size();
    // global is 4, so there is one work item per element and each float is doubled once.
    ASSERT_EQ(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr), CL_SUCCESS);
    // CL_TRUE makes the read block, so values already holds the results at the check: -2.5 becomes
    // -5.0.
    ASSERT_EQ(clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, sizeof values, values.data(), 0, nullptr, nullptr),
              CL_SUCCESS);
    EXPECT_EQ(values, (std::array<float, 4>{2.0f, -5.0f, 6.0f, 0.5f}));
    clReleaseMemObject(buffer);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
}

} // namespace
