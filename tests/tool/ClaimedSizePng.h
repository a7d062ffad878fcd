#pragma once

// A PNG file of a few dozen bytes whose header claims a size: a valid signature, IHDR and IEND with
// their checksums, and a one-byte compressed IDAT that holds nothing like the claimed pixels. A reader
// that trusts the header allocates for the claim before it finds out.
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pngfixture {

inline void writeClaimedSizePng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                                int bitDepth, int colourType)
{
    std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto put32 = [&out](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<unsigned char>(v >> shift));
    };
    const auto chunk = [&](const char* type, const std::vector<unsigned char>& data) {
        put32(static_cast<std::uint32_t>(data.size()));
        const std::size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        put32(static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(data.size() + 4))));
    };
    std::vector<unsigned char> header;
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<unsigned char>(v >> shift));
    header.insert(header.end(),
                  {static_cast<unsigned char>(bitDepth), static_cast<unsigned char>(colourType), 0, 0, 0});
    chunk("IHDR", header);
    const unsigned char row = 0;
    std::vector<unsigned char> packed(compressBound(1));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    compress(packed.data(), &packedSize, &row, 1);
    packed.resize(packedSize);
    chunk("IDAT", packed);
    chunk("IEND", {});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

} // namespace pngfixture
