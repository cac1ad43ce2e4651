// Video services on the scripted PC: mode sets with and without many lines per adapter, rows
// and the EGA test, the monochrome-aware colour setters, highlight mode, the field colour,
// cursor on/off, rectangles, direct cells and frames.
#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "support/fixture.h"

namespace {

// A fresh PC of this adapter and mode with every console module at program start.
struct Pc {
  ScriptedHost host;
  explicit Pc(Adapter adapter = Adapter::VGA, uint8_t mode = 3) : host(adapter, mode) {
    reset_console_modules();
  }
};

// Fills the 80x25 screen of page 0 in mode 3 with row letters, so that blanking shows.
void fill_screen(uint8_t attr) {
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      pc_pokew(VIDEO_SEG_COLOUR, static_cast<uint16_t>(((row - 1) * 80 + (col - 1)) * 2),
               static_cast<uint16_t>(attr << 8 | ('A' + row - 1)));
    }
  }
}

TEST(ScrMode, ManyLinesPerAdapter) {
  struct Case {
    Adapter adapter;
    int rows;
    uint8_t underline;  // CRT controller register 14h afterwards
    int16_t ega_43;
  };
  const Case cases[] = {
      {Adapter::CGA, 25, 0x00, 0},
      {Adapter::EGA, 43, 0x07, 1},
      {Adapter::VGA, 50, 0x07, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rows " << c.rows);
    Pc pc(c.adapter, 3);
    const uint8_t control = pc_peekb(BDA_SEG, BDA_EGA_CONTROL);
    con_set_window(10, 5, 70, 20);
    scr_set_mode(3 | SCR_MANY_LINES);
    EXPECT_EQ(scr_rows(), c.rows);
    EXPECT_EQ(con_screen_rows(), c.rows);
    EXPECT_EQ(scr_is_ega_43_lines(), c.ega_43);
    TextInfo info;
    con_get_text_info(&info);
    EXPECT_EQ(info.left, 1);
    EXPECT_EQ(info.top, 1);
    EXPECT_EQ(info.right, 80);
    EXPECT_EQ(info.bottom, c.rows);
    EXPECT_EQ(pc_peekb(BDA_SEG, BDA_EGA_CONTROL), control);
    if (c.adapter != Adapter::CGA) {
      EXPECT_EQ(pc_crtc_register(0x14), c.underline);
    }
    if (c.adapter == Adapter::EGA) {
      EXPECT_EQ(pc_peekw(BDA_SEG, BDA_CURSOR_SHAPE), 0x0600);
    }
    con_goto(1, static_cast<int16_t>(c.rows));
    con_put_char('z');  // the last row is on the screen and writable
    EXPECT_EQ(pc.host.char_at(1, c.rows), 'z');
  }
}

TEST(ScrMode, PlainModesGiveTwentyFiveRows) {
  struct Case {
    Adapter adapter;
    int16_t mode;
    int columns;
  };
  const Case cases[] = {
      {Adapter::VGA, 3, 80}, {Adapter::EGA, 3, 80}, {Adapter::VGA, 1, 40},
      {Adapter::MDA, 7, 80}, {Adapter::EGA, 7, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    Pc pc(c.adapter, 3);
    scr_set_mode(c.mode);
    EXPECT_EQ(scr_video_mode(), c.mode);
    EXPECT_EQ(scr_columns(), c.columns);
    EXPECT_EQ(scr_rows(), 25);
    EXPECT_EQ(scr_is_ega_43_lines(), 0);
    TextInfo info;
    con_get_text_info(&info);
    EXPECT_EQ(info.right, c.columns);
    EXPECT_EQ(info.bottom, 25);
  }
}

TEST(ScrMode, RowsWithoutColumnsInTheDataArea) {
  Pc pc;
  pc_pokew(BDA_SEG, BDA_COLUMNS, 0);  // no row width to divide the page size by
  EXPECT_EQ(scr_rows(), 25);          // the data area's rows - 1, plus one
  pc_pokeb(BDA_SEG, BDA_ROWS, 42);
  EXPECT_EQ(scr_rows(), 43);
}

TEST(ScrPages, ActivePageMovesTheBiosButNotTheConsole) {
  Pc pc;
  con_goto(5, 3);
  scr_set_active_page(1);
  EXPECT_EQ(scr_active_page(), 1);
  EXPECT_EQ(con_video_pointer(), 0xB8000000u);
  EXPECT_EQ(scr_bind_video(), 0xB8001000u);
  con_put_char('b');  // written to page 0, at the cursor adopted from page 1
  EXPECT_EQ(pc_peekb(VIDEO_SEG_COLOUR, 0), 'b');
  EXPECT_EQ(pc_peekb(VIDEO_SEG_COLOUR, 0x1000), ' ');
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_CURSOR_POS + 2), 0x0001);  // page 1's cursor moved on
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_CURSOR_POS), 0x0204);      // page 0's stayed
}

