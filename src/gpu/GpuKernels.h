/* The GPU kernels, one source for both device forms: compiled as CUDA by CudaKernel.cu and, with the
   arithmetic core put in front of it at build time, embedded as the OpenCL C program text. The
   arithmetic (culling, boxes, barycentrics, filters, depth keys) is the core's, so the kernels compute
   what the CPU passes compute. Only the dialect differences are macros, defined just below.

   Launch shapes: the image kernels take one work-item per destination pixel, the per-triangle kernels
   one work-item per triangle, and the UV Rewrap passes one work-group per triangle whose lanes share the
   triangle's box. Per-vertex work (projection, visibility) is done on the host. */

#ifndef VELMAR_RENDER_MATH_H
#include "math/RenderMath.h"
#endif

#if defined(VELMAR_OPENCL_C)
#define VK_KERNEL __kernel void
#define VK_GLOBAL __global
#define VK_DEPTH volatile __global
#define VK_GLOBAL_ID0 ((int)get_global_id(0))
#define VK_GLOBAL_ID1 ((int)get_global_id(1))
#define VK_GROUP_ID0 ((int)get_group_id(0))
#define VK_LOCAL_ID0 ((int)get_local_id(0))
#define VK_LOCAL_SIZE0 ((int)get_local_size(0))
#define VK_ATOMIC_MAX(p, v) atomic_max((p), (v))
#define VK_FLOAT4(a, b, c, d) ((float4)((a), (b), (c), (d)))
#define VK_NOINLINE static __attribute__((noinline))
#else
#define VK_KERNEL __global__ void
#define VK_GLOBAL
#define VK_DEPTH
#define VK_GLOBAL_ID0 ((int)(blockIdx.x * blockDim.x + threadIdx.x))
#define VK_GLOBAL_ID1 ((int)(blockIdx.y * blockDim.y + threadIdx.y))
#define VK_GROUP_ID0 ((int)blockIdx.x)
#define VK_LOCAL_ID0 ((int)threadIdx.x)
#define VK_LOCAL_SIZE0 ((int)blockDim.x)
#define VK_ATOMIC_MAX(p, v) atomicMax((p), (v))
#define VK_FLOAT4(a, b, c, d) make_float4((a), (b), (c), (d))
#define VK_NOINLINE static __noinline__ __device__
#endif

/* The 32-byte vertex record; the kernels read u and v. */
typedef struct Vertex {
    float px, py, pz, _pad0;
    float u, v, _pad1, _pad2;
} Vertex;

/* Catmull-Rom over the 4 x 4 texels around (u, v) in [0, 1]^2; edge texels repeat. */
VELMAR_FN float4 bicubicSample(const VK_GLOBAL float4* tex, int texWidth, int texHeight, float u, float v)
{
    const float sx = u * (float)(texWidth - 1);
    const float sy = v * (float)(texHeight - 1);
    const int bx = (int)VELMAR_FLOORF(sx);
    const int by = (int)VELMAR_FLOORF(sy);
    float weights[4][4];
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    int i;
    int j;
    computeCubicWeights(weights, sx - (float)bx, sy - (float)by);
    for (j = 0; j < 4; ++j) {
        const int row = clampInt(by - 1 + j, 0, texHeight - 1) * texWidth;
        for (i = 0; i < 4; ++i) {
            const float4 t = tex[row + clampInt(bx - 1 + i, 0, texWidth - 1)];
            const float w = weights[j][i];
            r += w * t.x;
            g += w * t.y;
            b += w * t.z;
            a += w * t.w;
        }
    }
    return VK_FLOAT4(r, g, b, a);
}

VELMAR_FN float4 bilinearSample(const VK_GLOBAL float4* tex, int texWidth, int texHeight, float u, float v)
{
    const BilinearTaps t = bilinearTaps(u, v, texWidth, texHeight);
    const float4 t00 = tex[t.y0 * texWidth + t.x0];
    const float4 t10 = tex[t.y0 * texWidth + t.x1];
    const float4 t01 = tex[t.y1 * texWidth + t.x0];
    const float4 t11 = tex[t.y1 * texWidth + t.x1];
    return VK_FLOAT4(bilinearBlend(t, t00.x, t10.x, t01.x, t11.x), bilinearBlend(t, t00.y, t10.y, t01.y, t11.y),
                     bilinearBlend(t, t00.z, t10.z, t01.z, t11.z), bilinearBlend(t, t00.w, t10.w, t01.w, t11.w));
}

