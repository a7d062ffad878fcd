#ifndef VELMAR_RENDER_MATH_H
#define VELMAR_RENDER_MATH_H

/* The arithmetic that the CPU modes and the GPU kernels share: vertex to screen, the signed-area
   culling test, the rasteriser's boxes and barycentrics, the cubic and bilinear filters and the depth
   keys. Pure functions of plain values, written in the subset of C that C, C++, CUDA and OpenCL C all
   compile (no templates, references, overloads, bool or std), so the CPU tests also check the
   arithmetic the kernels run. Single precision throughout, in the operation order the renderers rely
   on for bit-identical results. */

/* OpenCL C compilers define __OPENCL_C_VERSION__ (1.2 on); __OPENCL_VERSION__ is the device's and is
   not defined by a compiler without a device target. */
#if defined(__OPENCL_C_VERSION__) || defined(__OPENCL_VERSION__)
#define VELMAR_OPENCL_C 1
#endif

#if defined(VELMAR_OPENCL_C)
#define VELMAR_FN static inline
#define VELMAR_FABSF fabs
#define VELMAR_FLOORF floor
#define VELMAR_CEILF ceil
#define VELMAR_ISFINITE isfinite
#else
#include <math.h>
#include <string.h>
#if defined(__CUDACC__)
#define VELMAR_FN static inline __host__ __device__
#else
#define VELMAR_FN static inline
#endif
#define VELMAR_FABSF fabsf
#define VELMAR_FLOORF floorf
#define VELMAR_CEILF ceilf
#define VELMAR_ISFINITE isfinite
#endif

typedef struct Float2 {
    float x, y;
} Float2;

typedef struct Float3 {
    float x, y, z;
} Float3;

typedef struct Float4 {
    float x, y, z, w;
} Float4;

/* Row-major 4x4, row-vector convention (p' = p * m, row 3 the translation): the memory layout of the
   scene's Matrix4 and of the sixteen floats a GPU launcher receives. */
typedef struct Float4x4 {
    float m[4][4];
} Float4x4;

/* Inclusive pixel rectangle; empty when x0 > x1 or y0 > y1. */
typedef struct PixelBox {
    int x0, y0, x1, y1;
} PixelBox;

typedef struct BaryWeights {
    float w0, w1, w2;
} BaryWeights;

/* Where a hidden vertex is parked on screen (at or behind the camera plane, or not finite). */
#define VELMAR_HIDDEN_SCREEN (-9999.0f)
/* Below this |denominator| a triangle has no usable barycentrics and is not drawn. */
#define VELMAR_DEGENERATE_DENOMINATOR 1e-4f
/* Inside tolerance of the UV Rewrap rasteriser: pixel centres this close outside an edge count. */
#define BARY_EPS (-0.005f)

VELMAR_FN Float2 makeFloat2(float x, float y)
{
    Float2 r;
    r.x = x;
    r.y = y;
    return r;
}

VELMAR_FN Float3 makeFloat3(float x, float y, float z)
{
    Float3 r;
    r.x = x;
    r.y = y;
    r.z = z;
    return r;
}

/* ---- Projection ---------------------------------------------------------------------------- */

/* (p, 1) * m, without the divide. */
VELMAR_FN Float4 transformPoint4(Float4x4 m, Float3 p)
{
    Float4 r;
    r.x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    r.y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    r.z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
    r.w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
    return r;
}

/* (p, 1) * m with the perspective divide when |w| > 1e-7; undivided otherwise. */
VELMAR_FN Float3 transformPointDivided(Float4x4 m, Float3 p)
{
    const Float4 c = transformPoint4(m, p);
    if (VELMAR_FABSF(c.w) > 1e-7f)
        return makeFloat3(c.x / c.w, c.y / c.w, c.z / c.w);
    return makeFloat3(c.x, c.y, c.z);
}

/* Normalised device x and y of a view-space point: clip x and y over clip w when |w| > 1e-7. */
VELMAR_FN Float2 viewToNdc(Float4x4 projection, Float3 view)
{
    const Float4 c = transformPoint4(projection, view);
    if (VELMAR_FABSF(c.w) > 1e-7f)
        return makeFloat2(c.x / c.w, c.y / c.w);
    return makeFloat2(c.x, c.y);
}

/* The camera looks down -z: a view-space point at or behind its plane (z >= 0) is not drawn. */
VELMAR_FN int isBehindCamera(Float3 view)
{
    return view.z >= 0.0f;
}

