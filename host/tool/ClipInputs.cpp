/*
 * Builds the list of input clips from the run's options, then reads each clip's file into a
 * raster, converts colour clips into the working encoding when colour management is on, and
 * connects a host image made from it. connectStills connects still clips once; connectFrame
 * reconnects sequences every frame and, when no Source file is given, a generated plate. The
 * Source's size is kept between calls, so a still Source read by connectStills still sizes every
 * frame.
 */
#include "ClipInputs.h"

#include "HostImage.h"

namespace velmartool {

namespace {

// Some pixel lets what lies under it show through.
bool hasTransparency(const Raster& raster)
{
    if (raster.channels != 4)
        return false;
    // Starts at index 3 and steps by 4, so only alpha samples are looked at; any alpha below 1,
    // even 0.999, counts.
    for (std::size_t i = 3; i < raster.samples.size(); i += 4)
        if (raster.samples[i] < 1.0f)
            return true;
    return false;
}

} // namespace

ClipInputs::ClipInputs(const RenderOptions& options, ofxhost::Instance& instance, ofxhost::BitDepth depth,
                       Encoding working, std::ostream& err)
    : options_(options), instance_(instance), depth_(depth), working_(working), err_(err)
{
    // With components "alpha" the Source is read into one channel and handed over as Alpha;
    // otherwise it takes four channels as RGBA.
    const bool alpha = options.components == "alpha";
    if (!options.source.empty())
        clips_.push_back({"Source", options.source, alpha ? 1 : 4, true,
                          alpha ? ofxhost::Components::Alpha : ofxhost::Components::RGBA});
    if (!options.uvTexture.empty())
        clips_.push_back({"UVTexture", options.uvTexture, 4, true, ofxhost::Components::RGBA});
    if (!options.matte.empty())
        clips_.push_back(
            {options.context == "paint" ? "Brush" : "Matte", options.matte, 1, false, ofxhost::Components::Alpha});
    // A matte alone is enough to warn here, since the GPU path ignores it on every frame; the UV
    // texture's alpha is only known once read, in connect.
    if (options.openCL && !options.matte.empty())
        warnOpaqueOnGpu();
}

void ClipInputs::connectStills()
{
    for (const Clip& clip : clips_)
        if (clip.still())
            connect(clip, 0);
}

std::pair<int, int> ClipInputs::connectFrame(int frame)
{
    if (options_.source.empty()) {
        const int channels = options_.components == "alpha" ? 1 : 4;
        const Raster plate = generatePlate(options_.width, options_.height, channels, frame);
        instance_.connect(
            "Source",
            toHostImage(plate, depth_, channels == 1 ? ofxhost::Components::Alpha : ofxhost::Components::RGBA));
        sourceSize_ = {plate.width, plate.height};
    }
    for (const Clip& clip : clips_)
        if (!clip.still())
            connect(clip, frame);
    return sourceSize_;
}

void ClipInputs::connect(const Clip& clip, int frame)
{
    // The budget covers the host image made from the raster too; the frame before's image goes first,
    // so one input never holds two.
    const std::uint64_t imageBytesPerPixel =
        static_cast<std::uint64_t>(ofxhost::bytesPerSample(depth_)) * ofxhost::componentCount(clip.components);
    // Stills are connected once and never disconnected, so they stay connected for every later
    // frame.
    if (!clip.still())
        instance_.disconnect(clip.name);
    Raster raster = readImageFile(expandFramePattern(clip.pattern, frame), clip.channels,
                                  InputMemory(options_.maxInputBytes, imageBytesPerPixel));
    if (clip.colour && options_.colourManaged)
        convertEncoding(raster, working_);
    if (clip.name == "Source")
        sourceSize_ = {raster.width, raster.height};
    if (clip.name == "UVTexture" && options_.openCL && hasTransparency(raster))
        warnOpaqueOnGpu();
    instance_.connect(clip.name, toHostImage(raster, depth_, clip.components));
}

void ClipInputs::warnOpaqueOnGpu()
{
    if (warned_)
        return;
    warned_ = true;
    err_ << "velmar: warning: with --opencl, UV Rewrap ignores the matte and the UV texture's alpha and writes "
            "alpha 1: transparent areas come out opaque (the CPU render keeps them transparent)\n";
}

} // namespace velmartool
