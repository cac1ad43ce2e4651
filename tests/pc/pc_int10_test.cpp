// The BIOS video service as the console reads it back: mode sets, fonts, adapter queries,
// cursor, pages, scrolling, character reads and teletype output.
#include <gtest/gtest.h>

#include "pc/pc.h"
#include "pc_test_util.h"
#include "support/scripted_host.h"

namespace {

// Fills the 80x25 active page with cells that name their position: character 'A' + row,
// attribute = column.
void fill_pattern() {
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col)
      put_cell(col, row, static_cast<uint16_t>((col << 8) | ('A' + row)));
}

// The cell fill_pattern left at a position.
uint16_t pattern(int col, int row) {
  return static_cast<uint16_t>((col << 8) | ('A' + row));
}

TEST(PcInt10, ModeSetBlanksAdapterMemoryUnlessBit7) {
  ScriptedHost host(Adapter::MDA, 7);
  EXPECT_EQ(pc_peekw(VIDEO_SEG_MONO, 0x0FFE), 0x0720);
  EXPECT_EQ(pc_peekw(VIDEO_SEG_MONO, 0x1000), 0x0000);  // beyond the MDA's 4 KiB

  ScriptedHost vga(Adapter::VGA, 3);
  pc_pokew(VIDEO_SEG_COLOUR, 0x7FFE, 0x1E41);
  int10(0x0083);
  EXPECT_EQ(pc_peekw(VIDEO_SEG_COLOUR, 0x7FFE), 0x1E41);
  EXPECT_EQ(pc_peekb(BDA_SEG, BDA_EGA_CONTROL) & 0x80, 0x80);
  EXPECT_EQ(pc_peekb(BDA_SEG, BDA_VIDEO_MODE), 3);
  int10(0x0003);
  EXPECT_EQ(pc_peekw(VIDEO_SEG_COLOUR, 0x7FFE), 0x0720);
  EXPECT_EQ(pc_peekb(BDA_SEG, BDA_EGA_CONTROL) & 0x80, 0);
}

TEST(PcInt10, ModeSetResetsCursorsAndPage) {
  ScriptedHost host(Adapter::VGA, 3);
  int10(0x0200, 0x0300, 0, 0x0A05);  // page 3 cursor
  int10(0x0501);
  int10(0x0100, 0, 0x2000);
  int10(0x0001);
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_CURSOR_POS + 6), 0);
  EXPECT_EQ(pc_peekb(BDA_SEG, BDA_ACTIVE_PAGE), 0);
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_PAGE_OFFSET), 0);
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_COLUMNS), 40);
  EXPECT_TRUE(pc_screen().cursor_visible);
}

// What the 8x8 and other font loads give per adapter.
struct FontCase {
  Adapter adapter;
  uint8_t mode;
  uint16_t ax;
  int rows;
  uint16_t height;
  uint16_t page_size;
};

class PcFont : public ::testing::TestWithParam<FontCase> {};

TEST_P(PcFont, LoadRecomputesRows) {
  const FontCase& c = GetParam();
  ScriptedHost host(c.adapter, c.mode);
  int10(c.ax, 0x0000);
  EXPECT_EQ(pc_screen().rows, c.rows);
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_PAGE_SIZE), c.page_size);
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_CHAR_HEIGHT), c.height);
  if (c.adapter == Adapter::EGA || c.adapter == Adapter::VGA) {
    EXPECT_EQ(pc_peekb(BDA_SEG, BDA_ROWS), c.rows - 1);
  }
  const Regs info = int10(0x1130);
  if (c.height != 0) {
    EXPECT_EQ(info.cx, c.height);
    EXPECT_EQ(info.dl(), c.rows - 1);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Adapters, PcFont, ::testing::Values(
    //        adapter       mode ax      rows height page
    FontCase{Adapter::MDA, 7,   0x1112, 25,  0,     0x1000},
    FontCase{Adapter::CGA, 3,   0x1112, 25,  0,     0x1000},
    FontCase{Adapter::EGA, 3,   0x1112, 43,  8,     43 * 160},
    FontCase{Adapter::EGA, 7,   0x1112, 43,  8,     43 * 160},
    FontCase{Adapter::EGA, 3,   0x1114, 25,  14,    0x1000},   // no 8x16 font on an EGA
    FontCase{Adapter::EGA, 3,   0x1102, 25,  14,    0x1000},   // glyphs only, same rows
    FontCase{Adapter::VGA, 3,   0x1112, 50,  8,     50 * 160},
    FontCase{Adapter::VGA, 3,   0x1111, 28,  14,    28 * 160},
    FontCase{Adapter::VGA, 1,   0x1112, 50,  8,     50 * 80},
    FontCase{Adapter::VGA, 3,   0x1114, 25,  16,    25 * 160}));