TEST(ScrColour, SettersRespectMonochromeModes) {
  struct Case {
    Adapter adapter;
    uint8_t mode;
    int16_t foreground;  // after scr_set_foreground(14)
    int16_t background;  // after scr_set_background(1)
  };
  const Case cases[] = {
      {Adapter::MDA, 7, 7, 0}, {Adapter::VGA, 3, 14, 1}, {Adapter::VGA, 2, 7, 0},
      {Adapter::VGA, 0, 7, 0}, {Adapter::VGA, 1, 14, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode});
    Pc pc(c.adapter, c.mode);
    scr_set_foreground(14);
    scr_set_background(1);
    EXPECT_EQ(scr_foreground(), c.foreground);
    EXPECT_EQ(scr_background(), c.background);
  }
}

TEST(ScrColour, BlinkBitAndFieldAttribute) {
  Pc pc;
  con_set_attribute(0x1E);
  scr_set_blink(1);
  EXPECT_EQ(scr_attribute(), 0x9E);
  EXPECT_EQ(scr_background(), 1);
  scr_set_blink(0);
  EXPECT_EQ(scr_attribute(), 0x1E);

  const std::pair<int16_t, int16_t> fields[] = {{0x07, 0x70}, {0x87, 0x70}, {0x1E, 0x07}};
  for (const auto& [attr, field] : fields) {
    con_set_attribute(attr);
    EXPECT_EQ(scr_field_attribute(), field) << std::hex << attr;
  }
}

TEST(ScrHighlight, Sequences) {
  struct Case {
    Adapter adapter;
    uint8_t mode;
    uint8_t start;
    std::vector<std::pair<int16_t, uint8_t>> steps;  // value given, attribute afterwards
  };
  const Case cases[] = {
      {Adapter::VGA, 3, 0x1E, {{1, 0xE1}, {0, 0x16}}},
      {Adapter::VGA, 3, 0x1E, {{1, 0xE1}, {1, 0xE1}}},
      {Adapter::VGA, 3, 0x1E, {{1, 0xE1}, {2, 0x16}}},
      {Adapter::VGA, 3, 0x9C, {{1, 0xC1}}},  // foreground 12 lands in the blink bit
      {Adapter::MDA, 7, 0x87, {{1, 0xF0}, {0, 0x87}}},
      {Adapter::MDA, 7, 0x87, {{1, 0xF0}, {1, 0xF0}, {0, 0x87}, {0, 0x87}}},
      {Adapter::MDA, 7, 0x0F, {{0, 0x07}}},
      {Adapter::CGA, 0, 0x1E, {{1, 0x70}, {0, 0x07}}},  // 40-column black and white
      {Adapter::VGA, 2, 0x9C, {{1, 0xF0}, {0, 0x87}}},  // 80-column black and white
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "mode " << int{c.mode} << " start " << std::hex << int{c.start});
    Pc pc(c.adapter, c.mode);
    con_set_attribute(c.start);
    for (const auto& [on, attr] : c.steps) {
      scr_set_highlight(on);
      EXPECT_EQ(scr_attribute(), attr) << "after " << on;
      EXPECT_EQ(scr_highlight_mode(), on);
    }
  }
}

TEST(ScrHighlight, AttributeQueryChangesNothing) {
  struct Case {
    Adapter adapter;
    uint8_t mode;
    uint8_t attr;
    int16_t flag;
    int16_t highlight;
  };
  const Case cases[] = {
      {Adapter::VGA, 3, 0x1E, 0, 0xE1},
      {Adapter::VGA, 3, 0x1E, 1, 0x1E},  // already on: the current attribute
      {Adapter::MDA, 7, 0x87, 0, 0xF0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << " flag " << c.flag);
    Pc pc(c.adapter, c.mode);
    scr_set_highlight(c.flag);
    con_set_attribute(c.attr);
    EXPECT_EQ(scr_highlight_attribute(), c.highlight);
    EXPECT_EQ(scr_attribute(), c.attr);
    EXPECT_EQ(scr_highlight_mode(), c.flag);
  }
}

