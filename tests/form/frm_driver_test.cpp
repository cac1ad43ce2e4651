// The form table and driver on the scripted PC: drawing of every type, the terminator rules,
// the movement between fields by the key that ended each editor, the endings of a form, the
// redraw switch, and fields that no editor can take. Keys are fed one per wait, and at every
// wait the cursor's cell is noted: that is the first cell of the field being edited.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "form/fld_typed.h"
#include "pc/pc_keys.h"
#include "support/fixture.h"

namespace {

using Pos = std::pair<int, int>;  // column, row

// A fresh PC with the console and form modules at program start.
struct Form {
  ScriptedHost host;
  Form() {
    reset_console_modules();
    reset_form_modules();
  }

  // Runs frm_run(start) feeding keys one per wait; notes the cursor at every wait.
  struct Run {
    KeyCode result = -1;
    std::vector<Pos> visits;
    ScriptedHost::Outcome out;
  };
  Run run(std::vector<uint16_t> keys, int16_t start = 0) {
    Run r;
    std::size_t next = 0;
    host.on_wait([&] {
      r.visits.emplace_back(host.cursor_col(), host.cursor_row());
      if (next < keys.size()) host.key(keys[next++]);
    });
    r.out = host.run([&] { r.result = frm_run(start); });
    host.on_wait(nullptr);
    return r;
  }
};

// Text of row r from column c, n characters.
std::string cells(const ScriptedHost& host, int c, int r, int n) {
  return host.row_text(r).substr(static_cast<std::size_t>(c - 1), static_cast<std::size_t>(n));
}

// Writes a row of 'X' in the current attribute, so that blanking shows.
void fill_row(int16_t row) {
  con_goto(1, row);
  for (int i = 0; i < 80; ++i) con_put_char('X');
}

void add_label(int16_t col, int16_t row, const char* text) {
  frm_add_field(col, row, FK_LABEL, const_cast<char*>(text), FT_TEXT, 0);
}

void add_text(int16_t col, int16_t row, char* text, int16_t width) {
  frm_add_field(col, row, FK_INPUT, text, FT_TEXT, width);
}

TEST(FrmTable, ResetAndAddKeepTheTerminatorBehindTheLastEntry) {
  Form f;
  char a[] = "a";
  frm_add_field(3, 4, FK_INPUT, a, FT_TEXT, 7);
  EXPECT_EQ(frm_count(), 1);
  const FieldDef& s = frm_slot(0);
  EXPECT_EQ(s.column, 3);
  EXPECT_EQ(s.row, 4);
  EXPECT_EQ(s.kind, FK_INPUT);
  EXPECT_EQ(s.type, FT_TEXT);
  EXPECT_EQ(s.width, 7);
  EXPECT_EQ(s.data, a);
  EXPECT_EQ(frm_slot(1).type, 0);

  frm_reset();
  EXPECT_EQ(frm_count(), 0);
  EXPECT_EQ(frm_slot(0).type, -1);
}

TEST(FrmTable, NinetyNineEntriesFitAndAHundredthIsDropped) {
  Form f;
  static char names[99][4];
  for (int i = 0; i < 98; ++i) {
    std::snprintf(names[i], sizeof names[i], "%02d", i);
    add_label(static_cast<int16_t>(1 + (i % 20) * 4), static_cast<int16_t>(2 + i / 20), names[i]);
  }
  char last[6] = "end";
  add_text(1, 20, last, 5);
  EXPECT_EQ(frm_count(), 99);
  EXPECT_EQ(frm_slot(99).type, 0);

  char extra[] = "extra";
  add_text(1, 22, extra, 5);
  EXPECT_EQ(frm_count(), 99);
  EXPECT_EQ(frm_slot(99).type, 0);
  EXPECT_EQ(frm_slot(98).data, last);

  // The form still runs over all 99: every label drawn, the one input edited last.
  const auto r = f.run({KW_ENTER});
  EXPECT_EQ(r.result, KEY_ENTER);
  EXPECT_EQ(r.visits, (std::vector<Pos>{{1, 20}}));
  EXPECT_EQ(cells(f.host, 1, 2, 2), "00");
  EXPECT_EQ(cells(f.host, 69, 6, 2), "97");
  EXPECT_EQ(cells(f.host, 1, 22, 5), "     ");
}

TEST(FrmDraw, EachTypeIsBlankedToItsWidthAndPrintedWhole) {
  struct Case {
    int16_t type;
    int16_t width;
    std::vector<uint8_t> value;  // little-endian bytes of the value
    std::string shown;           // the 12 cells from the field's first column
  };
  auto bytes_of = [](const auto& v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
  };
  const std::vector<Case> cases = {
      {FT_INT, 5, bytes_of(int16_t{-42}), "  -42XXXXXXX"},
      {FT_INT, 3, bytes_of(int16_t{1234}), "1234XXXXXXXX"},
      {FT_LONG, 8, bytes_of(int32_t{-70000}), "  -70000XXXX"},
      {FT_FLOAT, 7, bytes_of(3.14159f), "   3.14XXXXX"},
      {FT_DOUBLE, 8, bytes_of(-2.5), "   -2.50XXXX"},
      {FT_DOUBLE, 2, bytes_of(12345.678), "12345.68XXXX"},
      {FT_YES_NO, 0, bytes_of(int16_t{7}), "Ja XXXXXXXXX"},
      {FT_YES_NO, 0, bytes_of(int16_t{0}), "NeiXXXXXXXXX"},
      {FT_MALE_FEMALE, 0, bytes_of(int16_t{1}), "Mann  XXXXXX"},
      {FT_MALE_FEMALE, 0, bytes_of(int16_t{0}), "KvinneXXXXXX"},
      {9, 4, bytes_of(int16_t{1}), "    XXXXXXXX"},
  };
  for (const Case& c : cases) {
    Form f;
    // One byte of offset puts 16-bit values at odd addresses, as in the printer record.
    std::vector<uint8_t> store(c.value.size() + 1);
    std::memcpy(store.data() + 1, c.value.data(), c.value.size());
    f.host.run([&] {
      fill_row(5);
      frm_add_field(10, 5, FK_LABEL, store.data() + 1, c.type, c.width);
      frm_draw_field(0);
    });
    EXPECT_EQ(cells(f.host, 10, 5, 12), c.shown) << "type " << c.type << " width " << c.width;
    EXPECT_EQ(cells(f.host, 1, 5, 9), "XXXXXXXXX");
  }
}

TEST(FrmDraw, TextLabelsOfWidthZeroAreNotBlankedAndNeverCut) {
  Form f;
  f.host.run([] {
    fill_row(3);
    fill_row(4);
    add_label(5, 3, "label");
    frm_add_field(5, 4, FK_LABEL, const_cast<char*>("longer than four"), FT_TEXT, 4);
    frm_draw_field(0);
    frm_draw_field(1);
  });
  EXPECT_EQ(cells(f.host, 1, 3, 14), "XXXXlabelXXXXX");
  EXPECT_EQ(cells(f.host, 1, 4, 24), "XXXXlonger than fourXXXX");
}

// Integers are drawn as "%*d" prints them in the whole width, also where the width is more
// than their editor's work buffer holds; reals are cut to theirs (above).
TEST(FrmDraw, IntegersFillTheirWholeWidthAsPrintfDoes) {
  struct Case {
    int16_t type;
    int16_t width;
    int32_t value;
  };
  const Case cases[] = {
      {FT_INT, 25, -42},
      {FT_INT, -25, -42},
      {FT_LONG, 30, -2147483647 - 1},
      {FT_LONG, -21, 1234567},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " width " << c.width);
    Form f;
    uint8_t value[4];
    fld_store_i32(value, c.value);
    const int32_t shown = c.type == FT_INT ? fld_load_i16(value) : c.value;
    f.host.run([&] {
      fill_row(5);
      frm_add_field(10, 5, FK_INPUT, value, c.type, c.width);
      frm_draw_field(0);
    });
    char expected[48];
    const int n =
        std::snprintf(expected, sizeof expected, "%*ld", c.width, static_cast<long>(shown));
    ASSERT_LT(n, static_cast<int>(sizeof expected));
    EXPECT_EQ(cells(f.host, 10, 5, 32),
              (std::string(expected) + std::string(32, 'X')).substr(0, 32));
  }
}