/* Every corner of a triangle in front of the camera plane (view z < 0; a NaN depth is not). Screen
   weights made perspective-correct divide by each corner's clip w, which is meaningless at or behind
   that plane, so a pass that works from screen weights draws only such triangles. */
VELMAR_FN int cornersInFrontOfCamera(float z0, float z1, float z2)
{
    return z0 < 0.0f && z1 < 0.0f && z2 < 0.0f;
}

VELMAR_FN int isFiniteNdc(Float2 ndc)
{
    return VELMAR_ISFINITE(ndc.x) && VELMAR_ISFINITE(ndc.y);
}

/* Output pixels with y up: ndc (-1, -1) is the corner of pixel (0, 0). */
VELMAR_FN Float2 ndcToPixelYUp(Float2 ndc, int width, int height)
{
    return makeFloat2((ndc.x + 1.0f) * 0.5f * (float)width, (ndc.y + 1.0f) * 0.5f * (float)height);
}

/* The unit square of the view with y down: (0, 0) top-left, (1, 1) bottom-right. */
VELMAR_FN Float2 ndcToUnitYDown(Float2 ndc)
{
    return makeFloat2((ndc.x + 1.0f) * 0.5f, 1.0f - (ndc.y + 1.0f) * 0.5f);
}

/* A world point through view and projection to output pixels (y up). Writes the view-space point and
   the screen position, (-9999, -9999) when hidden; returns 1 when the vertex is visible: in front of
   the camera and with a finite projection. */
VELMAR_FN int projectVertexToPixel(Float4x4 view, Float4x4 projection, Float3 world, int width, int height,
                                   Float3* viewOut, Float2* screenOut)
{
    const Float3 v = transformPointDivided(view, world);
    *viewOut = v;
    *screenOut = makeFloat2(VELMAR_HIDDEN_SCREEN, VELMAR_HIDDEN_SCREEN);
    if (isBehindCamera(v))
        return 0;
    const Float2 ndc = viewToNdc(projection, v);
    if (!isFiniteNdc(ndc))
        return 0;
    *screenOut = ndcToPixelYUp(ndc, width, height);
    return 1;
}

/* Film offsets (mm) shift the projection by offset / focal length in units of each axis' focal term:
   a film back moved by o mm moves the image by o / focalLength * P[axis][axis] in ndc. Both axes take
   the same form (pinhole geometry); nothing moves unless the focal length is positive. */
VELMAR_FN Float4x4 applyFilmOffsets(Float4x4 projection, float offsetH, float offsetV, float focalLength)
{
    if (focalLength > 0.0f) {
        projection.m[2][0] += offsetH / focalLength * projection.m[0][0];
        projection.m[2][1] += offsetV / focalLength * projection.m[1][1];
    }
    return projection;
}

/* ---- Triangles ----------------------------------------------------------------------------- */

/* Twice the signed area of (s0, s1, s2); positive when counter-clockwise in a y-up frame. */
VELMAR_FN float signedArea(Float2 s0, Float2 s1, Float2 s2)
{
    return (s1.x - s0.x) * (s2.y - s0.y) - (s2.x - s0.x) * (s1.y - s0.y);
}

/* Face culling on the signed area a: 1 keeps a > 0, 2 keeps the rest (a <= 0 and NaN), other values
   keep every triangle. */
VELMAR_FN int faceCullingKeeps(float area, int faceCulling)
{
    if (faceCulling == 1)
        return area > 0.0f;
    if (faceCulling == 2)
        return !(area > 0.0f);
    return 1;
}

VELMAR_FN int shouldRenderTriangle(Float2 s0, Float2 s1, Float2 s2, int faceCulling)
{
    return faceCullingKeeps(signedArea(s0, s1, s2), faceCulling);
}

/* A coordinate truncated toward zero as (int) would, with values beyond [lo - 1, hi + 1] (and NaN, to
   lo - 1) pinned first so the conversion is always defined; after clamping to [lo, hi] the result is
   what the plain conversion gives wherever that one is defined. */
VELMAR_FN int truncateToIntPinned(float value, int lo, int hi)
{
    const float below = (float)lo - 1.0f;
    const float above = (float)hi + 1.0f;
    if (!(value >= below))
        return lo - 1;
    if (value > above)
        return hi + 1;
    return (int)value;
}

