#pragma once

// The render object's pixel-type template. T is the sample type, nComponents the channel count
// (4 or 1) and max the full-scale sample value. Six instances exist (see PixelTypes.h); they add no
// data, only the renderers. Member definitions live in the sources of each renderer, explicitly
// instantiated for the six pixel types.

#include <cstdint>

#include "render/CameraProjectionBase.h"
#include "scene/SceneTypes.h"

template <class T, int nComponents, int max>
class CameraProjectionProcessor : public CameraProjectionBase {
public:
    explicit CameraProjectionProcessor(OFX::ImageEffect& effect) : CameraProjectionBase(effect) {}

    // GPU roads (defined in the gpu layer): the whole destination in one call on the host's OpenCL queue
    // or CUDA stream. Throw std::runtime_error when the images cannot take this road.
    void processImagesOpenCL() override;
    void processImagesCUDA() override;

    // CPU band renderer: background, camera, then the mode chosen by uvMode.
    void multiThreadProcessImages(OfxRectI window) override;

    // UV Unwrap of one band: the band entry has copied the background and built the camera.
    void renderUVUnwrap(const OfxRectI& window, const Matrix4& view, const Matrix4& projection, int srcWidth,
                        int srcHeight, int dstWidth, int dstHeight);

    // UV Rewrap of one band: clears the band and owns its output.
    void renderUVRewrap(const OfxRectI& window, const Matrix4& view, const Matrix4& projection, int srcWidth,
                        int srcHeight, int dstWidth, int dstHeight, bool showCoverage);

    // A triangle of the rewrap list with its mean view-space z; sorting ascending puts the nearest
    // (largest z) first. The renderer sorts its list in this order by the depth keys of the means,
    // stably, so equal means keep mesh order.
    struct TriangleDepth {
        int triangleIndex;
        float depth;
        TriangleDepth(int index, float z) : triangleIndex(index), depth(z) {}
        bool operator<(const TriangleDepth& other) const { return depth > other.depth; }
    };

    // Order-preserving depth key of a view-space z: a larger key is nearer the camera.
    static std::uint32_t floatToSortableU32(float f);

    // The UV-space texture UV Rewrap uses when no texture is connected: the Source seen through the
    // camera, laid out over a dstWidth x dstHeight texture (dstWidth * dstHeight * nComponents samples).
    void generateInternalUnwrap(const Matrix4& view, const Matrix4& projection, int srcWidth, int srcHeight,
                                int dstWidth, int dstHeight, T* texture);

    // Diagnostic post-pass chosen by transformTest (0 none) over the band's destination pixels.
    void applyEdgeProcessing(const OfxRectI& window, int dstWidth, int dstHeight, T maxValue);
};
