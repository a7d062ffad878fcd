// The CUDA module: the kernels of gpu/GpuKernels.h compiled for CUDA, and their four launchers.

#include <cuda_runtime.h>

#include <cstddef>
#include <vector>

#include "gpu/CudaLaunchers.h"
#include "gpu/GpuKernels.h"
#include "gpu/GpuLog.h"
#include "gpu/LaunchShapes.h"
#include "gpu/VertexPrepass.h"

namespace {

// Device buffers of one call. On every exit the stream is synchronised before anything is freed, so no
// kernel or copy still uses a buffer (or a host array) when it goes.
class DeviceBuffers {
public:
    explicit DeviceBuffers(cudaStream_t stream) : stream_(stream) {}
    ~DeviceBuffers()
    {
        if (!pointers_.empty())
            cudaStreamSynchronize(stream_);
        for (void* p : pointers_)
            cudaFree(p);
    }
    DeviceBuffers(const DeviceBuffers&) = delete;
    DeviceBuffers& operator=(const DeviceBuffers&) = delete;

    // A device copy of a host array (at least a few bytes, so an empty array still has an address).
    // Null after a failure; the failure stays in the runtime's error state.
    template <class T>
    T* upload(const void* host, std::size_t bytes)
    {
        void* p = allocate(bytes);
        if (p && bytes > 0 && cudaMemcpyAsync(p, host, bytes, cudaMemcpyHostToDevice, stream_) != cudaSuccess)
            failed_ = true;
        return static_cast<T*>(p);
    }
    unsigned int* zeroed(std::size_t bytes)
    {
        void* p = allocate(bytes);
        if (p && cudaMemsetAsync(p, 0, bytes, stream_) != cudaSuccess)
            failed_ = true;
        return static_cast<unsigned int*>(p);
    }
    bool failed() const { return failed_; }

private:
    void* allocate(std::size_t bytes)
    {
        void* p = nullptr;
        if (failed_ || cudaMalloc(&p, bytes < 16 ? 16 : bytes) != cudaSuccess) {
            failed_ = true;
            return nullptr;
        }
        pointers_.push_back(p);
        return p;
    }
    cudaStream_t stream_;
    std::vector<void*> pointers_;
    bool failed_ = false;
};

// The runtime's last error, read once at the end (and reset): true when there was none.
bool noCudaError()
{
    return cudaGetLastError() == cudaSuccess;
}

dim3 imageGrid(int width, int height)
{
    const ImageShape s = imageShape(width, height);
    return dim3(static_cast<unsigned>(s.groupsX), static_cast<unsigned>(s.groupsY), 1);
}

const dim3 kImageBlock(16, 16, 1);

} // namespace

bool RunCudaPassthrough(void* stream, int dstWidth, int dstHeight, void* src, void* dst)
{
    GpuLog("[CUDA GPU] RunCudaPassthrough: %dx%d\n", dstWidth, dstHeight);
    cudaStream_t s = static_cast<cudaStream_t>(stream);
    PassthroughKernel<<<imageGrid(dstWidth, dstHeight), kImageBlock, 0, s>>>(
        dstWidth, dstHeight, static_cast<const float4*>(src), static_cast<float4*>(dst));
    cudaStreamSynchronize(s);
    GpuLog("[CUDA GPU] Passthrough dispatched\n");
    return noCudaError();
}

