// The render object's GPU entry points: one procedure for CUDA and OpenCL, differing only in the host
// handle, the launcher family and the log prefix. It checks that the call can take the GPU road, builds
// the camera and the vertex records and runs one launcher over the whole destination image.

#include <stdexcept>

#include "gpu/CudaLaunchers.h"
#include "gpu/GpuFormats.h"
#include "gpu/OpenCLLaunchers.h"
#include "log/DebugLog.h"
#include "render/BandCamera.h"
#include "render/CameraProjectionProcessor.h"
#include "render/PixelTypes.h"
#include "render/UVModes.h"

namespace {

// Bundles what differs between the back ends. The launcher fields take their types from the CUDA
// declarations, so an OpenCL launcher whose signature differs from its CUDA twin makes kOpenCLRoad
// fail to compile.
struct GpuRoad {
    const char* prefix; // every log line starts with it
    const char* entryName;
    const char* missingHandle; // logged when the call brings no stream or command queue
    const char* handleLabel;   // "stream" or "cmdQ" in the buffers line
    decltype(&RunCudaWireframe) wireframe;
    decltype(&RunCudaUVUnwrap) unwrap;
    decltype(&RunCudaUVRewrap) rewrap;
    decltype(&RunCudaPassthrough) passthrough;
};

// Aggregate initialisation is positional: the values must stay in the order of the GpuRoad fields,
// or a string or a launcher lands in the wrong slot.
const GpuRoad kCudaRoad{"[CUDA GPU]",     "processImagesCUDA", "No CUDA stream provided", "stream",
                        RunCudaWireframe, RunCudaUVUnwrap,     RunCudaUVRewrap,           RunCudaPassthrough};
const GpuRoad kOpenCLRoad{"[OpenCL GPU]",
                          "processImagesOpenCL",
                          "No OpenCL command queue provided",
                          "cmdQ",
                          RunOpenCLWireframe,
                          RunOpenCLUVUnwrap,
                          RunOpenCLUVRewrap,
                          RunOpenCLPassthrough};

enum class Work { Wireframe, UVUnwrap, UVRewrap, Passthrough };

// Geometry means a loaded mesh with at least one vertex. Rewrap also needs a UV image, so uvMode
// Rewrap without uvImg renders as Passthrough, as does any mode without geometry or any other
// uvMode.
Work chooseWork(const CameraProjectionBase& o)
{
    const bool geometry = o.mesh.isLoaded && !o.mesh.vertices.empty();
    if (o.uvMode == kUVModeUnwrap && geometry)
        return Work::UVUnwrap;
    if (o.uvMode == kUVModeRewrap && geometry && o.uvImg)
        return Work::UVRewrap;
    if (o.uvMode == kUVModeWireframe && geometry)
        return Work::Wireframe;
    return Work::Passthrough;
}

// Width is the span of the bounds: bounds x1 = 0, x2 = 1920 give 1920.
int widthOf(const OFX::Image& image)
{
    const OfxRectI b = image.getBounds();
    return b.x2 - b.x1;
}

int heightOf(const OFX::Image& image)
{
    const OfxRectI b = image.getBounds();
    return b.y2 - b.y1;
}

// The kernels read and write every image as packed rows of four floats over its bounds, the source
// of Wireframe and the passthrough with the destination's size. Anything else would be read or
// written past its end, so such a call fails instead (the host may render it on the CPU).
void requireGpuLayout(const GpuRoad& road, const OFX::Image& image, const char* name)
{
    // Checked for every image the launcher will touch, not just the destination, because the
    // kernels read each buffer as float4.
    if (image.getPixelDepth() != OFX::eBitDepthFloat) {
        DebugLog("%s %s image bit depth (%d) is not float - GPU road needs RGBA float\n", road.prefix, name,
                 static_cast<int>(image.getPixelDepth()));
        throw std::runtime_error("GPU rendering requires float bit depth");
    }
    if (image.getPixelComponents() != OFX::ePixelComponentRGBA || image.getPixelComponentCount() != 4) {
        DebugLog("%s %s image has %d components - GPU road needs RGBA\n", road.prefix, name,
                 image.getPixelComponentCount());
        throw std::runtime_error("GPU rendering requires RGBA images");
    }
    // Four 4-byte floats per pixel, so a width of 1920 needs rows of exactly 30720 bytes. The
    // product is taken in long long so that 16 times a large width cannot overflow int, and rows
    // with padding fail here.
    const long long packed = 16LL * widthOf(image);
    if (static_cast<long long>(image.getRowBytes()) != packed) {
        DebugLog("%s %s image rows are %d bytes, not %lld - GPU road needs packed rows\n", road.prefix, name,
                 image.getRowBytes(), packed);
        throw std::runtime_error("GPU rendering requires packed image rows");
    }
}

struct EffectiveOffset {
    float x, y, z;
};

// Three cases. Orvane uses the raw offset. Tarrel without a camera transform scales it by 0.1.
// Tarrel with a camera scales it by 0.1 and then rotates it into world axes.
EffectiveOffset effectiveOffset(const GpuRoad& road, const CameraProjectionBase& o)
{
    const Vec3 raw = o.vertexOffset;
    if (o.isOrvane || !o.hasCameraTransform) {
        const char* label = o.isOrvane ? "Orvane" : "Tarrel(no cam)";
        const float s = o.isOrvane ? 1.0f : 0.1f;
        const EffectiveOffset e{s * raw.x, s * raw.y, s * raw.z};
        DebugLog("%s %s offset: raw=(%.3f,%.3f,%.3f) scale=%.1f effective=(%.3f,%.3f,%.3f)\n", road.prefix, label,
                 raw.x, raw.y, raw.z, s, e.x, e.y, e.z);
        return e;
    }
    // The offset is given in the camera's axes: turned into world axes by the camera's rotation rows.
    const float qx = 0.1f * raw.x, qy = 0.1f * raw.y, qz = 0.1f * raw.z;
    const auto& w = o.cameraWorldMatrix.m;
    float e[3];
    for (int j = 0; j < 3; ++j)
        e[j] = qy * w[1][j] + qx * w[0][j] + qz * w[2][j];
    DebugLog("%s Tarrel offset: raw=(%.3f,%.3f,%.3f) effective=(%.3f,%.3f,%.3f)\n", road.prefix, raw.x, raw.y, raw.z,
             e[0], e[1], e[2]);
    return {e[0], e[1], e[2]};
}

// Every failure throws std::runtime_error instead of returning, so the caller cannot mistake an
// early exit for a finished frame. nComponents is only logged.
void runGpuRoad(CameraProjectionBase& o, const GpuRoad& road, void* handle, int nComponents)
{
    const char* p = road.prefix;
    DebugLog("%s === %s called ===\n", p, road.entryName);
    // Throwing here, before any image is touched, lets the host take the CPU road.
    if (!o.gpuEnable) {
        DebugLog("%s GPU disabled by user - forcing CPU fallback\n", p);
        throw std::runtime_error("GPU rendering disabled");
    }
    OFX::Image* dst = o.destinationImage();
    // A quick depth check that skips a null destination; the null case is reported just below.
    if (dst && dst->getPixelDepth() != OFX::eBitDepthFloat) {
        DebugLog("%s Non-float bit depth (%d) - falling back to CPU\n", p, static_cast<int>(dst->getPixelDepth()));
        throw std::runtime_error("GPU rendering requires float bit depth");
    }
    DebugLog("%s GPU enabled - proceeding with GPU rendering\n", p);
    OFX::Image* src = o.srcImg;
    // A GPU render that cannot run fails the action: the host must not take the untouched output for
    // a rendered frame.
    if (!src || !dst) {
        DebugLog("%s Error: Missing source or destination image\n", p);
        throw std::runtime_error("GPU rendering requires a source and a destination image");
    }
    if (!handle) {
        DebugLog("%s Error: %s\n", p, road.missingHandle);
        throw std::runtime_error(road.missingHandle);
    }

    // The work is chosen before the layout checks so that the UV texture is checked only when
    // Rewrap will read it.
    const Work work = chooseWork(o);
    requireGpuLayout(road, *dst, "Output");
    requireGpuLayout(road, *src, "Source");
    if (work == Work::UVRewrap)
        requireGpuLayout(road, *o.uvImg, "UV texture");
    const int srcWidth = widthOf(*src), srcHeight = heightOf(*src);
    const int dstWidth = widthOf(*dst), dstHeight = heightOf(*dst);
    // Unwrap and Rewrap pass their own source or texture sizes to the kernels. Only Wireframe and
    // Passthrough index the source with the destination's width, so only they need equal sizes.
    if ((work == Work::Wireframe || work == Work::Passthrough) && (srcWidth != dstWidth || srcHeight != dstHeight)) {
        DebugLog("%s Source %dx%d differs from the output %dx%d - GPU road copies same-size images only\n", p, srcWidth,
                 srcHeight, dstWidth, dstHeight);
        throw std::runtime_error("GPU rendering requires a source of the output's size");
    }

    DebugLog("%s render: src=%dx%d, dst=%dx%d, nComponents=%d, uvMode=%d\n", p, srcWidth, srcHeight, dstWidth,
             dstHeight, nComponents, o.uvMode);
    void* srcData = src->getPixelData();
    void* dstData = dst->getPixelData();
    DebugLog("%s buffers: src=%p, dst=%p, %s=%p\n", p, srcData, dstData, road.handleLabel, handle);
    DebugLog("%s uvMode=%d, isLoaded=%d, vertexCount=%zu, triCount=%zu, faceCulling=%d, orvane=%d\n", p, o.uvMode,
             o.mesh.isLoaded ? 1 : 0, o.mesh.vertices.size(), o.mesh.triangles.size(), o.faceCulling,
             o.isOrvane ? 1 : 0);
    // Wireframe and Rewrap receive this effective offset. Unwrap receives the raw offset, and
    // Passthrough uses neither.
    const EffectiveOffset off = effectiveOffset(road, o);
    const Vec3 raw = o.vertexOffset;
    const Vec3 scale = o.vertexScale;

    if (work == Work::Passthrough) {
        DebugLog("%s passthrough mode (uvMode=%d, meshLoaded=%d, hasUV=%d)\n", p, o.uvMode, o.mesh.isLoaded ? 1 : 0,
                 o.uvImg ? 1 : 0);
        const bool ok = road.passthrough(handle, dstWidth, dstHeight, srcData, dstData);
        DebugLog(ok ? "%s passthrough render complete\n" : "%s passthrough FAILED!\n", p);
        if (!ok)
            throw std::runtime_error("GPU passthrough failed");
        // Passthrough needs no camera or geometry, so it returns before any of that is built.
        return;
    }

    const char* mode = work == Work::UVUnwrap ? "UV Unwrap" : work == Work::UVRewrap ? "UV Rewrap" : "Wireframe";
    DebugLog("%s %s mode - processing geometry\n", p, mode);
    int uvWidth = 0, uvHeight = 0;
    void* uvData = nullptr;
    if (work == Work::UVRewrap) {
        uvWidth = widthOf(*o.uvImg);
        uvHeight = heightOf(*o.uvImg);
        uvData = o.uvImg->getPixelData();
        DebugLog("%s UV texture: %dx%d, buffer=%p\n", p, uvWidth, uvHeight, uvData);
    }
    // The aspect ratio comes from the destination, for example 1920 / 1080 ≈ 1.778.
    const float aspect = float(dstWidth) / float(dstHeight);
    const Matrix4 view = viewMatrixFor(o);
    const Matrix4 projection = projectionMatrixFor(o, dstWidth, dstHeight, aspect);
    if (work == Work::UVUnwrap)
        DebugLog("%s UV Unwrap offset: raw=(%.3f,%.3f,%.3f) (matches CPU unwrap path)\n", p, raw.x, raw.y, raw.z);
    // Dropped triangles are only logged. If all of them are dropped, t is 0 and the launcher is
    // still called.
    const GpuGeometry g = buildGpuGeometry(o.mesh);
    if (g.droppedTriangles > 0)
        DebugLog("%s Skipped %zu triangles with vertex indices outside the mesh\n", p, g.droppedTriangles);
    const int n = static_cast<int>(g.vertices.size());
    // The indices hold three entries per kept triangle, so 300 indices give t = 100.
    const int t = static_cast<int>(g.indices.size() / 3);
    DebugLog("%s %s geometry: %zu vertices, %zu triangles\n", p, mode, g.vertices.size(), g.indices.size() / 3);

    bool ok = false;
    // Passthrough has already returned, so the default case is only Wireframe.
    switch (work) {
    case Work::UVUnwrap:
        // Unwrap samples the source image, while Rewrap samples the UV texture in its place. The
        // two take isOrvane and faceCulling in opposite orders, matching their declarations.
        ok = road.unwrap(handle, dstWidth, dstHeight, srcWidth, srcHeight, &view.m[0][0], &projection.m[0][0], scale.x,
                         scale.y, scale.z, raw.x, raw.y, raw.z, g.vertices.data(), n, g.indices.data(), t, srcData,
                         dstData, o.isOrvane, o.faceCulling);
        break;
    case Work::UVRewrap:
        ok = road.rewrap(handle, dstWidth, dstHeight, uvWidth, uvHeight, &view.m[0][0], &projection.m[0][0], scale.x,
                         scale.y, scale.z, off.x, off.y, off.z, g.vertices.data(), n, g.indices.data(), t, uvData,
                         dstData, o.faceCulling, o.isOrvane);
        break;
    default:
        ok = road.wireframe(handle, dstWidth, dstHeight, &view.m[0][0], &projection.m[0][0], scale.x, scale.y, scale.z,
                            off.x, off.y, off.z, g.vertices.data(), n, g.indices.data(), t, srcData, dstData,
                            o.faceCulling);
        break;
    }
    // A false return from the launcher fails the render action, just as the checks above do.
    if (!ok) {
        DebugLog("%s %s FAILED!\n", p, mode);
        throw std::runtime_error("GPU render failed");
    }
    DebugLog("%s %s render complete\n", p, mode);
}

} // namespace

template <class T, int nComponents, int max>
void CameraProjectionProcessor<T, nComponents, max>::processImagesOpenCL()
{
    // Only the command-queue member and the road differ from the CUDA entry point below.
    runGpuRoad(*this, kOpenCLRoad, _pOpenCLCmdQ, nComponents);
}

template <class T, int nComponents, int max>
void CameraProjectionProcessor<T, nComponents, max>::processImagesCUDA()
{
    runGpuRoad(*this, kCudaRoad, _pCudaStream, nComponents);
}

// The template bodies live in this .cpp, so each entry point is explicitly instantiated for every
// pixel type that VELMAR_FOR_EACH_PIXEL_TYPE lists. A type left off that list would fail to link.
#define VELMAR_INSTANTIATE_GPU(T, N, M)                                      \
    template void CameraProjectionProcessor<T, N, M>::processImagesOpenCL(); \
    template void CameraProjectionProcessor<T, N, M>::processImagesCUDA();
VELMAR_FOR_EACH_PIXEL_TYPE(VELMAR_INSTANTIATE_GPU)
#undef VELMAR_INSTANTIATE_GPU
