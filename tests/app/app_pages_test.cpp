// The two edit pages on the scripted PC: every registered entry against the page tables, the
// screens right after each page is drawn against goldens composed from those tables, the
// movement order, the endings of each page, and the standard font counted from 1 on screen.
// Keys are fed one per wait; at every wait the cursor's cell (the field being edited) is noted.
#include "app/app_pages.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pc/pc_cp865.h"
#include "pc/pc_keys.h"
#include "support/fixture.h"
#include "support/scratch_dir.h"
#include "support/test_files.h"

namespace {

using Pos = std::pair<int, int>;  // column, row

// One expected entry; offset into the record for inputs, -1 for labels.
struct Expected {
  int column;
  int row;
  int kind;
  int type;
  int width;
  long offset;
  const char* label;  // UTF-8
};

constexpr int L = FK_LABEL;
constexpr int I = FK_INPUT;

// Page 1 as its table gives it.
const std::vector<Expected> PAGE1 = {
    // clang-format off
    { 4,  3, L, FT_TEXT,   0,   -1, "Skrivernavn:"},
    {19,  3, I, FT_TEXT,  30,   21, nullptr},
    { 4,  5, L, FT_TEXT,   0,   -1, "Toppmarg     :"},
    {19,  5, I, FT_INT,    3,   52, nullptr},
    { 4,  6, L, FT_TEXT,   0,   -1, "Bunnmarg     :"},
    {19,  6, I, FT_INT,    3,   54, nullptr},
    { 4,  7, L, FT_TEXT,   0,   -1, "Venstremarg  :"},
    {19,  7, I, FT_INT,    3,   56, nullptr},
    { 4,  8, L, FT_TEXT,   0,   -1, "Høyremarg    :"},
    {19,  8, I, FT_INT,    3,   58, nullptr},
    { 4,  9, L, FT_TEXT,   0,   -1, "Tabstørrelse :"},
    {19,  9, I, FT_INT,    3, 1644, nullptr},
    { 4, 12, L, FT_TEXT,   0,   -1, "Koder:"},
    { 4, 13, L, FT_TEXT,   0,   -1, "amr. tegnsett:"},
    {20, 13, I, FT_TEXT,  60, 1022, nullptr},
    { 4, 14, L, FT_TEXT,   0,   -1, "norsk tegnsett:"},
    {20, 14, I, FT_TEXT,  60, 1083, nullptr},
    { 4, 15, L, FT_TEXT,   0,   -1, "resett skriver:"},
    {20, 15, I, FT_TEXT,  60, 1146, nullptr},
    { 4, 16, L, FT_TEXT,   0,   -1, "tøm buffer:"},
    {20, 16, I, FT_TEXT,  60, 1581, nullptr},
    { 4, 18, L, FT_TEXT,   0,   -1, "norsk æ:"},
    {20, 18, I, FT_TEXT,  60, 1209, nullptr},
    { 4, 19, L, FT_TEXT,   0,   -1, "norsk ø:"},
    {20, 19, I, FT_TEXT,  60, 1270, nullptr},
    { 4, 20, L, FT_TEXT,   0,   -1, "norsk å:"},
    {20, 20, I, FT_TEXT,  60, 1331, nullptr},
    { 4, 21, L, FT_TEXT,   0,   -1, "norsk Æ:"},
    {20, 21, I, FT_TEXT,  60, 1392, nullptr},
    { 4, 22, L, FT_TEXT,   0,   -1, "norsk Ø:"},
    {20, 22, I, FT_TEXT,  60, 1453, nullptr},
    { 4, 23, L, FT_TEXT,   0,   -1, "norsk Å:"},
    {20, 23, I, FT_TEXT,  60, 1514, nullptr},
    {45,  5, L, FT_TEXT,   0,   -1, "Reset etter bruk?"},
    {75,  5, I, FT_YES_NO, 0, 1207, nullptr},
    {45,  6, L, FT_TEXT,   0,   -1, "Norsk tegnsett etter bruk?"},
    {75,  6, I, FT_YES_NO, 0, 1144, nullptr},
    {45,  7, L, FT_TEXT,   0,   -1, "Sidenummer på utskrift?"},
    {75,  7, I, FT_YES_NO, 0, 1575, nullptr},
    {45,  8, L, FT_TEXT,   0,   -1, "Linjenummer på utskrift?"},
    {75,  8, I, FT_YES_NO, 0, 1577, nullptr},
    {45,  9, L, FT_TEXT,   0,   -1, "Filnavn+dato+tid øverst?"},
    {75,  9, I, FT_YES_NO, 0, 1579, nullptr},
    {45, 10, L, FT_TEXT,   0,   -1, "Bytte ut IBMs rammetegn?"},
    {75, 10, I, FT_YES_NO, 0, 1642, nullptr},
    {45, 11, L, FT_TEXT,   0,   -1, "Bruk Form Feed ved sideskift?"},
    {75, 11, I, FT_YES_NO, 0, 1646, nullptr},
    // clang-format on
};

// Page 2: four inputs for each font, two rows apart, then the standard font.
std::vector<Expected> page2_table() {
  std::vector<Expected> t;
  for (int i = 0; i < 10; ++i) {
    const int r = 2 * i + 3;
    const long font = 60 + 96 * i;
    t.push_back({11, r, I, FT_TEXT, 30, font + 0, nullptr});
    t.push_back({48, r, I, FT_INT, 3, font + 33, nullptr});
    t.push_back({58, r, I, FT_INT, 3, font + 31, nullptr});
    t.push_back({11, r + 1, I, FT_TEXT, 60, font + 35, nullptr});
  }
  t.push_back({4, 24, L, FT_TEXT, 0, -1, "Standard font, nr:"});
  t.push_back({23, 24, I, FT_INT, 3, 1020, nullptr});
  return t;
}

// Stores text in a record member.
void put(char* member, const char* text) {
  std::strcpy(member, text);
}

// A fresh PC and program state with a sample record, as the program has it before page 1.
struct Pages {
  ScriptedHost host;
  Pages() {
    reset_console_modules();
    reset_form_modules();
    reset_app_modules();
    PrinterData& d = app_printer_data;
    put(d.printer_name, "Epson FX-80");
    d.top_margin.set(3);
    d.bottom_margin.set(-2);
    d.left_margin.set(5);
    d.right_margin.set(0);
    d.tab_size.set(8);
    put(d.code_american, "<27>R<0>");
    put(d.code_norwegian, "<27>R<4>");
    put(d.code_reset, "<27>@");
    put(d.code_flush, "<24>");
    const char* letters[] = {"{", "|", "}", "[", "\\", "]"};
    for (int k = 0; k < 6; ++k) put(d.letter_codes[k], letters[k]);
    d.reset_after_use.set(1);
    d.norwegian_after_use.set(0);
    d.page_numbers.set(1);
    d.line_numbers.set(0);
    d.file_header.set(2);
    d.replace_ibm_frames.set(1);
    d.form_feed.set(0);
    for (int i = 0; i < FONT_COUNT; ++i) {
      FontEntry& f = d.fonts[i];
      std::snprintf(f.name, sizeof f.name, "Font %d", i + 1);
      f.tpl.set(static_cast<int16_t>(i == 2 ? 1234 : 80 + i));
      f.lps.set(static_cast<int16_t>(60 + i));
      std::snprintf(f.code, sizeof f.code, "<27>P<%d>", i);
    }
    d.standard_font.set(0);
    frm_set_redraw(0);
  }

