/*
 * Implements the image effect suite table given to plug-ins. Each entry first turns the incoming
 * handle into a host object through fromHandle or a HandleRegistry, so a stale handle returns
 * kOfxStatErrBadHandle, and then checks the output pointers. clipGetImage builds a property set
 * describing one clip image, cropped to the effect's tile region when one is set, and its
 * ownership passes to the plug-in until clipReleaseImage deletes it. Image memory blocks are heap
 * objects registered in a HandleRegistry from alloc until free.
 */
#include "Suites.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "HandleRegistry.h"
#include "ofxhost/Host.h"
#include "ofxhost/Objects.h"

namespace ofxhost {
namespace {

OfxStatus getPropertySet(OfxImageEffectHandle handle, OfxPropertySetHandle* out)
{
    Effect* e = Effect::fromHandle(handle);
    if (!e)
        return kOfxStatErrBadHandle;
    if (!out)
        return kOfxStatErrValue;
    *out = e->properties().handle();
    return kOfxStatOK;
}

OfxStatus getParamSet(OfxImageEffectHandle handle, OfxParamSetHandle* out)
{
    Effect* e = Effect::fromHandle(handle);
    if (!e)
        return kOfxStatErrBadHandle;
    if (!out)
        return kOfxStatErrValue;
    *out = e->params().handle();
    return kOfxStatOK;
}

OfxStatus clipDefine(OfxImageEffectHandle handle, const char* name, OfxPropertySetHandle* out)
{
    Effect* e = Effect::fromHandle(handle);
    if (!e)
        return kOfxStatErrBadHandle;
    // An empty name is rejected just like a null one.
    if (!name || !*name)
        return kOfxStatErrValue;
    if (e->kind() == EffectKind::Instance)
        return kOfxStatErrUnsupported; // clips are defined in describe-in-context only
    Clip* clip = e->defineClip(name);
    // The property-set out pointer is optional here.
    if (out)
        *out = clip->properties().handle();
    return kOfxStatOK;
}

OfxStatus clipGetHandle(OfxImageEffectHandle handle, const char* name, OfxImageClipHandle* out,
                        OfxPropertySetHandle* outProps)
{
    Effect* e = Effect::fromHandle(handle);
    if (!e)
        return kOfxStatErrBadHandle;
    if (!name || !out)
        return kOfxStatErrValue;
    Clip* clip = e->findClip(name);
    // An unknown name is reported apart from a bad effect handle.
    if (!clip)
        return kOfxStatErrUnknown;
    *out = clip->handle();
    if (outProps)
        *outProps = clip->properties().handle();
    return kOfxStatOK;
}

OfxStatus clipGetPropertySet(OfxImageClipHandle handle, OfxPropertySetHandle* out)
{
    Clip* clip = Clip::fromHandle(handle);
    if (!clip)
        return kOfxStatErrBadHandle;
    if (!out)
        return kOfxStatErrValue;
    *out = clip->properties().handle();
    return kOfxStatOK;
}

std::string uniqueId(const ImagePtr& image)
{
    if (!image->uniqueIdentifier.empty())
        return image->uniqueIdentifier;
    // Fallback identifier built from the image's address; it is distinct among images alive at the
    // same time.
    std::ostringstream s;
    s << "ofxhost-image-" << static_cast<const void*>(image.get());
    return s.str();
}

OfxStatus clipGetImage(OfxImageClipHandle handle, OfxTime time, const OfxRectD*, OfxPropertySetHandle* out)
{
    Clip* clip = Clip::fromHandle(handle);
    if (!clip)
        return kOfxStatErrBadHandle;
    if (!out)
        return kOfxStatErrValue;
    *out = nullptr;
    Effect& effect = clip->effect();
    // Only instance clips hand out images; a clip of a descriptor counts as a bad handle.
    if (effect.kind() != EffectKind::Instance)
        return kOfxStatErrBadHandle;
    // The fetch is logged before the lookup, so attempts at unconnected times also show in the
    // fetch log.
    effect.noteFetch(clip->name(), time);
    ImagePtr image = clip->imageAt(time);
    if (!image)
        return kOfxStatFailed; // nothing connected at that time: the plug-in treats it as black
    // During a tiled render the plug-in receives a copy cut to the region set for this clip.
    if (auto tile = effect.tileRegions.find(clip->name()); tile != effect.tileRegions.end())
        image = cropImage(*image, tile->second);

    void* data = image->data();
    int rowBytes = static_cast<int>(image->rowBytes());
    // With OpenCL on, the data pointer is the device buffer supplied by the callback. The row
    // length reported is the packed width times bytes per pixel, not the CPU image's stride, which
    // may be padded or negative.
    if (effect.gpu.openCL) {
        data = effect.gpu.deviceBuffer ? effect.gpu.deviceBuffer(image) : nullptr;
        if (!data)
            return kOfxStatFailed;
        rowBytes = image->width() * image->bytesPerPixel();
    }

    // The FetchedImage is itself the property set handed out, built from the effect and the image.
    auto fetched = std::make_unique<FetchedImage>(effect, image);
    PropertySet& p = *fetched;
    const OfxRectI b = image->bounds();
    const OfxRectI rod = image->effectiveRegionOfDefinition();
    p.addString("OfxPropType", {"OfxTypeImage"});
    p.addString("OfxImageEffectPropPixelDepth", {bitDepthName(image->depth())});
    p.addString("OfxImageEffectPropComponents", {componentsName(image->components())});
    p.addString("OfxImageEffectPropPreMultiplication", {image->premultiplication});
    p.addDouble("OfxImageEffectPropRenderScale", {image->renderScale.x, image->renderScale.y});
    p.addDouble("OfxImagePropPixelAspectRatio", {image->pixelAspectRatio});
    p.addPointer("OfxImagePropData", {data});
    p.addInt("OfxImagePropBounds", {b.x1, b.y1, b.x2, b.y2});
    p.addInt("OfxImagePropRegionOfDefinition", {rod.x1, rod.y1, rod.x2, rod.y2});
    p.addInt("OfxImagePropRowBytes", {rowBytes});
    p.addString("OfxImagePropField", {image->field});
    p.addString("OfxImagePropUniqueIdentifier", {uniqueId(image)});
    *out = fetched.release()->handle(); // owned through the handle until clipReleaseImage
    return kOfxStatOK;
}

OfxStatus clipReleaseImage(OfxPropertySetHandle handle)
{
    FetchedImage* image = FetchedImage::fromHandle(handle);
    if (!image)
        return kOfxStatErrBadHandle;
    delete image;
    return kOfxStatOK;
}

OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle handle, OfxTime time, OfxRectD* out)
{
    Clip* clip = Clip::fromHandle(handle);
    if (!clip)
        return kOfxStatErrBadHandle;
    if (!out)
        return kOfxStatErrValue;
    ImagePtr image = clip->imageAt(time);
    if (!image)
        return kOfxStatFailed;
    // Pixel to canonical coordinates: x scaled by the pixel aspect ratio, both by the render scale.
    const OfxRectI r = image->effectiveRegionOfDefinition();
    // A non-positive scale or aspect ratio falls back to 1. Example: a region of definition
    // {0,0,1920,1080} with aspect 2 and scale 0.5 gives {0,0,7680,2160}.
    const double sx = image->renderScale.x > 0 ? image->renderScale.x : 1.0;
    const double sy = image->renderScale.y > 0 ? image->renderScale.y : 1.0;
    const double par = image->pixelAspectRatio > 0 ? image->pixelAspectRatio : 1.0;
    *out = OfxRectD{r.x1 * par / sx, r.y1 / sy, r.x2 * par / sx, r.y2 / sy};
    return kOfxStatOK;
}

int abortFn(OfxImageEffectHandle handle)
{
    Effect* e = Effect::fromHandle(handle);
    // An unknown handle reads as no abort.
    return e && e->abortRequested.load() ? 1 : 0;
}

// Image memory: a block with a lock count. The address does not move here, which the standard allows.
class ImageMemory {
public:
    // Registering in the constructor and unregistering in the destructor lets free, lock and
    // unlock reject handles that were never allocated or were already freed.
    explicit ImageMemory(void* block) : block_(block) { HandleRegistry<ImageMemory>::instance().add(this); }
    ~ImageMemory()
    {
        HandleRegistry<ImageMemory>::instance().remove(this);
        freeAligned16(block_);
    }
    void* block() const { return block_; }
    // Lock count; lock and unlock change it without touching the block's address.
    std::atomic<int> locks{0};

private:
    void* block_;
};

OfxStatus imageMemoryAlloc(OfxImageEffectHandle, size_t bytes, OfxImageMemoryHandle* out)
{
    if (!out)
        return kOfxStatErrValue;
    *out = nullptr;
    // The effect handle is ignored, so the memory is not tied to any instance.
    void* block = allocateAligned16(bytes);
    if (!block)
        return kOfxStatErrMemory;
    *out = reinterpret_cast<OfxImageMemoryHandle>(new ImageMemory(block)); // owned through the handle
    return kOfxStatOK;
}

OfxStatus imageMemoryFree(OfxImageMemoryHandle handle)
{
    ImageMemory* m = HandleRegistry<ImageMemory>::instance().find(handle);
    if (!m)
        return kOfxStatErrBadHandle;
    // Deleting releases the block whatever its lock count.
    delete m;
    return kOfxStatOK;
}

OfxStatus imageMemoryLock(OfxImageMemoryHandle handle, void** out)
{
    ImageMemory* m = HandleRegistry<ImageMemory>::instance().find(handle);
    if (!m)
        return kOfxStatErrBadHandle;
    if (!out)
        return kOfxStatErrValue;
    // Each lock raises the count and returns the same address.
    ++m->locks;
    *out = m->block();
    return kOfxStatOK;
}

OfxStatus imageMemoryUnlock(OfxImageMemoryHandle handle)
{
    ImageMemory* m = HandleRegistry<ImageMemory>::instance().find(handle);
    if (!m)
        return kOfxStatErrBadHandle;
    int current = m->locks.load();
    // Decrements only while the count is positive, retrying when another thread changed it
    // (compare_exchange_weak reloads current). Unlocking an unlocked block returns OK and leaves
    // the count at 0.
    while (current > 0 && !m->locks.compare_exchange_weak(current, current - 1)) {
    }
    return kOfxStatOK;
}

// Aggregate initialisation is positional, so the entries must follow the field order of
// OfxImageEffectSuiteV1.
const OfxImageEffectSuiteV1 kSuite = {
    getPropertySet,
    getParamSet,
    clipDefine,
    clipGetHandle,
    clipGetPropertySet,
    clipGetImage,
    clipReleaseImage,
    clipGetRegionOfDefinition,
    abortFn,
    imageMemoryAlloc,
    imageMemoryFree,
    imageMemoryLock,
    imageMemoryUnlock,
};

} // namespace

const OfxImageEffectSuiteV1* imageEffectSuite()
{
    // One static table, shared by every host and plug-in.
    return &kSuite;
}

} // namespace ofxhost
