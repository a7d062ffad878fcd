/*
 * Runs the four OpenCL render modes on a command queue owned by the host. Each launcher reads the
 * queue's context and the cached program through LaunchTarget, projects vertices on the host
 * through the prepass, and uploads its per-call arrays into a Buffers object. It then enqueues its
 * kernels in a fixed order through runKernel. runKernel reports kernel creation and enqueue
 * separately, so callers can log and stop at the right step. Buffers releases every memory object
 * it created when the launcher returns, whichever path it leaves by. Nothing waits on the queue,
 * so a true result only means the last enqueue was accepted.
 */
#include "gpu/OpenCLLaunchers.h"

#include <CL/cl.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "gpu/GpuLog.h"
#include "gpu/LaunchShapes.h"
#include "gpu/OpenCLProgramCache.h"
#include "gpu/VertexPrepass.h"

namespace {

// The per-call buffers, released together on every exit; commands already enqueued keep them alive.
class Buffers {
public:
    // Holds the context handle without retaining it; buffers are created in it on demand.
    Buffers(cl_context context) : context_(context) {}
    ~Buffers()
    {
        // Only objects that were actually created are in mems_, because add drops null handles.
        for (cl_mem m : mems_)
            clReleaseMemObject(m);
    }
    // Copying is deleted so no memory object can be released twice by two owners.
    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;

    // Read-only copy of a host array; an empty array still gets a small buffer so the kernel argument
    // is a valid object (its kernel then has no work-items).
    cl_mem readOnly(const void* data, std::size_t bytes)
    {
        // Sixteen zero bytes stand in for any empty array, because OpenCL rejects a buffer of size
        // zero.
        static const std::int32_t kZeros[4] = {0, 0, 0, 0};
        if (bytes == 0) {
            data = kZeros;
            bytes = sizeof kZeros;
        }
        // CL_MEM_COPY_HOST_PTR copies the data at creation, so the host array only has to live
        // through this call. The const_cast is there only because the API takes void*.
        return add(
            clCreateBuffer(context_, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, bytes, const_cast<void*>(data), &err_));
    }
    cl_mem readWrite(std::size_t bytes)
    {
        // The contents start undefined, so the caller must fill the buffer before any kernel reads
        // it, as the depth buffer is filled in RunOpenCLUVRewrap.
        return add(clCreateBuffer(context_, CL_MEM_READ_WRITE, bytes, nullptr, &err_));
    }
    // The first creation error, CL_SUCCESS when every buffer exists.
    cl_int error() const { return firstError_; }

private:
    // Later creations are still attempted after a failure. Only the first error is kept, and a
    // null handle reported with CL_SUCCESS counts as CL_INVALID_MEM_OBJECT.
    cl_mem add(cl_mem m)
    {
        if (m)
            mems_.push_back(m);
        if (firstError_ == CL_SUCCESS && (err_ != CL_SUCCESS || !m))
            firstError_ = err_ != CL_SUCCESS ? err_ : CL_INVALID_MEM_OBJECT;
        return m;
    }
    cl_context context_;
    // Overwritten by every clCreateBuffer call, so add must read it straight after the call that
    // set it.
    cl_int err_ = CL_SUCCESS;
    cl_int firstError_ = CL_SUCCESS;
    std::vector<cl_mem> mems_;
};

// One kernel argument: an int by value or a memory object.
struct Arg {
    // The implicit constructors let a launcher write ints and cl_mem handles side by side in one
    // braced argument list.
    Arg(int v) : isMem(false), i(v) {}
    Arg(cl_mem m) : isMem(true), mem(m) {}
    bool isMem;
    int i = 0;
    cl_mem mem = nullptr;
};

// enqueue carries meaning only when created() is true; a creation failure leaves it at CL_SUCCESS.
struct KernelResult {
    cl_int createError = CL_SUCCESS; // why the kernel could not be created
    cl_int enqueue = CL_SUCCESS;     // the enqueue's result once it was
    bool created() const { return createError == CL_SUCCESS; }
};

// Creates the kernel by name, sets its arguments in order, enqueues it 1-D or 2-D and releases it.
// beforeEnqueue, when given, runs once the arguments are set (for the dispatch log lines).
KernelResult runKernel(cl_command_queue queue, cl_program program, const char* name, std::initializer_list<Arg> args,
                       cl_uint dims, const std::size_t* global, const std::size_t* local,
                       const std::function<void()>& beforeEnqueue = {})
{
    cl_int err = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(program, name, &err);
    // A null kernel returned with CL_SUCCESS is reported as CL_INVALID_KERNEL, so created() is
    // false in both cases.
    if (err != CL_SUCCESS || !kernel)
        return {err != CL_SUCCESS ? err : CL_INVALID_KERNEL, CL_SUCCESS};
    // Argument indices follow list order, so each call's list must match its kernel's parameter
    // order exactly.
    cl_uint index = 0;
    for (const Arg& a : args) {
        // Ints are bound by value as sizeof(int) bytes, memory objects by their handle.
        if (a.isMem)
            clSetKernelArg(kernel, index++, sizeof(cl_mem), &a.mem);
        else
            clSetKernelArg(kernel, index++, sizeof(int), &a.i);
    }
    // Runs before the empty-range check, so the dispatch log lines appear even for a launch that
    // is then refused.
    if (beforeEnqueue)
        beforeEnqueue();
    // OpenCL 1.2 refuses an empty range (later versions run nothing): the 1.2 answer on every platform.
    bool empty = false;
    // For example, a triangle shape for 0 triangles has global size 0. The launch is then refused
    // here with CL_INVALID_GLOBAL_WORK_SIZE, and the launcher returns false.
    for (cl_uint d = 0; d < dims; ++d)
        empty = empty || global[d] == 0;
    const cl_int result =
        empty ? CL_INVALID_GLOBAL_WORK_SIZE
              : clEnqueueNDRangeKernel(queue, kernel, dims, nullptr, global, local, 0, nullptr, nullptr);
    // Released straight after the enqueue, because an enqueued command holds its own reference to
    // the kernel.
    clReleaseKernel(kernel);
    return {CL_SUCCESS, result};
}

// The context is not retained, so it stays usable only while the host's queue lives. An invalid
// queue handle makes this return false.
bool queueContext(cl_command_queue queue, cl_context* context)
{
    return clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof(cl_context), context, nullptr) == CL_SUCCESS;
}