// The functions of the INT 10h calls in the log (AH), with AX for function 11h.
std::vector<uint16_t> int10_functions() {
  std::vector<uint16_t> out;
  for (const PcLogEntry& e : pc_log()) {
    if (e.number == 0x10) out.push_back(e.in.ah() == 0x11 ? e.in.ax : e.in.ah());
  }
  return out;
}

TEST(ScrMode, OnlyAnEgaShowingFortyThreeRowsGetsTheCursorStep) {
  struct Case {
    Adapter adapter;
    std::vector<uint16_t> calls;  // INT 10h functions of the mode set, in order
  };
  // clang-format off
  const Case cases[] = {
      {Adapter::EGA, {0x00, 0x12, 0x05, 0x1112, 0x01, 0x08, 0x12}},
      {Adapter::VGA, {0x00, 0x12, 0x05, 0x1112, 0x08, 0x12}},
      {Adapter::CGA, {0x00, 0x12, 0x08, 0x12}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "adapter " << static_cast<int>(c.adapter));
    Pc pc(c.adapter, 3);
    con_ensure_init();
    pc_log_enable(true);
    scr_set_mode(3 | SCR_MANY_LINES);
    EXPECT_EQ(int10_functions(), c.calls);
  }
}

TEST(ScrMode, VgaWithByte84hAtFortyTwoIsNoEgaIn43Rows) {
  struct Case {
    Adapter adapter;
    int16_t ega_43;
  };
  // clang-format off
  const Case cases[] = {
      {Adapter::EGA, 1},
      {Adapter::VGA, 0},  // a VGA-class BIOS answers the display combination call
      {Adapter::CGA, 0},  // no EGA information
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "adapter " << static_cast<int>(c.adapter));
    Pc pc(c.adapter, 3);
    pc_pokeb(BDA_SEG, BDA_ROWS, 42);
    EXPECT_EQ(scr_is_ega_43_lines(), c.ega_43);
  }
}

TEST(ScrCursor, VisibilityFlagAndShape) {
  Pc pc;
  const uint16_t shape = pc_peekw(BDA_SEG, BDA_CURSOR_SHAPE);
  EXPECT_EQ(scr_cursor_visible(), 1);
  scr_cursor_off();
  EXPECT_EQ(scr_cursor_visible(), 0);
  EXPECT_FALSE(pc.host.cursor_visible());
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_CURSOR_SHAPE), shape | 0x2000);
  scr_cursor_on();
  EXPECT_EQ(scr_cursor_visible(), 1);
  EXPECT_TRUE(pc.host.cursor_visible());
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_CURSOR_SHAPE), shape);
}

TEST(ScrCursor, Ega43RowsShowsLinesSixToZero) {
  Pc pc(Adapter::EGA, 3);
  scr_set_mode(3 | SCR_MANY_LINES);
  pc_pokeb(BDA_SEG, BDA_EGA_CONTROL, static_cast<uint8_t>(pc_peekb(BDA_SEG, BDA_EGA_CONTROL) | 1));
  const uint8_t control = pc_peekb(BDA_SEG, BDA_EGA_CONTROL);
  scr_cursor_off();
  EXPECT_FALSE(pc.host.cursor_visible());
  scr_cursor_on();
  EXPECT_TRUE(pc.host.cursor_visible());
  EXPECT_EQ(pc_peekw(BDA_SEG, BDA_CURSOR_SHAPE), 0x0600);
  EXPECT_EQ(pc_peekb(BDA_SEG, BDA_EGA_CONTROL), control & 0xFE);
}

