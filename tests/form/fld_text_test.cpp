// The text field editor on the scripted PC: key scripts against the text it leaves, the key it
// returns and the field on screen; moves in a field of several rows; the buffer layout after
// the trailing-blank cut; a field that does not fit; what the editor restores; the mode
// indicator. Positions in the checks are 1-based screen columns and rows.
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pc/pc_keys.h"
#include "support/fixture.h"

namespace {

constexpr uint8_t ENTRY_ATTR = 0x1E;  // attribute in force when an edit starts
constexpr uint8_t FIELD_COLOUR = 0x70;

// Console and form modules at program start, and the entry attribute set.
void reset_modules() {
  reset_console_modules();
  reset_form_modules();
  con_set_attribute(ENTRY_ATTR);
}

// A fresh PC with every module below the application reset.
struct TextEditor : ::testing::Test {
  ScriptedHost host;
  void SetUp() override { reset_modules(); }
};

// One edit: the buffer holds the start text followed by '#' bytes, so that every byte the
// editor touches shows.
struct Edit {
  std::array<char, 320> buf{};
  KeyCode result = -999;
  ScriptedHost::Outcome out;
  std::string text() const { return buf.data(); }
};

// Runs fld_edit_text on a field whose first cell is at window-relative (col, row).
Edit run_edit(ScriptedHost& host, const char* start, int16_t width, int16_t col, int16_t row,
              int16_t exit_on_extended = 1, int16_t fkey_count = 0) {
  Edit e;
  e.buf.fill('#');
  std::memcpy(e.buf.data(), start, std::strlen(start) + 1);
  con_goto(col, row);
  e.out = host.run([&] {
    e.result = fld_edit_text(e.buf.data(), width, FIELD_COLOUR, exit_on_extended, fkey_count);
  });
  return e;
}

// The key word of an ASCII character.
uint16_t ch(char c) {
  return kw_char(static_cast<uint8_t>(c));
}

// One key script: start text, width, mode, arguments, keys, and the text and key that end it.
struct ScriptCase {
  const char* name;
  const char* start;
  int16_t width;
  int16_t insert;
  int16_t exit_on_extended;
  int16_t fkey_count;
  std::vector<uint16_t> keys;
  const char* expected_text;
  KeyCode expected_result;
};

TEST(TextEditorScripts, KeyScripts) {
  // clang-format off
  const ScriptCase cases[] = {
      {"insert pushes the last character out",   "abcd",  4, 1, 1, 0, {KW_RIGHT, ch('X'), KW_ENTER},                                  "aXbc",  KEY_ENTER},
      {"replace overwrites",                     "abcd",  4, 0, 1, 0, {KW_RIGHT, ch('X'), KW_ENTER},                                  "aXcd",  KEY_ENTER},
      {"last cell ends, insert",                 "abc",   3, 1, 1, 0, {KW_RIGHT, KW_RIGHT, ch('Z')},                                  "abZ",   KEY_ENTER},
      {"last cell ends, replace",                "abc",   3, 0, 1, 0, {KW_RIGHT, KW_RIGHT, ch('Z')},                                  "abZ",   KEY_ENTER},
      {"last cell ends with 0/0",                "ab",    3, 0, 0, 0, {KW_END, ch('c')},                                              "abc",   KEY_ENTER},
      {"Right on the last cell",                 "abc",   3, 1, 1, 0, {KW_RIGHT, KW_RIGHT, KW_RIGHT},                                 "abc",   KEY_DOWN},
      {"Left on the first cell",                 "abc",   3, 1, 1, 0, {KW_LEFT},                                                      "abc",   KEY_UP},
      {"Up with no row above",                   "abc",   3, 1, 1, 0, {KW_UP},                                                        "abc",   KEY_UP},
      {"Down with no row below",                 "abc",   3, 1, 1, 0, {KW_DOWN},                                                      "abc",   KEY_DOWN},
      {"PgUp",                                   "abc",   3, 1, 1, 0, {KW_PGUP},                                                      "abc",   KEY_PGUP},
      {"F5",                                     "abc",   3, 1, 1, 0, {kw_f(5)},                                                      "abc",   KEY_F5},
      {"0/0 ignores them at the end, replace",   "abc",   3, 0, 0, 0, {KW_RIGHT, KW_RIGHT, KW_RIGHT, KW_DOWN, KW_PGUP, kw_f(5), ch('Z')}, "abZ", KEY_ENTER},
      {"0/0 ignores them at the end, insert",    "abc",   3, 1, 0, 0, {KW_RIGHT, KW_RIGHT, KW_RIGHT, KW_DOWN, KW_PGUP, kw_f(5), ch('Z')}, "abZ", KEY_ENTER},
      {"0/0 ignores them at the start, replace", "abc",   3, 0, 0, 0, {KW_LEFT, KW_UP, KW_PGUP, kw_f(5), ch('Z'), KW_ENTER},           "Zbc",   KEY_ENTER},
      {"0/0 ignores them at the start, insert",  "abc",   3, 1, 0, 0, {KW_LEFT, KW_UP, KW_PGUP, kw_f(5), ch('Z'), KW_ENTER},           "Zab",   KEY_ENTER},
      {"F2 ends with 0/2",                       "abc",   3, 1, 0, 2, {kw_f(2)},                                                      "abc",   KEY_F2},
      {"F3 ignored with 0/2",                    "abc",   3, 0, 0, 2, {kw_f(3), ch('Z'), KW_ENTER},                                   "Zbc",   KEY_ENTER},
      {"Backspace on the first cell",            "abc",   3, 1, 1, 0, {KW_BACKSPACE, KW_ENTER},                                       "abc",   KEY_ENTER},
      {"Backspace deletes behind",               "abc",   3, 1, 1, 0, {KW_RIGHT, KW_RIGHT, KW_BACKSPACE, KW_ENTER},                   "ac",    KEY_ENTER},
      {"Del pulls the rest left",                "abc",   5, 1, 1, 0, {KW_DEL, KW_ENTER},                                             "bc",    KEY_ENTER},
      {"Del behind the text",                    "ab",    5, 1, 1, 0, {KW_END, KW_DEL, KW_RIGHT, KW_DEL, KW_ENTER},                   "ab",    KEY_ENTER},
      {"typing behind the text leaves blanks",   "ab",    6, 0, 1, 0, {KW_END, KW_RIGHT, KW_RIGHT, ch('x'), KW_ENTER},                "ab  x", KEY_ENTER},
      {"Home",                                   "abc",   5, 0, 1, 0, {KW_END, KW_HOME, ch('Z'), KW_ENTER},                           "Zbc",   KEY_ENTER},
      {"End on a full field goes to the last cell", "abc", 3, 0, 1, 0, {KW_END, ch('Z')},                                             "abZ",   KEY_ENTER},
      {"Ctrl-Y in mid-text clears and homes",    "hello", 8, 1, 1, 0, {KW_RIGHT, KW_RIGHT, KW_CTRL_Y, ch('Z'), KW_ENTER},             "Z",     KEY_ENTER},
      {"ESC gives the text back",                "hello", 8, 1, 1, 0, {ch('X'), KW_DEL, KW_CTRL_Y, ch('Y'), KW_ESC},                  "hello", KEY_ESC},
      {"ESC gives it back less trailing blanks", "hi  ",  6, 0, 1, 0, {ch('Q'), KW_ESC},                                              "hi",    KEY_ESC},
      {"an all-blank field becomes empty",       "   ",   5, 1, 1, 0, {KW_ENTER},                                                     "",      KEY_ENTER},
      {"Ins switches to replace",                "abc",   4, 1, 1, 0, {KW_INS, ch('X'), KW_ENTER},                                    "Xbc",   KEY_ENTER},
  };
  // clang-format on
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHost host;
    reset_modules();
    fld_set_insert_mode(c.insert);
    for (const uint16_t k : c.keys) host.key(k);

    const Edit e = run_edit(host, c.start, c.width, 10, 5, c.exit_on_extended, c.fkey_count);
    EXPECT_FALSE(e.out.stalled);
    EXPECT_EQ(e.result, c.expected_result);
    EXPECT_EQ(e.text(), c.expected_text);
    EXPECT_EQ(host.pending(), 0u);
    std::string shown = c.expected_text;
    shown.resize(static_cast<std::size_t>(c.width), ' ');
    EXPECT_EQ(host.row_text(5).substr(9, shown.size()), shown);
    for (int col = 10; col < 10 + c.width; ++col) EXPECT_EQ(host.attr_at(col, 5), ENTRY_ATTR);
    EXPECT_EQ(host.cursor_col(), 10);
    EXPECT_EQ(host.cursor_row(), 5);
  }
}