bool RunCudaWireframe(void* stream, int dstWidth, int dstHeight, const float* view, const float* projection,
                      float scaleX, float scaleY, float scaleZ, float offsetX, float offsetY, float offsetZ,
                      const CudaVertex* vertices, int numVertices, const int* triangleIndices, int numTriangles,
                      void* src, void* dst, int faceCulling)
{
    GpuLog("[CUDA GPU] Wireframe: %dx%d, %d verts, %d tris, cull=%d\n", dstWidth, dstHeight, numVertices, numTriangles,
           faceCulling);
    cudaStream_t s = static_cast<cudaStream_t>(stream);
    const PrepassInputs in = makePrepassInputs(dstWidth, dstHeight, view, projection, scaleX, scaleY, scaleZ, offsetX,
                                               offsetY, offsetZ, vertices, numVertices, false);
    const VertexArrays arrays = projectGpuVertices(in, PrepassTarget::ScreenPixels);
    {
        DeviceBuffers buffers(s);
        const int* indices = buffers.upload<int>(triangleIndices, bytesOf(numTriangles, 12));
        const float2* screen = buffers.upload<float2>(arrays.positions.data(), bytesOf(numVertices, 8));
        const int* visible = buffers.upload<int>(arrays.visible.data(), bytesOf(numVertices, 4));
        if (buffers.failed()) {
            cudaGetLastError();
            return false;
        }
        PassthroughKernel<<<imageGrid(dstWidth, dstHeight), kImageBlock, 0, s>>>(
            dstWidth, dstHeight, static_cast<const float4*>(src), static_cast<float4*>(dst));
        const TriangleShape shape = triangleShape(numTriangles);
        WireframeKernel<<<dim3(static_cast<unsigned>(shape.groups)), dim3(static_cast<unsigned>(shape.local)), 0, s>>>(
            dstWidth, dstHeight, numTriangles, faceCulling, indices, screen, visible, static_cast<float4*>(dst));
        cudaStreamSynchronize(s);
    }
    GpuLog("[CUDA GPU] Wireframe dispatched (passthrough + triangle-centric, %d tris, cull=%d)\n", numTriangles,
           faceCulling);
    return noCudaError();
}

bool RunCudaUVUnwrap(void* stream, int dstWidth, int dstHeight, int srcWidth, int srcHeight, const float* view,
                     const float* projection, float scaleX, float scaleY, float scaleZ, float offsetX, float offsetY,
                     float offsetZ, const CudaVertex* vertices, int numVertices, const int* triangleIndices,
                     int numTriangles, void* src, void* dst, bool isOrvane, int faceCulling)
{
    GpuLog("[CUDA GPU] UVUnwrap: %dx%d output, %dx%d src, %d verts, %d tris, cull=%d, orvane=%d\n", dstWidth, dstHeight,
           srcWidth, srcHeight, numVertices, numTriangles, faceCulling, isOrvane ? 1 : 0);
    cudaStream_t s = static_cast<cudaStream_t>(stream);
    const PrepassInputs in = makePrepassInputs(dstWidth, dstHeight, view, projection, scaleX, scaleY, scaleZ, offsetX,
                                               offsetY, offsetZ, vertices, numVertices, isOrvane);
    const VertexArrays arrays = projectGpuVertices(in, PrepassTarget::SourceUnit);
    logUnwrapVisibility("[CUDA GPU]", in, arrays, triangleIndices, numTriangles);
    {
        DeviceBuffers buffers(s);
        const Vertex* records = buffers.upload<Vertex>(vertices, bytesOf(numVertices, sizeof(CudaVertex)));
        const int* indices = buffers.upload<int>(triangleIndices, bytesOf(numTriangles, 12));
        const float2* coords = buffers.upload<float2>(arrays.positions.data(), bytesOf(numVertices, 8));
        const int* visible = buffers.upload<int>(arrays.visible.data(), bytesOf(numVertices, 4));
        const float* clipW = buffers.upload<float>(arrays.clipW.data(), bytesOf(numVertices, 4));
        if (buffers.failed()) {
            cudaGetLastError();
            return false;
        }
        ClearKernel<<<imageGrid(dstWidth, dstHeight), kImageBlock, 0, s>>>(dstWidth, dstHeight,
                                                                           static_cast<float4*>(dst));
        const TriangleShape shape = triangleShape(numTriangles);
        GpuLog("[CUDA GPU] UV Unwrap dispatch: tgSize=%d, numGroups=%d\n", static_cast<int>(shape.local),
               static_cast<int>(shape.groups));
        UVUnwrapKernel<<<dim3(static_cast<unsigned>(shape.groups)), dim3(static_cast<unsigned>(shape.local)), 0, s>>>(
            dstWidth, dstHeight, srcWidth, srcHeight, numTriangles, faceCulling, records, indices,
            static_cast<const float4*>(src), static_cast<float4*>(dst), coords, visible, clipW);
        cudaStreamSynchronize(s);
    }
    GpuLog("[CUDA GPU] UV Unwrap dispatched (triangle-centric, %d tris, cull=%d)\n", numTriangles, faceCulling);
    return noCudaError();
}