VELMAR_FN int maxInt(int a, int b)
{
    return a > b ? a : b;
}

VELMAR_FN int minInt(int a, int b)
{
    return a < b ? a : b;
}

VELMAR_FN float min3f(float a, float b, float c)
{
    const float ab = a < b ? a : b;
    return ab < c ? ab : c;
}

VELMAR_FN float max3f(float a, float b, float c)
{
    const float ab = a > b ? a : b;
    return ab > c ? ab : c;
}

/* The UV-space box of the UV passes: the corners' smallest and largest coordinates, each truncated
   toward zero, clipped to [xLo, xHi] x [yLo, yHi] (inclusive). A NaN maximum gives an empty box. */
VELMAR_FN PixelBox truncatedBoundingBox(Float2 c0, Float2 c1, Float2 c2, int xLo, int yLo, int xHi, int yHi)
{
    PixelBox b;
    b.x0 = maxInt(truncateToIntPinned(min3f(c0.x, c1.x, c2.x), xLo, xHi), xLo);
    b.x1 = minInt(truncateToIntPinned(max3f(c0.x, c1.x, c2.x), xLo, xHi), xHi);
    b.y0 = maxInt(truncateToIntPinned(min3f(c0.y, c1.y, c2.y), yLo, yHi), yLo);
    b.y1 = minInt(truncateToIntPinned(max3f(c0.y, c1.y, c2.y), yLo, yHi), yHi);
    return b;
}

/* truncateToIntPinned(floorf(value), lo, hi) and truncateToIntPinned(ceilf(value), lo, hi) without
   the library calls (for |lo| and |hi| below 2^24): the same values are pinned, the rest rounded by
   truncation and a step where truncation went the wrong way. */
VELMAR_FN int floorToIntPinned(float value, int lo, int hi)
{
    int i;
    if (!(value >= (float)lo - 1.0f))
        return lo - 1;
    if (value >= (float)hi + 2.0f)
        return hi + 1;
    i = (int)value;
    return (float)i > value ? i - 1 : i;
}

VELMAR_FN int ceilToIntPinned(float value, int lo, int hi)
{
    int i;
    if (!(value > (float)lo - 2.0f))
        return lo - 1;
    if (value > (float)hi + 1.0f)
        return hi + 1;
    i = (int)value;
    return (float)i < value ? i + 1 : i;
}

/* The screen-space box of the depth-tested passes: smallest coordinates rounded down, largest rounded
   up, clipped to [0, width - 1] x [0, height - 1]. (Truncating the minimum instead gives the same box,
   since the low edge is 0.) */
VELMAR_FN PixelBox outwardBoundingBox(Float2 c0, Float2 c1, Float2 c2, int width, int height)
{
    PixelBox b;
    b.x0 = maxInt(floorToIntPinned(min3f(c0.x, c1.x, c2.x), 0, width - 1), 0);
    b.x1 = minInt(ceilToIntPinned(max3f(c0.x, c1.x, c2.x), 0, width - 1), width - 1);
    b.y0 = maxInt(floorToIntPinned(min3f(c0.y, c1.y, c2.y), 0, height - 1), 0);
    b.y1 = minInt(ceilToIntPinned(max3f(c0.y, c1.y, c2.y), 0, height - 1), height - 1);
    return b;
}

/* Screen positions this far out (pixels) come from vertices just in front of the camera plane. */
#define VELMAR_FAR_SCREEN 1048576.0f

/* A segment with an end point farther than farLimit from the origin on either axis is cut to the box
   [x0, x1] x [y0, y1] (Liang-Barsky) and the cut points are pinned inside it, so a walk along it stays
   short and its coordinates convert to int; nearer segments are left exactly as they are. Returns 0
   when no part of the segment lies in the box or an end point is not finite. */