  // Runs app_edit_pages feeding keys one per wait; notes the cursor, and calls look(n) at
  // the n-th wait (from 1) before its key is fed.
  struct Run {
    KeyCode result = 0;
    std::vector<Pos> visits;
    ScriptedHost::Outcome out;
  };
  Run run(std::vector<uint16_t> keys, const std::function<void(int)>& look = nullptr) {
    Run r;
    std::size_t next = 0;
    host.on_wait([&] {
      r.visits.emplace_back(host.cursor_col(), host.cursor_row());
      if (look) look(static_cast<int>(r.visits.size()));
      if (next < keys.size()) host.key(keys[next++]);
    });
    r.out = host.run([&] { r.result = app_edit_pages(); });
    host.on_wait(nullptr);
    return r;
  }
};

// Checks the form table against the expected entries.
void expect_table(const std::vector<Expected>& table) {
  ASSERT_EQ(frm_count(), static_cast<int>(table.size()));
  const auto* base = reinterpret_cast<const char*>(&app_printer_data);
  for (std::size_t n = 0; n < table.size(); ++n) {
    const Expected& e = table[n];
    const FieldDef& s = frm_slot(static_cast<int>(n));
    SCOPED_TRACE("entry " + std::to_string(n + 1));
    EXPECT_EQ(s.column, e.column);
    EXPECT_EQ(s.row, e.row);
    EXPECT_EQ(s.kind, e.kind);
    EXPECT_EQ(s.type, e.type);
    EXPECT_EQ(s.width, e.width);
    if (e.label != nullptr) {
      EXPECT_EQ(std::string(static_cast<const char*>(s.data)), cp865_from_utf8(e.label));
    } else {
      EXPECT_EQ(static_cast<const char*>(s.data) - base, e.offset);
    }
  }
  EXPECT_EQ(frm_slot(static_cast<int>(table.size())).type, 0);
}

TEST(AppPages, Page1RegistersItsTableInOrder) {
  Pages p;
  p.host.run([] { app_build_page1(); });
  expect_table(PAGE1);
}

TEST(AppPages, Page2RegistersItsTableInOrder) {
  Pages p;
  p.host.run([] { app_build_page2(); });
  expect_table(page2_table());
}

// An 80x25 screen composed cell by cell; text is placed at 1-based columns and rows.
struct Golden {
  std::vector<std::string> cells = std::vector<std::string>(25 * 80, " ");
  void place(int col, int row, const std::string& utf8) {
    const std::string bytes = cp865_from_utf8(utf8);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      cells[static_cast<std::size_t>((row - 1) * 80 + col - 1) + k] =
          cp865_glyph_utf8(static_cast<uint8_t>(bytes[k]));
    }
  }
  std::string row(int r) const {
    std::string s;
    for (int c = 0; c < 80; ++c) s += cells[static_cast<std::size_t>((r - 1) * 80 + c)];
    return s;
  }
};

