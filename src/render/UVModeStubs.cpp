// Placeholder UV passes until the UV Unwrap and UV Rewrap renderers exist: the band keeps the
// background copy. Replace this file with the real passes.

#include "log/DebugLog.h"
#include "render/CameraProjectionProcessor.h"
#include "render/PixelTypes.h"

template <class T, int nComponents, int max>
void CameraProjectionProcessor<T, nComponents, max>::renderUVUnwrap(const OfxRectI&, const Matrix4&, const Matrix4&,
                                                                    int, int, int, int) {
    DebugLog("[OFX] UV Unwrap is not available in this build\n");
}

template <class T, int nComponents, int max>
void CameraProjectionProcessor<T, nComponents, max>::renderUVRewrap(const OfxRectI&, const Matrix4&, const Matrix4&,
                                                                    int, int, int, int, bool) {
    DebugLog("[OFX] UV Rewrap is not available in this build\n");
}

#define VELMAR_INSTANTIATE_UV(T, N, M)                                                                            \
    template void CameraProjectionProcessor<T, N, M>::renderUVUnwrap(const OfxRectI&, const Matrix4&,           \
                                                                     const Matrix4&, int, int, int, int);      \
    template void CameraProjectionProcessor<T, N, M>::renderUVRewrap(const OfxRectI&, const Matrix4&,           \
                                                                     const Matrix4&, int, int, int, int, bool);
VELMAR_FOR_EACH_PIXEL_TYPE(VELMAR_INSTANTIATE_UV)
#undef VELMAR_INSTANTIATE_UV
