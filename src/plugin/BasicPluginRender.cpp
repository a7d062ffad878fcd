/*
 * Renders one frame. render picks a processor specialised for the Output's sample type and channel
 * count, and setupAndProcess fills it in a fixed order: fetch Output and Source, check that they
 * share a pixel type, attach the matte and, in UV Rewrap mode, the UV texture, pass the parameter
 * values and frames, load the scene file at the computed time, then process. When no camera is
 * found and the host enabled no GPU road, a notice is painted over the result. Timings and the
 * host's GPU flags go to the debug log, and a shared atomic holds the end time of the latest
 * render so the gap between renders can be logged.
 */
#include "plugin/BasicPlugin.h"

#include "gpu/CudaLaunchers.h"
#include "log/DebugLog.h"
#include "log/Timing.h"
#include "plugin/MessageBox.h"

#include "render/CameraProjectionProcessor.h"
#include "render/UVModes.h"

#include "ofx/Image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using ImagePtr = std::unique_ptr<OFX::Image>;

// End of the latest render on any instance and thread, in steady-clock nanoseconds; 0 until the first
// render ends. Atomic because instances render on different host threads; it only feeds a log line.
std::atomic<std::int64_t> lastRenderEndTime{0};

const char* yesNo(bool value)
{
    return value ? "YES" : "NO";
}

// Log helpers: enum values they do not know print as "Unknown" rather than failing.
const char* componentsName(OFX::PixelComponentEnum components)
{
    switch (components) {
    case OFX::ePixelComponentRGBA: return "RGBA";
    case OFX::ePixelComponentRGB: return "RGB";
    case OFX::ePixelComponentAlpha: return "Alpha";
    default: return "Unknown";
    }
}

const char* depthName(OFX::BitDepthEnum depth)
{
    switch (depth) {
    case OFX::eBitDepthUByte: return "UByte";
    case OFX::eBitDepthUShort: return "UShort";
    case OFX::eBitDepthFloat: return "Float";
    default: return "Unknown";
    }
}

// A connected clip's region of definition in pixels at the render scale (canonical x counts pixel
// aspect), rounded outward to whole pixels; empty when the clip or the host gives none, so the
// renderers fall back to the image's bounds.
OfxRectI pixelRegionOf(const OFX::Clip* clip, double time, OfxPointD renderScale)
{
    // A missing or unconnected clip yields the empty rectangle, which the renderers read as "use
    // the image bounds".
    if (clip == nullptr || !clip->isConnected())
        return {0, 0, 0, 0};
    OfxRectD rod;
    try {
        rod = clip->getRegionOfDefinition(time);
    } catch (const OFX::Exception::Suite&) {
        return {0, 0, 0, 0};
    }
    // A non-positive pixel aspect ratio is taken as 1, which keeps the division below finite.
    const double par = clip->getPixelAspectRatio() > 0.0 ? clip->getPixelAspectRatio() : 1.0;
    // Example: a region 0..1920 wide at render scale 0.5 with aspect 1 gives pixels 0..960; with
    // aspect 2, sx is 0.25 and it gives 0..480.
    const double sx = renderScale.x / par;
    const double sy = renderScale.y;
    // Clamping to 2^30 either way keeps the conversion to int in range.
    const double limit = 1 << 30;
    const auto pixel = [limit](double v, bool up) {
        // The 1e-6 slack stops float noise from growing the rectangle: 960.0000001 rounds up to
        // 960, not 961, and 10.9999999 rounds down to 11, not 10.
        const double r = up ? std::ceil(v - 1e-6) : std::floor(v + 1e-6);
        return static_cast<int>(std::clamp(r, -limit, limit));
    };
    // Infinite or NaN edges are rejected here, since a NaN would pass through std::clamp
    // unchanged.
    if (!(std::isfinite(rod.x1 * sx) && std::isfinite(rod.x2 * sx) && std::isfinite(rod.y1 * sy) &&
          std::isfinite(rod.y2 * sy)))
        return {0, 0, 0, 0};
    return {pixel(rod.x1 * sx, false), pixel(rod.y1 * sy, false), pixel(rod.x2 * sx, true), pixel(rod.y2 * sy, true)};
}

constexpr const char* kNoCameraMessage = "Velmar requires the scene file has a Camera.";
// Each font dot is drawn as 4x4 pixels, so every glyph covers 20x28 pixels.
constexpr int kNoCameraMessageScale = 4;

} // namespace