// clang-format on

TEST(PcInt10, FontLoadAfterManyLinesBackTo25) {
  ScriptedHost host(Adapter::VGA, 3);
  int10(0x1112);
  int10(0x1114);
  EXPECT_EQ(pc_screen().rows, 25);
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_PAGE_SIZE), 25 * 160);
}

// Answers of 12h/BL=10h and 1Ah per adapter.
struct QueryCase {
  Adapter adapter;
  uint8_t mode;
  uint16_t ega_bx;  // BX after 12h with BL = 10h (BH preset to FFh)
  uint16_t ega_cx;  // CX after it (preset FFFFh)
  uint8_t dcc_al;   // AL after 1Ah/00h
  uint8_t dcc_bl;   // BL after it (preset 55h)
};

class PcAdapterQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(PcAdapterQuery, EgaInformationAndDisplayCombination) {
  const QueryCase& c = GetParam();
  ScriptedHost host(c.adapter, c.mode);
  const Regs ega = int10(0x1200, 0xFF10, 0xFFFF);
  EXPECT_EQ(ega.bx, c.ega_bx);
  EXPECT_EQ(ega.cx, c.ega_cx);
  const Regs dcc = int10(0x1A00, 0x0055);
  EXPECT_EQ(dcc.al(), c.dcc_al);
  EXPECT_EQ(dcc.bl(), c.dcc_bl);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Adapters, PcAdapterQuery, ::testing::Values(
    //         adapter       mode bx      cx      al    bl
    QueryCase{Adapter::MDA, 7,   0xFF10, 0xFFFF, 0x00, 0x55},
    QueryCase{Adapter::CGA, 3,   0xFF10, 0xFFFF, 0x00, 0x55},
    QueryCase{Adapter::EGA, 3,   0x0003, 0x0009, 0x00, 0x55},
    QueryCase{Adapter::EGA, 7,   0x0103, 0x000B, 0x00, 0x55},
    QueryCase{Adapter::VGA, 3,   0x0003, 0x0F09, 0x1A, 0x08},
    QueryCase{Adapter::VGA, 7,   0x0103, 0x0F0B, 0x1A, 0x07}));
// clang-format on

TEST(PcInt10, CursorShapeBit5HidesAndReadsBack) {
  ScriptedHost host(Adapter::VGA, 3);
  int10(0x0100, 0, 0x2607);
  EXPECT_FALSE(pc_screen().cursor_visible);
  EXPECT_EQ(int10(0x0300).cx, 0x2607);
  int10(0x0100, 0, 0x0600);
  EXPECT_TRUE(pc_screen().cursor_visible);
  EXPECT_EQ(int10(0x0300).cx, 0x0600);
}

TEST(PcInt10, CursorPositionPerPage) {
  ScriptedHost host(Adapter::CGA, 3);
  int10(0x0200, 0x0000, 0, 0x1805);
  int10(0x0200, 0x0200, 0, 0x0103);
  EXPECT_EQ(int10(0x0300, 0x0000).dx, 0x1805);
  EXPECT_EQ(int10(0x0300, 0x0200).dx, 0x0103);
  EXPECT_EQ(pc_screen().cursor_col, 5);
  EXPECT_EQ(pc_screen().cursor_row, 0x18);
}