/* The set-up every per-triangle kernel starts with: the triangle's indices, all three corners visible,
   and the face-culling test on the corner positions. Returns 0 when the triangle draws nothing. */
VELMAR_FN int setUpTriangle(int t, int numTriangles, int faceCulling, const VK_GLOBAL int* triangleIndices,
                            const VK_GLOBAL float2* corners, const VK_GLOBAL int* vertexVisible, int* index, Float2* q)
{
    int k;
    if (t >= numTriangles)
        return 0;
    for (k = 0; k < 3; ++k)
        index[k] = triangleIndices[3 * t + k];
    for (k = 0; k < 3; ++k)
        if (vertexVisible[index[k]] == 0)
            return 0;
    for (k = 0; k < 3; ++k) {
        const float2 c = corners[index[k]];
        q[k] = makeFloat2(c.x, c.y);
    }
    return shouldRenderTriangle(q[0], q[1], q[2], faceCulling);
}

VK_KERNEL PassthroughKernel(int p_Width, int p_Height, const VK_GLOBAL float4* p_Input, VK_GLOBAL float4* p_Output)
{
    const int x = VK_GLOBAL_ID0;
    const int y = VK_GLOBAL_ID1;
    if (x >= p_Width || y >= p_Height)
        return;
    p_Output[y * p_Width + x] = p_Input[y * p_Width + x];
}

VK_KERNEL ClearKernel(int p_Width, int p_Height, VK_GLOBAL float4* p_Output)
{
    const int x = VK_GLOBAL_ID0;
    const int y = VK_GLOBAL_ID1;
    if (x >= p_Width || y >= p_Height)
        return;
    p_Output[y * p_Width + x] = VK_FLOAT4(0.0f, 0.0f, 0.0f, 0.0f);
}

/* Set-up shared by the two UV Rewrap passes for the work-group's triangle: the triangle set-up on the
   screen positions, the box clipped to the destination, the reciprocal barycentric denominator and the
   corners' view depths and clip w. Returns the box's pixel count, 0 when there is nothing to rasterise.
   The pre-pass keeps an Orvane camera's vertices at and behind the camera plane; a triangle with such a
   corner is left out here, as the CPU road leaves it out. */
VELMAR_FN int setUpRewrapTriangle(int numTriangles, int faceCulling, const VK_GLOBAL int* triangleIndices,
                                  const VK_GLOBAL float2* screenVerts, const VK_GLOBAL int* vertexVisible,
                                  const VK_GLOBAL float* viewZVerts, const VK_GLOBAL float* clipWVerts, int dstWidth,
                                  int dstHeight, int* index, Float2* q, PixelBox* box, float* reciprocal, float* z,
                                  float* cw)
{
    int k;
    float d;
    if (!setUpTriangle(VK_GROUP_ID0, numTriangles, faceCulling, triangleIndices, screenVerts, vertexVisible, index, q))
        return 0;
    *box = outwardBoundingBox(q[0], q[1], q[2], dstWidth, dstHeight);
    if (box->x0 > box->x1 || box->y0 > box->y1)
        return 0;
    d = barycentricDenominator(q[0], q[1], q[2]);
    if (isDegenerateDenominator(d))
        return 0;
    *reciprocal = 1.0f / d;
    for (k = 0; k < 3; ++k) {
        z[k] = viewZVerts[index[k]];
        cw[k] = clipWVerts[index[k]];
    }
    if (!cornersInFrontOfCamera(z[0], z[1], z[2]))
        return 0;
    return (box->x1 - box->x0 + 1) * (box->y1 - box->y0 + 1);
}

/* The k-th pixel of the box (lanes share the box: lane l takes k = l, l + G, ...), its screen weights
   at the pixel centre and whether the centre is inside within the tolerance. */
VELMAR_FN int rewrapFragment(int k, PixelBox box, const Float2* q, float reciprocal, int* x, int* y, BaryWeights* w)
{
    const int bw = box.x1 - box.x0 + 1;
    *x = box.x0 + k % bw;
    *y = box.y0 + k / bw;
    *w = barycentricWeightsReciprocal(q[0], q[1], q[2], reciprocal, (float)*x + 0.5f, (float)*y + 0.5f);
    return barycentricInside(*w, BARY_EPS);
}

/* Depth key and surface weights of the fragment with screen weights w. Kept out of line so that both
   passes run the same instructions on the same inputs: under relaxed math, the same arithmetic inlined
   into two kernels may be rearranged differently, and the colour pass would then miss the key that won
   the depth pass and leave the pixel empty. */
