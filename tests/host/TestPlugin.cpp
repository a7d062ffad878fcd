/*
 * Implements an OpenFX image-effect plug-in for the host tests: mainEntry dispatches each action
 * by name to a handler, and overlayMain serves its overlay. The load action fetches the host
 * suites into file-level pointers that every later handler uses, so setHost and then load must
 * come before any other action. Handlers note what they saw and did in one shared record that
 * tests read through testPluginRecord, and load resets that record. Rendering either inverts or
 * copies the source on the CPU, in bands run through the multi-thread suite, or copies OpenCL
 * buffers on the host's queue.
 */
#include "TestPlugin.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
// Chooses the OpenCL API level the header exposes; it must come before the include.
#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>
#include <GL/gl.h>
#include <dlfcn.h>

namespace {

// Set by setHost before load; load refuses to run without it.
OfxHost* gHost = nullptr;
const OfxPropertySuiteV1* gProp = nullptr;
const OfxImageEffectSuiteV1* gEffect = nullptr;
const OfxParameterSuiteV1* gParam = nullptr;
const OfxMultiThreadSuiteV1* gThread = nullptr;
const OfxMessageSuiteV2* gMessage = nullptr;
// Null when the host withholds the interact suite; describe offers the overlay only when this is
// set.
const OfxInteractSuiteV1* gInteract = nullptr;
// Reset on every load; tests read it by reference, so its counts cover the actions since the last
// load.
TestPluginRecord gRecord;
// Atomic because band runs on several threads at once; render zeroes both before each run.
std::atomic<int> gBands{0};
std::atomic<int> gSpawned{0};

void debugLine(const char* text)
{
    using Sink = void (*)(const char*);
    // Looks the name up among the whole process's global symbols; when no such function exists,
    // the text goes nowhere.
    if (auto sink = reinterpret_cast<Sink>(dlsym(RTLD_DEFAULT, "DebugOutputSink")))
        sink(text);
}

OfxStatus load()
{
    if (!gHost)
        return kOfxStatErrBadHandle;
    gProp = static_cast<const OfxPropertySuiteV1*>(gHost->fetchSuite(gHost->host, "OfxPropertySuite", 1));
    gEffect = static_cast<const OfxImageEffectSuiteV1*>(gHost->fetchSuite(gHost->host, "OfxImageEffectSuite", 1));
    gParam = static_cast<const OfxParameterSuiteV1*>(gHost->fetchSuite(gHost->host, "OfxParameterSuite", 1));
    gThread = static_cast<const OfxMultiThreadSuiteV1*>(gHost->fetchSuite(gHost->host, "OfxMultiThreadSuite", 1));
    gMessage = static_cast<const OfxMessageSuiteV2*>(gHost->fetchSuite(gHost->host, "OfxMessageSuite", 2));
    // These five suites are required; the interact suite fetched after them is optional.
    if (!gProp || !gEffect || !gParam || !gThread || !gMessage)
        return kOfxStatErrMissingHostFeature;
    gInteract = static_cast<const OfxInteractSuiteV1*>(gHost->fetchSuite(gHost->host, "OfxInteractSuite", 1));
    char* hostName = nullptr;
    // Reading the host's name checks that the host property set answers before the plug-in reports
    // itself loaded.
    if (gProp->propGetString(gHost->host, "OfxPropName", 0, &hostName) != kOfxStatOK)
        return kOfxStatErrMissingHostFeature;
    // Clears the counts from any earlier load, so each load starts at loads = 1.
    gRecord = TestPluginRecord{};
    gRecord.loads = 1;
    debugLine("[test] loaded\n");
    return kOfxStatOK;
}

OfxStatus overlayMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle)
{
    auto interact = static_cast<OfxInteractHandle>(const_cast<void*>(handle));
    if (std::strcmp(action, "OfxActionDescribe") == 0)
        return kOfxStatOK;
    if (std::strcmp(action, "OfxActionCreateInstance") == 0) {
        OfxPropertySetHandle p = nullptr;
        void* effect = nullptr;
        // The effect instance this overlay belongs to is read from the interact's own properties;
        // overlayFoundEffect records whether the effect suite accepts that pointer.
        if (gInteract->interactGetPropertySet(interact, &p) != kOfxStatOK ||
            gProp->propGetPointer(p, "OfxPropEffectInstance", 0, &effect) != kOfxStatOK)
            return kOfxStatFailed;
        OfxPropertySetHandle effectProps = nullptr;
        gRecord.overlayFoundEffect =
            gEffect->getPropertySet(static_cast<OfxImageEffectHandle>(effect), &effectProps) == kOfxStatOK;
        ++gRecord.overlayInstances;
        return kOfxStatOK;
    }
    if (std::strcmp(action, "OfxActionDestroyInstance") == 0) {
        --gRecord.overlayInstances;
        return kOfxStatOK;
    }
    if (std::strcmp(action, "OfxInteractActionDraw") == 0) {
        // The square spans 10..30 in the coordinates the host has set up for the draw.
        glColor3f(1.0f, 0.0f, 0.0f);
        glBegin(GL_QUADS);
        glVertex2f(10.0f, 10.0f);
        glVertex2f(30.0f, 10.0f);
        glVertex2f(30.0f, 30.0f);
        glVertex2f(10.0f, 30.0f);
        glEnd();
        return kOfxStatOK;
    }
    if (std::strcmp(action, "OfxInteractActionGainFocus") == 0) {
        ++gRecord.focusGained;
        return kOfxStatReplyDefault;
    }
    if (std::strcmp(action, "OfxInteractActionPenDown") == 0) {
        double pos[2] = {0, 0};
        int viewport[2] = {0, 0};
        // Both positions are stored before the hit test, so tests see the last pen event even when
        // it misses.
        gProp->propGetDoubleN(in, "OfxInteractPropPenPosition", 2, pos);
        gProp->propGetIntN(in, "OfxInteractPropPenViewportPosition", 2, viewport);
        gRecord.lastPenX = pos[0];
        gRecord.lastPenViewportX = viewport[0];
        // The square is half-open, [10, 30) on both axes: (20, 20) hits and asks for a redraw,
        // while (50, 20) misses and gets the default reply with no redraw.
        if (pos[0] < 10 || pos[0] >= 30 || pos[1] < 10 || pos[1] >= 30)
            return kOfxStatReplyDefault;
        gInteract->interactRedraw(interact);
        return kOfxStatOK;
    }
    // Every other action, including key and lose-focus events, gets the default reply.
    return kOfxStatReplyDefault;
}