VELMAR_FN int clipSegmentToBox(Float2* a, Float2* b, float x0, float y0, float x1, float y1, float farLimit)
{
    float t0 = 0.0f;
    float t1 = 1.0f;
    float p[4];
    float q[4];
    float dx;
    float dy;
    int i;
    if (!(VELMAR_ISFINITE(a->x) && VELMAR_ISFINITE(a->y) && VELMAR_ISFINITE(b->x) && VELMAR_ISFINITE(b->y)))
        return 0;
    if (VELMAR_FABSF(a->x) < farLimit && VELMAR_FABSF(a->y) < farLimit && VELMAR_FABSF(b->x) < farLimit &&
        VELMAR_FABSF(b->y) < farLimit)
        return 1;
    dx = b->x - a->x;
    dy = b->y - a->y;
    p[0] = -dx;
    p[1] = dx;
    p[2] = -dy;
    p[3] = dy;
    q[0] = a->x - x0;
    q[1] = x1 - a->x;
    q[2] = a->y - y0;
    q[3] = y1 - a->y;
    for (i = 0; i < 4; ++i) {
        if (p[i] == 0.0f) {
            if (q[i] < 0.0f)
                return 0;
            continue;
        }
        if (p[i] < 0.0f)
            t0 = max3f(t0, q[i] / p[i], t0);
        else
            t1 = min3f(t1, q[i] / p[i], t1);
        if (t0 > t1)
            return 0;
    }
    {
        const Float2 from = *a;
        a->x = min3f(max3f(from.x + t0 * dx, x0, x0), x1, x1);
        a->y = min3f(max3f(from.y + t0 * dy, y0, y0), y1, y1);
        b->x = min3f(max3f(from.x + t1 * dx, x0, x0), x1, x1);
        b->y = min3f(max3f(from.y + t1 * dy, y0, y0), y1, y1);
    }
    return 1;
}

/* Denominator of the barycentric solve over corners c0, c1, c2 (twice the signed area, y-down sense). */
VELMAR_FN float barycentricDenominator(Float2 c0, Float2 c1, Float2 c2)
{
    return (c0.y - c2.y) * (c2.x - c1.x) + (c0.x - c2.x) * (c1.y - c2.y);
}

/* |d| < 1e-4: the triangle has no usable barycentrics and draws nothing. NaN is not degenerate here;
   its weights fail every inside test instead. */
VELMAR_FN int isDegenerateDenominator(float d)
{
    return VELMAR_FABSF(d) < VELMAR_DEGENERATE_DENOMINATOR;
}

/* Weights of point (px, py), divided by d (the UV Unwrap and internal unwrap form). */
VELMAR_FN BaryWeights barycentricWeights(Float2 c0, Float2 c1, Float2 c2, float d, float px, float py)
{
    BaryWeights w;
    w.w0 = ((c2.x - c1.x) * (py - c2.y) + (c1.y - c2.y) * (px - c2.x)) / d;
    w.w1 = ((c2.y - c0.y) * (px - c2.x) + (c0.x - c2.x) * (py - c2.y)) / d;
    w.w2 = 1.0f - w.w0 - w.w1;
    return w;
}

/* The same weights as products with r = 1 / d (the UV Rewrap and GPU form; may differ from the
   divided form in the last bit). */
VELMAR_FN BaryWeights barycentricWeightsReciprocal(Float2 c0, Float2 c1, Float2 c2, float r, float px, float py)
{
    BaryWeights w;
    w.w0 = ((c1.y - c2.y) * (px - c2.x) + (c2.x - c1.x) * (py - c2.y)) * r;
    w.w1 = ((c2.y - c0.y) * (px - c2.x) + (c0.x - c2.x) * (py - c2.y)) * r;
    w.w2 = 1.0f - w.w0 - w.w1;
    return w;
}

/* Every weight at or above minWeight (0 for the UV passes' exact test, BARY_EPS for UV Rewrap);
   NaN fails. */
VELMAR_FN int barycentricInside(BaryWeights w, float minWeight)
{
    return w.w0 >= minWeight && w.w1 >= minWeight && w.w2 >= minWeight;
}

/* Screen-space weights of a pixel turned into the weights of the surface point it sees: a surface
   attribute (depth, texture coordinate) is linear across the triangle in 3D, not on screen, so each
   screen weight is divided by its corner's clip w and the three renormalised. w0, w1, w2 are the
   corners' clip w (-view z in perspective, so dividing by view z gives the same weights; 1 in
   orthographic, where this is plain screen interpolation). */
VELMAR_FN BaryWeights perspectiveCorrectWeights(BaryWeights w, float w0, float w1, float w2)
{
    BaryWeights r;
    const float a = w.w0 / w0;
    const float b = w.w1 / w1;
    const float c = w.w2 / w2;
    const float s = a + b + c;
    r.w0 = a / s;
    r.w1 = b / s;
    r.w2 = c / s;
    return r;
}

