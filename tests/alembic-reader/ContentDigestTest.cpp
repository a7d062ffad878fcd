// The digest screening verdicts are remembered by: SHA-256, Nettle's and the portable one that builds
// without Nettle use, on the NIST examples (FIPS 180-2, appendix B) and on every length around the
// block and padding boundaries.

#include "ContentDigest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace abcread::detail;

namespace {

// Writes two lower-case hex digits per byte, in byte order, which is the form of the expected
// strings.
std::string hex(const ContentDigest& digest)
{
    std::string text;
    char pair[3];
    for (const std::uint8_t byte : digest) {
        // The buffer of 3 holds two digits and snprintf's terminator.
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

// Both implementations sit in one table, so each case runs through each of them.
ContentDigest (*const kImplementations[])(const std::uint8_t*, std::size_t) = {contentDigest, sha256Portable};

TEST(ContentDigest, NistExamples)
{
    const struct {
        std::string message;
        const char* digest;
    } examples[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnop"
         "qrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& e : examples) {
        for (const auto digest : kImplementations) {
            // Only the length goes into the failure message, since printing the million-byte
            // message would bury it.
            EXPECT_EQ(hex(digest(reinterpret_cast<const std::uint8_t*>(e.message.data()), e.message.size())), e.digest)
                << e.message.size() << " bytes";
        }
    }
}

TEST(ContentDigest, TheTwoAgreeAcrossBlockBoundaries)
{
    // A pattern of (i * 37 + 11) mod 256: byte 0 is 11, byte 1 is 48, byte 7 is 14.
    std::vector<std::uint8_t> bytes(200);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // Lengths 0 to 200 include 55 and 56, where the 9 bytes of padding and length stop fitting in
    // one 64-byte block, and the same edges at 119/120 and 183/184.
    for (std::size_t size = 0; size <= bytes.size(); ++size)
        EXPECT_EQ(hex(sha256Portable(bytes.data(), size)), hex(contentDigest(bytes.data(), size))) << size << " bytes";
}

} // namespace