OfxStatus describe(OfxImageEffectHandle desc)
{
    OfxPropertySetHandle p = nullptr;
    gEffect->getPropertySet(desc, &p);
    gProp->propSetString(p, "OfxPropLabel", 0, "Test Invert");
    gProp->propSetString(p, "OfxImageEffectPluginPropGrouping", 0, "Velmar Tests");
    gProp->propSetString(p, "OfxImageEffectPropSupportedContexts", 0, "OfxImageEffectContextFilter");
    gProp->propSetString(p, "OfxImageEffectPropSupportedContexts", 1, "OfxImageEffectContextGeneral");
    // Only byte and float depths are offered, the two that view accepts.
    gProp->propSetString(p, "OfxImageEffectPropSupportedPixelDepths", 0, "OfxBitDepthByte");
    gProp->propSetString(p, "OfxImageEffectPropSupportedPixelDepths", 1, "OfxBitDepthFloat");
    gProp->propSetInt(p, "OfxImageEffectPluginPropHostFrameThreading", 0, 0);
    // The overlay entry is offered only when the interact suite was served at load.
    if (gInteract)
        gProp->propSetPointer(p, "OfxImageEffectPluginPropOverlayInteractV1", 0, reinterpret_cast<void*>(&overlayMain));
    // The status of this last write is what describe returns; the earlier writes go unchecked.
    return gProp->propSetString(p, "OfxImageEffectPropOpenCLRenderSupported", 0, "true");
}