TEST(FrmRun, TablesWithoutInputReadNoKey) {
  struct Case {
    const char* name;
    int labels;
    int16_t start;
  };
  const Case cases[] = {{"empty", 0, 0}, {"labels only", 3, 0}, {"start at the end", 3, 3}};
  for (const Case& c : cases) {
    Form f;
    static const char* const texts[] = {"one", "two", "three"};
    for (int i = 0; i < c.labels; ++i) add_label(2, static_cast<int16_t>(3 + i), texts[i]);
    const auto r = f.run({}, c.start);
    EXPECT_EQ(r.result, 0) << c.name;
    EXPECT_FALSE(r.out.stalled) << c.name;
    EXPECT_EQ(f.host.waits(), 0) << c.name;
    for (int i = 0; i < c.labels; ++i) {
      EXPECT_EQ(cells(f.host, 2, 3 + i, 5), (std::string(texts[i]) + "     ").substr(0, 5));
    }
    EXPECT_EQ(frm_count(), 0);
  }
}

TEST(FrmRun, StartOnALabelEditsTheNextInputAndAllEntriesAreDrawn) {
  Form f;
  char a[6] = "aaa";
  char b[6] = "bbb";
  add_text(10, 3, a, 5);
  add_label(2, 4, "lbl");
  add_text(10, 5, b, 5);
  const auto r = f.run({KW_ESC}, 1);
  EXPECT_EQ(r.result, KEY_ESC);
  EXPECT_EQ(r.visits, (std::vector<Pos>{{10, 5}}));
  EXPECT_EQ(cells(f.host, 10, 3, 3), "aaa");
  EXPECT_EQ(cells(f.host, 2, 4, 3), "lbl");
}

