// The console window on the scripted PC: initialisation from the BIOS, character output and
// its control characters, wrapping and scrolling, the cursor tests, centred and formatted
// printing, the snapshot, and what a window partly off the screen may touch. Positions in
// the checks are 1-based screen columns and rows unless a name says window-relative.
#include <cstring>
#include <string>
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

// Places the BIOS cursor of the active page (0-based column and row), as another program would.
void bios_goto(uint8_t col, uint8_t row) {
  Regs r;
  r.set_ah(0x02);
  r.set_bh(pc_peekb(BDA_SEG, BDA_ACTIVE_PAGE));
  r.set_dh(row);
  r.set_dl(col);
  pc_int(0x10, r);
}

// Stores one cell of page 0 in mode 3 directly (1-based column and row).
void poke_cell(int col, int row, uint8_t ch, uint8_t attr) {
  pc_pokew(VIDEO_SEG_COLOUR, static_cast<uint16_t>(((row - 1) * 80 + (col - 1)) * 2),
           static_cast<uint16_t>(attr << 8 | ch));
}

// Fills the 80x25 screen of page 0 with a pattern, so that blanking and moves show.
void fill_screen(uint8_t attr) {
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      poke_cell(col, row, static_cast<uint8_t>('A' + (row - 1) % 26), attr);
    }
  }
}

TEST(ConInit, FirstCallAdoptsBiosCursorAndAttributeUnderIt) {
  Pc pc;
  bios_goto(9, 4);
  poke_cell(10, 5, ' ', 0x1E);
  EXPECT_EQ(con_cursor_x(), 10);
  EXPECT_EQ(con_cursor_y(), 5);
  con_put_char('A');
  EXPECT_EQ(pc.host.char_at(10, 5), 'A');
  EXPECT_EQ(pc.host.attr_at(10, 5), 0x1E);
  EXPECT_EQ(pc.host.cursor_col(), 11);
  EXPECT_EQ(pc.host.cursor_row(), 5);

  TextInfo info;
  con_get_text_info(&info);
  const uint8_t expected[11] = {1, 1, 80, 25, 0x1E, 0x1E, 3, 25, 80, 11, 5};
  EXPECT_EQ(std::memcmp(&info, expected, sizeof expected), 0);
}

TEST(ConInit, VideoPointerFollowsModeAndActivePage) {
  struct Case {
    Adapter adapter;
    uint8_t mode;
    uint8_t page;
    uint32_t pointer;
  };
  const Case cases[] = {
      {Adapter::VGA, 3, 0, 0xB8000000},
      {Adapter::VGA, 3, 1, 0xB9000000},  // 4096-byte pages: 1000h bytes in
      {Adapter::CGA, 1, 1, 0xB8800000},  // 2048-byte pages of 40 columns
      {Adapter::MDA, 7, 0, 0xB0000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << " page " << int{c.page});
    Pc pc(c.adapter, c.mode);
    Regs r;
    r.set_ah(0x05);
    r.set_al(c.page);
    pc_int(0x10, r);
    EXPECT_EQ(con_video_pointer(), c.pointer);
    con_put_char('Q');
    EXPECT_EQ(pc.host.char_at(1, 1), 'Q');
  }
}

