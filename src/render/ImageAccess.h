#pragma once

// Pixel access for one band: the Source and the destination seen as T samples, nComponents per pixel.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "ofx/Image.h"

template <class T>
constexpr OFX::BitDepthEnum bitDepthOf()
{
    if constexpr (std::is_same_v<T, unsigned char>)
        return OFX::eBitDepthUByte;
    else if constexpr (std::is_same_v<T, unsigned short>)
        return OFX::eBitDepthUShort;
    else
        return OFX::eBitDepthFloat;
}

template <class T, int nComponents>
class BandImages {
public:
    BandImages(OFX::Image* src, OFX::Image* dst)
        : _src(src), _srcBounds(src->getBounds()),
          // A Source of another sample type or channel count would be read past its pixels: treat it
          // as covering nothing.
          _srcMatches(src->getPixelDepth() == bitDepthOf<T>() && src->getPixelComponentCount() == nComponents),
          _dstMatches(dst->getPixelDepth() == bitDepthOf<T>() && dst->getPixelComponentCount() == nComponents &&
                      dst->getPixelData() != nullptr),
          _srcBase(static_cast<const unsigned char*>(src->getPixelData())), _srcRowBytes(src->getRowBytes()),
          _dstBase(static_cast<unsigned char*>(dst->getPixelData())), _dstBounds(dst->getBounds()),
          _dstRowBytes(dst->getRowBytes())
    {
    }

    bool sourceMatches() const { return _srcMatches; }
    // The destination holds pixels of exactly this type; nothing may be written otherwise.
    bool destinationMatches() const { return _dstMatches; }

    // Address of destination pixel (x, y); null outside its bounds. Computed here rather than through
    // the image for every edge pixel: the wireframe writes millions of them.
    T* dstPixel(int x, int y) const
    {
        if (!_dstMatches || x < _dstBounds.x1 || x >= _dstBounds.x2 || y < _dstBounds.y1 || y >= _dstBounds.y2)
            return nullptr;
        return dstPixelUnchecked(x, y);
    }

    // Address of destination pixel (x, y) without a bounds test, for callers that have checked that
    // (x, y) lies in dstBounds() and that the destination matches.
    T* dstPixelUnchecked(int x, int y) const
    {
        const std::ptrdiff_t row = (static_cast<std::ptrdiff_t>(y) - _dstBounds.y1) * _dstRowBytes;
        const std::ptrdiff_t col =
            (static_cast<std::ptrdiff_t>(x) - _dstBounds.x1) * static_cast<std::ptrdiff_t>(sizeof(T) * nComponents);
        return reinterpret_cast<T*>(_dstBase + row + col);
    }

    const OfxRectI& dstBounds() const { return _dstBounds; }
    std::ptrdiff_t dstRowBytes() const { return _dstRowBytes; }

    // Address of Source pixel (x, y); null outside its bounds or when the Source is of another type.
    const T* srcPixel(int x, int y) const
    {
        if (!_srcMatches || _srcBase == nullptr || x < _srcBounds.x1 || x >= _srcBounds.x2 || y < _srcBounds.y1 ||
            y >= _srcBounds.y2)
            return nullptr;
        return srcPixelUnchecked(x, y);
    }

    // Every pixel of [x1, x2) x [y1, y2) lies in a Source of this type, so srcPixelUnchecked may read it.
    bool coversSource(int x1, int y1, int x2, int y2) const
    {
        return _srcMatches && _srcBase != nullptr && x1 >= _srcBounds.x1 && x2 <= _srcBounds.x2 &&
               y1 >= _srcBounds.y1 && y2 <= _srcBounds.y2;
    }

    const T* srcPixelUnchecked(int x, int y) const
    {
        const std::ptrdiff_t row = (static_cast<std::ptrdiff_t>(y) - _srcBounds.y1) * _srcRowBytes;
        const std::ptrdiff_t col =
            (static_cast<std::ptrdiff_t>(x) - _srcBounds.x1) * static_cast<std::ptrdiff_t>(sizeof(T) * nComponents);
        return reinterpret_cast<const T*>(_srcBase + row + col);
    }

    // Sets band row y over [x1, x2) to zero in every channel.
    void clearRow(int y, int x1, int x2) const
    {
        if (x1 >= x2)
            return;
        T* dstRow = dstPixel(x1, y);
        if (dstRow != nullptr && dstPixel(x2 - 1, y) != nullptr) {
            std::memset(dstRow, 0, size_t(x2 - x1) * sizeof(T) * nComponents);
            return;
        }
        for (int x = x1; x < x2; ++x)
            if (T* d = dstPixel(x, y))
                std::fill(d, d + nComponents, T(0));
    }

    // Copies band row y over [x1, x2) from the Source, zero where the Source has no pixel.
    void copyRow(int y, int x1, int x2) const
    {
        constexpr size_t kPixelBytes = sizeof(T) * nComponents;
        if (x1 >= x2)
            return;
        T* dstRow = dstPixel(x1, y);
        if (dstRow == nullptr || dstPixel(x2 - 1, y) == nullptr) {
            copyRowPixelwise(y, x1, x2);
            return;
        }
        int coveredStart = x2;
        int coveredEnd = x2;
        if (_srcMatches && y >= _srcBounds.y1 && y < _srcBounds.y2) {
            coveredStart = std::clamp(_srcBounds.x1, x1, x2);
            coveredEnd = std::clamp(_srcBounds.x2, coveredStart, x2);
        }
        if (coveredStart > x1)
            std::memset(dstRow, 0, size_t(coveredStart - x1) * kPixelBytes);
        if (coveredEnd > coveredStart) {
            const void* srcRow = _src->getPixelAddress(coveredStart, y);
            T* to = dstRow + size_t(coveredStart - x1) * nComponents;
            const size_t bytes = size_t(coveredEnd - coveredStart) * kPixelBytes;
            if (srcRow != nullptr)
                std::memmove(to, srcRow, bytes);
            else
                std::memset(to, 0, bytes);
        }
        if (x2 > coveredEnd)
            std::memset(dstRow + size_t(coveredEnd - x1) * nComponents, 0, size_t(x2 - coveredEnd) * kPixelBytes);
    }

private:
    // Used only when the band leaves the destination (never through process(), which refuses that).
    void copyRowPixelwise(int y, int x1, int x2) const
    {
        for (int x = x1; x < x2; ++x) {
            T* d = dstPixel(x, y);
            if (d == nullptr)
                continue;
            const T* s = _srcMatches ? static_cast<const T*>(_src->getPixelAddress(x, y)) : nullptr;
            for (int c = 0; c < nComponents; ++c)
                d[c] = s != nullptr ? s[c] : T(0);
        }
    }

    OFX::Image* _src;
    OfxRectI _srcBounds;
    bool _srcMatches;
    bool _dstMatches;
    const unsigned char* _srcBase;
    std::ptrdiff_t _srcRowBytes;
    unsigned char* _dstBase;
    OfxRectI _dstBounds;
    std::ptrdiff_t _dstRowBytes;
};
