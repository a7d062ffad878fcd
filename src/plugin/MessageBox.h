#pragma once

#include "ofx/c/OfxApi.h"

namespace OFX {
class Image;
}

// Writes `text` in white, in the built-in 5x7 font with each dot `scale` x `scale` pixels, centred in
// `rect` (x1, y1 inclusive, x2, y2 exclusive, pixel coordinates, y up) on a box darkened to 30%
// that reaches ten dots beyond the text on every side, clipped to `rect`. Alpha is never changed.
// Pixels the image does not hold and pixel depths other than 8-bit, 16-bit and float are left alone.
void drawMessageBox(OFX::Image* image, const OfxRectI& rect, const char* text, int scale);
// The same box laid out in `rect`, with only the pixels inside `clip` written (a render window).
void drawMessageBox(OFX::Image* image, const OfxRectI& rect, const OfxRectI& clip, const char* text, int scale);