// A number right-aligned in width 3, as an int field shows it.
std::string int3(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%3d", v);
  return b;
}

// The screen of page 1 for the sample record.
Golden page1_golden() {
  Golden g;
  for (const Expected& e : PAGE1) {
    if (e.label != nullptr) g.place(e.column, e.row, e.label);
  }
  g.place(19, 3, "Epson FX-80");
  g.place(19, 5, "  3");
  g.place(19, 6, " -2");
  g.place(19, 7, "  5");
  g.place(19, 8, "  0");
  g.place(19, 9, "  8");
  g.place(20, 13, "<27>R<0>");
  g.place(20, 14, "<27>R<4>");
  g.place(20, 15, "<27>@");
  g.place(20, 16, "<24>");
  g.place(20, 18, "{");
  g.place(20, 19, "|");
  g.place(20, 20, "}");
  g.place(20, 21, "[");
  g.place(20, 22, "\\");
  g.place(20, 23, "]");
  const char* answers[] = {"Ja ", "Nei", "Ja ", "Nei", "Ja ", "Ja ", "Nei"};
  for (int k = 0; k < 7; ++k) g.place(75, 5 + k, answers[k]);
  return g;
}

// The screen of page 2 for the sample record: fixed texts, fields, standard font shown as 1.
Golden page2_golden() {
  Golden g;
  for (int i = 0; i < 10; ++i) {
    const int r = 2 * i + 3;
    char number[4];
    std::snprintf(number, sizeof number, "%2d", i + 1);
    g.place(2, r, std::string(number) + " Navn:");
    g.place(43, r, "TPL:");
    g.place(53, r, "LPS:");
    g.place(5, r + 1, "Kode:");
    g.place(11, r, "Font " + std::to_string(i + 1));
    g.place(48, r, int3(i == 2 ? 1234 : 80 + i));
    g.place(58, r, int3(60 + i));
    g.place(11, r + 1, "<27>P<" + std::to_string(i) + ">");
  }
  g.place(4, 24, "Standard font, nr:");
  g.place(23, 24, "  1");
  return g;
}