double BasicPlugin::getFrameRateFromChoice(int choice) const
{
    // Drop-frame and non-drop-frame NTSC choices play at the same rate.
    static constexpr double kRates[] = {23.976, 24.0, 25.0, 29.97, 29.97, 30.0, 50.0, 59.94, 59.94, 60.0};
    if (choice < 0 || choice >= static_cast<int>(std::size(kRates)))
        return 24.0;
    return kRates[choice];
}

void BasicPlugin::render(const OFX::RenderArguments& args)
{
    const std::int64_t t0 = steadyNowNs();
    // Relaxed ordering is enough because the value feeds only the HostGap log line.
    const std::int64_t previousEnd = lastRenderEndTime.load(std::memory_order_relaxed);
    if (previousEnd > 0)
        DebugLog("[Bench] HostGap (between render calls): %.3f ms\n", elapsedMs(previousEnd, t0));

    DebugLog("[OFX] === Render called at time %.2f ===\n", args.time);
    DebugLog("[OFX] GPU render flags from host: Metal=%s, OpenCL=%s, CUDA=%s\n", yesNo(args.isEnabledMetalRender),
             yesNo(args.isEnabledOpenCLRender), yesNo(args.isEnabledCudaRender));
    DebugLog("[OFX] Plugin compiled with: CUDA=%d, OpenCL=%d\n", CudaKernelsBuilt() ? 1 : 0, 1);

    // The Output's depth and components choose the processor; every component layout other than
    // RGBA takes the one-channel version.
    const OFX::BitDepthEnum depth = dstClip->getPixelDepth();
    const OFX::PixelComponentEnum components = dstClip->getPixelComponents();
    DebugLog("[OFX] Pixel format: %s %s (depth=%d, components=%d)\n", componentsName(components), depthName(depth),
             static_cast<int>(depth), static_cast<int>(components));

    const bool rgba = components == OFX::ePixelComponentRGBA;
    switch (depth) {
    case OFX::eBitDepthUByte:
        if (rgba) {
            // Template arguments are the sample type, the channel count and the largest sample
            // value: 255 for 8-bit, 65535 for 16-bit and 1 for float.
            CameraProjectionProcessor<unsigned char, 4, 255> processor(*this);
            setupAndProcess(processor, args);
        } else {
            CameraProjectionProcessor<unsigned char, 1, 255> processor(*this);
            setupAndProcess(processor, args);
        }
        break;
    case OFX::eBitDepthUShort:
        if (rgba) {
            CameraProjectionProcessor<unsigned short int, 4, 65535> processor(*this);
            setupAndProcess(processor, args);
        } else {
            CameraProjectionProcessor<unsigned short int, 1, 65535> processor(*this);
            setupAndProcess(processor, args);
        }
        break;
    case OFX::eBitDepthFloat:
        if (rgba) {
            CameraProjectionProcessor<float, 4, 1> processor(*this);
            setupAndProcess(processor, args);
        } else {
            CameraProjectionProcessor<float, 1, 1> processor(*this);
            setupAndProcess(processor, args);
        }
        break;
    // Any other depth fails with an unsupported status, skipping the total timing and the end-time
    // store.
    default: OFX::throwSuiteStatusException(kOfxStatErrUnsupported); return;
    }

    const std::int64_t t1 = steadyNowNs();
    DebugLog("[Bench] render() TOTAL: %.3f ms\n\n", elapsedMs(t0, t1));
    // Stored only once the processor has finished; a render that throws leaves the previous end
    // time in place.
    lastRenderEndTime.store(t1, std::memory_order_relaxed);
}