TEST(ConEmit, ControlCharactersInAWindow) {
  struct Case {
    const char* text;
    int x, y;          // window-relative start
    int end_x, end_y;  // window-relative end
    int bells;
    int cell;  // character stored at the start position, or -1 for none
  };
  const Case cases[] = {
      {"\n", 5, 3, 5, 4, 0, -1},           {"\r", 5, 3, 1, 3, 0, -1},
      {"\r\n", 5, 3, 1, 4, 0, -1},         {"\a", 5, 3, 5, 3, 1, -1},
      {"\b", 5, 3, 4, 3, 0, -1},           {"\b", 1, 3, 1, 3, 0, -1},
      {"\t", 5, 3, 6, 3, 0, '\t'},         {"\x1b", 5, 3, 6, 3, 0, 0x1B},
      {"\b\b\b\b\b\b", 5, 3, 1, 3, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text of " << std::strlen(c.text) << " at " << c.x);
    Pc pc;
    fill_screen(0x07);
    const std::vector<std::string> before = pc.host.screen_text();
    con_set_window(11, 6, 40, 15);
    con_goto(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y));
    con_put_string(c.text);
    EXPECT_EQ(con_cursor_x(), c.end_x);
    EXPECT_EQ(con_cursor_y(), c.end_y);
    EXPECT_EQ(pc.host.cursor_col(), 10 + c.end_x);
    EXPECT_EQ(pc.host.cursor_row(), 5 + c.end_y);
    EXPECT_EQ(pc.host.bells(), c.bells);
    if (c.cell < 0) {
      EXPECT_EQ(pc.host.screen_text(), before);
    } else {
      EXPECT_EQ(pc.host.char_at(10 + c.x, 5 + c.y), c.cell);
    }
  }
}

TEST(ConEmit, NulIsACellForPutCharAndTheEndForPutString) {
  Pc pc;
  fill_screen(0x07);
  con_goto(1, 1);
  EXPECT_EQ(con_put_char(0), 0);
  EXPECT_EQ(pc.host.char_at(1, 1), 0);
  con_put_string("ab\0cd");
  EXPECT_EQ(pc.host.char_at(2, 1), 'a');
  EXPECT_EQ(pc.host.char_at(3, 1), 'b');
  EXPECT_EQ(pc.host.char_at(4, 1), 'A');
  EXPECT_EQ(con_cursor_x(), 4);
}

TEST(ConEmit, LastColumnWrapsAndBottomRightScrollsTheWindow) {
  Pc pc;
  fill_screen(0x07);
  con_set_window(11, 6, 20, 8);
  con_set_attribute(0x1E);
  con_goto(9, 1);
  con_put_string("wx");
  EXPECT_EQ(pc.host.char_at(19, 6), 'w');
  EXPECT_EQ(pc.host.char_at(20, 6), 'x');
  EXPECT_EQ(con_cursor_x(), 1);
  EXPECT_EQ(con_cursor_y(), 2);

  con_goto(10, 3);
  con_put_char('y');
  // The window moved up one line at once, its new bottom line blank in the current attribute.
  EXPECT_EQ(pc.host.char_at(20, 5), 'E');  // row above the window untouched
  EXPECT_EQ(pc.host.char_at(20, 6), 'G');  // old window row 2
  EXPECT_EQ(pc.host.char_at(20, 7), 'y');
  for (int col = 11; col <= 20; ++col) {
    EXPECT_EQ(pc.host.char_at(col, 8), ' ');
    EXPECT_EQ(pc.host.attr_at(col, 8), 0x1E);
  }
  EXPECT_EQ(pc.host.char_at(10, 8), 'H');  // left of the window untouched
  EXPECT_EQ(pc.host.char_at(21, 8), 'H');  // right of the window untouched
  EXPECT_EQ(pc.host.char_at(11, 9), 'I');  // below the window untouched
  EXPECT_EQ(con_cursor_x(), 1);
  EXPECT_EQ(con_cursor_y(), 3);

  con_put_string("\n");  // a line feed on the bottom row scrolls too
  EXPECT_EQ(pc.host.char_at(20, 6), 'y');
  EXPECT_EQ(con_cursor_y(), 3);
}

