// CPU band entry of every pixel type: logs, background copy, camera set-up and mode dispatch.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "log/DebugLog.h"
#include "log/Timing.h"
#include "render/BandCamera.h"
#include "render/BandShare.h"
#include "render/CameraProjectionProcessor.h"
#include "render/DebugMarkers.h"
#include "render/EdgeCanvas.h"
#include "render/ImageAccess.h"
#include "render/PixelTypes.h"
#include "render/PixelTraits.h"
#include "render/UVModes.h"
#include "render/Wireframe.h"

// Handles one window of rows for any pixel type. In order it checks the images, passes the source
// through when projection is off, copies the background, builds the camera, then draws at most one
// mode.
template <class T, int nComponents, int max>
void CameraProjectionProcessor<T, nComponents, max>::multiThreadProcessImages(OfxRectI window)
{
    const std::int64_t start = steadyNowNs();
    DebugLog("[OFX] === multiThreadProcessImages called ===\n");
    DebugLog("[OFX] Window: (%d,%d) to (%d,%d)\n", window.x1, window.y1, window.x2, window.y2);
    DebugLog("[OFX] Processing with nComponents=%d, max=%d\n", nComponents, max);

    if (srcImg == nullptr) {
        DebugLog("[OFX] ERROR: No source image!\n");
        return;
    }
    OFX::Image* dst = destinationImage();
    if (dst == nullptr) {
        DebugLog("[OFX] ERROR: No destination image!\n");
        return;
    }
    const BandImages<T, nComponents> images(srcImg, dst);
    // A destination whose pixel format differs from T and nComponents ends the band with nothing
    // written.
    if (!images.destinationMatches()) {
        DebugLog("[OFX] ERROR: Output pixel format differs from the renderer's; nothing written\n");
        return;
    }
    // A mismatched source does not stop the band; per the log, its rows come out black.
    if (!images.sourceMatches())
        DebugLog("[OFX] ERROR: Source pixel format differs from the output; using black\n");

    DebugLog("[OFX] Projection enabled: %s\n", projectionEnabled ? "true" : "false");
    // With projection off, the band is a plain row copy that checks for an abort before each row
    // and builds no camera.
    if (!projectionEnabled) {
        DebugLog("[OFX] Copying source to destination (projection disabled)\n");
        for (int y = window.y1; y < window.y2; ++y) {
            if (abortRequested())
                return;
            images.copyRow(y, window.x1, window.x2);
        }
        return;
    }

    // The frames, not the window or a tile's bounds: every window shows the pixels of the whole frame.
    const OutputSize source = frameSizeFor(sourceFrame, srcImg->getBounds());
    const int srcWidth = source.width;
    const int srcHeight = source.height;
    const OutputSize out = frameSizeFor(outputFrame, dst->getBounds());
    const int W = out.width;
    const int H = out.height;
    // For example, a 1920 by 1080 output frame gives an aspect of about 1.778, the same for every
    // band.
    const float aspect = float(W) / float(H);

    const size_t n = mesh.vertices.size();
    const size_t t = mesh.triangles.size();
    // UV Rewrap writes every pixel of the band itself, so the Source is not copied under it.
    const bool rewrapOwnsBand = uvMode == kUVModeRewrap && mesh.isLoaded && n > 0;
    const std::int64_t copyStart = steadyNowNs();
    // Under UV Rewrap the loop condition is false from the start, so no row is copied.
    for (int y = window.y1; y < window.y2 && !rewrapOwnsBand; ++y) {
        // An abort only ends the copy; the mode is still drawn over what is there.
        if (abortRequested())
            break;
        images.copyRow(y, window.x1, window.x2);
    }
    DebugLog("[BENCH] Image copy: %lld ms\n", wholeMsSince(copyStart));

    // The camera is built for the output frame's size, not the window's, so every band projects
    // identically.
    const Matrix4 view = buildBandViewMatrix(*this);
    const Matrix4 projection = buildBandProjectionMatrix(*this, W, H, aspect);

    // Unwrap and Rewrap need vertices only, while the wireframe also needs triangles. Both of
    // these branches return before the total-time log line.
    if (uvMode == kUVModeUnwrap && mesh.isLoaded && n > 0) {
        renderUVUnwrap(window, view, projection, srcWidth, srcHeight, W, H);
        return;
    }
    if (rewrapOwnsBand) {
        DebugLog("[OFX] === UV REWRAP MODE ===\n");
        renderUVRewrap(window, view, projection, srcWidth, srcHeight, W, H, false);
        return;
    }
    if (uvMode == kUVModeWireframe && mesh.isLoaded && n > 0 && t > 0) {
        const PixelBand band{window.x1, window.y1, window.x2, window.y2};
        WireframeInputs inputs{*this, band, W, H, view, projection};
        // Inside a multiThread call whose render window holds this band, the scene is shared and
        // built once over the render window's rows by all bands; otherwise it is built locally for
        // this band's rows.
        BandScene<WireframeScene> shared(*this, window, &BandShare::wireframe, &BandShare::wireframeBuild);
        buildWireframeScene(inputs, shared.rowsFrom(), shared.rowsTo(), shared.scene(), shared.run());
        // Edges are written only where the band lies in the destination (all of it through process()),
        // so the walk needs no per-pixel bounds test.
        const OfxRectI& bounds = images.dstBounds();
        // Clips the band to the destination. For example, band x 0 to 2000 against bounds 0 to
        // 1920 gives 0 to 1920.
        const PixelBand drawBand{std::max(band.x1, bounds.x1), std::max(band.y1, bounds.y1),
                                 std::min(band.x2, bounds.x2), std::min(band.y2, bounds.y2)};
        renderWireframe(inputs, shared.scene(), drawBand, EdgeCanvas<T, nComponents, max>(images));
        // The markers are checked pixel by pixel instead: dstPixel yields null where there is
        // nothing to write, and those points are skipped.
        drawDebugMarkers(debugMarkerMode, isOrvane, band, W, H, view, projection,
                         [&](int x, int y, float r, float g, float b) {
                             if (T* pixel = images.dstPixel(x, y))
                                 PixelTraits<T, nComponents, max>::writeColour(pixel, r, g, b);
                         });
    } else {
        // Also reached when UV Mode is Unwrap or Rewrap but no mesh is loaded; the source copy is
        // then all the band shows.
        DebugLog("[OFX] No mesh loaded or mesh has no vertices\n");
    }
    DebugLog("[BENCH] === TOTAL RENDER TIME: %lld ms ===\n", wholeMsSince(start));
}

// Instantiates the band entry for each pixel type that VELMAR_FOR_EACH_PIXEL_TYPE lists.
#define VELMAR_INSTANTIATE_BAND(T, N, M) \
    template void CameraProjectionProcessor<T, N, M>::multiThreadProcessImages(OfxRectI);
VELMAR_FOR_EACH_PIXEL_TYPE(VELMAR_INSTANTIATE_BAND)
#undef VELMAR_INSTANTIATE_BAND
