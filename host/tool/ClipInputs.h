#pragma once

#include "Raster.h"
#include "ToolOptions.h"

#include "ofxhost/Image.h"
#include "ofxhost/Instance.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace velmartool {

// The images a run feeds the effect's input clips: the Source (a file, else a generated plate), the UV
// texture and the matte. A still image (a name without a frame number) is read once, before the first
// frame, and stays connected for every frame; a sequence is read frame by frame.
class ClipInputs {
public:
    // `working` is the encoding colour inputs are converted to; warnings go to `err`.
    ClipInputs(const RenderOptions& options, ofxhost::Instance& instance, ofxhost::BitDepth depth, Encoding working,
               std::ostream& err);

    // Reads and connects the still images. Throws std::runtime_error naming the file when one cannot be read.
    void connectStills();

    // Reads or makes and connects the images of `frame`. Returns the Source's size, which the output takes.
    // Throws std::runtime_error naming the file when one cannot be read.
    std::pair<int, int> connectFrame(int frame);

private:
    struct Clip {
        std::string name;    // the effect's clip
        std::string pattern; // the file, or a numbered sequence
        int channels = 4;    // read into a raster of this many channels
        bool colour = true;  // converted into the working encoding
        ofxhost::Components components = ofxhost::Components::RGBA;
        bool still() const { return !hasFramePattern(pattern); }
    };

    void connect(const Clip& clip, int frame);
    // The GPU UV Rewrap ignores the matte and writes alpha 1: said once, when it would change the frames.
    void warnOpaqueOnGpu();

    const RenderOptions& options_;
    ofxhost::Instance& instance_;
    ofxhost::BitDepth depth_;
    Encoding working_;
    std::ostream& err_;
    std::vector<Clip> clips_;
    std::pair<int, int> sourceSize_{0, 0};
    bool warned_ = false;
};

} // namespace velmartool
