// The writer against real terminfo entries: golden bytes for well-known entries, and for
// every entry a replay of the bytes through a small ANSI terminal model that must end up
// showing the frame (glyphs, colours, renditions, cursor) with no byte it does not know.
// Covered: moves, joined renditions, ech/el with and without bce, mono rules, 8/16/direct
// colour, the blink stand-in, the parked cursor, one bell, the way out, the 80x24 view.
#include "term/term_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "support/scratch_terminfo.h"
#include "support/terminal_model.h"
#include "support/terminfo_database.h"
#include "term/term_caps.h"
#include "term/term_draw.h"
#include "term/term_movetext.h"

// Counts the program's C++ allocations, for the way out, which must make none. Every plain
// form of new and delete is replaced together (a sanitizer runtime supplies any form left out,
// and would see our free of its allocation); the aligned forms stay the runtime's, both sides.
static long allocations = 0;
static void* counted_alloc(std::size_t size) noexcept {
  ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size) {
  if (void* p = counted_alloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = counted_alloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return counted_alloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return counted_alloc(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

const char* const ENTRIES[] = {"xterm-256color", "tmux-256color", "screen",
                               "linux",          "vt100",         "vt220",
                               "ansi",           "xterm-mono",    "xterm-direct"};

// A terminal model that wraps and erases as the loaded entry's am, xenl and bce say.
TerminalModel loaded_terminal(int columns, int rows, bool utf8) {
  TerminalRules rules;
  rules.am = term_caps_flag(TermCap::Am);
  rules.xenl = term_caps_flag(TermCap::Xenl);
  rules.bce = term_caps_flag(TermCap::Bce);
  rules.utf8 = utf8;
  return TerminalModel(columns, rows, rules);
}

// The cursor address of a cell as the writer sends it; empty without cup.
std::string cup_text(int row, int col) {
  char text[64];
  return term_movetext_text(TermCap::Cup, row, col, text, sizeof text) >= 0 ? text : "";
}

// ---- Frames ----

// An emulated screen of blanks, with text put on it.
struct Screen {
  int columns = 80, rows = 25;
  std::vector<uint16_t> cells = std::vector<uint16_t>(80 * 25, 0x0720);
  int cursor_col = 0, cursor_row = 0;
  bool cursor_visible = true;

  void put(int col, int row, uint8_t attr, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      cells[row * columns + col + static_cast<int>(i)] =
          static_cast<uint16_t>(attr << 8 | static_cast<uint8_t>(text[i]));
    }
  }
  void fill(uint8_t attr) {
    for (uint16_t& c : cells) c = static_cast<uint16_t>(attr << 8 | (c & 0xFF));
  }
  TermFrame frame(int terminal_rows = 25) const {
    TermFrame f;
    f.cells = cells.data();
    f.columns = columns;
    f.rows = rows;
    f.terminal_columns = columns;
    f.terminal_rows = terminal_rows;
    f.shown_rows = terminal_rows < rows ? terminal_rows : rows;
    f.cursor_col = cursor_col;
    f.cursor_row = cursor_row;
    f.cursor_visible = cursor_visible;
    return f;
  }
};

// A screen like the program's: a banner, text, a field, a blinking prompt on the last row.
Screen program_like_screen() {
  Screen s;
  s.fill(0x07);
  s.put(0, 0, 0x0E, "DIRIRUDE 5.5  -  redigering av skriveroppsettet");
  s.put(2, 3, 0x07, "Skriverens navn:");
  s.put(20, 3, 0x70, "Epson FX-80         ");
  s.put(2, 5, 0x0F, "\x91\x9B\x86 \x92\x9D\x8F");  // æøå ÆØÅ
  s.put(0, 7, 0x1F, "   Blue band with white text, and blanks in blue after it");
  for (int c = 57; c < 80; ++c) s.cells[7 * 80 + c] = 0x1F20;
  s.put(0, 9, 0x07, "\xC9\xCD\xCD\xBB \xB0\xB1\xB2\xDB \x01\x02\x1B\x1A\x7F");
  s.put(34, 24, 0x8F, "Trykk en tast");
  s.cursor_col = 20;
  s.cursor_row = 3;
  return s;
}

// How the writer should draw an attribute on the loaded terminal, as the model records it.
Rendition expected_look(uint8_t attr, bool mono) {
  const bool colours = !mono && term_caps_number(TermCap::Colors) >= 8 &&
                       (term_caps_has(TermCap::Setaf) || term_caps_has(TermCap::Setf));
  const bool direct = colours && term_caps_direct_colour();
  const bool sixteen = direct || term_caps_colours16();
  const TermStyle s = term_style(attr, !colours, sixteen);
  Rendition r;
  r.bold = s.bold;
  r.blink = s.blink;
  r.underline = s.underline;
  r.reverse = s.reverse;
  if (s.blink && !term_caps_has(TermCap::Blink)) {
    r.blink = false;
    // Bold, else underline: the standout of every entry here without blink is reverse video.
    if (!r.bold && term_caps_has(TermCap::Bold)) {
      r.bold = true;
    } else if (!r.underline && term_caps_has(TermCap::Smul)) {
      r.underline = true;
    }
  }
  if (colours) {
    r.fg = s.fg;
    r.bg = s.bg;
    if (direct) {
      const auto rgb = [](int ansi) {
        const int v = term_pc_rgb(term_ansi_colour(ansi & 7) | (ansi & 8));
        return (v == 0 ? 0x010101 : v) | 0x1000000;
      };
      r.fg = rgb(s.fg);
      r.bg = rgb(s.bg);
    }
  }
  return r;
}

// Checks that the model shows the frame: each cell's glyph and look, and the cursor.
void expect_shows(const TerminalModel& model, const Screen& s, const TermCharset& charset,
                  bool mono, int first_row = 0, int shown_rows = 25) {
  ASSERT_EQ(model.errors(), "");
  int wrong = 0;
  const bool bottom_right_unsafe = term_caps_flag(TermCap::Am) && !term_caps_flag(TermCap::Xenl);
  for (int row = 0; row < shown_rows && wrong < 5; ++row) {
    for (int col = 0; col < s.columns && wrong < 5; ++col) {
      if (bottom_right_unsafe && row == shown_rows - 1 && col == s.columns - 1) continue;
      const uint16_t cell = s.cells[(first_row + row) * s.columns + col];
      const uint8_t attr = static_cast<uint8_t>(cell >> 8);
      const TermStyle style = term_style(attr, true, false);
      const uint8_t byte = mono && style.invisible ? 0x20 : static_cast<uint8_t>(cell);
      const std::string glyph(charset.glyph[byte], charset.glyph_length[byte]);
      const ModelCell& got = model.at(col, row);
      Rendition want = expected_look(attr, mono);
      if (glyph == " " && !want.reverse && !want.underline) {
        want.bold = want.blink = false;       // a blank looks alike bold or blinking
        if (got.look.fg == -1) want.fg = -1;  // nor does an erased blank's foreground show
      }
      Rendition have = got.look;
      if (glyph == " " && !have.reverse && !have.underline) have.bold = have.blink = false;
      if (got.glyph != glyph || !(have == want)) {
        ++wrong;
        ADD_FAILURE() << "cell " << col << "," << row << ": glyph '" << got.glyph << "' want '"
                      << glyph << "', fg " << have.fg << "/" << want.fg << " bg " << have.bg << "/"
                      << want.bg << " bold " << have.bold << "/" << want.bold << " blink "
                      << have.blink << "/" << want.blink << " rev " << have.reverse << "/"
                      << want.reverse << " ul " << have.underline << "/" << want.underline;
      }
    }
  }
}

// Prints what the running test leaves out: "<test>: skipped: <reason>".
void print_skipped(const std::string& reason) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::printf("%s.%s: skipped: %s\n", test->test_suite_name(), test->name(), reason.c_str());
}

// Loads an entry, or skips the test when this machine's terminfo lacks it.
#define LOAD_OR_SKIP(name)                                                        \
  do {                                                                            \
    const char* load_error = nullptr;                                             \
    if (!term_caps_load(name, &load_error)) {                                     \
      print_skipped(std::string("terminfo entry ") + name + " is not installed"); \
      GTEST_SKIP() << "terminfo entry " << name << " is not installed";           \
    }                                                                             \
  } while (0)

class TermOutput : public testing::Test {
 protected:
  void TearDown() override {
    term_output_module_reset();
    term_caps_module_reset();
  }
  // Starts the writer on the loaded entry.
  void start(bool mono = false, const char* codeset = "UTF-8") {
    charset_ = term_charset_for(codeset);
    term_output_init(charset_, mono, true);
    mono_ = mono || term_caps_number(TermCap::Colors) < 8;
  }
  // The bytes of one present.
  std::string present(const TermFrame& frame) {
    std::string out;
    term_output_present(frame, out);
    return out;
  }
  // The bytes of the way out, its moves prepared as the host prepares them.
  std::string finish(const TermFrame& frame, int below_row) {
    term_output_prepare_finish();
    static char buffer[65536];
    return std::string(buffer, term_output_finish(frame, below_row, buffer, sizeof buffer));
  }
  TermCharset charset_;
  bool mono_ = false;
};

// ---- Golden bytes ----

TEST_F(TermOutput, Xterm256ColorFirstScreenAndSmallChangesAreExactly) {
  LOAD_OR_SKIP("xterm-256color");
  start();
  Screen s;
  s.fill(0x07);
  s.put(0, 0, 0x1E, "Hi");
  s.cursor_col = 5;
  s.cursor_row = 2;
  // Plain, then the clear in grey on black, which most blanks are; the text; the cursor.
  EXPECT_EQ(present(s.frame()),
            "\x1b(B\x1b[m\x1b[37;40m\x1b[H\x1b[2J"
            "\x1b[93;44mHi\x1b[3;6H\x1b[?12l\x1b[?25h");
  // A typed character at the cursor: its rendition and glyph, the cursor already behind it.
  s.put(5, 2, 0x07, "x");
  s.cursor_col = 6;
  EXPECT_EQ(present(s.frame()), "\x1b[37;40mx");
  s.put(6, 2, 0x07, "y");
  s.cursor_col = 7;
  EXPECT_EQ(present(s.frame()), "y");
  // A field move two rows down: the cursor alone.
  s.cursor_row = 4;
  EXPECT_EQ(present(s.frame()), "\x1b[2B");
  // Nothing changed: nothing sent.
  EXPECT_EQ(present(s.frame()), "");
  // A cell three columns right of the cursor on its row: the cells in between are rewritten.
  s.put(10, 4, 0x07, "y");
  s.cursor_col = 11;
  EXPECT_EQ(present(s.frame()), "   y");
  // Hiding the cursor, and a bell, rung once.
  s.cursor_visible = false;
  TermFrame f = s.frame();
  f.bell = true;
  EXPECT_EQ(present(f), "\x1b[?25l\a");
}

TEST_F(TermOutput, Vt100FirstScreenUsesMonoRulesAndNeedsNoErase) {
  LOAD_OR_SKIP("vt100");
  start();
  Screen s;
  s.fill(0x07);
  s.put(0, 0, 0x0F, "Hi");
  s.put(3, 0, 0x01, "u");
  s.cursor_col = 5;
  s.cursor_row = 2;
  // Padding is not sent; the blanks left by the clear are not touched (the one between bold
  // and underline is stepped over, not rewritten); the cursor, which
  // vt100 cannot hide, is visible and needs no sequence.
  EXPECT_EQ(present(s.frame()),
            "\x1b[m\x0f\x1b[H\x1b[J"
            "\x1b[1mHi\x1b[C\x1b[0;4mu\x1b[3;6H");
  // Hidden: parked on the bottom-right cell.
  s.cursor_visible = false;
  EXPECT_EQ(present(s.frame()), "\x1b[25;80H");
}

TEST_F(TermOutput, InvalidateForgetsTheCursorSoAVisibleOneIsShownAgain) {
  LOAD_OR_SKIP("xterm-256color");
  start();
  Screen s;
  s.put(0, 0, 0x07, "A");
  EXPECT_NE(present(s.frame()).find("\x1b[?25h"), std::string::npos);
  EXPECT_EQ(present(s.frame()).find("\x1b[?25h"), std::string::npos);
  // The host wrote to the terminal itself (a notice with the cursor hidden), then invalidated.
  term_output_invalidate();
  const std::string out = present(s.frame());
  EXPECT_EQ(out.rfind("\x1b(B\x1b[m", 0), 0u) << out;
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos) << out;
}

