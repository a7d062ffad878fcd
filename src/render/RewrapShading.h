#pragma once

// What UV Rewrap writes for a fragment at texture coordinate (u, v): the texture's bilinear colour
// (the connected texture, or the internal unwrap), alpha from the matte, the texture or full, or the
// coordinate itself in the UV debug view. Everything that depends on the images is settled once per
// band, so the per-fragment call is plain arithmetic on pointers.

#include <climits>
#include <cstddef>
#include <type_traits>

#include "math/RenderMath.h"
#include "ofx/Image.h"
#include "render/ImageAccess.h"

// A texture seen as a grid of texels: texel (i, j) is the pixel i columns and j rows from the first
// pixel of its bounds, rows rowBytes apart (padded, or negative for top-down storage).
struct TexelGrid {
    const unsigned char* origin = nullptr;
    std::ptrdiff_t rowBytes = 0;
    int width = 0;
    int height = 0;
    int components = 0;

    template <class T>
    const T* texel(int i, int j) const
    {
        return reinterpret_cast<const T*>(origin + std::ptrdiff_t(j) * rowBytes) + std::ptrdiff_t(i) * components;
    }
};

// The connected texture as a grid, or an empty grid when it cannot be read as samples of T.
template <class T>
TexelGrid gridOfImage(OFX::Image* image)
{
    TexelGrid grid;
    const OfxRectI b = image->getBounds();
    const int components = image->getPixelComponentCount();
    if (image->getPixelDepth() != bitDepthOf<T>() || components < 1 || components > 4 || b.x2 <= b.x1 || b.y2 <= b.y1)
        return grid;
    const void* first = image->getPixelAddress(b.x1, b.y1);
    if (first == nullptr)
        return grid;
    grid.origin = static_cast<const unsigned char*>(first);
    grid.rowBytes = image->getRowBytes();
    grid.width = b.x2 - b.x1;
    grid.height = b.y2 - b.y1;
    grid.components = components;
    return grid;
}

// A float into a sample: as it is for float, else truncated toward zero (kept in int range first so
// the conversion is defined for any value; the integer types keep the low bits, as a plain cast would).
template <class T>
inline T toSample(float value)
{
    if constexpr (std::is_floating_point_v<T>)
        return value;
    else
        return T(truncateToIntPinned(value, INT_MIN / 2, INT_MAX / 2));
}

// A fragment's texture coordinate and the texels its bilinear sample blends.
struct RewrapSample {
    float u, v;
    BilinearTaps taps;
};

// Where the alpha of a four-channel fragment comes from.
enum class RewrapAlpha { Full, Texture, Matte };

template <class T, int nComponents, int max>
struct RewrapShader {
    TexelGrid grid;
    bool uvDebug = false; // write (u, v, 0, full) instead of the texture
    RewrapAlpha alpha = RewrapAlpha::Full;
    OFX::Image* matte = nullptr; // read only when alpha is Matte
    bool matteReadable = false;  // of the output's sample type
    OfxRectI matteBounds{0, 0, 0, 0};
    int matteComponents = 0;

    // Where the fragment at (u, v) samples the texture; its texels are asked for at once, so that the
    // reads of a row's fragments overlap before the blends need them.
    [[gnu::always_inline]] inline RewrapSample locate(float u, float v) const
    {
        RewrapSample at{u, v, {}};
        if (uvDebug || grid.width <= 0 || grid.height <= 0)
            return at;
        at.taps = bilinearTaps(u, v, grid.width, grid.height);
        __builtin_prefetch(grid.texel<T>(at.taps.x0, at.taps.y0));
        __builtin_prefetch(grid.texel<T>(at.taps.x0, at.taps.y1));
        return at;
    }

    // The fragment's samples. Inlined into the rasteriser's loop: a call per fragment costs as much as
    // the blend.
    [[gnu::always_inline]] inline void operator()(const RewrapSample& at, T* out) const
    {
        const float u = at.u;
        const float v = at.v;
        if (uvDebug) {
            if constexpr (nComponents == 4) {
                out[0] = toSample<T>(std::is_floating_point_v<T> ? u : u * float(max));
                out[1] = toSample<T>(std::is_floating_point_v<T> ? v : v * float(max));
                out[2] = T(0);
                out[3] = T(max);
            }
            return;
        }
        float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (grid.width > 0 && grid.height > 0) {
            const BilinearTaps& taps = at.taps;
            const T* t00 = grid.texel<T>(taps.x0, taps.y0);
            const T* t10 = grid.texel<T>(taps.x1, taps.y0);
            const T* t01 = grid.texel<T>(taps.x0, taps.y1);
            const T* t11 = grid.texel<T>(taps.x1, taps.y1);
            auto channel = [&](int ch) {
                return bilinearBlend(taps, float(t00[ch]), float(t10[ch]), float(t01[ch]), float(t11[ch]));
            };
            colour[0] = channel(0);
            if constexpr (nComponents == 4) {
                if (grid.components >= 3) {
                    colour[1] = channel(1);
                    colour[2] = channel(2);
                }
                if (grid.components == 4)
                    colour[3] = channel(3);
            }
        }
        out[0] = toSample<T>(colour[0]);
        if constexpr (nComponents == 4) {
            out[1] = toSample<T>(colour[1]);
            out[2] = toSample<T>(colour[2]);
            switch (alpha) {
            case RewrapAlpha::Matte: out[3] = matteAlpha(u, v); break;
            case RewrapAlpha::Texture: out[3] = grid.components >= 4 ? toSample<T>(colour[3]) : T(max); break;
            case RewrapAlpha::Full: out[3] = T(max); break;
            }
        }
    }

    // The matte at the texture coordinate, counted from its own corner and clamped inside it; full
    // where the matte holds no pixel or cannot be read.
    [[gnu::noinline]] T matteAlpha(float u, float v) const
    {
        const float mw = float(matteBounds.x2 - matteBounds.x1);
        const float mh = float(matteBounds.y2 - matteBounds.y1);
        int mx = matteBounds.x1 + truncateToIntPinned(mw * u, 0, matteBounds.x2 - matteBounds.x1 - 1);
        int my = matteBounds.y1 + truncateToIntPinned(mh * v, 0, matteBounds.y2 - matteBounds.y1 - 1);
        mx = mx < matteBounds.x1 ? matteBounds.x1 : (mx >= matteBounds.x2 ? matteBounds.x2 - 1 : mx);
        my = my < matteBounds.y1 ? matteBounds.y1 : (my >= matteBounds.y2 ? matteBounds.y2 - 1 : my);
        const T* m = matteReadable ? static_cast<const T*>(matte->getPixelAddress(mx, my)) : nullptr;
        if (m == nullptr)
            return T(max);
        if (matteComponents == 1)
            return m[0];
        if (matteComponents >= 4)
            return m[3];
        return toSample<T>(0.587f * float(m[1]) + 0.299f * float(m[0]) + 0.114f * float(m[2]));
    }
};
