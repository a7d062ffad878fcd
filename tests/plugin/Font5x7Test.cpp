/*
 * Checks the hand-made 5x7 bitmap font table kFont5x7, which holds seven bytes per character from
 * ' ' to 'z'; row r of character c sits at index (c - 32) * 7 + r. The tests compare chosen glyphs
 * byte for byte and check the table's size and range. They also check that only the low five bits
 * of a row are used and that no two characters share a glyph.
 */
#include "plugin/Font5x7.h"

#include <gtest/gtest.h>

#include <array>

namespace {

struct GlyphCase {
    char character;
    std::array<unsigned char, 7> rows;
};

class Font5x7Glyph : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(Font5x7Glyph, RowsAreExact)
{
    const GlyphCase c = GetParam();
    // For example, 'A' (65) starts at (65 - 32) * 7 = 231.
    const std::size_t offset = static_cast<std::size_t>(c.character - 32) * 7;
    for (std::size_t r = 0; r < 7; ++r)
        EXPECT_EQ(kFont5x7[offset + r], c.rows[r]) << "row " << r << " of '" << c.character << "'";
}

INSTANTIATE_TEST_SUITE_P(TellingGlyphs, Font5x7Glyph,
                         ::testing::Values(GlyphCase{' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
                                           GlyphCase{'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
                                           GlyphCase{'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
                                           GlyphCase{'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
                                           GlyphCase{'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
                                           GlyphCase{'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
                                           GlyphCase{'z', {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}}));

TEST(Font5x7, CoversSpaceToLowerZWithSevenRowsEach)
{
    // ' ' to 'z' is 91 characters, and 91 × 7 = 637.
    EXPECT_EQ(sizeof(kFont5x7), 637u);
    EXPECT_EQ(kFont5x7FirstChar, ' ');
    EXPECT_EQ(kFont5x7LastChar, 'z');
}

TEST(Font5x7, EveryGlyphButSpaceHasInkAndOnlyFiveColumns)
{
    for (int c = kFont5x7FirstChar; c <= kFont5x7LastChar; ++c) {
        unsigned ink = 0;
        for (int r = 0; r < 7; ++r) {
            const unsigned char row = kFont5x7[static_cast<std::size_t>(c - 32) * 7 + r];
            // 0xE0 selects the top three bits of the byte, which must stay clear.
            EXPECT_EQ(row & 0xE0, 0) << "character " << c << " row " << r;
            // OR-ing the rows together leaves zero only if the glyph sets no bit at all.
            ink |= row;
        }
        if (c == ' ')
            EXPECT_EQ(ink, 0u);
        else
            EXPECT_NE(ink, 0u) << "character " << c << " has no ink";
    }
}

TEST(Font5x7, DistinctCharactersHaveDistinctGlyphs)
{
    // A copy-paste slip in a hand-made table shows up as two identical glyphs.
    for (int a = kFont5x7FirstChar; a <= kFont5x7LastChar; ++a)
        for (int b = a + 1; b <= kFont5x7LastChar; ++b) {
            // Every unordered pair is compared once, 91 × 90 / 2 = 4095 pairs, and the row loop
            // stops at the first difference.
            bool same = true;
            for (int r = 0; r < 7 && same; ++r)
                same = kFont5x7[static_cast<std::size_t>(a - 32) * 7 + r] ==
                       kFont5x7[static_cast<std::size_t>(b - 32) * 7 + r];
            EXPECT_FALSE(same) << "characters " << a << " and " << b;
        }
}

} // namespace