TEST(AppPages, ScreensRightAfterDrawingMatchTheTables) {
  Pages p;
  std::vector<std::string> page1;
  std::vector<std::string> page2;
  std::vector<uint8_t> attrs1;
  std::vector<uint8_t> attrs2;
  const auto r = p.run({KW_PGDN, KW_ESC}, [&](int n) {
    auto& rows = n == 1 ? page1 : page2;
    rows = p.host.screen_text();
    auto& attrs = n == 1 ? attrs1 : attrs2;
    for (int col = 1; col <= 80; ++col) attrs.push_back(p.host.attr_at(col, 3));
  });
  EXPECT_EQ(r.result, KEY_ESC);
  ASSERT_EQ(page1.size(), 25u);
  ASSERT_EQ(page2.size(), 25u);
  const Golden g1 = page1_golden();
  const Golden g2 = page2_golden();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(page1[static_cast<std::size_t>(row - 1)], g1.row(row)) << "page 1 row " << row;
    EXPECT_EQ(page2[static_cast<std::size_t>(row - 1)], g2.row(row)) << "page 2 row " << row;
  }
  // Row 3: the field being edited in black on light grey, everything else light grey on black.
  for (int col = 1; col <= 80; ++col) {
    const std::size_t c = static_cast<std::size_t>(col - 1);
    EXPECT_EQ(attrs1[c], col >= 19 && col <= 48 ? 0x70 : 0x07) << "page 1 column " << col;
    EXPECT_EQ(attrs2[c], col >= 11 && col <= 40 ? 0x70 : 0x07) << "page 2 column " << col;
  }
  EXPECT_EQ(r.visits, (std::vector<Pos>{{19, 3}, {11, 3}}));
}

TEST(AppPages, Page1MovesInTableOrderWithTheRightColumnLast) {
  std::vector<Pos> order;
  for (const Expected& e : PAGE1) {
    if (e.kind == I) order.emplace_back(e.column, e.row);
  }
  ASSERT_EQ(order.size(), 23u);

  // Down and Enter in turn through every input; past the last, page 2 starts on font 1.
  Pages p;
  std::vector<uint16_t> keys;
  for (int k = 0; k < 23; ++k) keys.push_back(k % 2 == 0 ? KW_DOWN : KW_ENTER);
  keys.push_back(KW_ESC);
  const auto r = p.run(keys);
  std::vector<Pos> expected = order;
  expected.emplace_back(11, 3);
  EXPECT_EQ(r.visits, expected);
  EXPECT_EQ(r.result, KEY_ESC);

  // From the code of "norsk Å:" Down goes to the first answer, and Up comes back.
  Pages q;
  std::vector<uint16_t> to_last_code(15, KW_DOWN);
  to_last_code.insert(to_last_code.end(), {KW_DOWN, KW_UP, KW_ESC});
  const auto s = q.run(to_last_code);
  ASSERT_EQ(s.visits.size(), 18u);
  EXPECT_EQ(s.visits[15], (Pos{20, 23}));
  EXPECT_EQ(s.visits[16], (Pos{75, 5}));
  EXPECT_EQ(s.visits[17], (Pos{20, 23}));
}

