// Placeholder UV Unwrap pass until its renderer exists: the band keeps the background copy.
// Replace this file with the real pass.

#include "log/DebugLog.h"
#include "render/CameraProjectionProcessor.h"
#include "render/PixelTypes.h"

template <class T, int nComponents, int max>
void CameraProjectionProcessor<T, nComponents, max>::renderUVUnwrap(const OfxRectI&, const Matrix4&, const Matrix4&,
                                                                    int, int, int, int) {
    DebugLog("[OFX] UV Unwrap is not available in this build\n");
}

#define VELMAR_INSTANTIATE_UV(T, N, M)                                                                            \
    template void CameraProjectionProcessor<T, N, M>::renderUVUnwrap(const OfxRectI&, const Matrix4&,           \
                                                                     const Matrix4&, int, int, int, int);
VELMAR_FOR_EACH_PIXEL_TYPE(VELMAR_INSTANTIATE_UV)
#undef VELMAR_INSTANTIATE_UV