// The host passes its cl_mem buffers as void*, and this only reinterprets the handle.
cl_mem asMem(void* p)
{
    return static_cast<cl_mem>(p);
}

// An image kernel (passthrough or clear) over a width x height image, in the image shape.
KernelResult runImageKernel(cl_command_queue queue, cl_program program, const char* name,
                            std::initializer_list<Arg> args, int width, int height)
{
    // For example, 1920x1080 gives a 1920x1088 global range in 16x16 groups, so eight rows of
    // work-items lie past the image height.
    const ImageShape s = imageShape(width, height);
    const std::size_t global[2] = {s.globalX, s.globalY};
    const std::size_t local[2] = {ImageShape::kLocal, ImageShape::kLocal};
    return runKernel(queue, program, name, args, 2, global, local);
}

// Enqueues the image kernel (passthrough or clear). Returns false after logging when it could not be
// created or enqueued.
bool imageStep(cl_command_queue queue, cl_program program, const char* name, std::initializer_list<Arg> args, int width,
               int height, const char* createMessage, const char* failMessage)
{
    // createMessage and failMessage are printf formats that each take one cl_int code.
    const KernelResult r = runImageKernel(queue, program, name, args, width, height);
    if (!r.created()) {
        GpuLog(createMessage, r.createError);
        return false;
    }
    if (r.enqueue != CL_SUCCESS) {
        GpuLog(failMessage, r.enqueue);
        return false;
    }
    return true;
}

// The prologue of every launcher: the queue's context and a reference to the program built for it.
// Not ready (nothing logged here; the cache logs its own failures) when either cannot be had.
class LaunchTarget {
public:
    // program_ stays null when the queue's context cannot be read, and ready() then reports false.
    explicit LaunchTarget(void* queue) : queue_(static_cast<cl_command_queue>(queue))
    {
        if (queueContext(queue_, &context_))
            program_ = std::make_unique<OpenCLProgramRef>(context_);
    }
    // Needs both a reference object and a true test on it, so a program the cache could not supply
    // also makes the target not ready.
    bool ready() const { return program_ && *program_; }
    cl_command_queue queue() const { return queue_; }
    cl_context context() const { return context_; }
    // Dereferences program_, so it may be called only after ready() has returned true.
    cl_program program() const { return program_->get(); }

private:
    cl_command_queue queue_;
    cl_context context_ = nullptr;
    std::unique_ptr<OpenCLProgramRef> program_;
};