TEST(PcInt10, SelectPageMovesTheVisiblePage) {
  ScriptedHost host(Adapter::CGA, 3);
  int10(0x0200, 0x0200, 0, 0x0304);
  int10(0x0502);
  EXPECT_EQ(pc_peekb(BDA_SEG, BDA_ACTIVE_PAGE), 2);
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_PAGE_OFFSET), 0x2000);
  EXPECT_EQ(pc_screen().base, 0xBA000u);
  EXPECT_EQ(pc_screen().cursor_col, 4);
  const Regs mode = int10(0x0F00);
  EXPECT_EQ(mode.al(), 3);
  EXPECT_EQ(mode.ah(), 80);
  EXPECT_EQ(mode.bh(), 2);
  int10(0x0504);  // a CGA has 16 KiB: four 80-column pages
  EXPECT_EQ(pc_peekb(BDA_SEG, BDA_ACTIVE_PAGE), 2);
}

TEST(PcInt10, ReadCharacterAndAttributeOfPage) {
  ScriptedHost host(Adapter::VGA, 3);
  pc_pokew(VIDEO_SEG_COLOUR, 0x1000 + (2 * 80 + 7) * 2, 0x4E58);
  int10(0x0200, 0x0100, 0, 0x0207);
  EXPECT_EQ(int10(0x0800, 0x0100).ax, 0x4E58);
  EXPECT_EQ(int10(0x0800, 0x0000).ax, 0x0720);
}

// One scroll call on a pattern screen and what lands at a probe cell.
struct ScrollCase {
  const char* name;
  uint16_t ax;
  uint16_t cx, dx;  // corners: CH/CL top/left, DH/DL bottom/right
  int col, row;     // probe
  int from_row;     // the pattern row expected there, -1 for a blank cell
};

class PcScroll : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(PcScroll, MovesInsideTheRectangleOnly) {
  const ScrollCase& c = GetParam();
  ScriptedHost host(Adapter::VGA, 3);
  fill_pattern();
  int10(c.ax, 0x1E00, c.cx, c.dx);
  const uint16_t expected = c.from_row < 0 ? 0x1E20 : pattern(c.col, c.from_row);
  EXPECT_EQ(cell(c.col, c.row), expected) << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, PcScroll, ::testing::Values(
    //          name                   ax      cx      dx      col row from
    ScrollCase{"up: row gets next",    0x0601, 0x040A, 0x0714, 10, 4,  5},
    ScrollCase{"up: bottom blank",     0x0601, 0x040A, 0x0714, 20, 7,  -1},
    ScrollCase{"up: left of rect",     0x0601, 0x040A, 0x0714, 9,  4,  4},
    ScrollCase{"up: right of rect",    0x0601, 0x040A, 0x0714, 21, 4,  4},
    ScrollCase{"up: below rect",       0x0601, 0x040A, 0x0714, 10, 8,  8},
    ScrollCase{"up two",               0x0602, 0x040A, 0x0714, 10, 5,  7},
    ScrollCase{"down: row gets prev",  0x0701, 0x040A, 0x0714, 15, 7,  6},
    ScrollCase{"down: top blank",      0x0701, 0x040A, 0x0714, 15, 4,  -1},
    ScrollCase{"down: above rect",     0x0701, 0x040A, 0x0714, 15, 3,  3},
    ScrollCase{"AL=0 blanks",          0x0600, 0x040A, 0x0714, 15, 5,  -1},
    ScrollCase{"AL>height blanks",     0x0609, 0x040A, 0x0714, 15, 5,  -1},
    ScrollCase{"clipped right/bottom", 0x0601, 0x1700, 0xFFFF, 79, 23, 24},
    ScrollCase{"clipped: last blank",  0x0601, 0x1700, 0xFFFF, 79, 24, -1},
    ScrollCase{"off screen: nothing",  0x0600, 0x1A00, 0x1C10, 0,  24, 24}));
// clang-format on