TEST_F(TermOutput, EveryEntrySendsExactlyTheMovesItsCapabilitiesGive) {
  for (const char* entry : ENTRIES) {
    SCOPED_TRACE(entry);
    const char* error = nullptr;
    if (!term_caps_load(entry, &error)) continue;
    start();
    Screen s;
    s.fill(0x07);
    s.put(0, 0, 0x07, "A");
    s.cursor_col = 10;
    s.cursor_row = 5;
    present(s.frame());
    const auto cup = [](int row, int col) {
      return std::string(term_caps_format(TermCap::Cup, row, col));
    };
    // A character typed at the cursor: the glyph alone.
    s.put(10, 5, 0x07, "x");
    s.cursor_col = 11;
    EXPECT_EQ(present(s.frame()), "x");
    // A far cell, the cursor back: the cursor address both ways.
    s.put(40, 12, 0x07, "Z");
    EXPECT_EQ(present(s.frame()), cup(12, 40) + "Z" + cup(5, 11));
    // The first cell of the next row: back to the first column, one row down.
    s.put(0, 6, 0x07, "Q");
    EXPECT_EQ(present(s.frame()), std::string(term_caps_string(TermCap::Cr)) +
                                      term_caps_string(TermCap::Cud1) + "Q" + cup(5, 11));
    term_output_module_reset();
  }
}

