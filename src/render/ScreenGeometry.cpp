/*
 * Face-culling test from the sign of the triangle's doubled signed area.
 */
#include "render/ScreenGeometry.h"

bool shouldRenderTriangle(const Vec2& s0, const Vec2& s1, const Vec2& s2, int faceCulling) {
    const float area = (s1.x - s0.x) * (s2.y - s0.y) - (s2.x - s0.x) * (s1.y - s0.y);
    if (faceCulling == 1)
        return area > 0.0f;
    // A NaN or zero area fails area > 0, so mode 2 keeps it.
    if (faceCulling == 2)
        return !(area > 0.0f);
    return true;
}