TEST(ConGoto, EightBitTestsOfTheTarget) {
  struct Case {
    int left, top, right, bottom;  // window
    int x, y;
    int screen_col, screen_row;  // where the BIOS cursor ends; from 3,3 inside the window
  };
  const Case cases[] = {
      {1, 1, 80, 25, 0, 5, 3, 3},  // 0 wraps to column 255
      {1, 1, 80, 25, 81, 5, 3, 3},   {1, 1, 80, 25, 5, 26, 3, 3},
      {1, 1, 80, 25, 5, 0, 3, 3},    {1, 1, 80, 25, 80, 25, 80, 25},
      {10, 5, 70, 20, 0, 3, 9, 7},  // one column left of the window
      {10, 5, 70, 20, 62, 1, 12, 7}, {10, 5, 70, 20, 61, 16, 70, 20},
      {10, 5, 70, 20, 1, 17, 12, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "window at " << c.left << " goto " << c.x << "," << c.y);
    Pc pc;
    con_set_window(static_cast<int16_t>(c.left), static_cast<int16_t>(c.top),
                   static_cast<int16_t>(c.right), static_cast<int16_t>(c.bottom));
    con_goto(3, 3);
    con_goto(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y));
    EXPECT_EQ(pc.host.cursor_col(), c.screen_col);
    EXPECT_EQ(pc.host.cursor_row(), c.screen_row);
    EXPECT_EQ(con_cursor_x(), static_cast<uint8_t>(c.screen_col - c.left + 1));
    EXPECT_EQ(con_cursor_y(), c.screen_row - c.top + 1);
  }
}

TEST(ConGoto, TextLeftOfTheWindowIsWrittenWhereTheCursorStands) {
  Pc pc;
  con_set_window(10, 5, 70, 20);
  con_goto(0, 1);
  con_put_string("ab");
  EXPECT_EQ(pc.host.char_at(9, 5), 'a');
  EXPECT_EQ(pc.host.char_at(10, 5), 'b');
  EXPECT_EQ(con_cursor_x(), 2);
}

TEST(ConCursor, BiosCursorIsAdoptedOnlyByOutputAndSnapshot) {
  Pc pc;
  con_goto(5, 5);
  bios_goto(20, 10);
  EXPECT_EQ(con_cursor_x(), 5);
  EXPECT_EQ(con_cursor_y(), 5);
  TextInfo info;
  con_get_text_info(&info);
  EXPECT_EQ(info.cursor_x, 21);
  EXPECT_EQ(info.cursor_y, 11);

  bios_goto(30, 12);
  con_put_string("");  // an empty string still adopts and places the cursor
  EXPECT_EQ(con_cursor_x(), 31);
  EXPECT_EQ(con_cursor_y(), 13);
}

TEST(ConAttribute, SettersChangeTheirBitsOnly) {
  struct Case {
    uint8_t start;
    void (*set)(int16_t);
    int16_t value;
    uint8_t expected;
  };
  const Case cases[] = {
      {0x1E, con_set_attribute, 0x174, 0x74}, {0x1E, con_set_foreground, 0x2C, 0x1C},
      {0x1E, con_set_background, 4, 0x4E},    {0x1E, con_set_background, 9, 0x9E},
      {0x9E, con_set_background, 0x12, 0x2E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int{c.start} << " value " << c.value);
    Pc pc;
    con_set_attribute(c.start);
    c.set(c.value);
    TextInfo info;
    con_get_text_info(&info);
    EXPECT_EQ(info.attribute, c.expected);
    con_put_char('z');
    EXPECT_EQ(pc.host.attr_at(1, 1), c.expected);
  }
}

TEST(ConPrint, CentredTextStartsWhereTheWidthSays) {
  struct Case {
    int left, right;  // window columns
    int length;
    int start_col;  // screen column of the first character
  };
  const Case cases[] = {
      {1, 80, 13, 35},  {1, 80, 80, 1},
      {1, 80, 81, 1},   {1, 80, 82, 7},  // x below 1 is ignored: the text starts at the cursor
      {10, 70, 13, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.length << " window at " << c.left);
    Pc pc;
    con_set_window(static_cast<int16_t>(c.left), 1, static_cast<int16_t>(c.right), 25);
    con_goto(7, 3);
    std::string text(static_cast<std::size_t>(c.length), 'm');
    text[0] = 'F';
    EXPECT_EQ(con_print_centred("%s", text.c_str()), c.length);
    EXPECT_EQ(pc.host.char_at(c.start_col, 3), 'F');
    if (c.start_col > 1) {
      EXPECT_EQ(pc.host.char_at(c.start_col - 1, 3), ' ');
    }
  }
}