// Key code 0 (Ctrl-Break's zero key word, read with nothing behind it) is no character: it
// changes neither the text nor the cursor, in either mode.
TEST_F(TextEditor, KeyCodeZeroChangesNothing) {
  for (const int16_t insert : {int16_t{1}, int16_t{0}}) {
    SCOPED_TRACE(insert);
    reset_modules();
    fld_set_insert_mode(insert);
    const std::vector<uint16_t> keys = {KW_CTRL_BREAK, KW_RIGHT,      KW_CTRL_BREAK,
                                        ch('x'),       KW_CTRL_BREAK, KW_ENTER};
    std::size_t next = 0;
    std::vector<int> cursor;
    host.on_wait([&] {
      cursor.push_back(host.cursor_col());
      if (next < keys.size()) host.key(keys[next++]);  // one key a wait: a zero word alone
    });
    const Edit e = run_edit(host, "ab", 4, 10, 5);
    host.on_wait(nullptr);
    EXPECT_EQ(e.result, KEY_ENTER);
    EXPECT_EQ(e.text(), insert != 0 ? "axb" : "ax");
    EXPECT_EQ(e.buf[4], '\0');
    EXPECT_EQ(cursor, (std::vector<int>{10, 10, 11, 11, 12, 12}));
  }
}

// A paste stays in its field: what fits is stored, the rest dropped with one bell per paste,
// and neither the last cell nor the overflow ends the edit; the key typed after it does.
TEST_F(TextEditor, APasteStaysInItsFieldAndDropsWhatDoesNotFit) {
  struct PasteCase {
    const char* name;
    const char* start;
    int16_t width;
    int16_t insert;
    std::vector<uint16_t> before;                         // typed before the pastes
    std::vector<std::pair<const char*, uint8_t>> pastes;  // text and paste number
    const char* expected_text;
    int bells;
  };
  // clang-format off
  const PasteCase cases[] = {
      {"overflow at the end", "Navn", 12, 1, {KW_END}, {{"Hei p\xc3\xa5 deg", 1}},
       "NavnHei p\x86 d", 1},
      {"exactly the room", "ab", 4, 1, {KW_END}, {{"cd", 1}}, "abcd", 0},
      {"insert keeps the tail", "abcdef", 8, 1, {KW_RIGHT}, {{"XYZ", 1}}, "aXYbcdef", 1},
      {"full field", "abcdef", 6, 1, {}, {{"Q", 1}}, "abcdef", 1},
      {"replace to the end", "abcdef", 6, 0, {KW_RIGHT, KW_RIGHT}, {{"XYZW1", 1}}, "abXYZW", 1},
      {"a bell for each paste", "ab", 3, 1, {KW_END}, {{"cd", 1}, {"ef", 2}}, "abc", 2},
  };
  // clang-format on
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset_modules();
    fld_set_insert_mode(c.insert);
    const int bells_before = host.bells();
    for (uint16_t k : c.before) host.key(k);
    for (const auto& [text, number] : c.pastes) host.paste(text, number);
    host.key(KW_UP);  // typed: on the field's only row it ends the edit upwards
    const Edit e = run_edit(host, c.start, c.width, 10, 5);
    EXPECT_EQ(e.result, KEY_UP);
    EXPECT_EQ(host.pending(), 0u);
    EXPECT_EQ(e.text(), c.expected_text);
    EXPECT_EQ(host.bells() - bells_before, c.bells);
  }
}

