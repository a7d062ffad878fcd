#include "Inflate.h"

#if FBXR_HAVE_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>

#include <algorithm>
#include <climits>
#endif

namespace fbxr {

#if FBXR_HAVE_LIBDEFLATE

Inflater::~Inflater()
{
    if (decompressor_)
        libdeflate_free_decompressor(decompressor_);
}

bool Inflater::inflateExact(std::span<const unsigned char> in, std::span<unsigned char> out)
{
    if (!decompressor_) {
        decompressor_ = libdeflate_alloc_decompressor();
        if (!decompressor_)
            return false;
    }
    // Without an actual-size out-parameter libdeflate accepts only a stream of exactly out.size()
    // bytes: a shorter one is SHORT_OUTPUT, a longer one INSUFFICIENT_SPACE. It never writes past out,
    // and it checks the stream's header and Adler-32 trailer as zlib does.
    unsigned char dummy = 0;
    return libdeflate_zlib_decompress(decompressor_, in.data(), in.size(), out.empty() ? &dummy : out.data(),
                                      out.size(), nullptr) == LIBDEFLATE_SUCCESS;
}

#else

// Built without libdeflate (where it is not packaged): zlib, one whole-buffer inflate per array.
Inflater::~Inflater() = default;

bool Inflater::inflateExact(std::span<const unsigned char> in, std::span<unsigned char> out)
{
    // Declared sizes are bounded far below 4 GiB; a longer input is cut, which only fails the stream.
    if (out.size() > UINT_MAX)
        return false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<unsigned char*>(in.data());
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), UINT_MAX));
    // An empty output buffer still lets zlib check the header and trailer of an empty stream.
    unsigned char dummy = 0;
    stream.next_out = out.empty() ? &dummy : out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    const bool complete = status == Z_STREAM_END && stream.total_out == out.size();
    inflateEnd(&stream);
    return complete;
}

#endif

} // namespace fbxr
