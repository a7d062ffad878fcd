/*
 * Lends an OpenCL context and in-order command queue to instances so plug-ins can render on the
 * device. Before a render, each image's pixels are uploaded into a device buffer as packed rows,
 * bottom row first; the buffer is cached for that image. After the render, every cached buffer is
 * read back into its image and released. Impl holds the context, queue and buffer cache. attach
 * gives the instance's hooks shared ownership of it, so they keep working after the OpenCLDevice
 * object itself is destroyed.
 */
#include "ofxhost/OpenCLDevice.h"

#include <CL/cl.h>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace ofxhost {

namespace {
// The first byte of an image whose rows are packed and bottom-up (the device buffer's own layout), or
// null when its rows are padded or top-down.
const void* packedRows(const Image& image)
{
    // Example: width 4 at 4 bytes per pixel gives 16. A row stride of -16 (top-down) or 20
    // (padded) returns null.
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(image.width()) * image.bytesPerPixel();
    if (image.rowBytes() != row || image.height() == 0)
        return nullptr;
    // The lowest row's first pixel is the buffer's first byte when rows are packed bottom-up.
    return image.pixelAddress(image.bounds().x1, image.bounds().y1);
}
} // namespace

struct OpenCLDevice::Impl {
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    // The map keeps the ImagePtr with its buffer, so the image outlives its cache entry and the
    // raw-pointer key is never reused by another image while cached.
    std::mutex mutex; // guards buffers
    struct Buffer {
        ImagePtr image;
        cl_mem mem;
    };
    std::map<const Image*, Buffer> buffers;

    ~Impl()
    {
        // Buffers go first, and then the queue and context they were created from.
        release();
        if (queue)
            clReleaseCommandQueue(queue);
        if (context)
            clReleaseContext(context);
    }

    // Packed rows, bottom row first: what a GPU render expects whatever the host image's layout.
    void* bufferFor(const ImagePtr& image)
    {
        std::lock_guard lock(mutex);
        // A second request for the same image returns the buffer made earlier, without a new
        // upload.
        if (auto it = buffers.find(image.get()); it != buffers.end())
            return it->second.mem;
        const size_t row = static_cast<size_t>(image->width()) * static_cast<size_t>(image->bytesPerPixel());
        const size_t size = row * static_cast<size_t>(image->height());
        // Packed bottom-up rows already are the buffer's layout: uploaded straight from the image.
        std::vector<unsigned char> packed;
        const void* from = packedRows(*image);
        // Padded or top-down images, and empty ones, are gathered row by row into a packed copy.
        // An empty image uses one byte, because an OpenCL buffer must have a non-zero size.
        if (!from || size == 0) {
            packed.resize(size == 0 ? 1 : size);
            for (int y = 0; y < image->height(); ++y)
                std::memcpy(packed.data() + row * static_cast<size_t>(y),
                            image->pixelAddress(image->bounds().x1, image->bounds().y1 + y), row);
            from = packed.data();
        }
        cl_int err = CL_SUCCESS;
        cl_mem mem = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, size == 0 ? 1 : size,
                                    const_cast<void*>(from), &err);
        // A failed allocation is not cached, so a later call tries again.
        if (err != CL_SUCCESS || !mem)
            return nullptr;
        buffers[image.get()] = Buffer{image, mem};
        return mem;
    }

    void finish()
    {
        // Waits for all queued work before reading any buffer back.
        clFinish(queue);
        std::lock_guard lock(mutex);
        for (auto& [key, b] : buffers) {
            const ImagePtr& image = b.image;
            const size_t row = static_cast<size_t>(image->width()) * static_cast<size_t>(image->bytesPerPixel());
            const size_t size = row * static_cast<size_t>(image->height());
            if (size == 0)
                continue;
            if (void* to = const_cast<void*>(packedRows(*image))) {
                // Packed bottom-up images are read straight into their pixels.
                clEnqueueReadBuffer(queue, b.mem, CL_TRUE, 0, size, to, 0, nullptr, nullptr);
                continue;
            }
            // Other layouts are read into a packed copy and scattered row by row. When the read
            // fails, the image is left unchanged.
            std::vector<unsigned char> packed(size);
            if (clEnqueueReadBuffer(queue, b.mem, CL_TRUE, 0, packed.size(), packed.data(), 0, nullptr, nullptr) ==
                CL_SUCCESS)
                for (int y = 0; y < image->height(); ++y)
                    std::memcpy(image->pixelAddress(image->bounds().x1, image->bounds().y1 + y),
                                packed.data() + row * static_cast<size_t>(y), row);
        }
        // All buffers are released after each render, so the next render uploads fresh pixels.
        releaseLocked();
    }

    void release()
    {
        std::lock_guard lock(mutex);
        releaseLocked();
    }

    void releaseLocked()
    {
        for (auto& [key, b] : buffers)
            clReleaseMemObject(b.mem);
        buffers.clear();
    }
};

OpenCLDevice::OpenCLDevice() : impl_(std::make_shared<Impl>())
{
    cl_uint platforms = 0;
    // Throws when no platform exists. The OpenCLDevice is then never built, and Impl is freed with
    // null handles.
    if (clGetPlatformIDs(0, nullptr, &platforms) != CL_SUCCESS || platforms == 0)
        throw std::runtime_error("no OpenCL platform");
    std::vector<cl_platform_id> ids(platforms);
    clGetPlatformIDs(platforms, ids.data(), nullptr);
    cl_device_id device = nullptr;
    // Takes the first device of any kind from the first platform that has one.
    for (cl_platform_id p : ids)
        if (clGetDeviceIDs(p, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) == CL_SUCCESS && device)
            break;
    if (!device)
        throw std::runtime_error("no OpenCL device");
    cl_int err = CL_SUCCESS;
    impl_->context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
    if (err != CL_SUCCESS || !impl_->context)
        throw std::runtime_error("cannot create an OpenCL context (error " + std::to_string(err) + ")");
    // Without properties the queue runs commands in order, which finish relies on when it waits.
    impl_->queue = clCreateCommandQueue(impl_->context, device, 0, &err); // in order, no profiling
    if (err != CL_SUCCESS || !impl_->queue)
        throw std::runtime_error("cannot create an OpenCL command queue (error " + std::to_string(err) + ")");
}

OpenCLDevice::~OpenCLDevice() = default;

// Both accessors return the raw OpenCL handles as untyped pointers; ownership stays with Impl.
void* OpenCLDevice::queue() const
{
    return impl_->queue;
}

void* OpenCLDevice::context() const
{
    return impl_->context;
}

void OpenCLDevice::attach(Instance& instance)
{
    // The instance's hooks share ownership, so they stay valid even if this object goes first.
    std::shared_ptr<Impl> impl = impl_;
    // bufferFor runs on the render path and may return null when an upload fails.
    instance.gpuState().deviceBuffer = [impl](const ImagePtr& image) { return impl->bufferFor(image); };
    instance.gpuState().afterRender = [impl] { impl->finish(); };
}

// Clears both hooks; the Impl stays alive as long as anything else still holds it.
void OpenCLDevice::detach(Instance& instance)
{
    instance.gpuState().deviceBuffer = nullptr;
    instance.gpuState().afterRender = nullptr;
}

// A render request at the given time that routes rendering through this device's queue.
RenderRequest OpenCLDevice::request(double time) const
{
    RenderRequest r;
    r.time = time;
    r.openCL = true;
    r.openCLQueue = impl_->queue;
    return r;
}

} // namespace ofxhost