TEST(ScrRect, ClearLeavesRowsOutsideAndTheCursor) {
  Pc pc;
  fill_screen(0x07);
  con_goto(10, 25);
  con_set_attribute(0x1E);
  scr_clear_rect(1, 2, 80, 24);
  for (int row = 1; row <= 25; ++row) {
    const bool inside = row >= 2 && row <= 24;
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(pc.host.char_at(col, row), inside ? ' ' : 'A' + row - 1) << col << "," << row;
      ASSERT_EQ(pc.host.attr_at(col, row), inside ? 0x1E : 0x07) << col << "," << row;
    }
  }
  EXPECT_EQ(pc.host.cursor_col(), 10);
  EXPECT_EQ(pc.host.cursor_row(), 25);
  EXPECT_EQ(con_cursor_x(), 10);
  EXPECT_EQ(con_cursor_y(), 25);
}

TEST(ScrRect, ScrollOneLineInsideTheRectangle) {
  struct Case {
    void (*scroll)(int16_t, int16_t, int16_t, int16_t);
    char top_row;     // letter on row 5 afterwards
    char bottom_row;  // letter on row 8 afterwards
    int blank_row;
  };
  const Case cases[] = {
      {scr_scroll_up, 'F', ' ', 8},
      {scr_scroll_down, ' ', 'G', 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blank_row);
    Pc pc;
    fill_screen(0x07);
    con_set_attribute(0x4F);
    c.scroll(11, 5, 20, 8);
    EXPECT_EQ(pc.host.char_at(11, 5), c.top_row);
    EXPECT_EQ(pc.host.char_at(20, 8), c.bottom_row);
    EXPECT_EQ(pc.host.attr_at(15, c.blank_row), 0x4F);
    EXPECT_EQ(pc.host.char_at(10, 5), 'E');  // outside the rectangle
    EXPECT_EQ(pc.host.char_at(21, 8), 'H');
    EXPECT_EQ(pc.host.char_at(15, 4), 'D');
    EXPECT_EQ(pc.host.char_at(15, 9), 'I');
  }
}

// Expected cells of a frame test: (column, row) -> character; every other cell stays blank.
using Cells = std::map<std::pair<int, int>, uint8_t>;