// The per-vertex and per-triangle buffers of a launcher, in the order of its buffer table; records,
// depths and clip w only when asked for.
struct MeshBuffers {
    cl_mem records = nullptr;
    cl_mem indices = nullptr;
    cl_mem positions = nullptr;
    cl_mem viewZ = nullptr;
    cl_mem visible = nullptr;
    cl_mem clipW = nullptr;
};

// Indices take 12 bytes per triangle, positions 8 per vertex, and the view depth, visibility and
// clip w arrays 4 per vertex. A zero count gets readOnly's placeholder, and the caller checks all
// creations at once through buffersReady.
MeshBuffers meshBuffers(Buffers& buffers, const PrepassInputs& in, const VertexArrays& arrays,
                        const int* triangleIndices, int numTriangles, bool withRecords, bool withViewZ,
                        bool withClipW = false)
{
    MeshBuffers m;
    if (withRecords)
        m.records = buffers.readOnly(in.vertices, bytesOf(in.numVertices, sizeof(OpenCLVertex)));
    m.indices = buffers.readOnly(triangleIndices, bytesOf(numTriangles, 12));
    m.positions = buffers.readOnly(arrays.positions.data(), bytesOf(in.numVertices, 8));
    if (withViewZ)
        m.viewZ = buffers.readOnly(arrays.viewZ.data(), bytesOf(in.numVertices, 4));
    m.visible = buffers.readOnly(arrays.visible.data(), bytesOf(in.numVertices, 4));
    if (withClipW)
        m.clipW = buffers.readOnly(arrays.clipW.data(), bytesOf(in.numVertices, 4));
    return m;
}

// Logs the first creation error only; Buffers still releases whatever was created.
bool buffersReady(const Buffers& buffers)
{
    if (buffers.error() == CL_SUCCESS)
        return true;
    GpuLog("[OpenCL] Failed to create buffers: %d\n", buffers.error());
    return false;
}

} // namespace

// Creation failure returns false without a message of its own. The dispatched line is written
// before the enqueue result is checked.
bool RunOpenCLPassthrough(void* queue, int dstWidth, int dstHeight, void* src, void* dst)
{
    GpuLog("[OpenCL GPU] RunOpenCLPassthrough: %dx%d\n", dstWidth, dstHeight);
    const LaunchTarget target(queue);
    if (!target.ready())
        return false;
    const KernelResult r = runImageKernel(target.queue(), target.program(), "PassthroughKernel",
                                          {dstWidth, dstHeight, asMem(src), asMem(dst)}, dstWidth, dstHeight);
    if (!r.created())
        return false;
    GpuLog("[OpenCL GPU] Passthrough dispatched\n");
    return r.enqueue == CL_SUCCESS;
}

bool RunOpenCLWireframe(void* queue, int dstWidth, int dstHeight, const float* view, const float* projection,
                        float scaleX, float scaleY, float scaleZ, float offsetX, float offsetY, float offsetZ,
                        const OpenCLVertex* vertices, int numVertices, const int* triangleIndices, int numTriangles,
                        void* src, void* dst, int faceCulling)
{
    GpuLog("[OpenCL GPU] Wireframe: %dx%d, %d verts, %d tris, cull=%d\n", dstWidth, dstHeight, numVertices,
           numTriangles, faceCulling);
    const LaunchTarget target(queue);
    if (!target.ready())
        return false;
    cl_command_queue q = target.queue();

    // Passes false where the UV modes pass isOrvane.
    const PrepassInputs in = makePrepassInputs(dstWidth, dstHeight, view, projection, scaleX, scaleY, scaleZ, offsetX,
                                               offsetY, offsetZ, vertices, numVertices, false);
    const VertexArrays arrays = projectGpuVertices(in, PrepassTarget::ScreenPixels);

    Buffers buffers(target.context());
    // Only indices, positions and visibility are uploaded; records and view depth are left null.
    const MeshBuffers m = meshBuffers(buffers, in, arrays, triangleIndices, numTriangles, false, false);
    if (!buffersReady(buffers))
        return false;

    // The copy from src into dst is enqueued first, and the wireframe kernel is enqueued after it
    // on the same queue with dst as its target.
    if (!imageStep(q, target.program(), "PassthroughKernel", {dstWidth, dstHeight, asMem(src), asMem(dst)}, dstWidth,
                   dstHeight, "[OpenCL] Failed to create PassthroughKernel: %d\n",
                   "[OpenCL] Passthrough kernel failed: %d\n"))
        return false;

    // A launch with 0 triangles is refused in runKernel, so the call returns false even though the
    // passthrough was enqueued.
    const TriangleShape shape = triangleShape(numTriangles);
    const KernelResult r =
        runKernel(q, target.program(), "WireframeKernel",
                  {dstWidth, dstHeight, numTriangles, faceCulling, m.indices, m.positions, m.visible, asMem(dst)}, 1,
                  &shape.global, &shape.local);
    if (!r.created()) {
        GpuLog("[OpenCL] Failed to create WireframeKernel: %d\n", r.createError);
        return false;
    }
    // Written even when the enqueue failed; the return value carries that result.
    GpuLog("[OpenCL GPU] Wireframe dispatched (passthrough + triangle-centric, %d tris, cull=%d)\n", numTriangles,
           faceCulling);
    return r.enqueue == CL_SUCCESS;
}

