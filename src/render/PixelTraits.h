#pragma once

// What the CPU renderer writes per pixel type: T samples, nComponents per pixel (4 or 1), max full scale.

#include <type_traits>

template <class T, int nComponents, int max>
struct PixelTraits {
    static_assert(nComponents == 4 || nComponents == 1, "RGBA or single-channel pixels only");

    // Wireframe edges: opaque green, or full scale on a single channel.
    static void writeEdge(T* pixel)
    {
        if constexpr (nComponents == 4) {
            pixel[0] = T(0);
            pixel[1] = T(max);
            pixel[2] = T(0);
            pixel[3] = T(max);
        } else {
            pixel[0] = T(max);
        }
    }

    // A filtered sample (a weighted sum of samples) back to T: clamped to [0, max], integer samples
    // truncated toward zero. NaN becomes 0 so the integer conversion stays defined.
    static T fromFilteredSum(float sum)
    {
        if (!(sum > 0.0f))
            return T(0);
        const float clamped = sum > float(max) ? float(max) : sum;
        if constexpr (std::is_floating_point_v<T>)
            return clamped;
        else
            return T(int(clamped));
    }

    // Debug-marker colour from floats in 0..1; integer samples truncate toward zero.
    // Single-channel images are never marked.
    static void writeColour(T* pixel, float r, float g, float b)
    {
        if constexpr (nComponents == 4) {
            if constexpr (std::is_floating_point_v<T>) {
                pixel[0] = r;
                pixel[1] = g;
                pixel[2] = b;
                pixel[3] = T(1);
            } else {
                pixel[0] = T(int(r * max));
                pixel[1] = T(int(g * max));
                pixel[2] = T(int(b * max));
                pixel[3] = T(max);
            }
        } else {
            (void)pixel;
            (void)r;
            (void)g;
            (void)b;
        }
    }
};