OfxStatus describeInContext(OfxImageEffectHandle desc, OfxPropertySetHandle in)
{
    char* context = nullptr;
    // The context decides which clips exist, so a missing context fails the action.
    if (gProp->propGetString(in, "OfxImageEffectPropContext", 0, &context) != kOfxStatOK)
        return kOfxStatFailed;
    OfxPropertySetHandle clip = nullptr;
    gEffect->clipDefine(desc, "Source", &clip);
    gProp->propSetString(clip, "OfxImageEffectPropSupportedComponents", 0, "OfxImageComponentRGBA");
    gProp->propSetString(clip, "OfxImageEffectPropSupportedComponents", 1, "OfxImageComponentAlpha");
    gEffect->clipDefine(desc, "Output", &clip);
    gProp->propSetString(clip, "OfxImageEffectPropSupportedComponents", 0, "OfxImageComponentRGBA");
    gProp->propSetString(clip, "OfxImageEffectPropSupportedComponents", 1, "OfxImageComponentAlpha");
    // Only the general context adds a third clip, an optional alpha-only matte.
    if (std::strcmp(context, "OfxImageEffectContextGeneral") == 0) {
        gEffect->clipDefine(desc, "Matte", &clip);
        gProp->propSetString(clip, "OfxImageEffectPropSupportedComponents", 0, "OfxImageComponentAlpha");
        gProp->propSetInt(clip, "OfxImageClipPropOptional", 0, 1);
    }

    OfxParamSetHandle params = nullptr;
    gEffect->getParamSet(desc, &params);
    OfxPropertySetHandle pp = nullptr;
    gParam->paramDefine(params, "OfxParamTypeDouble", "gain", &pp);
    gProp->propSetDouble(pp, "OfxParamPropDefault", 0, 1.0);
    gParam->paramDefine(params, "OfxParamTypeBoolean", "enabled", &pp);
    gProp->propSetInt(pp, "OfxParamPropDefault", 0, 1);
    gParam->paramDefine(params, "OfxParamTypeString", "label", &pp);
    gProp->propSetString(pp, "OfxParamPropDefault", 0, "none");
    // Option index 0 is Invert and index 1 is Copy; render copies only when the value is 1.
    gParam->paramDefine(params, "OfxParamTypeChoice", "mode", &pp);
    gProp->propSetString(pp, "OfxParamPropChoiceOption", 0, "Invert");
    gProp->propSetString(pp, "OfxParamPropChoiceOption", 1, "Copy");
    gParam->paramDefine(params, "OfxParamTypeRGB", "tint", &pp);
    gProp->propSetDouble(pp, "OfxParamPropDefault", 0, 1.0);
    gProp->propSetDouble(pp, "OfxParamPropDefault", 1, 0.5);
    gProp->propSetDouble(pp, "OfxParamPropDefault", 2, 0.25);
    // The script name differs from the parameter name; paramDouble looks the parameter up by
    // "rodWidth".
    gParam->paramDefine(params, "OfxParamTypeDouble", "rodWidth", &pp);
    gProp->propSetString(pp, "OfxParamPropScriptName", 0, "regionWidth");
    gParam->paramDefine(params, "OfxParamTypePage", "Controls", &pp);
    gProp->propSetString(pp, "OfxParamPropPageChild", 0, "gain");
    return kOfxStatOK;
}

OfxStatus createInstance(OfxImageEffectHandle instance)
{
    OfxImageClipHandle clip = nullptr;
    // An instance without a Source clip fails creation.
    if (gEffect->clipGetHandle(instance, "Source", &clip, nullptr) != kOfxStatOK)
        return kOfxStatFailed;
    // Records whether the host refuses an unknown clip name and an unknown parameter name;
    // "gpuEnable" is never defined.
    gRecord.unknownClipRefused = gEffect->clipGetHandle(instance, "NoSuchClip", &clip, nullptr) != kOfxStatOK;
    OfxParamSetHandle params = nullptr;
    gEffect->getParamSet(instance, &params);
    OfxParamHandle param = nullptr;
    gRecord.unknownParamRefused = gParam->paramGetHandle(params, "gpuEnable", &param, nullptr) == kOfxStatErrUnknown;
    OfxPropertySetHandle p = nullptr;
    gEffect->getPropertySet(instance, &p);
    // The record's address becomes the instance data; destroyInstance clears it again.
    gProp->propSetPointer(p, "OfxPropInstanceData", 0, &gRecord);
    ++gRecord.instancesAlive;
    return kOfxStatOK;
}