TEST_F(TextEditor, AKeyTypedIntoTheLastCellAfterAPasteStillEndsTheField) {
  host.paste("cd", 1);
  host.key(ch('e'));
  host.key(ch('z'));
  const Edit e = run_edit(host, "", 3, 10, 5);
  EXPECT_EQ(e.result, KEY_ENTER);
  EXPECT_EQ(e.text(), "cde");
  EXPECT_EQ(pc_kbd_count(), 1);  // the 'z' waits for the next field
}

TEST_F(TextEditor, TypedControlCodesAreStoredAsCharacters) {
  host.keys({KW_TAB, kw_ctrl('a'), KW_CTRL_C, KW_ENTER});
  const Edit e = run_edit(host, "xyz", 5, 10, 5);
  EXPECT_EQ(e.result, KEY_ENTER);
  EXPECT_EQ(e.text(), std::string("\t\x01\x03xyz").substr(0, 5));
  EXPECT_EQ(host.char_at(10, 5), '\t');
  EXPECT_EQ(host.char_at(11, 5), 0x01);
  EXPECT_EQ(host.char_at(12, 5), 0x03);
  EXPECT_EQ(host.char_at(13, 5), 'x');
}

TEST_F(TextEditor, EnterCutsTrailingBlanksAndKeepsTheLayout) {
  host.key(KW_ENTER);
  const Edit e = run_edit(host, "ab  ", 6, 1, 1);
  ASSERT_EQ(e.result, KEY_ENTER);
  const char expected[8] = {'a', 'b', '\0', ' ', ' ', ' ', '\0', '#'};
  EXPECT_EQ(std::memcmp(e.buf.data(), expected, sizeof expected), 0);
}

