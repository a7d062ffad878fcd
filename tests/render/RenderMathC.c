/* The shared arithmetic compiled as C: a C++-only construct in the header fails this file's build.
   The functions hand a few results to the C++ tests, which compare them with the C++ build's. */
#include "math/RenderMath.h"

#include "RenderMathC.h"

unsigned int renderMathCSortableKey(float f)
{
    return floatToSortableU32(f);
}

int renderMathCClipSegment(float segment[4], const float box[4], float farLimit)
{
    Float2 a = makeFloat2(segment[0], segment[1]);
    Float2 b = makeFloat2(segment[2], segment[3]);
    const int kept = clipSegmentToBox(&a, &b, box[0], box[1], box[2], box[3], farLimit);
    segment[0] = a.x;
    segment[1] = a.y;
    segment[2] = b.x;
    segment[3] = b.y;
    return kept;
}

float renderMathCCubicWeight(float x)
{
    return cubicWeight(x);
}

int renderMathCProjectToPixel(const float view[16], const float projection[16], float x, float y, float z, int width,
                              int height, float* sx, float* sy)
{
    Float4x4 v;
    Float4x4 p;
    Float3 viewPoint;
    Float2 screen;
    int i;
    int visible;
    for (i = 0; i < 16; ++i) {
        v.m[i / 4][i % 4] = view[i];
        p.m[i / 4][i % 4] = projection[i];
    }
    visible = projectVertexToPixel(v, p, makeFloat3(x, y, z), width, height, &viewPoint, &screen);
    *sx = screen.x;
    *sy = screen.y;
    return visible;
}