OfxStatus destroyInstance(OfxImageEffectHandle instance)
{
    OfxPropertySetHandle p = nullptr;
    gEffect->getPropertySet(instance, &p);
    gProp->propSetPointer(p, "OfxPropInstanceData", 0, nullptr);
    --gRecord.instancesAlive;
    return kOfxStatOK;
}

double paramDouble(OfxImageEffectHandle instance, const char* name, double time)
{
    OfxParamSetHandle params = nullptr;
    gEffect->getParamSet(instance, &params);
    OfxParamHandle param = nullptr;
    double v = 0.0;
    // A missing parameter leaves the value at 0.0, which regionOfDefinition reads as unset.
    if (gParam->paramGetHandle(params, name, &param, nullptr) == kOfxStatOK)
        gParam->paramGetValueAtTime(param, time, &v);
    return v;
}

int paramInt(OfxImageEffectHandle instance, const char* name, double time)
{
    OfxParamSetHandle params = nullptr;
    gEffect->getParamSet(instance, &params);
    OfxParamHandle param = nullptr;
    int v = 0;
    // A missing parameter reads as 0, so a missing "enabled" makes isIdentity pass the source
    // through.
    if (gParam->paramGetHandle(params, name, &param, nullptr) == kOfxStatOK)
        gParam->paramGetValueAtTime(param, time, &v);
    return v;
}

bool labelIs(OfxImageEffectHandle instance, const char* text, double time)
{
    OfxParamSetHandle params = nullptr;
    gEffect->getParamSet(instance, &params);
    OfxParamHandle param = nullptr;
    char* v = nullptr;
    if (gParam->paramGetHandle(params, "label", &param, nullptr) == kOfxStatOK)
        gParam->paramGetValueAtTime(param, time, &v);
    // False when the parameter is missing or its value is null.
    return v && std::strcmp(v, text) == 0;
}

OfxStatus isIdentity(OfxImageEffectHandle instance, OfxPropertySetHandle in, OfxPropertySetHandle out)
{
    double time = 0.0;
    gProp->propGetDouble(in, "OfxPropTime", 0, &time);
    // While enabled, the host is told to render; when disabled, the instance passes the Source
    // clip through unchanged.
    if (paramInt(instance, "enabled", time) != 0)
        return kOfxStatReplyDefault;
    gProp->propSetString(out, "OfxPropName", 0, "Source");
    return kOfxStatOK;
}

// With "rodWidth" set, the region of definition is the square of that side at the origin.
OfxStatus regionOfDefinition(OfxImageEffectHandle instance, OfxPropertySetHandle in, OfxPropertySetHandle out)
{
    double time = 0.0;
    gProp->propGetDouble(in, "OfxPropTime", 0, &time);
    const double w = paramDouble(instance, "rodWidth", time);
    // A width of 0, the unset value, leaves the region to the host's default.
    if (w == 0.0)
        return kOfxStatReplyDefault;
    // For example, a width of 5 gives the region {0, 0, 5, 5}.
    const double rod[4] = {0.0, 0.0, w, w};
    gProp->propSetDoubleN(out, "OfxImageEffectPropRegionOfDefinition", 4, rod);
    return kOfxStatOK;
}

OfxStatus regionsOfInterest(OfxImageEffectHandle, OfxPropertySetHandle in, OfxPropertySetHandle out)
{
    double roi[4] = {0, 0, 0, 0};
    gProp->propGetDoubleN(in, "OfxImageEffectPropRegionOfInterest", 4, roi);
    // The Source region of interest is exactly the region asked about, with no border added.
    return gProp->propSetDoubleN(out, "OfxImageClipPropRoI_Source", 4, roi);
}