TEST_F(TextEditor, ShortTextIsPaddedWhileEditing) {
  std::string seen;
  host.on_wait([&] { seen = host.row_text(3).substr(4, 8); });
  host.key(KW_ENTER);
  const Edit e = run_edit(host, "ab", 6, 5, 3);
  ASSERT_EQ(e.result, KEY_ENTER);
  EXPECT_EQ(seen, "ab      ");
  EXPECT_EQ(host.attr_at(10, 3), ENTRY_ATTR);
}

TEST_F(TextEditor, FieldThatDoesNotFitReturnsZeroUntouched) {
  // 161 cells in rows of 80 need three rows; from row 24 only two are left.
  con_goto(1, 24);
  con_print("marker");
  const Edit e = run_edit(host, "ab", 161, 1, 24);
  EXPECT_EQ(e.result, 0);
  EXPECT_FALSE(e.out.stalled);
  EXPECT_EQ(host.waits(), 0);
  EXPECT_EQ(e.buf[2], '\0');
  EXPECT_EQ(e.buf[3], '#');
  EXPECT_EQ(host.row_text(24).substr(0, 8), "marker  ");
  EXPECT_EQ(host.attr_at(1, 24), ENTRY_ATTR);
  EXPECT_EQ(host.cursor_col(), 1);
  EXPECT_EQ(host.cursor_row(), 24);
}

TEST_F(TextEditor, WidthOutsideItsRangeReturnsZeroUntouched) {
  for (const int16_t width : {0, -3, 300}) {
    SCOPED_TRACE(width);
    const Edit e = run_edit(host, "ab", width, 1, 1);
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.buf[3], '#');
    EXPECT_EQ(host.waits(), 0);
  }
}

TEST_F(TextEditor, MovesInAFieldOfTwoRows) {
  // From column 51 of an 80-column window a row holds 30 cells: rows of 30 and 20.
  std::vector<int> cells;  // the cell under the cursor at each key read
  host.on_wait([&] { cells.push_back((host.cursor_row() - 3) * 30 + host.cursor_col() - 51); });
  for (int i = 0; i < 10; ++i) host.key(KW_RIGHT);
  host.keys({KW_DOWN, KW_UP});
  for (int i = 0; i < 15; ++i) host.key(KW_RIGHT);
  host.key(KW_DOWN);
  const Edit first = run_edit(host, "", 50, 51, 3);
  EXPECT_EQ(first.result, KEY_DOWN);
  ASSERT_EQ(cells.size(), 28u);
  EXPECT_EQ(cells[10], 10);
  EXPECT_EQ(cells[11], 40);  // Down from 10
  EXPECT_EQ(cells[12], 10);  // Up from 40
  EXPECT_EQ(cells[27], 25);  // Down from 25 has no cell 55 and ends the edit

  cells.clear();
  for (int i = 0; i < 29; ++i) host.key(KW_RIGHT);
  host.keys({KW_RIGHT, KW_LEFT, KW_ENTER});
  const Edit second = run_edit(host, "", 50, 51, 3);
  EXPECT_EQ(second.result, KEY_ENTER);
  ASSERT_EQ(cells.size(), 32u);
  EXPECT_EQ(cells[29], 29);
  EXPECT_EQ(cells[30], 30);  // Right from 29: first cell of the second row, column 51
  EXPECT_EQ(cells[31], 29);  // Left from 30
}

TEST_F(TextEditor, TypingWrapsIntoTheNextRowOfTheField) {
  host.type("abcd");
  host.key(KW_ENTER);
  const Edit e = run_edit(host, "", 6, 78, 2);
  EXPECT_EQ(e.result, KEY_ENTER);
  EXPECT_EQ(e.text(), "abcd");
  EXPECT_EQ(host.row_text(2).substr(77, 3), "abc");
  EXPECT_EQ(host.row_text(3).substr(77, 3), "d  ");
  EXPECT_EQ(host.char_at(1, 3), ' ');
}

