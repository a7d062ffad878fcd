#pragma once

// The destination as the wireframe walk writes it (see walkLineOnCanvas): pixel addresses, the byte
// steps between neighbours and the edge colour of the pixel type. Addresses are not bounds-tested:
// the walk asks only for pixels of a band that lies in the destination.

#include <cstddef>

#include "render/ImageAccess.h"
#include "render/PixelTraits.h"

template <class T, int nComponents, int max>
class EdgeCanvas {
public:
    // Copies what an address needs, so that the walk keeps it in registers.
    explicit EdgeCanvas(const BandImages<T, nComponents>& images)
        : _base(
              reinterpret_cast<unsigned char*>(images.dstPixelUnchecked(images.dstBounds().x1, images.dstBounds().y1))),
          _x1(images.dstBounds().x1), _y1(images.dstBounds().y1), _rowBytes(images.dstRowBytes())
    {
    }

    unsigned char* at(int x, int y) const
    {
        return _base + (std::ptrdiff_t(y) - _y1) * _rowBytes + (std::ptrdiff_t(x) - _x1) * columnBytes();
    }
    static constexpr std::ptrdiff_t columnBytes() { return std::ptrdiff_t(sizeof(T) * nComponents); }
    std::ptrdiff_t rowBytes() const { return _rowBytes; }
    static void write(unsigned char* pixel)
    {
        PixelTraits<T, nComponents, max>::writeEdge(reinterpret_cast<T*>(pixel));
    }

private:
    unsigned char* _base; // pixel (_x1, _y1), the destination's first
    int _x1;
    int _y1;
    std::ptrdiff_t _rowBytes;
};