// Does the per-render setup for whichever processor render built, runs it and releases the images;
// every image stays owned by a unique_ptr here while the processor only holds raw pointers to
// them.
void BasicPlugin::setupAndProcess(CameraProjectionBase& processor, const OFX::RenderArguments& args)
{
    const std::int64_t t0 = steadyNowNs();
    const double time = args.time;

    // Declared in fetch order, so an exception at any later step releases them in reverse order.
    ImagePtr dst(dstClip->fetchImage(time));
    // Without an Output image nothing can be written, so the render fails with a status exception.
    if (!dst) {
        DebugLog("[OFX] ERROR: No output image!\n");
        throw OFX::Exception::Suite(kOfxStatFailed);
    }
    const OFX::BitDepthEnum dstDepth = dst->getPixelDepth();
    const OFX::PixelComponentEnum dstComponents = dst->getPixelComponents();
    // The Source may be null, for example when its clip is unconnected; the processor then
    // receives a null pointer and the pixel-type check below is skipped.
    ImagePtr src(srcClip->fetchImage(time));
    DebugLog("[Bench] FetchImages: %.3f ms\n", elapsedMs(t0, steadyNowNs()));

    // The renderers read Source and write Output with one pixel type.
    if (src && (src->getPixelDepth() != dstDepth || src->getPixelComponents() != dstComponents))
        throw std::runtime_error("Source and Output images differ in depth or components");

    ImagePtr mask;
    // Masking is switched on only when a matte image was actually fetched, not merely when the
    // clip is connected.
    if (maskClip && maskClip->isConnected()) {
        mask.reset(maskClip->fetchImage(time));
        if (mask) {
            processor.doMasking(true);
            processor.setMaskImg(mask.get());
            const OfxRectI bounds = mask->getBounds();
            DebugLog("[OFX] Matte input connected: %dx%d, %d components\n", bounds.x2 - bounds.x1,
                     bounds.y2 - bounds.y1, mask->getPixelComponentCount());
        }
    }

    const bool enableProjection = enableProjectionParam->getValueAtTime(time);
    const double fov = fovParam->getValueAtTime(time);
    const double posX = posXParam->getValueAtTime(time);
    const double posY = posYParam->getValueAtTime(time);
    // Read like the others, but the fallback camera always sits at manualCameraZ.
    (void)posZParam->getValueAtTime(time);
    std::string alembicFile;
    alembicFileParam->getValueAtTime(time, alembicFile);
    const int uvMode = uvModeParam->getValueAtTime(time);
    const int geometryIndex = geometryIndexParam->getValueAtTime(time);
    const int faceCulling = faceCullingParam->getValueAtTime(time);

    ImagePtr uv;
    // The texture is fetched only in UV Rewrap mode with the clip connected, the same condition
    // under which getRegionsOfInterest asks for it.
    if (uvMode == kUVModeRewrap && uvClip && uvClip->isConnected()) {
        uv.reset(uvClip->fetchImage(time));
        if (!uv)
            DebugLog("[OFX] WARNING: UV texture clip connected but couldn't fetch image\n");
    }

    processor.setDstImg(dst.get());
    processor.setSrcImg(src.get());
    if (uv)
        processor.setUVImg(uv.get());
    processor.setGPURenderArgs(args);

    // Beyond the log lines, this flag also decides later whether the missing-camera notice is
    // painted.
    const bool anyGpu = args.isEnabledMetalRender || args.isEnabledOpenCLRender || args.isEnabledCudaRender;
    DebugLog("[OFX] === HOST GPU RENDER REQUEST ===\n");
    DebugLog("[OFX] Host requests Metal: %s\n", yesNo(args.isEnabledMetalRender));
    DebugLog("[OFX] Host requests OpenCL: %s\n", yesNo(args.isEnabledOpenCLRender));
    DebugLog("[OFX] Host requests CUDA: %s\n", yesNo(args.isEnabledCudaRender));
    if (!anyGpu) {
        DebugLog("[OFX] WARNING: Host did not enable ANY GPU rendering - using CPU fallback\n");
        DebugLog("[OFX] This could mean:\n");
        DebugLog("[OFX]   1. Host doesn't support GPU rendering\n");
        DebugLog("[OFX]   2. GPU rendering is disabled in host preferences\n");
        DebugLog("[OFX]   3. Plugin's GPU support wasn't recognized by host\n");
    }
    DebugLog("[OFX] === END HOST GPU RENDER REQUEST ===\n");

    // The window limits which pixels are written, while the frames below place the camera and
    // images; with tiled renders the window is smaller than the Output frame.
    processor.setRenderWindow(args.renderWindow);
    // The Output's region of definition is the frame the camera sees; the window only says which
    // of its pixels to write.
    const OfxRectI outputFrame = pixelRegionOf(dstClip, time, args.renderScale);
    // The matte's frame is measured only when a matte image was fetched; otherwise the processor
    // gets an empty rectangle.
    processor.setFrames(outputFrame, pixelRegionOf(srcClip, time, args.renderScale),
                        mask ? pixelRegionOf(maskClip, time, args.renderScale) : OfxRectI{0, 0, 0, 0});
    // The z slot takes manualCameraZ, not the Pos Z parameter read above.
    processor.setCameraParams(enableProjection, static_cast<float>(fov), static_cast<float>(posX),
                              static_cast<float>(posY), manualCameraZ, 0.0f, 0.0f, 0.0f);
    // Scale and offset come from members that no parameter changes, so every render passes the
    // same values.
    processor.setDebugParams(0, vertexScale.x, vertexScale.y, vertexScale.z, vertexOffset.x, vertexOffset.y,
                             vertexOffset.z);
    processor.setProjectionMode(projectionMode);
    processor.setManualCameraZ(manualCameraZ);
    processor.setUVMode(uvMode);
    processor.setGeometryIndex(geometryIndex);
    processor.setWireframeDebug(0);
    processor.setFaceCulling(faceCulling);
    // With no GPU parameter on this host, the GPU road stays allowed.
    processor.setGpuEnable(gpuEnableParam ? gpuEnableParam->getValueAtTime(time) : true);
    processor.setTransformTest(0);

    const double filmOffsetH = filmOffsetHParam->getValueAtTime(time);
    const double filmOffsetV = filmOffsetVParam->getValueAtTime(time);
    processor.setManualFilmOffsets(static_cast<float>(filmOffsetH), static_cast<float>(filmOffsetV));

    const double frameOffset = frameOffsetParam->getValueAtTime(time);
    // The host's own frame rate is used unless the override switch is on, in which case the choice
    // index sets it.
    double fps = getFrameRate();
    if (frameRateOverrideParam->getValueAtTime(time)) {
        const int choice = frameRateParam->getValueAtTime(time);
        fps = getFrameRateFromChoice(choice);
        DebugLog("[OFX] Frame Rate Override ON: Using manual fps=%.3f (choice index=%d)\n", fps, choice);
    } else {
        DebugLog("[OFX] Frame Rate Override OFF: Using timeline fps=%.3f\n", fps);
    }

    // Example: time 100 with frame offset -10 at 24 fps gives scene frame 90, logged below as
    // 3.750 seconds.
    const double sceneFrame = time + frameOffset;
    DebugLog("[OFX] Time calculation: args.time=%.3f, frameOffset=%.3f, adjustedTime=%.3f, fps=%.3f\n", time,
             frameOffset, sceneFrame, fps);
    DebugLog("[OFX] Alembic time will be: %.3f seconds (frame %.3f / fps %.3f)\n", sceneFrame / fps, sceneFrame, fps);

    DebugLog("[OFX] Alembic file path: '%s' (length=%zu)\n", alembicFile.c_str(), alembicFile.size());
    if (alembicFile.empty())
        DebugLog("[OFX] WARNING: No Alembic file specified! Set the 'Alembic File' parameter.\n");

    const std::int64_t loadStart = steadyNowNs();
    // Called even with an empty path, after the warning above; its duration is logged separately
    // from processing.
    processor.setAlembicFile(alembicFile, sceneFrame, fps);
    DebugLog("[Bench] AlembicLoad: %.3f ms\n", elapsedMs(loadStart, steadyNowNs()));

    const std::int64_t processStart = steadyNowNs();
    processor.process();
    DebugLog("[Bench] Process (multithread+render): %.3f ms\n", elapsedMs(processStart, steadyNowNs()));

    // Painted over whatever process wrote, only when no GPU road was enabled; the box is laid out
    // in the Output frame, or in the image bounds when that frame is empty, and written only
    // inside the render window.
    if (processor.isCameraNotFound() && !anyGpu) {
        DebugLog("[OFX] Drawing 'camera not found' message on screen\n");
        // Centred in the frame, so every window shows its part of the same box.
        const bool framed = outputFrame.x2 > outputFrame.x1 && outputFrame.y2 > outputFrame.y1;
        drawMessageBox(dst.get(), framed ? outputFrame : dst->getBounds(), args.renderWindow, kNoCameraMessage,
                       kNoCameraMessageScale);
    }

    DebugLog("[Bench] setupAndProcess TOTAL: %.3f ms\n", elapsedMs(t0, steadyNowNs()));

    // Released in the reverse of fetch order, the same order the declarations give when an
    // exception leaves early.
    uv.reset();
    mask.reset();
    src.reset();
    dst.reset();
}