// Bounds are x1, y1, x2, y2 of the pixels held. Row y starts rowBytes × (y - y1) bytes in, and
// pixel x sits (x - x1) × components values into that row.
struct ImageView {
    std::uint8_t* data = nullptr;
    int bounds[4] = {0, 0, 0, 0};
    int rowBytes = 0;
    int components = 0;
    bool isFloat = false;
};

bool view(OfxPropertySetHandle img, ImageView& v)
{
    void* data = nullptr;
    char* depth = nullptr;
    char* comps = nullptr;
    if (gProp->propGetPointer(img, "OfxImagePropData", 0, &data) != kOfxStatOK ||
        gProp->propGetIntN(img, "OfxImagePropBounds", 4, v.bounds) != kOfxStatOK ||
        gProp->propGetInt(img, "OfxImagePropRowBytes", 0, &v.rowBytes) != kOfxStatOK ||
        gProp->propGetString(img, "OfxImageEffectPropPixelDepth", 0, &depth) != kOfxStatOK ||
        gProp->propGetString(img, "OfxImageEffectPropComponents", 0, &comps) != kOfxStatOK)
        return false;
    v.data = static_cast<std::uint8_t*>(data);
    // Float and byte are the only depths handled; any other depth fails the view.
    v.isFloat = std::strcmp(depth, "OfxBitDepthFloat") == 0;
    if (!v.isFloat && std::strcmp(depth, "OfxBitDepthByte") != 0)
        return false;
    // RGBA gives 4 components and Alpha gives 1; any other layout gives 0 and fails the view.
    v.components = std::strcmp(comps, "OfxImageComponentRGBA") == 0    ? 4
                   : std::strcmp(comps, "OfxImageComponentAlpha") == 0 ? 1
                                                                       : 0;
    return v.components != 0;
}

// Holds one render's work; every band only reads these fields. window is the render window as x1,
// y1, x2, y2.
struct Job {
    ImageView src;
    ImageView dst;
    int window[4];
    double gain;
    bool copy;
};

void band(unsigned index, unsigned count, void* arg)
{
    Job& job = *static_cast<Job*>(arg);
    gBands.fetch_add(1);
    // Counts the bands that ran on a spawned thread, for the tests.
    if (gThread->multiThreadIsSpawnedThread())
        gSpawned.fetch_add(1);
    const int rows = job.window[3] - job.window[1];
    // Rows are split into count bands of ceil(rows / count) rows each: 7 rows over 3 bands give 3
    // each, covering [0,3), [3,6) and [6,7).
    const int per = (rows + static_cast<int>(count) - 1) / static_cast<int>(count);
    const int y1 = job.window[1] + static_cast<int>(index) * per;
    // When count exceeds the row count, later bands start at or past the window's end and do
    // nothing; 7 rows over 8 bands leave band 7 empty.
    const int y2 = std::min(job.window[3], y1 + per);
    const int n = job.dst.components;
    for (int y = y1; y < y2; ++y)
        for (int x = job.window[0]; x < job.window[2]; ++x) {
            // Each image is addressed relative to its own bounds, so source and output may cover
            // different areas.
            const std::uint8_t* s =
                job.src.data + static_cast<std::ptrdiff_t>(y - job.src.bounds[1]) * job.src.rowBytes;
            std::uint8_t* d = job.dst.data + static_cast<std::ptrdiff_t>(y - job.dst.bounds[1]) * job.dst.rowBytes;
            for (int c = 0; c < n; ++c) {
                const int i = (x - job.src.bounds[0]) * n + c;
                const int o = (x - job.dst.bounds[0]) * n + c;
                if (job.dst.isFloat) {
                    const float v = reinterpret_cast<const float*>(s)[i];
                    // Float values are not clamped; at gain 1, 0.25 becomes 0.75.
                    reinterpret_cast<float*>(d)[o] = static_cast<float>(job.copy ? v : job.gain * (1.0 - v));
                } else {
                    const double v = s[i] / 255.0;
                    const double r = job.copy ? v : job.gain * (1.0 - v);
                    // Bytes are scaled to 0..1, inverted, then rounded and clamped back: at gain
                    // 1, 0 becomes 255 and 255 becomes 0.
                    d[o] = static_cast<std::uint8_t>(std::min(255.0, std::max(0.0, r * 255.0 + 0.5)));
                }
            }
        }
}

