/*
 * Reads the Ogawa container that the rest of the reader walks. open checks the 16-byte header and
 * keeps the root word. group and data turn a child word into a checked Group or Data by reading
 * its 8-byte count or size field. A word with the top bit set names a data block, otherwise a
 * group, and a zero position means an empty one. Callers start from rootWord, pass each group's
 * position as referrer for its children, and read bytes with payload or copyPayload.
 */
#include "OgawaFile.h"

#include "Bytes.h"

#include <cstring>

namespace abcread::detail {

namespace {

// Formats v as lowercase hex for error messages, e.g. 255 gives "0xff"; the do-while makes 0 give
// "0x0".
std::string hexOffset(std::uint64_t v)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return "0x" + s;
}

} // namespace

std::shared_ptr<OgawaFile> OgawaFile::open(const std::string& path)
{
    auto f = std::make_shared<OgawaFile>();
    // Files under 16 bytes cannot hold the header, so they are rejected before it is read.
    if (!f->file_.open(path) || f->file_.size() < 16)
        return nullptr;
    std::uint8_t h[16];
    f->file_.read(0, h, sizeof h);
    if (std::memcmp(h, "Ogawa", 5) != 0)
        return nullptr;
    if (h[5] != 0xFF) // the writer sets this only after closing the file cleanly
        return nullptr;
    if (h[6] != 0 || h[7] != 1) // big-endian version, only 1 exists
        return nullptr;
    f->rootWord_ = loadU64(h + 8);
    return f;
}

OgawaFile::Group OgawaFile::group(std::uint64_t word, std::uint64_t referrer, const std::string& what) const
{
    if (isData(word))
        throw Error(what + ": expected a group, found a data block (word " + hexOffset(word) + ")");
    Group g;
    if (word == 0)
        return g; // the empty group
    const std::uint64_t fileSize = size();
    // Positions 1 to 8 fall inside the header, and a word equal to referrer would make the group
    // its own child.
    if (word <= 8 || word == referrer)
        throw Error(what + ": group position " + hexOffset(word) + " is not a valid child");
    if (word > fileSize - 8)
        throw Error(what + ": group at " + hexOffset(word) + " lies past the end of the file (" +
                    std::to_string(fileSize) + " bytes)");
    std::uint8_t countBytes[8];
    file_.read(word, countBytes, 8);
    const std::uint64_t n = loadU64(countBytes);
    // Dividing the remaining space, rather than multiplying n by 8, keeps a huge count from
    // overflowing; a group at 40 in a 100-byte file allows at most (100-40-8)/8 = 6 children.
    if (n > (fileSize - word - 8) / 8)
        throw Error(what + ": group at " + hexOffset(word) + " claims " + std::to_string(n) +
                    " children, more than the file holds");
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(8 * n));
    file_.read(word + 8, raw.data(), raw.size());
    g.position = word;
    g.count = n;
    g.words.resize(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < g.words.size(); ++i)
        g.words[i] = loadU64(raw.data() + 8 * i);
    return g;
}

OgawaFile::Data OgawaFile::data(std::uint64_t word, const std::string& what) const
{
    if (!isData(word))
        throw Error(what + ": expected a data block, found a group (word " + hexOffset(word) + ")");
    Data d;
    // Clearing the flag leaves the position of the size field, and a word that is only the flag is
    // the empty block.
    const std::uint64_t p = word & ~kDataFlag;
    if (p == 0)
        return d; // the empty data block
    const std::uint64_t fileSize = size();
    if (p > fileSize - 8)
        throw Error(what + ": data at " + hexOffset(p) + " lies past the end of the file (" + std::to_string(fileSize) +
                    " bytes)");
    std::uint8_t sizeBytes[8];
    file_.read(p, sizeBytes, 8);
    const std::uint64_t s = loadU64(sizeBytes);
    // Comparing against the bytes after the size field guarantees position + 8 + size stays within
    // the file.
    if (s > fileSize - p - 8)
        throw Error(what + ": data at " + hexOffset(p) + " claims " + std::to_string(s) +
                    " bytes, more than the file holds");
    d.position = p;
    d.size = s;
    return d;
}

std::vector<std::uint8_t> OgawaFile::payload(const Data& d) const
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(d.size));
    // Zero-size blocks, including the empty block at position 0, skip the read.
    if (!bytes.empty())
        file_.read(d.position + 8, bytes.data(), bytes.size());
    return bytes;
}

} // namespace abcread::detail