// ---- Every entry: the replay shows the frame ----

TEST_F(TermOutput, EveryEntryShowsTheFrameAfterAFullAndAnIncrementalPresent) {
  std::vector<const char*> entries(std::begin(ENTRIES), std::end(ENTRIES));
  entries.push_back("qansi");  // colours only through setf/setb, in the PC's order
  for (const char* entry : entries) {
    for (bool mono : {false, true}) {
      SCOPED_TRACE(std::string(entry) + (mono ? " mono" : " colour"));
      const char* error = nullptr;
      if (!term_caps_load(entry, &error)) {
        if (!mono) print_skipped(std::string("terminfo entry ") + entry + " is not installed");
        continue;
      }
      start(mono);
      TerminalModel model = loaded_terminal(80, 25, true);
      Screen s = program_like_screen();
      model.feed(present(s.frame()));
      expect_shows(model, s, charset_, mono_);
      // Changes: a typed character, an inverse field, a blank band, a box, the prompt gone.
      s.put(20, 3, 0x70, "Epson FX-85");
      s.put(0, 7, 0x1F, "   Short");
      s.put(10, 12, 0x4E, "\xDA\xC4\xBF");
      s.put(34, 24, 0x07, "             ");
      s.cursor_col = 31;
      model.feed(present(s.frame()));
      expect_shows(model, s, charset_, mono_);
      if (term_caps_has(TermCap::Civis)) {
        EXPECT_EQ(model.col(), 31);
        EXPECT_EQ(model.row(), 3);
      }
      // The cursor hidden: where it cannot be, it waits on the bottom-right cell.
      s.cursor_visible = false;
      model.feed(present(s.frame()));
      ASSERT_EQ(model.errors(), "");
      if (!term_caps_has(TermCap::Civis)) {
        EXPECT_EQ(model.col(), 79);
        EXPECT_EQ(model.row(), 24);
      } else {
        EXPECT_FALSE(model.cursor_visible());
      }
      term_output_module_reset();
    }
  }
}

TEST_F(TermOutput, ARowOfWordsFFFFAfterAClearIsSentThoughItMatchesTheClearedShadow) {
  // The shadow marks a cell the clear left by the word FFFF; a row of real FFFF cells (a
  // bright blinking byte FF on white) must still be compared cell by cell and drawn.
  LOAD_OR_SKIP("xterm-256color");
  start();
  TerminalModel model = loaded_terminal(80, 25, true);
  Screen s;
  model.feed(present(s.frame()));
  for (int col = 0; col < 80; ++col) s.cells[5 * 80 + col] = 0xFFFF;
  s.put(0, 6, 0xFF, "\xFF\xFF");
  model.feed(present(s.frame()));
  expect_shows(model, s, charset_, mono_);
}

TEST_F(TermOutput, ABlankLikeOneClearIsDrawnAfterTheNextClearInAnotherColour) {
  // Blue blanks are what the first clear leaves; after a redraw whose clear is black, they
  // must be drawn again.
  LOAD_OR_SKIP("xterm-256color");
  start();
  TerminalModel model = loaded_terminal(80, 25, true);
  Screen s;
  s.fill(0x17);
  model.feed(present(s.frame()));
  expect_shows(model, s, charset_, mono_);
  s.fill(0x07);
  s.put(0, 0, 0x17, "      ");  // met first, before any black blank
  term_output_invalidate();
  model.feed(present(s.frame()));
  expect_shows(model, s, charset_, mono_);
}

TEST_F(TermOutput, TheClearTakesTheColourOfMostBlanksWithOrWithoutAMajority) {
  // Screens of blank rows, blue (17h) having the most blanks every time: more than half of them
  // and the rows' ends too; more than half though most rows end in black (07h); less than half.
  LOAD_OR_SKIP("xterm-256color");
  struct Case {
    int blue_rows, black_rows;  // from the top, then red (47h) to the bottom
    bool blue_middles;          // the black rows blue but for their first and last cells
  };
  for (const Case c : {Case{14, 11, false}, Case{11, 14, true}, Case{11, 7, false}}) {
    start();
    Screen s;
    for (int row = 0; row < 25; ++row) {
      const bool black = row >= c.blue_rows && row < c.blue_rows + c.black_rows;
      s.put(0, row, row < c.blue_rows ? 0x17 : (black ? 0x07 : 0x47), std::string(80, ' '));
      if (black && c.blue_middles) s.put(1, row, 0x17, std::string(78, ' '));
    }
    const std::string bytes = present(s.frame());
    EXPECT_NE(bytes.find("\x1b[37;44m\x1b[H\x1b[2J"), std::string::npos)
        << c.blue_rows << " blue rows: " << bytes.substr(0, 40);
    term_output_module_reset();
  }
}