TEST(ConPrint, CentredLineEndsOnTheNextLine) {
  Pc pc;
  con_goto(7, 3);
  EXPECT_EQ(con_print_centred_line("%s", "Trykk en tast"), 15);
  EXPECT_EQ(pc.host.row_text(3).substr(34, 13), "Trykk en tast");
  EXPECT_EQ(con_cursor_x(), 1);
  EXPECT_EQ(con_cursor_y(), 4);
}

TEST(ConPrint, ReturnsTheFormattedLength) {
  struct Case {
    int16_t (*print)();
    int16_t length;
    const char* shown;
  };
  const Case cases[] = {
      {[] { return con_print("abc"); }, 3, "abc"},
      {[] { return con_print("%*d|%.2s", 5, 42, "xyz"); }, 8, "   42|xy"},
      {[] { return con_print("%s", ""); }, 0, ""},
      {[] { return con_print("%c%c", 'k', 0); }, 2, "k"},
      {[] { return con_print("100%%"); }, 4, "100%"},
      {[] { return con_print("%s", "a%d\r"); }, 4, "a%d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    Pc pc;
    EXPECT_EQ(c.print(), c.length);
    const std::size_t n = std::strlen(c.shown);
    EXPECT_EQ(pc.host.row_text(1).substr(0, n + 1), std::string(c.shown) + " ");
  }
}

TEST(ConPrint, OverlongTextIsCutToTheBuffer) {
  const std::string text(500, 'w');
  struct Case {
    int16_t (*print)(const char*);
    int16_t result;
    int cells;  // characters that reach the screen
  };
  const Case cases[] = {
      {[](const char* s) { return con_print("%s", s); }, CON_PRINT_MAX, CON_PRINT_MAX},
      {[](const char* s) { return con_print_centred("%s", s); }, CON_PRINT_MAX, CON_PRINT_MAX},
      {[](const char* s) { return con_print_centred_line("%s", s); }, CON_PRINT_MAX,
       CON_PRINT_MAX - 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    Pc pc;
    EXPECT_EQ(c.print(text.c_str()), c.result);
    int written = 0;
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) written += pc.host.char_at(col, row) == 'w';
    }
    EXPECT_EQ(written, c.cells);
  }
}

TEST(ConWindow, SettingTheWindowHomesTheCursorInIt) {
  Pc pc;
  con_goto(30, 12);
  con_set_window(10, 5, 70, 20);
  EXPECT_EQ(con_cursor_x(), 1);
  EXPECT_EQ(con_cursor_y(), 1);
  EXPECT_EQ(pc.host.cursor_col(), 10);  // the BIOS cursor is placed there too
  EXPECT_EQ(pc.host.cursor_row(), 5);
  con_put_char('h');
  EXPECT_EQ(pc.host.char_at(10, 5), 'h');
  con_set_window(1, 1, 80, 25);  // a wider window homes to its own corner
  EXPECT_EQ(pc.host.cursor_col(), 1);
  EXPECT_EQ(pc.host.cursor_row(), 1);
}

TEST(ConWindow, SnapshotCornersRestoreTheWindow) {
  Pc pc;
  con_set_window(10, 5, 70, 20);
  con_set_attribute(0x1E);
  con_goto(3, 4);
  TextInfo info;
  con_get_text_info(&info);
  const uint8_t expected[11] = {10, 5, 70, 20, 0x1E, 0x07, 3, 25, 80, 3, 4};
  EXPECT_EQ(std::memcmp(&info, expected, sizeof expected), 0);

  con_set_window(1, 1, 80, 25);
  con_set_window(info.left, info.top, info.right, info.bottom);
  con_goto(info.cursor_x, info.cursor_y);
  TextInfo again;
  con_get_text_info(&again);
  EXPECT_EQ(std::memcmp(&info, &again, sizeof info), 0);
}