// A form of a heading, two text inputs, a yes/no input and a trailing label.
struct ThreeFields : Form {
  char a[6] = "a";
  char b[6] = "b";
  uint8_t flag[2] = {1, 0};
  ThreeFields() {
    add_label(2, 2, "heading");
    add_text(10, 3, a, 5);
    add_label(2, 4, "between");
    add_text(10, 5, b, 5);
    frm_add_field(10, 6, FK_INPUT, flag, FT_YES_NO, 0);
    add_label(2, 7, "trailer");
  }
};

TEST(FrmRun, KeysMoveBetweenInputsAndEndTheForm) {
  const Pos A{10, 3};
  const Pos B{10, 5};
  const Pos C{10, 6};
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    KeyCode result;
    std::vector<Pos> visits;
  };
  const std::vector<Case> cases = {
      {"Enter on the last", {KW_ENTER, KW_ENTER, KW_ENTER}, KEY_ENTER, {A, B, C}},
      {"Down on the last", {KW_DOWN, KW_DOWN, KW_DOWN}, KEY_DOWN, {A, B, C}},
      {"yes/no answered", {KW_DOWN, KW_DOWN, kw_char('n')}, KEY_ENTER, {A, B, C}},
      {"PgDn on the first", {KW_PGDN}, KEY_PGDN, {A}},
      {"PgDn in the middle", {KW_DOWN, KW_PGDN}, KEY_PGDN, {A, B}},
      {"ESC on the last", {KW_DOWN, KW_DOWN, KW_ESC}, KEY_ESC, {A, B, C}},
      {"Up over a label", {KW_DOWN, KW_UP, KW_ESC}, KEY_ESC, {A, B, A}},
      {"Up on the first", {KW_UP, KW_UP, KW_ESC}, KEY_ESC, {A, A, A}},
      {"PgUp from the last", {KW_DOWN, KW_DOWN, KW_PGUP, KW_ESC}, KEY_ESC, {A, B, C, A}},
      {"other keys stay", {KW_DOWN, KW_DOWN, KW_LEFT, KW_HOME, KW_PGDN}, KEY_PGDN, {A, B, C, C, C}},
  };
  for (const Case& c : cases) {
    ThreeFields f;
    const auto r = f.run(c.keys);
    EXPECT_EQ(r.result, c.result) << c.name;
    EXPECT_EQ(r.visits, c.visits) << c.name;
    EXPECT_FALSE(r.out.stalled) << c.name;
    EXPECT_EQ(frm_count(), 0) << c.name;
  }
}