TEST_F(TermOutput, SeededRandomChangesAlwaysLeaveTheFrameOnEveryEntry) {
  // Small random edits of runs of cells (blanks, text, the last column, attribute changes),
  // with the cursor here and there, shown and hidden, and sometimes a redraw.
  const uint8_t attrs[] = {0x07, 0x07, 0x70, 0x0F, 0x1F, 0x1E, 0x87, 0x01, 0x00, 0x4E, 0x17};
  for (const char* entry : ENTRIES) {
    for (int variant = 0; variant < 3; ++variant) {
      const bool mono = variant == 1;
      const int terminal_rows = variant == 2 ? 24 : 25;  // the 80x24 view
      SCOPED_TRACE(std::string(entry) + " variant " + std::to_string(variant));
      const char* error = nullptr;
      if (!term_caps_load(entry, &error)) continue;
      start(mono);
      TerminalModel model = loaded_terminal(80, terminal_rows, true);
      Screen s = program_like_screen();
      unsigned seed = 12345;
      const auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
      };
      for (int step = 0; step < 150 && !HasFailure(); ++step) {
        const int edits = 1 + static_cast<int>(next(4));
        for (int e = 0; e < edits; ++e) {
          const int row = static_cast<int>(next(25));
          const int col = static_cast<int>(next(80));
          const int length = 1 + static_cast<int>(next(next(2) ? 6 : 80 - col));
          const uint8_t attr = attrs[next(sizeof attrs)];
          const bool blanks = next(3) == 0;
          for (int c = col; c < col + length && c < 80; ++c) {
            const uint8_t ch = blanks ? ' ' : static_cast<uint8_t>(next(256));
            s.cells[row * 80 + c] = static_cast<uint16_t>(attr << 8 | ch);
          }
        }
        s.cursor_col = static_cast<int>(next(80));
        s.cursor_row = static_cast<int>(next(25));
        s.cursor_visible = next(4) != 0;
        if (next(40) == 0) term_output_invalidate();
        TermFrame f = s.frame(terminal_rows);
        f.first_row = term_output_view_first_row(f.cells, 80, 25, s.cursor_row, f.shown_rows);
        model.feed(present(f));
        expect_shows(model, s, charset_, mono_, f.first_row, f.shown_rows);
        if (s.cursor_visible) {
          EXPECT_EQ(model.col(), s.cursor_col);
          EXPECT_EQ(model.row(), s.cursor_row - f.first_row);
        }
      }
      term_output_module_reset();
    }
  }
}