/* Screen weights moved onto the triangle: a pixel centre in the tolerance strip outside an edge (a
   weight below 0) takes the point of the triangle with the negative weights set to 0 and the others
   renormalised. Weights inside the triangle come back unchanged. Without this, the perspective
   division of a strip pixel can leave the triangle altogether: next to a corner close to the camera
   plane the weighted sum of 1 / w changes sign just outside the edge, and the depth lands in front of
   the camera. */
VELMAR_FN BaryWeights clampWeightsToTriangle(BaryWeights w)
{
    BaryWeights r;
    float s;
    if (w.w0 >= 0.0f && w.w1 >= 0.0f && w.w2 >= 0.0f)
        return w;
    r.w0 = w.w0 > 0.0f ? w.w0 : 0.0f;
    r.w1 = w.w1 > 0.0f ? w.w1 : 0.0f;
    r.w2 = w.w2 > 0.0f ? w.w2 : 0.0f;
    s = r.w0 + r.w1 + r.w2;
    r.w0 /= s;
    r.w1 /= s;
    r.w2 /= s;
    return r;
}

/* The weights of the surface point whose depth a pixel centre takes, from its screen weights and the
   corners' clip w: moved onto the triangle, then perspective-correct. A pixel in the tolerance strip
   thus never lies nearer than the triangle's own nearest point. */
VELMAR_FN BaryWeights surfaceWeights(BaryWeights screen, float w0, float w1, float w2)
{
    return perspectiveCorrectWeights(clampWeightsToTriangle(screen), w0, w1, w2);
}

/* The weights whose texture coordinate a pixel centre takes: inside the triangle the surface point's;
   in the tolerance strip the triangle's plane continued past the edge, perspective-correct, as long as
   that continuation lies in front of the camera (the sum of weight / clip w stays positive), so a strip
   pixel over a neighbouring triangle of the same surface samples what the neighbour samples there.
   Past the plane's horizon the continuation means nothing and the clamped point stands in. */
VELMAR_FN BaryWeights textureWeights(BaryWeights screen, float w0, float w1, float w2)
{
    const float s = screen.w0 / w0 + screen.w1 / w1 + screen.w2 / w2;
    if (!(s > 0.0f))
        return surfaceWeights(screen, w0, w1, w2);
    return perspectiveCorrectWeights(screen, w0, w1, w2);
}

/* View-space depth of the surface point with surface weights s over corner depths z0, z1, z2. */
VELMAR_FN float surfaceDepth(BaryWeights s, float z0, float z1, float z2)
{
    return s.w0 * z0 + s.w1 * z1 + s.w2 * z2;
}

/* Texture coordinate of the surface point with surface weights s over the corners' coordinates. */
VELMAR_FN Float2 surfaceTexCoord(BaryWeights s, Float2 t0, Float2 t1, Float2 t2)
{
    return makeFloat2(s.w0 * t0.x + s.w1 * t1.x + s.w2 * t2.x, s.w0 * t0.y + s.w1 * t1.y + s.w2 * t2.y);
}

/* The other way round, for a rasteriser that walks the surface (UV space): the screen point of the
   surface point with weights b. The surface point is linear in b, its screen position is not (the
   projection divides by clip w), so each corner's weight is scaled by its clip w and the three
   renormalised; s0, s1, s2 are the corners' projected positions in any affine image of normalised
   device coordinates, w0, w1, w2 their clip w (-view z in perspective, 1 in orthographic, where this is
   plain interpolation). Exact for corners on either side of the camera plane; a point on that plane
   gives a non-finite position, which every range test rejects. */
VELMAR_FN Float2 projectSurfacePoint(BaryWeights b, Float2 s0, Float2 s1, Float2 s2, float w0, float w1, float w2)
{
    const float a0 = b.w0 * w0;
    const float a1 = b.w1 * w1;
    const float a2 = b.w2 * w2;
    const float s = a0 + a1 + a2;
    return makeFloat2((a0 * s0.x + a1 * s1.x + a2 * s2.x) / s, (a0 * s0.y + a1 * s1.y + a2 * s2.y) / s);
}

/* ---- Filters ------------------------------------------------------------------------------- */

/* Keys' cubic convolution kernel with a = -0.5 (Catmull-Rom). */
VELMAR_FN float cubicWeight(float x)
{
    const float t = VELMAR_FABSF(x);
    if (t < 1.0f)
        return 1.5f * t * t * t - 2.5f * t * t + 1.0f;
    if (t < 2.0f)
        return -0.5f * t * t * t + 2.5f * t * t - 4.0f * t + 2.0f;
    return 0.0f;
}

