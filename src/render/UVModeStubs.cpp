// Placeholder UV Rewrap pass until its renderer exists: the band keeps the background copy.

#include "log/DebugLog.h"
#include "render/CameraProjectionProcessor.h"
#include "render/PixelTypes.h"

template <class T, int nComponents, int max>
void CameraProjectionProcessor<T, nComponents, max>::renderUVRewrap(const OfxRectI&, const Matrix4&, const Matrix4&,
                                                                    int, int, int, int, bool) {
    DebugLog("[OFX] UV Rewrap is not available in this build\n");
}

#define VELMAR_INSTANTIATE_UV(T, N, M)                                                                            \
    template void CameraProjectionProcessor<T, N, M>::renderUVRewrap(const OfxRectI&, const Matrix4&,           \
                                                                     const Matrix4&, int, int, int, int, bool);
VELMAR_FOR_EACH_PIXEL_TYPE(VELMAR_INSTANTIATE_UV)
#undef VELMAR_INSTANTIATE_UV
