#pragma once

// The CUDA back end: one launcher per mode on the host's CUDA stream. Each projects the vertices on the
// host, uploads its per-call buffers, launches its kernels, waits for the stream once and frees its
// buffers: true when the CUDA runtime reports no error. Images are device addresses of packed float
// RGBA rows. Without a device (or a build without CUDA) every launcher returns false. Preconditions:
// numVertices >= 1, every index in [0, numVertices).

#include "gpu/GpuFormats.h"

// True when this build holds the CUDA kernels; a build without them declares no CUDA render support.
bool CudaKernelsBuilt();

bool RunCudaPassthrough(void* stream, int dstWidth, int dstHeight, void* src, void* dst);

bool RunCudaWireframe(void* stream, int dstWidth, int dstHeight, const float* view, const float* projection,
                      float scaleX, float scaleY, float scaleZ, float offsetX, float offsetY, float offsetZ,
                      const CudaVertex* vertices, int numVertices, const int* triangleIndices, int numTriangles,
                      void* src, void* dst, int faceCulling);

bool RunCudaUVUnwrap(void* stream, int dstWidth, int dstHeight, int srcWidth, int srcHeight, const float* view,
                     const float* projection, float scaleX, float scaleY, float scaleZ, float offsetX, float offsetY,
                     float offsetZ, const CudaVertex* vertices, int numVertices, const int* triangleIndices,
                     int numTriangles, void* src, void* dst, bool isOrvane, int faceCulling);

bool RunCudaUVRewrap(void* stream, int dstWidth, int dstHeight, int uvWidth, int uvHeight, const float* view,
                     const float* projection, float scaleX, float scaleY, float scaleZ, float offsetX, float offsetY,
                     float offsetZ, const CudaVertex* vertices, int numVertices, const int* triangleIndices,
                     int numTriangles, void* uvTexture, void* dst, int faceCulling, bool isOrvane);