TEST(FrmRun, UpOnTheFirstInputStaysWhenSlotZeroIsTheInputItself) {
  Form f;
  char a[6] = "a";
  char b[6] = "b";
  add_text(10, 3, a, 5);
  add_text(10, 4, b, 5);
  const auto r = f.run({KW_UP, KW_DOWN, KW_UP, KW_UP, KW_ESC});
  EXPECT_EQ(r.visits, (std::vector<Pos>{{10, 3}, {10, 3}, {10, 4}, {10, 3}, {10, 3}}));
  EXPECT_EQ(r.result, KEY_ESC);
}

TEST(FrmRun, EditsLandInTheDataAndEscKeepsEarlierFields) {
  ThreeFields f;
  const auto r = f.run({KW_CTRL_Y, kw_char('x'), KW_ENTER, kw_char('y'), KW_ESC});
  EXPECT_EQ(r.result, KEY_ESC);
  EXPECT_STREQ(f.a, "x");
  EXPECT_STREQ(f.b, "b");
}

TEST(FrmRun, TheFieldBeingEditedUsesTheEditingAttribute) {
  for (const auto& colours : {std::pair{0x07, 0x70}, std::pair{0x1E, 0x07}}) {
    const int current = colours.first;
    const int editing = colours.second;
    Form f;
    char a[6] = "a";
    add_text(10, 3, a, 5);
    uint8_t seen = 0;
    f.host.on_wait([&] {
      seen = f.host.attr_at(12, 3);
      f.host.key(KW_ESC);
    });
    f.host.run([&] {
      con_set_attribute(static_cast<int16_t>(current));
      frm_run(0);
    });
    EXPECT_EQ(seen, editing) << "current " << current;
    EXPECT_EQ(f.host.attr_at(12, 3), current);
  }
}

TEST(FrmRun, ASecondRunWithoutNewEntriesDrawsNothing) {
  ThreeFields f;
  EXPECT_EQ(f.run({KW_PGDN}).result, KEY_PGDN);
  const int waits = f.host.waits();
  f.host.run([] { scr_clear_rect(1, 1, 80, 25); });
  const auto r = f.run({});
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(f.host.waits(), waits);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(f.host.row_text(row), std::string(80, ' '));
}

// Counts the drawings of custom entries by their data and answers the editor from a list.
struct Hooks {
  static inline std::vector<int> draws;          // drawings per entry, indexed by data
  static inline std::vector<int> at_first_edit;  // draws when the first edit began
  static inline std::vector<KeyCode> answers;    // what the edit hook returns, in turn
  static inline std::vector<std::vector<int>> edit_args;

