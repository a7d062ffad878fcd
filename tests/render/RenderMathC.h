#ifndef VELMAR_TESTS_RENDER_MATH_C_H
#define VELMAR_TESTS_RENDER_MATH_C_H

/* Entry points of RenderMathC.c, the shared arithmetic built by the C compiler. */
#ifdef __cplusplus
extern "C" {
#endif

unsigned int renderMathCSortableKey(float f);
float renderMathCCubicWeight(float x);
/* clipSegmentToBox on segment (ax, ay, bx, by), box (x0, y0, x1, y1); the segment is updated in place. */
int renderMathCClipSegment(float segment[4], const float box[4], float farLimit);
int renderMathCProjectToPixel(const float view[16], const float projection[16], float x, float y, float z, int width,
                              int height, float* sx, float* sy);

#ifdef __cplusplus
}
#endif

#endif
