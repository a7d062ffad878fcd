/*
 * Holds one OpenCL context and in-order queue on the first device any platform reports, makes
 * float buffers from host data, and reads them back once the queue drains. make turns a failed
 * setup into a null pointer so tests can skip, and the rig releases every buffer it made before
 * its queue and context.
 */
#pragma once

// A context and in-order queue on the machine's first OpenCL device, with float RGBA images as buffers,
// for driving the launchers and the program cache in-process.

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

namespace gputest {

class OpenCLRig {
public:
    OpenCLRig()
    {
        cl_uint platforms = 0;
        if (clGetPlatformIDs(0, nullptr, &platforms) != CL_SUCCESS || platforms == 0)
            throw std::runtime_error("no OpenCL platform");
        std::vector<cl_platform_id> ids(platforms);
        clGetPlatformIDs(platforms, ids.data(), nullptr);
        // Stops at the first platform whose query succeeds with a non-null device; if none does,
        // device_ stays null and the constructor throws.
        for (cl_platform_id p : ids)
            if (clGetDeviceIDs(p, CL_DEVICE_TYPE_ALL, 1, &device_, nullptr) == CL_SUCCESS && device_)
                break;
        if (!device_)
            throw std::runtime_error("no OpenCL device");
        context_ = clCreateContext(nullptr, 1, &device_, nullptr, nullptr, nullptr);
        // Properties 0 ask for an in-order queue, so work runs in the order it was enqueued.
        queue_ = clCreateCommandQueue(context_, device_, 0, nullptr);
        if (!context_ || !queue_)
            throw std::runtime_error("no OpenCL queue");
    }
    ~OpenCLRig()
    {
        for (cl_mem m : buffers_)
            clReleaseMemObject(m);
        if (queue_)
            clReleaseCommandQueue(queue_);
        if (context_)
            clReleaseContext(context_);
    }
    OpenCLRig(const OpenCLRig&) = delete;
    OpenCLRig& operator=(const OpenCLRig&) = delete;

    // Any exception from construction becomes nullptr.
    static std::unique_ptr<OpenCLRig> make()
    {
        try {
            return std::make_unique<OpenCLRig>();
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    cl_context context() const { return context_; }
    void* queue() const { return queue_; }

    // A buffer of width x height RGBA pixels, every one set to `fill`.
    void* image(int width, int height, std::array<float, 4> fill)
    {
        std::vector<float> pixels;
        // Pixels are laid out RGBA one after another: a 2 x 1 image filled with {r,g,b,a} gives 8
        // floats.
        for (int i = 0; i < width * height; ++i)
            pixels.insert(pixels.end(), fill.begin(), fill.end());
        return image(pixels);
    }
    void* image(std::vector<float> pixels)
    {
        // CL_MEM_COPY_HOST_PTR copies the data into the buffer when it is created, so the local
        // vector can go out of scope on return.
        cl_mem m = clCreateBuffer(context_, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, pixels.size() * sizeof(float),
                                  pixels.data(), nullptr);
        buffers_.push_back(m);
        return m;
    }
    // Waits for the queue and reads a whole image back.
    std::vector<float> read(void* image, int width, int height)
    {
        // Draining the queue first means every kernel enqueued earlier has finished before the
        // blocking read copies the buffer out.
        clFinish(queue_);
        std::vector<float> pixels(static_cast<std::size_t>(width) * height * 4);
        clEnqueueReadBuffer(queue_, static_cast<cl_mem>(image), CL_TRUE, 0, pixels.size() * sizeof(float),
                            pixels.data(), 0, nullptr, nullptr);
        return pixels;
    }

private:
    cl_device_id device_ = nullptr;
    cl_context context_ = nullptr;
    cl_command_queue queue_ = nullptr;
    std::vector<cl_mem> buffers_;
};

} // namespace gputest