TEST(TextEditorConsole, EditsInColourAndRestoresTheConsole) {
  for (const bool visible : {true, false}) {
    SCOPED_TRACE(visible ? "cursor shown at entry" : "cursor hidden at entry");
    ScriptedHost host;
    reset_modules();
    con_set_window(5, 4, 60, 20);
    con_set_attribute(ENTRY_ATTR);
    if (visible) {
      scr_cursor_on();
    } else {
      scr_cursor_off();
    }
    con_goto(3, 2);
    TextInfo before;
    con_get_text_info(&before);

    bool in_colour = false, shown = false;
    int col = 0, row = 0;
    host.on_wait([&] {
      in_colour = host.attr_at(7, 5) == FIELD_COLOUR && host.attr_at(10, 5) == FIELD_COLOUR;
      shown = host.cursor_visible();
      col = host.cursor_col();
      row = host.cursor_row();
    });
    host.key(KW_ENTER);
    const Edit e = run_edit(host, "abc", 4, 3, 2);
    ASSERT_EQ(e.result, KEY_ENTER);
    EXPECT_TRUE(in_colour);
    EXPECT_TRUE(shown);
    EXPECT_EQ(col, 7);
    EXPECT_EQ(row, 5);

    TextInfo after;
    con_get_text_info(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(host.cursor_visible(), visible);
    EXPECT_EQ(host.attr_at(7, 5), ENTRY_ATTR);
  }
}

TEST_F(TextEditor, FieldInTheBottomRightCornerDoesNotScroll) {
  con_goto(1, 24);
  con_print("row 24");
  host.keys({KW_END, ch('Z')});
  const Edit e = run_edit(host, "abcdefghij", 10, 71, 25);
  EXPECT_EQ(e.result, KEY_ENTER);
  EXPECT_EQ(e.text(), "abcdefghiZ");
  EXPECT_EQ(host.row_text(24).substr(0, 6), "row 24");
  EXPECT_EQ(host.row_text(25).substr(70, 10), "abcdefghiZ");
  EXPECT_EQ(host.attr_at(80, 25), ENTRY_ATTR);
}

TEST_F(TextEditor, ModeIndicator) {
  // At its start values the indicator is nowhere.
  host.key(KW_ENTER);
  run_edit(host, "ab", 4, 10, 5);
  EXPECT_EQ(host.row_text(1).substr(69, 7), "       ");

  fld_set_mode_indicator_position(70, 1);
  con_set_window(5, 4, 60, 20);
  con_goto(3, 2);
  TextInfo before;
  con_get_text_info(&before);
  std::vector<std::string> words;
  std::vector<uint8_t> attrs;
  host.on_wait([&] {
    words.push_back(host.row_text(1).substr(69, 7));
    attrs.push_back(host.attr_at(70, 1));
  });
  host.keys({KW_INS, KW_ENTER});
  const Edit e = run_edit(host, "ab", 4, 3, 2);
  ASSERT_EQ(e.result, KEY_ENTER);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], "Innsett");
  EXPECT_EQ(words[1], "Erstatt");
  EXPECT_EQ(attrs[0], FIELD_COLOUR);
  EXPECT_EQ(fld_insert_mode(), 0);  // the mode outlives the field
  TextInfo after;
  con_get_text_info(&after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(host.row_text(1).substr(69, 7), "Erstatt");  // nothing erases it

  // A fixed attribute, and suppression.
  fld_set_mode_indicator_colour(0x4F);
  fld_set_insert_mode(1);
  fld_draw_mode_indicator();
  EXPECT_EQ(host.row_text(1).substr(69, 7), "Innsett");
  EXPECT_EQ(host.attr_at(70, 1), 0x4F);
  fld_show_mode_indicator(0);
  fld_set_insert_mode(0);
  fld_draw_mode_indicator();
  EXPECT_EQ(host.row_text(1).substr(69, 7), "Innsett");
}

TEST_F(TextEditor, StepCursorRefusesTargetsOutsideTheField) {
  con_set_window(11, 3, 40, 10);  // the field's area: rows of 30 cells
  int16_t pos = 5;
  EXPECT_EQ(fld_step_cursor(&pos, 32, 50, 30), 1);
  EXPECT_EQ(pos, 37);
  EXPECT_EQ(con_cursor_x(), 8);
  EXPECT_EQ(con_cursor_y(), 2);
  EXPECT_EQ(fld_step_cursor(&pos, 13, 50, 30), 0);
  EXPECT_EQ(fld_step_cursor(&pos, -38, 50, 30), 0);
  EXPECT_EQ(pos, 37);
  EXPECT_EQ(con_cursor_x(), 8);
  EXPECT_EQ(fld_step_cursor(&pos, 0, 50, 30), 1);
}

}  // namespace
