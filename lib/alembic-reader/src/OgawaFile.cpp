#include "OgawaFile.h"

#include "Bytes.h"

#include <cstring>

namespace abcread::detail {

namespace {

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

std::uint64_t OgawaFile::Group::child(std::uint64_t i) const { return loadU64(words + 8 * i); }

std::shared_ptr<OgawaFile> OgawaFile::open(const std::string& path)
{
    auto f = std::make_shared<OgawaFile>();
    if (!f->file_.open(path) || f->file_.size() < 16)
        return nullptr;
    const std::uint8_t* h = f->file_.data();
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
    if (word <= 8 || word == referrer)
        throw Error(what + ": group position " + hexOffset(word) + " is not a valid child");
    if (word > fileSize - 8)
        throw Error(what + ": group at " + hexOffset(word) + " lies past the end of the file (" +
                    std::to_string(fileSize) + " bytes)");
    const std::uint64_t n = loadU64(file_.data() + word);
    if (n > (fileSize - word - 8) / 8)
        throw Error(what + ": group at " + hexOffset(word) + " claims " + std::to_string(n) +
                    " children, more than the file holds");
    g.position = word;
    g.count = n;
    g.words = file_.data() + word + 8;
    return g;
}

OgawaFile::Data OgawaFile::data(std::uint64_t word, const std::string& what) const
{
    if (!isData(word))
        throw Error(what + ": expected a data block, found a group (word " + hexOffset(word) + ")");
    Data d;
    const std::uint64_t p = word & ~kDataFlag;
    if (p == 0)
        return d; // the empty data block
    const std::uint64_t fileSize = size();
    if (p > fileSize - 8)
        throw Error(what + ": data at " + hexOffset(p) + " lies past the end of the file (" +
                    std::to_string(fileSize) + " bytes)");
    const std::uint64_t s = loadU64(file_.data() + p);
    if (s > fileSize - p - 8)
        throw Error(what + ": data at " + hexOffset(p) + " claims " + std::to_string(s) +
                    " bytes, more than the file holds");
    d.position = p;
    d.size = s;
    d.bytes = file_.data() + p + 8;
    return d;
}

} // namespace abcread::detail