VK_NOINLINE unsigned int rewrapFragmentKey(BaryWeights w, const float* z, const float* cw, BaryWeights* s)
{
    *s = surfaceWeights(w, cw[0], cw[1], cw[2]);
    return floatToSortable(surfaceDepth(*s, z[0], z[1], z[2]));
}

VK_KERNEL UVRewrapDepthPass(int dstWidth, int dstHeight, int numTriangles, int faceCulling,
                            const VK_GLOBAL int* triangleIndices, const VK_GLOBAL float2* screenVerts,
                            const VK_GLOBAL float* viewZVerts, const VK_GLOBAL float* clipWVerts,
                            const VK_GLOBAL int* vertexVisible, VK_DEPTH unsigned int* depthBuffer)
{
    int index[3];
    Float2 q[3];
    PixelBox box;
    float reciprocal = 0.0f;
    float z[3];
    float cw[3];
    BaryWeights w;
    int x;
    int y;
    int k;
    const int pixels =
        setUpRewrapTriangle(numTriangles, faceCulling, triangleIndices, screenVerts, vertexVisible, viewZVerts,
                            clipWVerts, dstWidth, dstHeight, index, q, &box, &reciprocal, z, cw);
    for (k = VK_LOCAL_ID0; k < pixels; k += VK_LOCAL_SIZE0)
        if (rewrapFragment(k, box, q, reciprocal, &x, &y, &w)) {
            BaryWeights s;
            const unsigned int key = rewrapFragmentKey(w, z, cw, &s);
            VK_ATOMIC_MAX(&depthBuffer[y * dstWidth + x], key);
        }
}

VK_KERNEL UVRewrapColorPass(int dstWidth, int dstHeight, int uvWidth, int uvHeight, int numTriangles, int faceCulling,
                            const VK_GLOBAL Vertex* vertices, const VK_GLOBAL int* triangleIndices,
                            const VK_GLOBAL float4* uvTexture, VK_GLOBAL float4* dstImage,
                            const VK_GLOBAL float2* screenVerts, const VK_GLOBAL float* viewZVerts,
                            const VK_GLOBAL float* clipWVerts, const VK_GLOBAL int* vertexVisible,
                            const VK_GLOBAL unsigned int* depthBuffer)
{
    int index[3];
    Float2 q[3];
    PixelBox box;
    float reciprocal = 0.0f;
    float z[3];
    float cw[3];
    BaryWeights w;
    int x;
    int y;
    int k;
    const int pixels =
        setUpRewrapTriangle(numTriangles, faceCulling, triangleIndices, screenVerts, vertexVisible, viewZVerts,
                            clipWVerts, dstWidth, dstHeight, index, q, &box, &reciprocal, z, cw);
    for (k = VK_LOCAL_ID0; k < pixels; k += VK_LOCAL_SIZE0) {
        BaryWeights s;
        if (!rewrapFragment(k, box, q, reciprocal, &x, &y, &w))
            continue;
        /* Only the fragment that won the depth pass (completed before this pass on the in-order queue). */
        if (rewrapFragmentKey(w, z, cw, &s) != depthBuffer[y * dstWidth + x])
            continue;
        {
            /* Inside the triangle the texture weights are the surface weights. */
            const BaryWeights tw = barycentricInside(w, 0.0f) ? s : textureWeights(w, cw[0], cw[1], cw[2]);
            const Float2 uv = surfaceTexCoord(tw, makeFloat2(vertices[index[0]].u, vertices[index[0]].v),
                                              makeFloat2(vertices[index[1]].u, vertices[index[1]].v),
                                              makeFloat2(vertices[index[2]].u, vertices[index[2]].v));
            float4 colour = bilinearSample(uvTexture, uvWidth, uvHeight, uv.x, uv.y);
            colour.w = 1.0f;
            dstImage[y * dstWidth + x] = colour;
        }
    }
}

VELMAR_FN float clampColour(float c)
{
    return c < 0.0f ? 0.0f : (c > 1e6f ? 1e6f : c);
}