OfxStatus render(OfxImageEffectHandle instance, OfxPropertySetHandle in)
{
    double time = 0.0;
    Job job{};
    gProp->propGetDouble(in, "OfxPropTime", 0, &time);
    gProp->propGetIntN(in, "OfxImageEffectPropRenderWindow", 4, job.window);
    OfxImageClipHandle srcClip = nullptr, dstClip = nullptr;
    gEffect->clipGetHandle(instance, "Source", &srcClip, nullptr);
    gEffect->clipGetHandle(instance, "Output", &dstClip, nullptr);
    OfxPropertySetHandle src = nullptr, dst = nullptr;
    // Output is fetched first; if it can't be had, the render fails before Source is fetched.
    if (gEffect->clipGetImage(dstClip, time, nullptr, &dst) != kOfxStatOK)
        return kOfxStatFailed;
    if (gEffect->clipGetImage(srcClip, time, nullptr, &src) != kOfxStatOK) {
        // The output image is already held, so it is released before failing.
        gEffect->clipReleaseImage(dst);
        return kOfxStatFailed;
    }
    OfxStatus st = kOfxStatOK;
    // The label "fail" fails the render as a plug-in does, with the reason in its log.
    if (labelIs(instance, "fail", time)) {
        const char* why = "[test] ERROR: the label asks this render to fail\n";
        debugLine(why);
        std::fputs(why, stderr);
        // The reason goes to the debug sink, to stderr and to the host's message suite.
        gMessage->message(instance, "OfxMessageError", "test.fail", "cannot render: the label says fail");
        gEffect->clipReleaseImage(src);
        gEffect->clipReleaseImage(dst);
        return kOfxStatFailed;
    }
    int openCL = 0;
    void* queue = nullptr;
    gProp->propGetInt(in, "OfxImageEffectPropOpenCLEnabled", 0, &openCL);
    gProp->propGetPointer(in, "OfxImageEffectPropOpenCLCommandQueue", 0, &queue);
    if (openCL) {
        ImageView s, d;
        // Starts as a GPU failure, so any unmet check below reports that status.
        st = kOfxStatGPURenderFailed;
        if (queue && view(src, s) && view(dst, d)) {
            // On this path the image data pointers are OpenCL memory objects, not pixel memory.
            auto srcMem = reinterpret_cast<cl_mem>(s.data);
            auto dstMem = reinterpret_cast<cl_mem>(d.data);
            size_t srcSize = 0, dstSize = 0;
            // 16 bytes per pixel is RGBA float, 4 components of 4 bytes each: a 13×7 output must
            // be 1456 bytes, with rows packed at 208 bytes.
            const size_t expected =
                static_cast<size_t>(d.bounds[2] - d.bounds[0]) * static_cast<size_t>(d.bounds[3] - d.bounds[1]) * 16;
            gRecord.openCLBuffersValid =
                clGetMemObjectInfo(srcMem, CL_MEM_SIZE, sizeof srcSize, &srcSize, nullptr) == CL_SUCCESS &&
                clGetMemObjectInfo(dstMem, CL_MEM_SIZE, sizeof dstSize, &dstSize, nullptr) == CL_SUCCESS &&
                dstSize == expected && d.rowBytes == (d.bounds[2] - d.bounds[0]) * 16;
            // The buffers are copied whole on the host's queue, so the output equals the source
            // with no inversion.
            if (gRecord.openCLBuffersValid && srcSize == dstSize &&
                clEnqueueCopyBuffer(static_cast<cl_command_queue>(queue), srcMem, dstMem, 0, 0, dstSize, 0, nullptr,
                                    nullptr) == CL_SUCCESS) {
                ++gRecord.openCLRenders;
                st = kOfxStatOK;
            }
        }
    } else if (!view(src, job.src) || !view(dst, job.dst) || job.src.isFloat != job.dst.isFloat ||
               job.src.components != job.dst.components) {
        // A failed view, or a depth or component mismatch between source and output, ends as an
        // image-format error.
        st = kOfxStatErrImageFormat;
    } else {
        job.gain = paramDouble(instance, "gain", time);
        job.copy = paramInt(instance, "mode", time) == 1;
        unsigned cpus = 1;
        // One band per reported CPU; the value stays at 1 if the call writes nothing.
        gThread->multiThreadNumCPUs(&cpus);
        gRecord.lastNumCPUs = cpus;
        // Zeroed before the run, so the counts cover this render only.
        gBands = 0;
        gSpawned = 0;
        st = gThread->multiThread(band, cpus, &job);
        gRecord.bandsRun = gBands.load();
        gRecord.spawnedBands = gSpawned.load();
        gMessage->message(instance, "OfxMessageLog", "test.render", "rendered %d bands at %.1f", gRecord.bandsRun,
                          time);
    }
    // Both images are released on every path that reaches here, whatever st holds.
    gEffect->clipReleaseImage(src);
    gEffect->clipReleaseImage(dst);
    return st;
}