TEST_F(TermOutput, ErasesUseEchAndElOnlyWhereTheBackgroundComesOut) {
  struct Case {
    const char* entry;
    bool erase_in_colour;  // bce: blanks in the black background may be erased
    bool ech;
  };
  const Case cases[] = {
      {"xterm-256color", true, true}, {"linux", true, true}, {"tmux-256color", false, false},
      {"screen", false, false},       {"ansi", false, true}, {"xterm-direct", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const char* error = nullptr;
    if (!term_caps_load(c.entry, &error)) continue;
    start();
    TerminalModel model = loaded_terminal(80, 25, true);
    Screen s;
    s.fill(0x07);
    for (int r = 0; r < 25; ++r) s.put(0, r, 0x07, std::string(39, 'x'));
    model.feed(present(s.frame()));
    // Blank out the middle of row 5 (a run of 30 cells) and the end of row 6.
    s.put(5, 5, 0x07, std::string(30, ' '));
    s.put(20, 6, 0x07, std::string(19, ' '));
    const std::string out = present(s.frame());
    model.feed(out);
    expect_shows(model, s, charset_, false);
    const std::string ech =
        term_caps_format(TermCap::Ech, 30) ? term_caps_format(TermCap::Ech, 30) : "-";
    const bool used_ech = out.find(ech) != std::string::npos;
    const bool used_el = out.find(term_caps_string(TermCap::El)) != std::string::npos;
    EXPECT_EQ(used_ech, c.erase_in_colour && c.ech) << out;
    EXPECT_EQ(used_el, c.erase_in_colour) << out;
    if (!c.erase_in_colour) {
      EXPECT_NE(out.find(std::string(19, ' ')), std::string::npos);
    }
    // In the terminal's own colours (mono) every terminal may erase.
    term_output_module_reset();
    start(true);
    TerminalModel mono_model = loaded_terminal(80, 25, true);
    mono_model.feed(present(s.frame()));
    s.put(5, 5, 0x07, std::string(30, 'z'));
    mono_model.feed(present(s.frame()));
    s.put(5, 5, 0x07, std::string(30, ' '));
    const std::string mono_out = present(s.frame());
    mono_model.feed(mono_out);
    expect_shows(mono_model, s, charset_, true);
    if (c.ech) {
      EXPECT_NE(mono_out.find(term_caps_format(TermCap::Ech, 30)), std::string::npos);
    }
    term_output_module_reset();
  }
}

TEST_F(TermOutput, AnEraseFollowedByMoreTextOnTheRowPaysForTheSkipOverIt) {
  LOAD_OR_SKIP("xterm-256color");
  struct Case {
    int blanks;         // cells blanked from column 10 on
    int gap;            // unchanged cells between the blanks and the changed cell after them
    const char* bytes;  // the present, before the cursor goes back to its place
  };
  const Case cases[] = {
      {5, 0, "\x1b[1;11H     Z"},              // ESC[5X ESC[5C would be 8 bytes for 5
      {30, 0, "\x1b[1;11H\x1b[30X\x1b[30CZ"},  // the erase still wins a long run
      {5, 20, "\x1b[1;11H\x1b[5X\x1b[25CZ"},   // the skip to Z costs the same from either end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blanks);
    start();
    Screen s;
    s.fill(0x07);
    s.put(0, 0, 0x07, std::string(70, 'x'));
    s.cursor_col = 0;
    s.cursor_row = 10;
    present(s.frame());
    s.put(10, 0, 0x07, std::string(static_cast<std::size_t>(c.blanks), ' '));
    s.put(10 + c.blanks + c.gap, 0, 0x07, "Z");
    EXPECT_EQ(present(s.frame()), std::string(c.bytes) + "\x1b[10B\r");
    term_output_module_reset();
  }
}

TEST_F(TermOutput, MovesFormattedForOneTerminalAreNotReusedOnTheNext) {
  LOAD_OR_SKIP("xterm-256color");
  start();
  Screen s;
  s.fill(0x07);
  s.cursor_col = 11;
  s.cursor_row = 5;
  present(s.frame());
  s.put(40, 12, 0x07, "Z");
  EXPECT_EQ(present(s.frame()), "\x1b[13;41HZ\x1b[6;12H");
  LOAD_OR_SKIP("vt52");
  start();
  s.put(40, 12, 0x07, " ");
  present(s.frame());
  s.put(40, 12, 0x07, "Z");
  EXPECT_EQ(present(s.frame()), "\x1bY,HZ\x1bY%+");
}

TEST_F(TermOutput, OnALargerTerminalTheCellsAroundTheFrameKeepTheTerminalsColours) {
  LOAD_OR_SKIP("xterm-256color");
  start();
  Screen s = program_like_screen();
  TermFrame f = s.frame();
  f.terminal_columns = 100;
  f.terminal_rows = 30;
  const std::string out = present(f);
  EXPECT_EQ(out.rfind("\x1b(B\x1b[m\x1b[H\x1b[2J", 0), 0u) << out;  // a plain clear
  TerminalModel model = loaded_terminal(100, 30, true);
  model.feed(out);
  expect_shows(model, s, charset_, false);
  EXPECT_EQ(model.at(80, 0).look, Rendition{});
  EXPECT_EQ(model.at(99, 29).look, Rendition{});
  EXPECT_EQ(model.at(0, 25).look, Rendition{});
  EXPECT_EQ(model.at(79, 24).look.bg, 0);
}

// Without blink the prompt is bold, not reverse video: reverse is what the fields look like.
TEST_F(TermOutput, BlinkFallsBackToBoldWhereTheTerminalHasNoBlink) {
  // Kitty's colours without blink, which newer entries of kitty have.
  ScratchTerminfo own("dirirude-kitty|xterm-kitty without blink,\n\tblink@, use=xterm-kitty,\n");
  if (!own.ok())
    print_skipped("terminfo entry xterm-kitty without blink could not be built: " + own.error());
  for (const char* entry : {"xterm-mono", "dirirude-kitty"}) {
    SCOPED_TRACE(entry);
    term_output_module_reset();
    const bool ours = std::string(entry) == "dirirude-kitty";
    if (!term_caps_load(entry, nullptr)) {
      // The entry the test built itself must load; a missing xterm-mono is the machine's.
      if (ours && own.ok()) ADD_FAILURE() << "the entry built for the test does not load";
      if (!ours) print_skipped(std::string("terminfo entry ") + entry + " is not installed");
      continue;
    }
    ASSERT_FALSE(term_caps_has(TermCap::Blink));
    start();
    Screen s;
    s.fill(0x07);
    s.put(34, 24, 0x87, "Trykk en tast");
    TerminalModel model = loaded_terminal(80, 25, true);
    model.feed(present(s.frame()));
    ASSERT_EQ(model.errors(), "");
    for (int col : {34, 46}) {
      EXPECT_TRUE(model.at(col, 24).look.bold);
      EXPECT_FALSE(model.at(col, 24).look.reverse);
    }
    EXPECT_FALSE(model.at(33, 24).look.bold);
    EXPECT_FALSE(model.at(47, 24).look.bold);
  }
}

TEST_F(TermOutput, DirectColourGivesThePcsOwnColours) {
  LOAD_OR_SKIP("xterm-direct");
  start();
  Screen s;
  s.fill(0x07);
  s.put(0, 0, 0x0E, "DIRIRUDE");  // yellow on black
  s.put(0, 1, 0x19, "x");         // light blue on blue
  const std::string out = present(s.frame());
  // Black as 1,1,1: the direct-colour entries read 0 as the palette's colour 0.
  EXPECT_EQ(out.find("\x1b(B\x1b[m\x1b[38:2::170:170:170;48:2::1:1:1m\x1b[H\x1b[2J"), 0u) << out;
  EXPECT_NE(out.find("\x1b[38:2::255:255:85mDIRIRUDE"), std::string::npos) << out;
  EXPECT_NE(out.find("38:2::85:85:255;48:2::0:0:170mx"), std::string::npos) << out;
  TerminalModel model = loaded_terminal(80, 25, true);
  model.feed(out);
  expect_shows(model, s, charset_, false);
}

TEST_F(TermOutput, EightColourTerminalsShowBrightForegroundsAsBold) {
  LOAD_OR_SKIP("linux");
  start();
  Screen s;
  s.fill(0x07);
  s.put(0, 0, 0x0E, "Y");
  s.put(1, 0, 0x06, "b");
  const std::string out = present(s.frame());
  EXPECT_NE(out.find("\x1b[1;33mY\x1b[0;33;40mb"), std::string::npos) << out;
}

TEST_F(TermOutput, ColoursThroughSetfCountInThePcsOrder) {
  LOAD_OR_SKIP("qansi");
  ASSERT_FALSE(term_caps_has(TermCap::Setaf));
  start();
  Screen s;
  s.fill(0x07);
  s.put(0, 0, 0x1E, "Y");  // yellow on blue: bold brown on blue on 8 colours
  const std::string out = present(s.frame());
  EXPECT_NE(out.find("\x1b[1;33;44mY"), std::string::npos) << out;
}

TEST_F(TermOutput, LatinOneOutputCarriesNoControlByteForAnyOfTheTwoHundredFiftySixBytes) {
  for (const char* entry : {"xterm-256color", "vt220", "linux"}) {
    SCOPED_TRACE(entry);
    const char* error = nullptr;
    if (!term_caps_load(entry, &error)) continue;
    start(false, "ISO-8859-1");
    Screen s;
    s.fill(0x07);
    for (int b = 0; b < 256; ++b) s.cells[80 + b] = static_cast<uint16_t>(0x0700 | b);
    const std::string out = present(s.frame());
    for (unsigned char c : out) EXPECT_FALSE(c >= 0x80 && c < 0xA0) << int{c};
    TerminalModel model = loaded_terminal(
        80, 25, false);  // fails on any control it does not know as the writer's own
    model.feed(out);
    expect_shows(model, s, charset_, mono_);
    EXPECT_EQ(model.at(0x91 % 80, 1 + 0x91 / 80).glyph, "\xE6");  // æ
    EXPECT_EQ(model.at(0x1B % 80, 1 + 0x1B / 80).glyph, "<");     // ← as a stand-in
    term_output_module_reset();
  }
}

// ---- The way out ----

TEST_F(TermOutput, FinishLeavesTheTextInTheTerminalsOwnColoursAndTheCursorBelow) {
  for (const char* entry : ENTRIES) {
    SCOPED_TRACE(entry);
    const char* error = nullptr;
    if (!term_caps_load(entry, &error)) continue;
    start();
    TerminalModel model = loaded_terminal(80, 25, true);
    std::string out;
    term_output_start(out);
    Screen s = program_like_screen();
    s.cursor_visible = false;
    out += present(s.frame());
    model.feed(out);
    EXPECT_FALSE(model.app_keypad());
    EXPECT_EQ(model.app_keypad_sets(), 0);
    EXPECT_EQ(model.bracketed_paste(), term_caps_paste_on() != nullptr);
    const int below = term_output_rows_used(s.frame());
    EXPECT_EQ(below, 25);
    const std::string fin = finish(s.frame(), 10);
    model.feed(fin);
    ASSERT_EQ(model.errors(), "");
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        const uint8_t byte = static_cast<uint8_t>(s.cells[row * 80 + col]);
        if (col == 79 && row == 24 && !term_caps_flag(TermCap::Xenl)) continue;
        const ModelCell& cell = model.at(col, row);
        ASSERT_EQ(cell.glyph, std::string(charset_.glyph[byte], charset_.glyph_length[byte]))
            << col << "," << row;
        ASSERT_EQ(cell.look, Rendition{}) << col << "," << row;
      }
    }
    EXPECT_EQ(model.pen(), Rendition{});
    EXPECT_TRUE(model.cursor_visible());
    EXPECT_FALSE(model.bracketed_paste());
    EXPECT_FALSE(model.app_cursor_keys());
    EXPECT_FALSE(model.app_keypad());
    EXPECT_EQ(model.col(), 0);
    EXPECT_EQ(model.row(), 10);
    // Below the last row: the screen scrolls up one row, the cursor on the last.
    const std::string again = finish(s.frame(), 25);
    model.feed(again);
    EXPECT_EQ(model.errors(), "");
    EXPECT_TRUE(model.scrolled());
    EXPECT_EQ(model.row(), 24);
    EXPECT_EQ(model.col(), 0);
    term_output_module_reset();
  }
}