TEST(ScrFrame, CellByCell) {
  struct Case {
    int16_t left, top, right, bottom;
    Cells cells;
  };
  const Case cases[] = {
      {1, 1, 2, 2, {{{1, 1}, 0xDA}, {{2, 1}, 0xBF}, {{1, 2}, 0xC0}, {{2, 2}, 0xD9}}},
      {5, 5, 5, 5, {{{5, 5}, 0xD9}}},
      {3,
       2,
       6,
       4,
       {{{3, 2}, 0xDA},
        {{4, 2}, 0xC4},
        {{5, 2}, 0xC4},
        {{6, 2}, 0xBF},
        {{3, 3}, 0xB3},
        {{6, 3}, 0xB3},
        {{3, 4}, 0xC0},
        {{4, 4}, 0xC4},
        {{5, 4}, 0xC4},
        {{6, 4}, 0xD9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "," << c.right << "," << c.bottom);
    Pc pc;
    con_set_attribute(0x1E);
    con_goto(40, 12);
    scr_draw_frame(c.left, c.top, c.right, c.bottom);
    for (int row = 1; row <= 8; ++row) {
      for (int col = 1; col <= 8; ++col) {
        const auto it = c.cells.find({col, row});
        const bool framed = it != c.cells.end();
        EXPECT_EQ(pc.host.char_at(col, row), framed ? it->second : ' ') << col << "," << row;
        EXPECT_EQ(pc.host.attr_at(col, row), framed ? 0x1E : 0x07) << col << "," << row;
      }
    }
    EXPECT_EQ(pc.host.cursor_col(), 40);
    EXPECT_EQ(pc.host.cursor_row(), 12);
  }
}

TEST(ScrFrame, DrawsOnTheActivePageInMonochrome) {
  Pc pc(Adapter::MDA, 7);
  con_set_attribute(0x70);
  scr_draw_frame(2, 2, 4, 3);
  EXPECT_EQ(pc_peekw(VIDEO_SEG_MONO, (1 * 80 + 1) * 2), 0x70DA);
  EXPECT_EQ(pc_peekw(VIDEO_SEG_MONO, (2 * 80 + 3) * 2), 0x70D9);
  EXPECT_EQ(scr_bind_video(), 0xB0000000u);
}

TEST(ScrCell, SnowWaitAndCellsOffTheScreen) {
  for (const int16_t snow : {int16_t{0}, int16_t{1}}) {
    SCOPED_TRACE(snow);
    Pc pc;
    scr_set_snow_check(snow);
    scr_put_cell(3, 4, 'k', 0x2A);  // unbound: B800:0000, 80 cells a row
    EXPECT_EQ(pc.host.char_at(3, 4), 'k');
    EXPECT_EQ(pc.host.attr_at(3, 4), 0x2A);

    const std::vector<uint8_t> before(pc_memory(), pc_memory() + PC_MEMORY_SIZE);
    scr_draw_frame(78, 24, 83, 27);
    scr_put_cell(0, 1, 'q', 0x07);
    scr_put_cell(81, 1, 'q', 0x07);
    scr_put_cell(1, 26, 'q', 0x07);
    scr_put_cell(-5, -5, 'q', 0x07);
    EXPECT_EQ(pc.host.char_at(78, 24), 0xDA);
    EXPECT_EQ(pc.host.char_at(80, 24), 0xC4);
    EXPECT_EQ(pc.host.char_at(78, 25), 0xB3);
    // Only the frame's visible cells changed: nothing wrapped onto row starts or other pages.
    const uint8_t* after = pc_memory();
    int changed = 0;
    for (uint32_t a = 0; a < PC_MEMORY_SIZE; ++a) changed += after[a] != before[a];
    EXPECT_EQ(changed, 4);  // four characters; their attribute 07h was there already
  }
}

TEST(ScrCell, SnowWaitReadsTheStatusPortOnlyWhenSwitchedOn) {
  for (const int16_t snow : {int16_t{0}, int16_t{1}}) {
    SCOPED_TRACE(snow);
    Pc pc;
    scr_set_snow_check(snow);
    scr_put_cell(1, 1, 'a', 0x07);
    // The status port's retrace bit toggles on every read, and the wait ends at the first
    // read that shows it: after one wait the next read shows it clear.
    EXPECT_EQ(pc_inb(0x3DA) & 0x08, snow != 0 ? 0 : 0x08);
  }
}

TEST(ScrCell, CellsOnTheCurrentScreenAreStoredWhateverTheBind) {
  struct Case {
    const char* what;
    Adapter adapter;
    int16_t bind_mode;  // mode of the bind, or -1 for none
    int16_t mode;       // mode when the cell is written
    int16_t x, y;
    uint16_t offset;  // where the cell lands in B800h
  };
  // clang-format off
  const Case cases[] = {
      {"50 rows, never bound",          Adapter::VGA, -1, 3 | SCR_MANY_LINES, 1, 30, 29 * 160},
      {"bound at 25 rows, then 50",     Adapter::VGA, 3,  3 | SCR_MANY_LINES, 1, 40, 39 * 160},
      {"bound in mode 1, then mode 3",  Adapter::VGA, 1,  3,                  50, 1, 49 * 2},
      {"43 rows, last cell",            Adapter::EGA, 3,  3 | SCR_MANY_LINES, 80, 43, 42 * 160 + 158},
      {"50 rows, last cell",            Adapter::VGA, 3,  3 | SCR_MANY_LINES, 80, 50, 49 * 160 + 158},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pc pc(c.adapter, 3);
    if (c.bind_mode >= 0) {
      scr_set_mode(c.bind_mode);
      scr_bind_video();
    }
    scr_set_mode(c.mode);
    scr_put_cell(c.x, c.y, 'q', 0x2A);
    EXPECT_EQ(pc_peekw(VIDEO_SEG_COLOUR, c.offset), 0x2A71);
  }
}

TEST(ScrCell, CellsBelowAManyLineScreenAreNotStored) {
  for (const auto& [adapter, rows] : {std::pair{Adapter::EGA, 43}, std::pair{Adapter::VGA, 50}}) {
    SCOPED_TRACE(rows);
    Pc pc(adapter, 3);
    scr_set_mode(3 | SCR_MANY_LINES);
    scr_bind_video();
    const std::vector<uint8_t> before(pc_memory(), pc_memory() + PC_MEMORY_SIZE);
    scr_put_cell(1, static_cast<int16_t>(rows + 1), 'q', 0x2A);
    scr_put_cell(81, static_cast<int16_t>(rows), 'q', 0x2A);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), pc_memory()));
    scr_draw_frame(1, static_cast<int16_t>(rows - 1), 3, static_cast<int16_t>(rows));
    EXPECT_EQ(pc.host.char_at(3, rows), 0xD9);
  }
}

}  // namespace
