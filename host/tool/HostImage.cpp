/*
 * Copies a raster pixel by pixel into a new host image of the requested depth and components, and
 * widens a one-channel raster by repeating its sample in all four slots.
 */
#include "HostImage.h"

namespace velmartool {

ofxhost::ImagePtr toHostImage(const Raster& raster, ofxhost::BitDepth depth, ofxhost::Components components)
{
    ofxhost::ImagePtr image = ofxhost::makeImage(depth, components, raster.width, raster.height);
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x) {
            const float* p = raster.at(x, y);
            if (raster.channels == 4)
                image->setPixel(x, y, {p[0], p[1], p[2], p[3]});
            else
                image->setPixel(x, y, {p[0], p[0], p[0], p[0]});
        }
    return image;
}

} // namespace velmartool
