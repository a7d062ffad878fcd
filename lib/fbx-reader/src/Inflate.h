#pragma once

// Inflating the zlib streams of compressed arrays, whose decoded size the file declares.

#include <span>

struct libdeflate_decompressor;

namespace fbxr {

// One per parse: the decompressor's tables are allocated on first use and reused for every array.
class Inflater {
public:
    Inflater() = default;
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates the zlib stream `in` into exactly out.size() bytes, checking its trailer. False when
    // the stream is damaged, or ends before or would run past the end of out; out is then garbage.
    // Also false when the decompressor cannot be set up (out of memory).
    bool inflateExact(std::span<const unsigned char> in, std::span<unsigned char> out);

private:
#if FBXR_HAVE_LIBDEFLATE
    libdeflate_decompressor* decompressor_ = nullptr;
#endif
};

} // namespace fbxr