bool RunOpenCLUVUnwrap(void* queue, int dstWidth, int dstHeight, int srcWidth, int srcHeight, const float* view,
                       const float* projection, float scaleX, float scaleY, float scaleZ, float offsetX, float offsetY,
                       float offsetZ, const OpenCLVertex* vertices, int numVertices, const int* triangleIndices,
                       int numTriangles, void* src, void* dst, bool isOrvane, int faceCulling)
{
    GpuLog("[OpenCL GPU] UVUnwrap: %dx%d output, %dx%d src, %d verts, %d tris, cull=%d, orvane=%d\n", dstWidth,
           dstHeight, srcWidth, srcHeight, numVertices, numTriangles, faceCulling, isOrvane ? 1 : 0);
    const LaunchTarget target(queue);
    if (!target.ready())
        return false;
    cl_command_queue q = target.queue();

    const PrepassInputs in = makePrepassInputs(dstWidth, dstHeight, view, projection, scaleX, scaleY, scaleZ, offsetX,
                                               offsetY, offsetZ, vertices, numVertices, isOrvane);
    // Unwrap projects with SourceUnit, while the wireframe and rewrap modes use ScreenPixels.
    const VertexArrays arrays = projectGpuVertices(in, PrepassTarget::SourceUnit);
    logUnwrapVisibility("[OpenCL GPU]", in, arrays, triangleIndices, numTriangles);

    Buffers buffers(target.context());
    // Records and clip w are uploaded, view depth is not.
    const MeshBuffers m = meshBuffers(buffers, in, arrays, triangleIndices, numTriangles, true, false, true);
    if (!buffersReady(buffers))
        return false;

    // A clear that cannot be created or enqueued stops the call before the unwrap kernel is
    // enqueued.
    if (!imageStep(q, target.program(), "ClearKernel", {dstWidth, dstHeight, asMem(dst)}, dstWidth, dstHeight,
                   "[OpenCL] Failed to create ClearKernel: %d\n", "[OpenCL] Clear kernel failed: %d\n"))
        return false;

    const TriangleShape shape = triangleShape(numTriangles);
    // clipW closes the argument list; its position must match the kernel's last parameter.
    const KernelResult r =
        runKernel(q, target.program(), "UVUnwrapKernel",
                  {dstWidth, dstHeight, srcWidth, srcHeight, numTriangles, faceCulling, m.records, m.indices,
                   asMem(src), asMem(dst), m.positions, m.visible, m.clipW},
                  1, &shape.global, &shape.local, [&] {
                      // %zu matches the size_t fields of the triangle shape.
                      GpuLog("[OpenCL GPU] UV Unwrap dispatch: tgSize=%zu, numGroups=%zu\n", shape.local, shape.groups);
                  });
    if (!r.created()) {
        GpuLog("[OpenCL] Failed to create UVUnwrapKernel: %d\n", r.createError);
        return false;
    }
    GpuLog("[OpenCL GPU] UV Unwrap dispatched (triangle-centric, %d tris, cull=%d)\n", numTriangles, faceCulling);
    return r.enqueue == CL_SUCCESS;
}

