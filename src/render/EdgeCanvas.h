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
    explicit EdgeCanvas(const BandImages<T, nComponents>& images)
        : _images(images), _rowBytes(images.dstRowBytes()) {}

    unsigned char* at(int x, int y) const {
        return reinterpret_cast<unsigned char*>(_images.dstPixelUnchecked(x, y));
    }
    static constexpr std::ptrdiff_t columnBytes() { return std::ptrdiff_t(sizeof(T) * nComponents); }
    std::ptrdiff_t rowBytes() const { return _rowBytes; }
    static void write(unsigned char* pixel) { PixelTraits<T, nComponents, max>::writeEdge(reinterpret_cast<T*>(pixel)); }

private:
    const BandImages<T, nComponents>& _images;
    std::ptrdiff_t _rowBytes;
};