TEST(PcInt10, ClippedScrollStaysOnItsPage) {
  ScriptedHost host(Adapter::VGA, 3);
  pc_pokew(VIDEO_SEG_COLOUR, 0x0FA0, 0x1234);  // just past the 80x25 page
  int10(0x0600, 0x1E00, 0x0000, 0xFFFF);
  EXPECT_EQ(cell(79, 24), 0x1E20);
  EXPECT_EQ(pc_peekw(VIDEO_SEG_COLOUR, 0x0FA0), 0x1234);
}

// A page that starts near the segment's end: its cells wrap to offset 0000h, and a scroll
// moves them by the wrapped addresses.
TEST(PcInt10, ScrollWrapsWithinTheSegment) {
  ScriptedHost host(Adapter::VGA, 3);
  constexpr uint16_t page = 0xFF60;  // row 1 starts at offset 0000h
  const auto at = [](int col, int row) {
    return static_cast<uint16_t>(page + (row * 80 + col) * 2);
  };
  pc_pokew(BDA_SEG, BDA_PAGE_OFFSET, page);
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) pc_pokew(VIDEO_SEG_COLOUR, at(col, row), pattern(col, row));
  int10(0x0601, 0x1E00, 0x0000, 0x184F);
  EXPECT_EQ(pc_peekw(VIDEO_SEG_COLOUR, at(5, 0)), pattern(5, 1));
  EXPECT_EQ(pc_peekw(VIDEO_SEG_COLOUR, at(79, 23)), pattern(79, 24));
  EXPECT_EQ(pc_peekw(VIDEO_SEG_COLOUR, at(0, 24)), 0x1E20);
  int10(0x0702, 0x1E00, 0x0000, 0x184F);
  EXPECT_EQ(pc_peekw(VIDEO_SEG_COLOUR, at(5, 2)), pattern(5, 1));
  EXPECT_EQ(pc_peekw(VIDEO_SEG_COLOUR, at(79, 1)), 0x1E20);
  EXPECT_EQ(pc_linear(VIDEO_SEG_COLOUR, at(0, 1)), 0xB8000u);
}

TEST(PcInt10, TeletypeBellSoundsWithoutWriting) {
  ScriptedHost host(Adapter::VGA, 3);
  int10(0x0200, 0, 0, 0x0203);
  int10(0x0E07);
  EXPECT_EQ(host.bells(), 1);
  EXPECT_EQ(cell(3, 2), 0x0720);
  EXPECT_EQ(int10(0x0300).dx, 0x0203);
}

TEST(PcInt10, TeletypeControlsAndKeepsAttribute) {
  ScriptedHost host(Adapter::VGA, 3);
  put_cell(0, 0, 0x1E20);
  int10(0x0E41);
  EXPECT_EQ(cell(0, 0), 0x1E41);
  int10(0x0E08);
  int10(0x0E08);  // backspace stops at column 0
  EXPECT_EQ(int10(0x0300).dx, 0x0000);
  int10(0x0E42);
  int10(0x0E0A);
  EXPECT_EQ(int10(0x0300).dx, 0x0101);
  int10(0x0E0D);
  EXPECT_EQ(int10(0x0300).dx, 0x0100);
}

TEST(PcInt10, TeletypeWrapsAndScrollsAtBottom) {
  ScriptedHost host(Adapter::VGA, 3);
  fill_pattern();
  put_cell(0, 24, 0x3159);
  int10(0x0200, 0, 0, 0x184F);  // row 24, column 79
  int10(0x0E5A);
  EXPECT_EQ(int10(0x0300).dx, 0x1800);
  EXPECT_EQ(cell(0, 0), pattern(0, 1));
  EXPECT_EQ(cell(79, 23), static_cast<uint16_t>((79 << 8) | 'Z'));
  EXPECT_EQ(cell(0, 23), 0x3159);
  EXPECT_EQ(cell(40, 24), 0x3120);  // blank in the attribute found at the cursor (col 0)
}

}  // namespace