TEST(ConWindow, ClearWindowAndClearRow) {
  Pc pc;
  fill_screen(0x07);
  con_set_window(11, 6, 20, 8);
  con_set_attribute(0x1E);
  con_goto(4, 2);
  con_clear_window();
  EXPECT_EQ(pc.host.cursor_col(), 11);
  EXPECT_EQ(pc.host.cursor_row(), 6);
  for (int row = 5; row <= 9; ++row) {
    for (int col = 10; col <= 21; ++col) {
      const bool inside = row >= 6 && row <= 8 && col >= 11 && col <= 20;
      EXPECT_EQ(pc.host.char_at(col, row), inside ? ' ' : 'A' + (row - 1)) << col << "," << row;
      EXPECT_EQ(pc.host.attr_at(col, row), inside ? 0x1E : 0x07) << col << "," << row;
    }
  }

  con_goto(3, 2);
  bios_goto(0, 0);
  con_clear_row(25, 0x4F);  // ignores the window; the cursor returns to the console's
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(pc.host.char_at(col, 25), ' ');
    EXPECT_EQ(pc.host.attr_at(col, 25), 0x4F);
  }
  EXPECT_EQ(pc.host.char_at(1, 24), 'X');
  EXPECT_EQ(pc.host.cursor_col(), 13);
  EXPECT_EQ(pc.host.cursor_row(), 7);
}

TEST(ConWindow, ModeChangeResetsWindowAndColours) {
  Pc pc;
  con_set_window(10, 5, 70, 20);
  con_set_attribute(0x1E);
  scr_set_mode(1);
  TextInfo info;
  con_get_text_info(&info);
  const uint8_t expected[11] = {1, 1, 40, 25, 0x07, 0x07, 1, 25, 40, 1, 1};
  EXPECT_EQ(std::memcmp(&info, expected, sizeof expected), 0);
}

TEST(ConWindow, WindowOffTheScreenStaysInsideThePage) {
  Pc pc;
  const std::vector<uint8_t> before(pc_memory(), pc_memory() + PC_MEMORY_SIZE);
  con_set_window(70, 20, 100, 30);
  con_put_string(std::string(40, 'x').c_str());
  for (int col = 70; col <= 80; ++col) EXPECT_EQ(pc.host.char_at(col, 20), 'x');
  // Columns 81 to 100 of row 20 are the first cells of row 21 in video memory.
  for (int col = 1; col <= 20; ++col) EXPECT_EQ(pc.host.char_at(col, 21), 'x') << col;
  EXPECT_EQ(pc.host.char_at(21, 21), ' ');
  for (int i = 0; i < 40; ++i) con_put_string(std::string(31, 'y').c_str());

  // Only page 0's 4096 bytes and the data area may have changed.
  const uint8_t* after = pc_memory();
  const uint32_t page = 0xB8000;
  for (uint32_t a = 0; a < PC_MEMORY_SIZE; ++a) {
    if ((a >= 0x400 && a < 0x500) || (a >= page && a < page + 4096)) continue;
    ASSERT_EQ(after[a], before[a]) << std::hex << a;
  }
  for (int row = 1; row < 20; ++row) EXPECT_EQ(pc.host.char_at(75, row), ' ') << row;
}

TEST(ConEmit, CursorBeyondTheScreenStoresWhereTheOffsetLiesInThePage) {
  struct Case {
    uint8_t col, row;  // BIOS cursor, 0-based
    int offset;        // byte offset of the stored cell in page 0, or -1 for none
  };
  // clang-format off
  const Case cases[] = {
      {85, 0, 170},    // column 85 of row 0 is column 5 of row 1
      {78, 24, 3996},  // on the screen
      {47, 25, 4094},  // the page's last cell, behind the screen
      {48, 25, -1},    // the first byte of page 1
      {0, 30, -1},
      {255, 255, -1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.col} << "," << int{c.row});
    Pc pc;
    const std::vector<uint8_t> before(pc_memory(), pc_memory() + PC_MEMORY_SIZE);
    bios_goto(c.col, c.row);
    con_set_attribute(0x07);  // the blank screen's attribute, so that a scroll changes nothing
    con_put_char('Z');
    const uint8_t* after = pc_memory();
    const uint32_t page = 0xB8000;
    for (uint32_t a = page; a < page + 0x8000; ++a) {
      const bool stored = c.offset >= 0 && (a == page + c.offset || a == page + c.offset + 1);
      if (!stored) {
        ASSERT_EQ(after[a], before[a]) << std::hex << a;
      }
    }
    if (c.offset >= 0) {
      EXPECT_EQ(pc_peekw(VIDEO_SEG_COLOUR, static_cast<uint16_t>(c.offset)), 0x075A);
    }
  }
}

