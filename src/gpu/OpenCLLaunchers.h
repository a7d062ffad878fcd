#pragma once

// The OpenCL back end: one launcher per mode on the host's command queue. Each projects the vertices on
// the host, creates its per-call buffers, enqueues its kernels from the cached program and returns
// without waiting: true when its last enqueue succeeded. Images are the host's cl_mem buffers of packed
// float RGBA rows, passed as void*. Preconditions: numVertices >= 1, every index in [0, numVertices).

#include "gpu/GpuFormats.h"

bool RunOpenCLPassthrough(void* queue, int dstWidth, int dstHeight, void* src, void* dst);

bool RunOpenCLWireframe(void* queue, int dstWidth, int dstHeight, const float* view, const float* projection,
                        float scaleX, float scaleY, float scaleZ, float offsetX, float offsetY, float offsetZ,
                        const OpenCLVertex* vertices, int numVertices, const int* triangleIndices, int numTriangles,
                        void* src, void* dst, int faceCulling);

bool RunOpenCLUVUnwrap(void* queue, int dstWidth, int dstHeight, int srcWidth, int srcHeight, const float* view,
                       const float* projection, float scaleX, float scaleY, float scaleZ, float offsetX, float offsetY,
                       float offsetZ, const OpenCLVertex* vertices, int numVertices, const int* triangleIndices,
                       int numTriangles, void* src, void* dst, bool isOrvane, int faceCulling);

bool RunOpenCLUVRewrap(void* queue, int dstWidth, int dstHeight, int uvWidth, int uvHeight, const float* view,
                       const float* projection, float scaleX, float scaleY, float scaleZ, float offsetX, float offsetY,
                       float offsetZ, const OpenCLVertex* vertices, int numVertices, const int* triangleIndices,
                       int numTriangles, void* uvTexture, void* dst, int faceCulling, bool isOrvane);