/* The 4 x 4 tap weights weights[row][column] for rows iy - 1 .. iy + 2 and columns ix - 1 .. ix + 2 at
   fractional position (fx, fy), normalised to sum 1 (which only removes rounding). */
VELMAR_FN void computeCubicWeights(float weights[4][4], float fx, float fy)
{
    float wx[4];
    float wy[4];
    float sum = 0.0f;
    int i;
    int j;
    for (i = 0; i < 4; ++i) {
        wx[i] = cubicWeight((float)(i - 1) - fx);
        wy[i] = cubicWeight((float)(i - 1) - fy);
    }
    for (j = 0; j < 4; ++j)
        for (i = 0; i < 4; ++i) {
            weights[j][i] = wy[j] * wx[i];
            sum += weights[j][i];
        }
    if (sum > 0.0f) {
        const float inv = 1.0f / sum;
        for (j = 0; j < 4; ++j)
            for (i = 0; i < 4; ++i)
                weights[j][i] *= inv;
    }
}

/* The four texels and weights of a bilinear sample at texture coordinate (u, v) of a width x height
   texture: position (width - 1) * u, (height - 1) * v; fractions taken before the taps are clamped to
   the edge texels. */
typedef struct BilinearTaps {
    int x0, y0, x1, y1;
    float ax, ay;
} BilinearTaps;

/* Beyond 2^24 every float is a whole number, so pinning there changes no fraction and keeps the
   conversion to int defined for any texture coordinate (NaN reads the first texel). */
VELMAR_FN float pinToIntRange(float value)
{
    if (!(value > -16777216.0f))
        return -16777216.0f;
    if (value > 16777216.0f)
        return 16777216.0f;
    return value;
}

VELMAR_FN int clampInt(int value, int lo, int hi)
{
    return value < lo ? lo : (value > hi ? hi : value);
}

/* floor(value) as an int for |value| <= 2^24 (where every float converts exactly), without the
   library call: truncation, one down where it went up. */
VELMAR_FN int floorPinnedToInt(float value)
{
    const int i = (int)value;
    return (float)i > value ? i - 1 : i;
}

VELMAR_FN BilinearTaps bilinearTaps(float u, float v, int width, int height)
{
    BilinearTaps t;
    const float fx = pinToIntRange((float)(width - 1) * u);
    const float fy = pinToIntRange((float)(height - 1) * v);
    const int x0 = floorPinnedToInt(fx);
    const int y0 = floorPinnedToInt(fy);
    t.ax = fx - (float)x0;
    t.ay = fy - (float)y0;
    t.x0 = clampInt(x0, 0, width - 1);
    t.x1 = clampInt(x0 + 1, 0, width - 1);
    t.y0 = clampInt(y0, 0, height - 1);
    t.y1 = clampInt(y0 + 1, 0, height - 1);
    return t;
}

/* One channel of the sample from its four texel values: (x0, y0), (x1, y0), (x0, y1), (x1, y1). */
VELMAR_FN float bilinearBlend(BilinearTaps t, float t00, float t10, float t01, float t11)
{
    return (1.0f - t.ax) * (1.0f - t.ay) * t00 + t.ax * (1.0f - t.ay) * t10 + (1.0f - t.ax) * t.ay * t01 +
           t.ax * t.ay * t11;
}

/* ---- Depth keys ---------------------------------------------------------------------------- */

/* Order-preserving unsigned key of a float: negative values have all 32 bits inverted, others only the
   sign bit, so unsigned order is numeric order (-0 just below +0). For view-space z (negative in front)
   a larger key is nearer the camera. */
VELMAR_FN unsigned int floatToSortableU32(float f)
{
    unsigned int bits;
#if defined(VELMAR_OPENCL_C)
    bits = as_uint(f);
#else
    memcpy(&bits, &f, sizeof bits);
#endif
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

/* The kernels' name for the same key. */
VELMAR_FN unsigned int floatToSortable(float f)
{
    return floatToSortableU32(f);
}

/* The empty depth of the CPU buffers: floatToSortableU32(-1e10). */
#define VELMAR_EMPTY_DEPTH_KEY 0x2FEAFD06u

#endif
