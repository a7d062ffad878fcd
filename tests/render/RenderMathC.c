/* The shared arithmetic compiled as C: a C++-only construct in the header fails this file's build.
   The functions hand a few results to the C++ tests, which compare them with the C++ build's. */
#include "math/RenderMath.h"

#include "RenderMathC.h"

unsigned int renderMathCSortableKey(float f)
{
    return floatToSortableU32(f);
}

float renderMathCCubicWeight(float x)
{
    return cubicWeight(x);
}

int renderMathCProjectToPixel(const float view[16], const float projection[16], float x, float y, float z,
                              int width, int height, float* sx, float* sy)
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