// The text the final screen keeps, by entry and look rules: the bottom-right cell only where
// writing it cannot scroll (am without xenl would), a cell the monochrome rules blank as a
// blank, a row's trailing blanks left to the clear.
TEST_F(TermOutput, TheFinalScreenKeepsTheCornerOnlyWhereItCannotScrollAndTheMonoBlanks) {
  for (const char* entry : {"xterm-256color", "ansi", "vt100"}) {
    for (bool mono : {false, true}) {
      SCOPED_TRACE(std::string(entry) + (mono ? " mono" : " colour"));
      const char* error = nullptr;
      if (!term_caps_load(entry, &error)) continue;
      start(mono);
      Screen s;
      s.put(0, 0, 0x07, "Top");
      s.put(10, 5, 0x00, "Hidden");  // attribute 00h: blank by the monochrome rules
      s.put(20, 5, 0x07, "Shown");
      s.put(79, 24, 0x07, "Z");
      TerminalModel model = loaded_terminal(80, 25, true);
      model.feed(finish(s.frame(), 10));
      ASSERT_EQ(model.errors(), "");
      EXPECT_FALSE(model.scrolled());
      EXPECT_EQ(model.at(0, 0).glyph, "T");
      EXPECT_EQ(model.at(20, 5).glyph, "S");
      EXPECT_EQ(model.at(10, 5).glyph, mono_ ? " " : "H");
      const bool corner_scrolls = term_caps_flag(TermCap::Am) && !term_caps_flag(TermCap::Xenl);
      EXPECT_EQ(model.at(79, 24).glyph, corner_scrolls ? " " : "Z");
      EXPECT_EQ(model.row(), 10);
      term_output_module_reset();
    }
  }
}

