/* The shared arithmetic as the OpenCL program sees it, with a kernel that uses the depth key. */
#include "math/RenderMath.h"

__kernel void depthKeys(__global const float* depth, __global unsigned int* keys)
{
    const size_t i = get_global_id(0);
    keys[i] = floatToSortableU32(depth[i]);
}
