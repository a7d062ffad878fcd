#pragma once

// The launchers' per-vertex work on the host, shared by CUDA and OpenCL: scale and offset, view,
// visibility, projection and the divide, giving the kernels screen or source positions per vertex.

#include <vector>

#include "gpu/GpuFormats.h"

struct PrepassInputs {
    const float* view;       // 16 floats, row-major
    const float* projection; // 16 floats, row-major
    float scale[3];
    float offset[3];
    const GpuVertex* vertices;
    int numVertices;
    bool isOrvane; // skip the behind-the-camera test
    int dstWidth;
    int dstHeight;
};

PrepassInputs makePrepassInputs(int dstWidth, int dstHeight, const float* view, const float* projection, float scaleX,
                                float scaleY, float scaleZ, float offsetX, float offsetY, float offsetZ,
                                const GpuVertex* vertices, int numVertices, bool isOrvane);

// Where the projected positions go: destination pixels with y up (Wireframe, UV Rewrap) or the unit
// square of the source with y down (UV Unwrap).
enum class PrepassTarget { ScreenPixels, SourceUnit };

struct ProjectedVertex {
    float viewZ;
    float ndcX, ndcY, clipW;
    float position[2]; // (-9999, -9999) when hidden
    bool visible;
};

// One vertex: hidden when at or behind the camera plane (unless Orvane) or when its projection is not
// finite; the divide by clip w happens only when |w| > 1e-4.
ProjectedVertex projectGpuVertex(const PrepassInputs& in, int i, PrepassTarget target);

// The per-call host arrays, value-initialised, one entry per vertex.
struct VertexArrays {
    std::vector<float> positions; // two floats per vertex
    std::vector<float> viewZ;
    std::vector<float> clipW; // 0 for a vertex hidden behind the camera
    std::vector<int> visible;
};
VertexArrays projectGpuVertices(const PrepassInputs& in, PrepassTarget target);

// UV Unwrap's visibility report: the first three visible vertices, the vertex counts and the triangles
// with a hidden corner, each line under the given prefix ("[CUDA GPU]" or "[OpenCL GPU]").
void logUnwrapVisibility(const char* prefix, const PrepassInputs& in, const VertexArrays& arrays,
                         const int* triangleIndices, int numTriangles);