TEST(AppPages, EachPageEndsByItsKeys) {
  const std::vector<uint16_t> to_page1_end(22, KW_DOWN);
  const std::vector<uint16_t> to_page2_end(40, KW_DOWN);
  auto join = [](std::vector<std::vector<uint16_t>> parts) {
    std::vector<uint16_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    KeyCode result;
    Pos last;  // the field of the last wait
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"ESC on page 1",               {KW_ESC},                                     KEY_ESC,   {19, 3}},
      {"Up on page 1's first field",  {KW_UP, KW_ESC},                              KEY_ESC,   {19, 3}},
      {"ESC on page 2",               {KW_DOWN, KW_PGDN, KW_DOWN, KW_ESC},          KEY_ESC,   {48, 3}},
      {"PgDn on both",                {KW_PGDN, KW_PGDN},                           KEY_PGDN,  {11, 3}},
      {"Up on page 2's first field",  {KW_PGDN, KW_UP, KW_PGDN},                    KEY_PGDN,  {11, 3}},
      {"last answer given",           join({to_page1_end, {kw_char('j'), KW_PGDN}}), KEY_PGDN, {11, 3}},
      {"Enter on the last answer",    join({to_page1_end, {KW_ENTER, KW_PGDN}}),    KEY_PGDN,  {11, 3}},
      {"Enter on the standard font",  join({{KW_PGDN}, to_page2_end, {KW_ENTER}}),  KEY_ENTER, {23, 24}},
      {"Down on the standard font",   join({{KW_PGDN}, to_page2_end, {KW_DOWN}}),   KEY_DOWN,  {23, 24}},
      {"PgUp on page 2",              join({{KW_PGDN}, to_page2_end, {KW_PGUP, KW_PGDN}}), KEY_PGDN, {11, 3}},
  };
  // clang-format on
  for (const Case& c : cases) {
    Pages p;
    const auto r = p.run(c.keys);
    EXPECT_EQ(r.result, c.result) << c.name;
    EXPECT_FALSE(r.out.stalled) << c.name;
    EXPECT_EQ(r.visits.size(), c.keys.size()) << c.name;
    ASSERT_FALSE(r.visits.empty()) << c.name;
    EXPECT_EQ(r.visits.back(), c.last) << c.name;
  }
}

TEST(AppPages, ThePageOneEscLeavesPageOneOnScreen) {
  Pages p;
  const auto r = p.run({KW_ESC});
  EXPECT_EQ(r.result, KEY_ESC);
  EXPECT_EQ(p.host.row_text(3), page1_golden().row(3));
  EXPECT_EQ(app_printer_data.standard_font.get(), 0);
}

TEST(AppPages, StandardFontIsShownFromOneAndStoredFromZero) {
  struct Case {
    int16_t stored;
    const char* typed;  // nullptr: ESC on the field
    int16_t after;
    const char* shown;
  };
  const Case cases[] = {
      {0, "3", 2, "  1"},
      {0, "10", 9, "  1"},
      {0, "0", -1, "  1"},
      {4, nullptr, 4, "  5"},
  };
  for (const Case& c : cases) {
    Pages p;
    app_printer_data.standard_font.set(c.stored);
    std::vector<uint16_t> keys{KW_PGDN};
    keys.insert(keys.end(), 40, KW_DOWN);
    if (c.typed != nullptr) {
      keys.push_back(KW_CTRL_Y);
      for (const char* t = c.typed; *t != '\0'; ++t) keys.push_back(kw_char(*t));
      keys.push_back(KW_ENTER);
    } else {
      keys.push_back(KW_ESC);
    }
    std::string shown;
    const auto r = p.run(keys, [&](int n) {
      if (n == 2) shown = p.host.row_text(24).substr(22, 3);
    });
    EXPECT_EQ(shown, c.shown) << "stored " << c.stored;
    EXPECT_EQ(r.result, c.typed != nullptr ? KEY_ENTER : KEY_ESC);
    EXPECT_EQ(app_printer_data.standard_font.get(), c.after)
        << "typed " << (c.typed != nullptr ? c.typed : "ESC");
  }
}