  static KeyCode edit(void* data, int16_t width, int16_t colour, int16_t exit, int16_t fkeys) {
    if (at_first_edit.empty()) at_first_edit = draws;
    edit_args.push_back({*static_cast<int*>(data), width, colour, exit, fkeys});
    const KeyCode k = answers.front();
    answers.erase(answers.begin());
    return k;
  }
  static int16_t draw(void* data, int16_t /*width*/) {
    ++draws[static_cast<std::size_t>(*static_cast<int*>(data))];
    con_print("#");
    return 0;
  }
  static void reset(std::vector<KeyCode> keys) {
    draws.assign(4, 0);
    at_first_edit.clear();
    answers = std::move(keys);
    edit_args.clear();
  }
};

TEST(FrmRun, RedrawSwitchDecidesHowOftenInputsAreDrawn) {
  struct Case {
    int16_t redraw;
    std::vector<int> at_first_edit;  // label, input, input, kind 3
    std::vector<int> at_end;
  };
  const Case cases[] = {
      {1, {1, 2, 2, 2}, {1, 3, 3, 3}},
      {0, {1, 1, 1, 1}, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    Form f;
    static int ids[4] = {0, 1, 2, 3};
    Hooks::reset({KEY_DOWN, KEY_PGDN});
    frm_set_custom_hooks(Hooks::edit, Hooks::draw);
    frm_set_redraw(c.redraw);
    frm_add_field(2, 2, FK_LABEL, &ids[0], FT_CUSTOM, 3);
    frm_add_field(2, 3, FK_INPUT, &ids[1], FT_CUSTOM, 4);
    frm_add_field(2, 4, FK_INPUT, &ids[2], FT_CUSTOM, 5);
    frm_add_field(2, 5, 3, &ids[3], FT_CUSTOM, 6);
    const auto r = f.run({});
    EXPECT_EQ(r.result, KEY_PGDN);
    EXPECT_EQ(Hooks::at_first_edit, c.at_first_edit) << "redraw " << c.redraw;
    EXPECT_EQ(Hooks::draws, c.at_end) << "redraw " << c.redraw;
    // The edit hook gets the data, the width, the editing attribute and the fixed switches.
    ASSERT_EQ(Hooks::edit_args.size(), 2u);
    EXPECT_EQ(Hooks::edit_args[0], (std::vector<int>{1, 4, 0x70, 1, 0}));
    EXPECT_EQ(Hooks::edit_args[1], (std::vector<int>{2, 5, 0x70, 1, 0}));
    EXPECT_EQ(cells(f.host, 2, 3, 4), "#   ");
  }
}

TEST(FrmRun, UpStopsOnAnEntryOfKindThreeAndTheSearchGoesOnPastIt) {
  Form f;
  static int ids[4] = {0, 1, 2, 3};
  Hooks::reset({KEY_DOWN, KEY_UP, KEY_ESC});
  frm_set_custom_hooks(Hooks::edit, Hooks::draw);
  frm_add_field(2, 2, FK_INPUT, &ids[0], FT_CUSTOM, 1);
  frm_add_field(2, 3, 3, &ids[1], FT_CUSTOM, 1);
  frm_add_field(2, 4, FK_INPUT, &ids[2], FT_CUSTOM, 1);
  EXPECT_EQ(f.run({}).result, KEY_ESC);
  ASSERT_EQ(Hooks::edit_args.size(), 3u);
  EXPECT_EQ(Hooks::edit_args[0][0], 0);
  EXPECT_EQ(Hooks::edit_args[1][0], 2);
  EXPECT_EQ(Hooks::edit_args[2][0], 2);
}

// A custom hook is an editor like any other: its answer 0 names no move, so the driver edits
// the same field again, and the form ends by the key the hook gives next.
TEST(FrmRun, ACustomHookAnsweringZeroEditsTheSameFieldAgain) {
  struct Case {
    int fields;                    // custom inputs in the form, ids 1, 2, ...
    std::vector<KeyCode> answers;  // the hook's answers in turn
    KeyCode result;
    std::vector<int> edited;  // the id of the field of each call
  };
  // clang-format off
  const Case cases[] = {
      {1, {0, KEY_ESC},                  KEY_ESC,  {1, 1}},
      {2, {0, KEY_DOWN, 0, KEY_PGDN},    KEY_PGDN, {1, 1, 2, 2}},
      {2, {KEY_DOWN, 0, KEY_UP, KEY_ESC}, KEY_ESC, {1, 2, 2, 1}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.answers.size() << " answers");
    Form f;
    static int ids[3] = {0, 1, 2};
    Hooks::reset(c.answers);
    frm_set_custom_hooks(Hooks::edit, Hooks::draw);
    for (int i = 1; i <= c.fields; ++i) {
      frm_add_field(2, static_cast<int16_t>(2 + i), FK_INPUT, &ids[i], FT_CUSTOM, 1);
    }
    const auto r = f.run({});
    EXPECT_EQ(r.result, c.result);
    EXPECT_FALSE(r.out.stalled);
    std::vector<int> edited;
    for (const auto& args : Hooks::edit_args) edited.push_back(args[0]);
    EXPECT_EQ(edited, c.edited);
    EXPECT_TRUE(Hooks::answers.empty());
  }
}

// Fields that no editor can take are passed over, in the direction of travel, and never make
// the driver call an editor again and again.
TEST(FrmRun, FieldsNoEditorTakesArePassedOver) {
  struct Case {
    const char* name;
    int16_t type;
    int16_t col;
    int16_t row;
    int16_t width;
  };
  const Case cases[] = {
      {"text below the window's end", FT_TEXT, 78, 24, 7},
      {"int below the window's end", FT_INT, 79, 24, 3},
      {"width 0 text", FT_TEXT, 10, 20, 0},
      {"type above 8", 9, 10, 20, 3},
      {"custom without hooks", FT_CUSTOM, 10, 20, 3},
  };
  for (const Case& c : cases) {
    char a[6] = "a";
    char b[6] = "b";
    char odd[12] = "12";
    const Pos A{10, 3};
    const Pos C{10, 5};
    struct Layout {
      bool label_first;
      std::vector<uint16_t> keys;
      std::vector<Pos> visits;
      KeyCode result;
    };
    const Layout layouts[] = {
        // Down from A passes the field to C; Up from C passes it back to A.
        {false, {KW_DOWN, KW_UP, KW_UP, KW_ENTER, KW_ENTER}, {A, C, A, A, C}, KEY_ENTER},
        // With the field first behind a label, the form starts on C and Up stays there.
        {true, {KW_UP, KW_PGUP, KW_ESC}, {C, C, C}, KEY_ESC},
    };
    for (const Layout& l : layouts) {
      Form f;
      if (l.label_first) {
        add_label(2, 2, "top");
      } else {
        add_text(A.first, static_cast<int16_t>(A.second), a, 5);
      }
      frm_add_field(c.col, c.row, FK_INPUT, odd, c.type, c.width);
      add_text(C.first, static_cast<int16_t>(C.second), b, 5);
      const auto r = f.run(l.keys);
      EXPECT_EQ(r.result, l.result) << c.name;
      EXPECT_EQ(r.visits, l.visits) << c.name;
      EXPECT_FALSE(r.out.stalled) << c.name;
    }
  }
}

TEST(FrmRun, AFormOfOnlyFieldsNoEditorTakesEndsWithoutReadingAKey) {
  Form f;
  char t[8] = "abc";
  int16_t n = 5;
  add_label(2, 2, "lbl");
  frm_add_field(78, 24, FK_INPUT, t, FT_TEXT, 7);
  frm_add_field(10, 3, FK_INPUT, &n, 12, 2);
  frm_add_field(10, 4, FK_INPUT, &n, FT_CUSTOM, 2);
  const auto r = f.run({});
  EXPECT_EQ(r.result, 0);
  EXPECT_FALSE(r.out.stalled);
  EXPECT_EQ(f.host.waits(), 0);
  EXPECT_EQ(cells(f.host, 78, 24, 3), "abc");
}

}  // namespace
