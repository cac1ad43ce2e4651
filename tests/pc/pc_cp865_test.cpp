// Code page 865: the glyph table against the code page both ways, the text conversions and the
// compile-time literal.
#include "pc/pc_cp865.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Cp865, EveryByteRoundTripsThroughItsGlyph) {
  std::string all;
  for (int b = 1; b < 256; ++b) {
    EXPECT_EQ(cp865_from_unicode(CP865_GLYPHS[b]), b) << "byte " << b;
    all += static_cast<char>(b);
  }
  EXPECT_EQ(cp865_from_utf8(cp865_to_utf8(all)), all);
  // 00h shows as a blank cell, so its glyph reads back as a space.
  EXPECT_EQ(cp865_glyph_utf8(0x00), " ");
}

// Spot checks of the table against the code page.
struct GlyphCase {
  uint8_t byte;
  const char* utf8;
};

class Cp865Glyph : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(Cp865Glyph, ByteAndGlyphAgree) {
  const GlyphCase& c = GetParam();
  EXPECT_EQ(cp865_glyph_utf8(c.byte), c.utf8);
  EXPECT_EQ(cp865_from_utf8(c.utf8), std::string(1, static_cast<char>(c.byte)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, Cp865Glyph, ::testing::Values(
    GlyphCase{0x91, "æ"}, GlyphCase{0x9B, "ø"}, GlyphCase{0x86, "å"},
    GlyphCase{0x92, "Æ"}, GlyphCase{0x9D, "Ø"}, GlyphCase{0x8F, "Å"},
    GlyphCase{0x01, "☺"}, GlyphCase{0x0D, "♪"}, GlyphCase{0x7F, "⌂"},
    GlyphCase{0xDA, "┌"}, GlyphCase{0xBF, "┐"}, GlyphCase{0xC0, "└"},
    GlyphCase{0xD9, "┘"}, GlyphCase{0xC4, "─"}, GlyphCase{0xB3, "│"},
    GlyphCase{0xC9, "╔"}, GlyphCase{0xCD, "═"}, GlyphCase{0xAF, "¤"},
    GlyphCase{0x41, "A"}, GlyphCase{0xE1, "ß"}, GlyphCase{0xFF, "\u00A0"}));
// clang-format on

TEST(Cp865, ControlCodePointsAndUnknownCharacters) {
  EXPECT_EQ(cp865_from_utf8("a\r\nb"), "a\r\nb");
  EXPECT_EQ(cp865_from_utf8("€"), "?");
  EXPECT_EQ(cp865_from_utf8("x\xC3"), "x?");  // truncated sequence
  EXPECT_EQ(cp865_from_utf8("\xA9y"), "?y");  // stray continuation byte
  // Malformed forms are a '?' per byte, never the character they spell: an overlong '&' and
  // 'æ', a surrogate.
  EXPECT_EQ(cp865_from_utf8("\xC0\xA6"), "??");
  EXPECT_EQ(cp865_from_utf8("\xE0\x83\xA6"), "???");
  EXPECT_EQ(cp865_from_utf8("\xED\xA0\x80z"), "???z");
  EXPECT_EQ(cp865_from_unicode(U'€'), -1);
}

TEST(Cp865, LiteralConvertsAtCompileTime) {
  constexpr const char* text = "Lagrer æøå ÆØÅ"_cp;
  EXPECT_STREQ(text, "Lagrer \x91\x9B\x86 \x92\x9D\x8F");
  EXPECT_EQ(std::strlen("┌─┐"_cp), 3u);
}

}  // namespace