OfxStatus instanceChanged(OfxPropertySetHandle in)
{
    char* name = nullptr;
    gProp->propGetString(in, "OfxPropName", 0, &name);
    ++gRecord.changedCalls;
    // Copies at most one byte less than the field's size; a null name is stored as an empty
    // string.
    std::strncpy(gRecord.lastChangedName, name ? name : "", sizeof(gRecord.lastChangedName) - 1);
    return kOfxStatReplyDefault;
}

OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out)
{
    auto effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    // Actions are matched by name in turn; any action not listed gets the default reply.
    if (std::strcmp(action, "OfxActionLoad") == 0)
        return load();
    if (std::strcmp(action, "OfxActionUnload") == 0) {
        // Unload is only counted; the suite pointers stay as load left them.
        ++gRecord.unloads;
        return kOfxStatOK;
    }
    if (std::strcmp(action, "OfxActionDescribe") == 0)
        return describe(effect);
    if (std::strcmp(action, "OfxImageEffectActionDescribeInContext") == 0)
        return describeInContext(effect, in);
    if (std::strcmp(action, "OfxActionCreateInstance") == 0)
        return createInstance(effect);
    if (std::strcmp(action, "OfxActionDestroyInstance") == 0)
        return destroyInstance(effect);
    if (std::strcmp(action, "OfxImageEffectActionIsIdentity") == 0)
        return isIdentity(effect, in, out);
    if (std::strcmp(action, "OfxImageEffectActionGetRegionOfDefinition") == 0)
        return regionOfDefinition(effect, in, out);
    if (std::strcmp(action, "OfxImageEffectActionGetRegionsOfInterest") == 0)
        return regionsOfInterest(effect, in, out);
    if (std::strcmp(action, "OfxImageEffectActionRender") == 0)
        return render(effect, in);
    if (std::strcmp(action, "OfxActionInstanceChanged") == 0)
        return instanceChanged(in);
    return kOfxStatReplyDefault;
}

void setHost(OfxHost* host)
{
    gHost = host;
}

// Holds the plug-in API name and version, the identifier, plug-in version 1.2, and then the
// setHost and mainEntry callbacks.
OfxPlugin gPlugin = {"OfxImageEffectPluginAPI", 1, "org.velmar.test.invert", 1, 2, setHost, mainEntry};

} // namespace

int testPluginCount()
{
    return 1;
}

OfxPlugin* testPluginGet(int nth)
{
    // Only index 0 exists; any other index gives null.
    return nth == 0 ? &gPlugin : nullptr;
}

TestPluginRecord& testPluginRecord()
{
    // Every caller gets the same record object, so tests see the counts the plug-in's handlers
    // write.
    return gRecord;
}
