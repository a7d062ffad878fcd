#include "ContentDigest.h"

#if defined(ABCREAD_HAVE_NETTLE)
#include <nettle/sha2.h>
#endif

namespace abcread::detail {

ContentDigest contentDigest(const std::uint8_t* data, std::size_t size)
{
#if defined(ABCREAD_HAVE_NETTLE)
    sha256_ctx context;
    sha256_init(&context);
    // Nettle takes a size_t length; fed in slices all the same, to keep each call's work bounded.
    constexpr std::size_t kSlice = std::size_t{1} << 24;
    for (std::size_t at = 0; at < size; at += kSlice)
        sha256_update(&context, size - at < kSlice ? size - at : kSlice, data + at);
    ContentDigest digest{};
    sha256_digest(&context, digest.size(), digest.data());
    return digest;
#else
    return sha256Portable(data, size);
#endif
}

} // namespace abcread::detail