TEST(AppPages, AFontWidthOfFourDigitsIsPrintedWhole) {
  Pages p;
  std::string row;
  p.run({KW_PGDN, KW_ESC}, [&](int n) {
    if (n == 2) row = p.host.row_text(7);
  });
  // Font 3 has a tpl of 1234: four cells from column 48, and its LPS field untouched.
  EXPECT_EQ(row.substr(42, 20), "TPL: 1234 LPS:  62  ");
}

// PgUp on page 1 in a whole run of the program: the form goes back to its first field and
// goes on there; page 1 is still the page being edited, and the edit made after it is saved.
TEST(AppPages, PgUpOnPageOneGoesBackToItsFirstFieldInAWholeRun) {
  Pages p;  // the sample record, written to the file the program then reads
  const ScratchDir scratch("dirirude-pages");
  ASSERT_TRUE(scratch.made());
  const std::filesystem::path file = scratch.path() / APP_DATA_FILE_NAME;
  const auto* record = reinterpret_cast<const uint8_t*>(&app_printer_data);
  const std::vector<uint8_t> before(record, record + PRINTER_DATA_SIZE);
  write_file(file, before);
  reset_app_modules();
  app_use_data_file(file.c_str());

  // One key a wait, and at each wait the cursor (the field being edited) and row 3's title.
  // clang-format off
  const std::vector<uint16_t> keys = {
      KW_ENTER,                             // introduction
      KW_ENTER,                             // key help
      KW_DOWN,                              // printer name
      KW_DOWN,                              // top margin
      KW_DOWN,                              // bottom margin
      KW_PGUP,                              // left margin
      KW_CTRL_Y, kw_char('N'), kw_char('y'),  // printer name again
      KW_PGDN,
      KW_PGDN,                              // page 2, font 1
  };
  // clang-format on
  std::vector<Pos> visits;
  std::vector<std::string> titles;
  p.host.on_wait([&] {
    const std::size_t n = visits.size();
    visits.emplace_back(p.host.cursor_col(), p.host.cursor_row());
    titles.push_back(p.host.row_text(3).substr(3, 12));
    if (n < keys.size()) p.host.key(keys[n]);
  });
  const auto out = p.host.run([] { pc_terminate(app_main()); });
  p.host.on_wait(nullptr);

  ASSERT_TRUE(out.exited);
  EXPECT_EQ(out.exit_code, 0);
  ASSERT_EQ(visits.size(), keys.size());
  const std::vector<Pos> fields(visits.begin() + 2, visits.end());
  // clang-format off
  const std::vector<Pos> expected = {
      {19, 3}, {19, 5}, {19, 6}, {19, 7},  // down the first column
      {19, 3}, {19, 3}, {20, 3}, {21, 3},  // after PgUp: the printer name, cleared and typed
      {11, 3},                             // page 2
  };
  // clang-format on
  EXPECT_EQ(fields, expected);
  EXPECT_EQ(titles[6], "Skrivernavn:");  // page 1 is still on screen after PgUp

  const std::vector<uint8_t> saved = read_file(file);
  ASSERT_EQ(saved.size(), PRINTER_DATA_SIZE);
  PrinterData d;
  std::memcpy(&d, saved.data(), sizeof d);
  EXPECT_STREQ(d.printer_name, "Ny");
  EXPECT_EQ(d.top_margin.get(), 3);
  EXPECT_EQ(d.bottom_margin.get(), -2);
  EXPECT_EQ(d.left_margin.get(), 5);
  EXPECT_STREQ(d.code_american, "<27>R<0>");
}

}  // namespace