// The modes of the start and of the way out, exactly: the keypad numeric (ESC > where smkx has
// ESC =, except on st, whose Delete and Insert need its application keypad), the cursor-key
// mode where the entry's cursor keys are SS3 forms, bracketed paste wherever the terminal takes
// DEC private modes, also where the entry names no BE; each put back on the way out.
TEST_F(TermOutput, TheStartKeepsTheKeypadNumericAndAsksForPastesAndTheWayOutPutsThemBack) {
  struct Row {
    const char* entry;
    const char* start;
    const char* back;  // the way out's modes, before the cursor goes below the text
  };
  const Row rows[] = {
      {"xterm-256color", "\x1b[?1h\x1b>\x1b[?2004h",
       "\x1b(B\x1b[m\x1b[?1l\x1b>\x1b[?2004l\x1b[?12l\x1b[?25h"},
      {"putty-256color", "\x1b[?1h\x1b>\x1b[?2004h", "\x1b[m\x0f\x1b[?1l\x1b>\x1b[?2004l\x1b[?25h"},
      {"screen", "\x1b[?1h\x1b>\x1b[?2004h", "\x1b[m\x0f\x1b[?1l\x1b>\x1b[?2004l\x1b[34h\x1b[?25h"},
      {"vt100", "\x1b[?1h\x1b>\x1b[?2004h", "\x1b[m\x0f\x1b[?1l\x1b>\x1b[?2004l"},
      {"linux", "\x1b[?2004h", "\x1b[m\x0f\x1b[?2004l\x1b[?25h\x1b[?0c"},
      {"rxvt-unicode-256color", "\x1b>\x1b[?2004h",
       "\x1b[m\x1b(B\x1b>\x1b[?2004l\x1b[?12l\x1b[?25h"},
      {"xterm-kitty", "\x1b[?1h\x1b[?2004h", "\x1b(B\x1b[m\x1b[?1l\x1b[?2004l\x1b[?12h\x1b[?25h"},
      {"st-256color", "\x1b[?1h\x1b=\x1b[?2004h", "\x1b[0m\x1b[?1l\x1b>\x1b[?2004l\x1b[?25h"},
      {"ansi", "", "\x1b[0;10m"},
      {"vt52", "\x1b>", "\x1b>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.entry);
    const char* error = nullptr;
    if (!term_caps_load(row.entry, &error)) continue;
    start();
    std::string out;
    term_output_start(out);
    EXPECT_EQ(out, row.start);
    TermFrame none;
    none.cells = nullptr;
    const std::string below = cup_text(0, 0);
    EXPECT_EQ(finish(none, 0), row.back + below);
    term_output_module_reset();
  }
}

bool holds(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// Over the whole database: no start switches the application keypad on (st's entries aside),
// the cursor-key mode only where the entry's cursor keys need it, and every mode a start sets
// its way out puts back, without switching the application keypad on itself.
TEST_F(TermOutput, EveryEntryOfTheDatabaseKeepsTheKeypadNumericAndPutsBackWhatItSet) {
  const std::vector<std::string> entries = terminfo_database_entries();
  if (entries.size() < 50) {
    print_skipped("no terminfo database of any size here (Debian package ncurses-term)");
    GTEST_SKIP() << "no terminfo database of any size here (Debian package ncurses-term)";
  }
  int loaded = 0;
  for (const std::string& entry : entries) {
    const char* error = nullptr;
    if (!term_caps_load(entry.c_str(), &error)) continue;
    SCOPED_TRACE(entry);
    ++loaded;
    start();
    std::string out;
    term_output_start(out);
    TermFrame none;
    none.cells = nullptr;
    std::string back = finish(none, 0);
    const std::string home = cup_text(0, 0);  // the move below the text, left out
    if (back.size() >= home.size() &&
        back.compare(back.size() - home.size(), std::string::npos, home) == 0) {
      back.resize(back.size() - home.size());
    }
    const std::string smkx = term_caps_has(TermCap::Smkx) ? term_caps_string(TermCap::Smkx) : "";
    const bool st = term_caps_keys_need_application_keypad();
    EXPECT_EQ(holds(out, "\x1b="), st && holds(smkx, "\x1b="));
    if (holds(smkx, "\x1b=") && !st) {
      EXPECT_TRUE(holds(out, "\x1b>"));
    }
    if (holds(out, "\x1b[?1h")) {
      bool ss3 = false;
      for (const char* key : {"kcuu1", "kcud1", "kcub1", "kcuf1"}) {
        const char* text = term_caps_lookup(key);
        ss3 = ss3 || (text != nullptr && std::string(text).rfind("\x1bO", 0) == 0);
      }
      EXPECT_TRUE(ss3 && holds(smkx, "\x1b[?1h"));
      EXPECT_TRUE(holds(back, "\x1b[?1l"));
    }
    if (holds(out, "\x1b>") || holds(out, "\x1b=")) {
      EXPECT_TRUE(holds(back, "\x1b>"));
    }
    EXPECT_FALSE(holds(back, "\x1b="));
    if (holds(out, "\x1b[?2004h")) {
      EXPECT_TRUE(holds(back, "\x1b[?2004l"));
    }
    // A terminal whose cursor or screen modes are DEC private modes gets bracketed paste.
    for (const char* mode : {"cnorm", "civis", "smcup"}) {
      const char* text = term_caps_lookup(mode);
      if (text != nullptr && holds(text, "\x1b[?25") && !holds(out, "\x1b[?2004h")) {
        ADD_FAILURE() << "no bracketed paste though " << mode << " is a DEC private mode";
      }
    }
    term_output_module_reset();
  }
  EXPECT_GT(loaded, 50);
}

// The writer's output over a session on the loaded entry: the first screen, a page change, a
// typed character, a field left and a few scattered edits, in colour and mono.
std::string session_bytes(const TermCharset& charset) {
  std::string all;
  for (bool mono : {false, true}) {
    term_output_init(charset, mono, true);
    term_output_invalidate();
    Screen s = program_like_screen();
    const auto present_into = [&all](const Screen& screen) {
      term_output_present(screen.frame(), all);
      all += '|';
    };
    present_into(s);
    for (int row = 2; row < 23; ++row) {  // the next page: other text on most rows
      s.put(row % 7, row, row % 3 == 0 ? 0x70 : 0x07, "Side 2, linje " + std::to_string(row));
    }
    present_into(s);
    s.put(20, 3, 0x70, "E");  // a typed character, the cursor behind it
    s.cursor_col = 21;
    present_into(s);
    s.cursor_row = 12;  // the next field, far away
    s.cursor_col = 60;
    present_into(s);
    for (int i = 0; i < 12; ++i) {
      s.put((i * 37) % 75, (i * 11) % 25, i % 2 ? 0x1F : 0x07, i % 3 ? "ab" : "      ");
      s.cursor_col = (i * 13) % 80;
      s.cursor_row = (i * 7) % 25;
      present_into(s);
    }
  }
  return all;
}

// The capabilities the writer reads, as one key: entries that share them are checked once.
std::string writer_key() {
  std::string key;
  for (int c = 0; c < static_cast<int>(TermCap::Count); ++c) {
    const auto cap = static_cast<TermCap>(c);
    const char* text = term_caps_string(cap);
    key += text != nullptr ? text : "\x01";
    key += std::to_string(term_caps_number(cap)) + (term_caps_flag(cap) ? "+" : "-");
  }
  return key;
}

// Over the whole database: the moves weighed by their lengths and built from the entry's
// decimal forms give the very bytes of a writer whose every candidate is formatted by terminfo.
TEST_F(TermOutput, EveryEntryOfTheDatabaseSendsTheBytesOfMovesFormattedByTerminfo) {
  const std::vector<std::string> entries = terminfo_database_entries();
  if (entries.size() < 50) {
    print_skipped("no terminfo database of any size here (Debian package ncurses-term)");
    GTEST_SKIP() << "no terminfo database of any size here (Debian package ncurses-term)";
  }
  const TermCharset charset = term_charset_for("UTF-8");
  std::set<std::string> checked;
  for (const std::string& entry : entries) {
    if (!term_caps_load(entry.c_str(), nullptr) || !term_caps_can_address()) continue;
    if (!checked.insert(writer_key()).second) continue;
    const std::string by_forms = session_bytes(charset);
    // Loaded afresh: a few entries' colour strings keep terminfo variables between texts.
    term_output_module_reset();
    term_caps_module_reset();
    ASSERT_TRUE(term_caps_load(entry.c_str(), nullptr));
    term_movetext_by_terminfo(true);
    const std::string by_terminfo = session_bytes(charset);
    term_output_module_reset();
    EXPECT_EQ(by_forms, by_terminfo) << entry;
  }
  EXPECT_GT(checked.size(), 100u);
}

// A final write cut short by its deadline: whatever part got out first has the modes back.
TEST_F(TermOutput, TheWayOutPutsTheModesBackBeforeItRedraws) {
  for (const char* entry : {"xterm-256color", "linux", "vt100"}) {
    SCOPED_TRACE(entry);
    const char* error = nullptr;
    if (!term_caps_load(entry, &error)) continue;
    start();
    TerminalModel model = loaded_terminal(80, 25, true);
    std::string out;
    term_output_start(out);
    Screen s = program_like_screen();
    s.cursor_visible = false;
    out += present(s.frame());
    model.feed(out);
    const std::string fin = finish(s.frame(), 25);
    const std::size_t clear = fin.find(term_caps_string(TermCap::Clear));
    ASSERT_NE(clear, std::string::npos);
    model.feed(fin.substr(0, clear));  // cut just before the clear
    EXPECT_EQ(model.errors(), "");
    EXPECT_EQ(model.pen(), Rendition{});
    EXPECT_TRUE(model.cursor_visible());
    EXPECT_FALSE(model.bracketed_paste());
    EXPECT_FALSE(model.app_cursor_keys());
    EXPECT_FALSE(model.app_keypad());
    term_output_module_reset();
  }
}

TEST_F(TermOutput, TheWayOutAllocatesNothingIntoAFixedBuffer) {
  // A signal handler builds it, and may have interrupted an allocation.
  for (const char* entry : {"xterm-256color", "xterm-direct", "vt100"}) {
    SCOPED_TRACE(entry);
    const char* error = nullptr;
    if (!term_caps_load(entry, &error)) continue;
    start();
    std::string out;
    term_output_start(out);
    Screen s = program_like_screen();
    out += present(s.frame());
    term_output_prepare_finish();
    static char fin[65536];
    const long before = allocations;
    const std::size_t length = term_output_finish(s.frame(), 25, fin, sizeof fin);
    EXPECT_EQ(allocations, before);
    EXPECT_GT(length, 100u);
    term_output_module_reset();
  }
}

TEST_F(TermOutput, ChangingTheLookRulesMidSessionRedrawsAndStillRestoresTheModes) {
  LOAD_OR_SKIP("xterm-256color");
  start();
  TerminalModel model = loaded_terminal(80, 25, true);
  std::string out;
  term_output_start(out);
  Screen s = program_like_screen();
  out += present(s.frame());
  start(true);  // to the monochrome rules
  out += present(s.frame());
  model.feed(out);
  expect_shows(model, s, charset_, true);
  model.feed(finish(s.frame(), 25));
  EXPECT_FALSE(model.app_cursor_keys());
  EXPECT_FALSE(model.app_keypad());
  EXPECT_FALSE(model.bracketed_paste());
}

// Only the look rules changed: the same bytes as choosing them with the terminal, both ways.
TEST_F(TermOutput, ChangingOnlyTheLookRulesSendsWhatInitialisingWithThemSends) {
  for (const char* entry : ENTRIES) {
    const char* error = nullptr;
    if (!term_caps_load(entry, &error)) continue;
    Screen plain;  // one attribute throughout: the look last worked out is the next one needed
    plain.put(2, 2, 0x07, "Skrivernavn:");
    Screen busy = program_like_screen();
    busy.put(0, 12, 0x4E, "yellow on red");
    for (int screen = 0; screen < 4; ++screen) {
      const bool to_mono = screen % 2 == 0;
      const Screen& s = screen < 2 ? plain : busy;
      std::string bytes[2];
      for (int way = 0; way < 2; ++way) {
        start(!to_mono);
        term_output_start(bytes[way]);
        term_output_present(s.frame(), bytes[way]);
        if (way == 0) {
          term_output_set_look(to_mono, true);
        } else {
          term_output_init(charset_, to_mono, true);
        }
        term_output_present(s.frame(), bytes[way]);
        term_output_module_reset();
      }
      EXPECT_EQ(bytes[0], bytes[1]) << entry << (to_mono ? " to mono" : " to colour");
    }
  }
}

// ---- The 80x24 view ----

TEST_F(TermOutput, AShorterTerminalShowsTheRowsFromFirstRow) {
  LOAD_OR_SKIP("xterm-256color");
  start();
  Screen s = program_like_screen();
  s.cursor_row = 12;
  TermFrame f = s.frame(24);
  f.first_row = term_output_view_first_row(s.cells.data(), 80, 25, s.cursor_row, 24);
  EXPECT_EQ(f.first_row, 1);  // the prompt on row 25 stays in sight
  TerminalModel model = loaded_terminal(80, 24, true);
  model.feed(present(f));
  expect_shows(model, s, charset_, false, 1, 24);
  EXPECT_EQ(model.row(), 11);
  EXPECT_FALSE(model.scrolled());
  // The cursor goes to the top row: the view follows it, and the terminal shows rows 0-23.
  s.cursor_row = 0;
  f = s.frame(24);
  f.first_row = term_output_view_first_row(s.cells.data(), 80, 25, s.cursor_row, 24);
  ASSERT_EQ(f.first_row, 0);
  model.feed(present(f));
  expect_shows(model, s, charset_, false, 0, 24);
  EXPECT_EQ(model.row(), 0);
  EXPECT_FALSE(model.scrolled());
}

TEST(TermOutputView, FirstRowKeepsTheCursorAndTheLowestTextInSight) {
  struct Case {
    int lowest_text;  // -1: none
    int cursor_row;
    int shown;
    int first;
  };
  const Case cases[] = {
      {24, 3, 24, 1},                   // text on the last row: the view starts one row down
      {20, 3, 24, 0},                   // all text fits from the top
      {24, 0, 24, 0},                   // the cursor on the top row wins over the last row
      {-1, 24, 24, 1},                  // only the cursor: it stays in sight
      {-1, 5, 24, 0},  {24, 3, 25, 0},  // the whole screen fits
      {24, -1, 24, 1},                  // no cursor
      {24, 3, 10, 3},                   // the cursor wins over the lowest text
      {12, 3, 10, 3},                   // the text needs row 12, the cursor row 3: both fit from 3
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> cells(80 * 25, 0x0720);
    if (c.lowest_text >= 0) cells[c.lowest_text * 80 + 40] = 0x0741;
    cells[0] = 0x0741;
    EXPECT_EQ(term_output_view_first_row(cells.data(), 80, 25, c.cursor_row, c.shown), c.first)
        << c.lowest_text << " " << c.cursor_row << " " << c.shown;
  }
}

}  // namespace
