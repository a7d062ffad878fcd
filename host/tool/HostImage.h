#pragma once

#include "Raster.h"

#include "ofxhost/Image.h"

namespace velmartool {

// A host image of `depth` and `components` holding the raster: a four-channel raster gives RGBA, or RGB
// without its alpha; a one-channel raster gives its sample to every component (an Alpha image's one).
ofxhost::ImagePtr toHostImage(const Raster& raster, ofxhost::BitDepth depth, ofxhost::Components components);

} // namespace velmartool