bool RunOpenCLUVRewrap(void* queue, int dstWidth, int dstHeight, int uvWidth, int uvHeight, const float* view,
                       const float* projection, float scaleX, float scaleY, float scaleZ, float offsetX, float offsetY,
                       float offsetZ, const OpenCLVertex* vertices, int numVertices, const int* triangleIndices,
                       int numTriangles, void* uvTexture, void* dst, int faceCulling, bool isOrvane)
{
    GpuLog("[OpenCL GPU] UVRewrap: %dx%d, %d verts, %d tris, cull=%d, orvane=%d\n", dstWidth, dstHeight, numVertices,
           numTriangles, faceCulling, isOrvane ? 1 : 0);
    const LaunchTarget target(queue);
    if (!target.ready())
        return false;
    cl_command_queue q = target.queue();

    const PrepassInputs in = makePrepassInputs(dstWidth, dstHeight, view, projection, scaleX, scaleY, scaleZ, offsetX,
                                               offsetY, offsetZ, vertices, numVertices, isOrvane);
    const VertexArrays arrays = projectGpuVertices(in, PrepassTarget::ScreenPixels);

    Buffers buffers(target.context());
    // The rewrap is the only mode that uploads every optional array: records, view depth and clip
    // w.
    const MeshBuffers m = meshBuffers(buffers, in, arrays, triangleIndices, numTriangles, true, true, true);
    // For example, 1920x1080 needs 4 * 1920 * 1080 = 8294400 bytes. A non-positive size gives 0,
    // and that creation then fails in buffersReady.
    const std::size_t depthBytes = depthBufferBytes(dstWidth, dstHeight);
    cl_mem depth = buffers.readWrite(depthBytes);
    if (!buffersReady(buffers))
        return false;
    const cl_uint zero = 0;
    // Every key is set to zero across the whole buffer, and this is enqueued ahead of both passes
    // that take the buffer.
    const cl_int fill = clEnqueueFillBuffer(q, depth, &zero, sizeof zero, 0, depthBytes, 0, nullptr, nullptr);
    if (fill != CL_SUCCESS) {
        // The depth pass would read whatever the buffer held.
        GpuLog("[OpenCL] Depth buffer fill failed: %d\n", fill);
        return false;
    }

    if (!imageStep(q, target.program(), "ClearKernel", {dstWidth, dstHeight, asMem(dst)}, dstWidth, dstHeight,
                   "[OpenCL] Failed to create ClearKernel: %d\n", "[OpenCL] Clear kernel failed: %d\n"))
        return false;

    // One group of 256 lanes per triangle: 10 triangles give a global size of 2560 in 10 groups.
    // None give 0, which runKernel refuses.
    const std::size_t local = kRewrapGroupSize;
    const std::size_t global = kRewrapGroupSize * static_cast<std::size_t>(numTriangles > 0 ? numTriangles : 0);
    const KernelResult d = runKernel(
        q, target.program(), "UVRewrapDepthPass",
        {dstWidth, dstHeight, numTriangles, faceCulling, m.indices, m.positions, m.viewZ, m.clipW, m.visible, depth}, 1,
        &global, &local,
        [&] { GpuLog("[OpenCL GPU] UV Rewrap depth pass: %d triangles, %zu threads/group\n", numTriangles, local); });
    if (!d.created()) {
        GpuLog("[OpenCL] Failed to create UVRewrapDepthPass: %d\n", d.createError);
        return false;
    }
    // A failed depth-pass enqueue stops here, so the color pass is never enqueued without it.
    if (d.enqueue != CL_SUCCESS) {
        GpuLog("[OpenCL] Depth pass failed: %d\n", d.enqueue);
        return false;
    }
    // Takes the same depth buffer, enqueued after the depth pass on the same queue, with the UV
    // texture as its colour source.
    const KernelResult c = runKernel(
        q, target.program(), "UVRewrapColorPass",
        {dstWidth, dstHeight, uvWidth, uvHeight, numTriangles, faceCulling, m.records, m.indices, asMem(uvTexture),
         asMem(dst), m.positions, m.viewZ, m.clipW, m.visible, depth},
        1, &global, &local,
        [&] { GpuLog("[OpenCL GPU] UV Rewrap color pass: %d triangles, %zu threads/group\n", numTriangles, local); });
    if (!c.created()) {
        GpuLog("[OpenCL] Failed to create UVRewrapColorPass: %d\n", c.createError);
        return false;
    }
    // Written before the color pass's enqueue result is checked; the return value carries that
    // result.
    GpuLog("[OpenCL GPU] UV Rewrap dispatched (two-pass depth+color, cull=%d)\n", faceCulling);
    return c.enqueue == CL_SUCCESS;
}