// What one way of writing leaves: the whole memory image and the window-relative cursor.
struct Written {
  std::vector<uint8_t> memory;
  int16_t x, y;
};

// Writes text on a fresh PC with the window and BIOS cursor given, by the writer given.
template <typename Write>
Written write_on_fresh_pc(const int (&window)[4], uint8_t col, uint8_t row, Write write) {
  Pc pc;
  fill_screen(0x07);
  con_set_window(static_cast<int16_t>(window[0]), static_cast<int16_t>(window[1]),
                 static_cast<int16_t>(window[2]), static_cast<int16_t>(window[3]));
  con_set_attribute(0x1E);
  bios_goto(col, row);
  write();
  return Written{std::vector<uint8_t>(pc_memory(), pc_memory() + PC_MEMORY_SIZE), con_cursor_x(),
                 con_cursor_y()};
}

// A string goes into video memory as its characters one by one would: runs up to the window's
// edge, control characters among them, a cursor outside the window or behind the screen, and
// the end of the page's video memory.
TEST(ConPutString, LeavesWhatCharacterByCharacterLeaves) {
  struct Case {
    int window[4];     // left, top, right, bottom: 1-based absolute
    uint8_t col, row;  // BIOS cursor, 0-based
    const char* text;
  };
  // clang-format off
  const Case cases[] = {
      {{1, 1, 80, 25}, 0, 0, "plain text on the first row"},
      {{11, 6, 20, 8}, 12, 5, "longer than the window is wide, wrapping twice"},
      {{11, 6, 20, 8}, 12, 7, "on the bottom row: scrolls"},
      {{11, 6, 20, 8}, 12, 6, "a\rb\nc\bd\ae\r\nfgh"},
      {{11, 6, 20, 8}, 25, 6, "right of the window"},
      {{11, 6, 20, 8}, 2, 6, "left of the window"},
      {{1, 1, 80, 25}, 40, 25, "behind the screen, past the end of the page"},
      {{1, 1, 80, 25}, 30, 30, "beyond the page"},
      {{75, 20, 90, 30}, 76, 22, "a window partly off the screen"},
      {{1, 1, 80, 25}, 79, 24, "xy"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Written by_string =
        write_on_fresh_pc(c.window, c.col, c.row, [&] { con_put_string(c.text); });
    const Written by_char = write_on_fresh_pc(c.window, c.col, c.row, [&] {
      for (const char* p = c.text; *p != '\0'; ++p) con_put_char(static_cast<uint8_t>(*p));
    });
    EXPECT_TRUE(by_string.memory == by_char.memory);
    EXPECT_EQ(by_string.x, by_char.x);
    EXPECT_EQ(by_string.y, by_char.y);
  }
}

// con_put_text writes what con_print's "%.*s" writes: n bytes, fewer at a NUL, at most
// CON_PRINT_MAX.
TEST(ConPutText, WritesWhatPrecisionPrintWrites) {
  const std::string long_text(CON_PRINT_MAX + 50, 'q');
  struct Case {
    const char* text;
    int16_t n;
  };
  const Case cases[] = {
      {"abcdef", 3}, {"abcdef", 6},  {"ab\0cdef", 5},
      {"abc", 0},    {"a\nb\rc", 5}, {long_text.c_str(), static_cast<int16_t>(long_text.size())},
  };
  const int window[4] = {1, 1, 80, 25};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.n);
    const Written by_text = write_on_fresh_pc(window, 5, 3, [&] { con_put_text(c.text, c.n); });
    const Written by_print =
        write_on_fresh_pc(window, 5, 3, [&] { con_print("%.*s", c.n, c.text); });
    EXPECT_TRUE(by_text.memory == by_print.memory);
    EXPECT_EQ(by_text.x, by_print.x);
    EXPECT_EQ(by_text.y, by_print.y);
  }
}

}  // namespace