bool RunCudaUVRewrap(void* stream, int dstWidth, int dstHeight, int uvWidth, int uvHeight, const float* view,
                     const float* projection, float scaleX, float scaleY, float scaleZ, float offsetX, float offsetY,
                     float offsetZ, const CudaVertex* vertices, int numVertices, const int* triangleIndices,
                     int numTriangles, void* uvTexture, void* dst, int faceCulling, bool isOrvane)
{
    GpuLog("[CUDA GPU] UVRewrap: %dx%d, %d verts, %d tris, cull=%d, orvane=%d\n", dstWidth, dstHeight, numVertices,
           numTriangles, faceCulling, isOrvane ? 1 : 0);
    cudaStream_t s = static_cast<cudaStream_t>(stream);
    const PrepassInputs in = makePrepassInputs(dstWidth, dstHeight, view, projection, scaleX, scaleY, scaleZ, offsetX,
                                               offsetY, offsetZ, vertices, numVertices, isOrvane);
    const VertexArrays arrays = projectGpuVertices(in, PrepassTarget::ScreenPixels);
    {
        DeviceBuffers buffers(s);
        const Vertex* records = buffers.upload<Vertex>(vertices, bytesOf(numVertices, sizeof(CudaVertex)));
        const int* indices = buffers.upload<int>(triangleIndices, bytesOf(numTriangles, 12));
        const float2* screen = buffers.upload<float2>(arrays.positions.data(), bytesOf(numVertices, 8));
        const float* viewZ = buffers.upload<float>(arrays.viewZ.data(), bytesOf(numVertices, 4));
        const float* clipW = buffers.upload<float>(arrays.clipW.data(), bytesOf(numVertices, 4));
        const int* visible = buffers.upload<int>(arrays.visible.data(), bytesOf(numVertices, 4));
        unsigned int* depth = buffers.zeroed(depthBufferBytes(dstWidth, dstHeight));
        if (buffers.failed()) {
            cudaGetLastError();
            return false;
        }
        ClearKernel<<<imageGrid(dstWidth, dstHeight), kImageBlock, 0, s>>>(dstWidth, dstHeight,
                                                                           static_cast<float4*>(dst));
        const dim3 groups(static_cast<unsigned>(numTriangles > 0 ? numTriangles : 0));
        const dim3 lanes(static_cast<unsigned>(kRewrapGroupSize));
        GpuLog("[CUDA GPU] UV Rewrap depth pass: %d triangles, %d threads/group\n", numTriangles,
               static_cast<int>(kRewrapGroupSize));
        UVRewrapDepthPass<<<groups, lanes, 0, s>>>(dstWidth, dstHeight, numTriangles, faceCulling, indices, screen,
                                                   viewZ, clipW, visible, depth);
        GpuLog("[CUDA GPU] UV Rewrap color pass: %d triangles, %d threads/group\n", numTriangles,
               static_cast<int>(kRewrapGroupSize));
        UVRewrapColorPass<<<groups, lanes, 0, s>>>(dstWidth, dstHeight, uvWidth, uvHeight, numTriangles, faceCulling,
                                                   records, indices, static_cast<const float4*>(uvTexture),
                                                   static_cast<float4*>(dst), screen, viewZ, clipW, visible, depth);
        cudaStreamSynchronize(s);
    }
    GpuLog("[CUDA GPU] UV Rewrap dispatched (two-pass depth+color, cull=%d)\n", faceCulling);
    return noCudaError();
}
