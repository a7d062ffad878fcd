#pragma once

// The six pixel types the renderers are built for: X(T, nComponents, max) once per type, in the order
// RGBA 8-bit, 16-bit, float, then single-channel 8-bit, 16-bit, float.
#define VELMAR_FOR_EACH_PIXEL_TYPE(X) \
    X(unsigned char, 4, 255)          \
    X(unsigned short int, 4, 65535)   \
    X(float, 4, 1)                    \
    X(unsigned char, 1, 255)          \
    X(unsigned short int, 1, 65535)   \
    X(float, 1, 1)