VK_KERNEL UVUnwrapKernel(int dstWidth, int dstHeight, int srcWidth, int srcHeight, int numTriangles, int faceCulling,
                         const VK_GLOBAL Vertex* vertices, const VK_GLOBAL int* triangleIndices,
                         const VK_GLOBAL float4* srcImage, VK_GLOBAL float4* dstImage,
                         const VK_GLOBAL float2* srcCoords, const VK_GLOBAL int* vertexVisible,
                         const VK_GLOBAL float* clipWVerts)
{
    int index[3];
    Float2 s[3];
    Float2 c[3];
    PixelBox box;
    float w[3];
    float d;
    float reciprocal;
    int k;
    int x;
    int y;
    if (!setUpTriangle(VK_GLOBAL_ID0, numTriangles, faceCulling, triangleIndices, srcCoords, vertexVisible, index, s))
        return;
    for (k = 0; k < 3; ++k) {
        c[k] = makeFloat2(vertices[index[k]].u * (float)dstWidth, vertices[index[k]].v * (float)dstHeight);
        w[k] = clipWVerts[index[k]];
    }
    box = outwardBoundingBox(c[0], c[1], c[2], dstWidth, dstHeight);
    d = barycentricDenominator(c[0], c[1], c[2]);
    if (isDegenerateDenominator(d))
        return;
    reciprocal = 1.0f / d;
    for (y = box.y0; y <= box.y1; ++y)
        for (x = box.x0; x <= box.x1; ++x) {
            const BaryWeights b =
                barycentricWeightsReciprocal(c[0], c[1], c[2], reciprocal, (float)x + 0.5f, (float)y + 0.5f);
            if (barycentricInside(b, 0.0f)) {
                /* UV weights are the surface point's; where it lands on screen is not linear in them. */
                const Float2 seen = projectSurfacePoint(b, s[0], s[1], s[2], w[0], w[1], w[2]);
                const float srcU = seen.x;
                const float srcV = seen.y;
                if (srcU >= 0.0f && srcU <= 1.0f && srcV >= 0.0f && srcV <= 1.0f) {
                    const float4 t = bicubicSample(srcImage, srcWidth, srcHeight, srcU, 1.0f - srcV);
                    dstImage[y * dstWidth + x] = VK_FLOAT4(clampColour(t.x), clampColour(t.y), clampColour(t.z), 1.0f);
                }
            }
        }
}

/* DDA line in green, end points included; points outside the image are skipped. An end point far off
   the image (a vertex just in front of the camera plane) is first cut to a box around the image, which
   bounds the walk and keeps the step count a defined int; closer in, the points are those of the
   unclipped walk. */
VELMAR_FN void drawLine(float2 p0, float2 p1, VK_GLOBAL float4* image, int width, int height)
{
    Float2 a = makeFloat2(p0.x, p0.y);
    Float2 b = makeFloat2(p1.x, p1.y);
    float dx;
    float dy;
    float steps;
    float xInc;
    float yInc;
    float x;
    float y;
    int n;
    int i;
    if (!clipSegmentToBox(&a, &b, -4.0f, -4.0f, (float)width + 4.0f, (float)height + 4.0f, VELMAR_FAR_SCREEN))
        return;
    dx = b.x - a.x;
    dy = b.y - a.y;
    steps = VELMAR_FABSF(dx) > VELMAR_FABSF(dy) ? VELMAR_FABSF(dx) : VELMAR_FABSF(dy);
    if (!(steps >= 1.0f))
        return;
    xInc = dx / steps;
    yInc = dy / steps;
    x = a.x;
    y = a.y;
    n = (int)steps;
    for (i = 0; i <= n; ++i) {
        const int ix = (int)x;
        const int iy = (int)y;
        if (ix >= 0 && ix < width && iy >= 0 && iy < height)
            image[iy * width + ix] = VK_FLOAT4(0.0f, 1.0f, 0.0f, 1.0f);
        x += xInc;
        y += yInc;
    }
}

VK_KERNEL WireframeKernel(int dstWidth, int dstHeight, int numTriangles, int faceCulling,
                          const VK_GLOBAL int* triangleIndices, const VK_GLOBAL float2* screenVerts,
                          const VK_GLOBAL int* vertexVisible, VK_GLOBAL float4* dstImage)
{
    int index[3];
    Float2 q[3];
    if (!setUpTriangle(VK_GLOBAL_ID0, numTriangles, faceCulling, triangleIndices, screenVerts, vertexVisible, index, q))
        return;
    drawLine(screenVerts[index[0]], screenVerts[index[1]], dstImage, dstWidth, dstHeight);
    drawLine(screenVerts[index[1]], screenVerts[index[2]], dstImage, dstWidth, dstHeight);
    drawLine(screenVerts[index[2]], screenVerts[index[0]], dstImage, dstWidth, dstHeight);
}
