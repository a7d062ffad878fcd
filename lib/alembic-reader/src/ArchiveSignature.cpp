// Whether a file carries the HDF5 signature. Builds with the HDF5 back end read such files whole and
// screen them before the library sees them; builds without it still recognise an HDF5 archive, so
// that it is refused by name rather than reported as an unknown file.
#include "FileReader.h"
#include "Readers.h"

#include <cstdint>
#include <cstring>
#include <exception>

namespace abcread::detail {

// The HDF5 signature sits at byte 0 or after a user block of 512, 1024, 2048, ... bytes.
bool hasHdf5Signature(const FileReader& file)
{
    static const unsigned char signature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
    try {
        for (std::uint64_t at = 0; at + 8 <= file.size(); at = at == 0 ? 512 : at * 2) {
            unsigned char bytes[8];
            file.read(at, bytes, 8);
            if (std::memcmp(bytes, signature, 8) == 0)
                return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

bool hasHdf5Signature(const std::string& path)
{
    FileReader file;
    return file.open(path) && hasHdf5Signature(file);
}

} // namespace abcread::detail
