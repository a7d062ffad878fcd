// Builds without the HDF5 library (Windows) still recognise an HDF5 archive, so that it is refused by
// name rather than reported as an unknown file.
#include "Readers.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace abcread::detail {

bool hasHdf5Signature(const std::string& path)
{
    // The signature sits at byte 0 or after a user block of 512, 1024, 2048, ... bytes.
    static const unsigned char signature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return false;
    for (long at = 0; at <= (1L << 30); at = at == 0 ? 512 : at * 2) {
        unsigned char bytes[8];
        if (std::fseek(file.get(), at, SEEK_SET) != 0 || std::fread(bytes, 1, 8, file.get()) != 8)
            return false;
        if (std::memcmp(bytes, signature, 8) == 0)
            return true;
    }
    return false;
}

} // namespace abcread::detail
