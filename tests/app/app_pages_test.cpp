// The two edit pages on the scripted PC: the screens right after each page is drawn against
// pictures of them, every input against what its label on the screen says it edits, the
// movement order by those labels, the endings of each page, and the standard font counted
// from 1 on screen. Keys are fed one per wait; at every wait the cursor's cell (the field
// being edited) is noted.
#include "app/app_pages.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pc/pc_cp865.h"
#include "pc/pc_keys.h"
#include "support/fixture.h"
#include "support/sample_record.h"
#include "support/scratch_dir.h"
#include "support/test_files.h"

namespace {

using Pos = std::pair<int, int>;  // column, row

// A fresh PC and program state with the sample record, as the program has it before page 1.
struct Pages {
  ScriptedHost host;
  Pages() {
    reset_console_modules();
    reset_form_modules();
    reset_app_modules();
    app_printer_data = sample_record();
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

// Page 1 as it looks for the sample record, rows 1 to 25 without trailing blanks.
const std::vector<std::string> PAGE1_PICTURE = {
    "",
    "",
    "   Skrivernavn:   Epson FX-80",
    "",
    "   Toppmarg     :   3                       Reset etter bruk?             Ja",
    "   Bunnmarg     :  -2                       Norsk tegnsett etter bruk?    Nei",
    "   Venstremarg  :  15                       Sidenummer på utskrift?       Ja",
    "   Høyremarg    :   0                       Linjenummer på utskrift?      Nei",
    "   Tabstørrelse :   8                       Filnavn+dato+tid øverst?      Ja",
    "                                            Bytte ut IBMs rammetegn?      Ja",
    "                                            Bruk Form Feed ved sideskift? Nei",
    "   Koder:",
    "   amr. tegnsett:  <27>R<0>",
    "   norsk tegnsett: <27>R<4>",
    "   resett skriver: <27>@",
    "   tøm buffer:     <24>",
    "",
    "   norsk æ:        {",
    "   norsk ø:        |",
    "   norsk å:        }",
    "   norsk Æ:        [",
    "   norsk Ø:        \\",
    "   norsk Å:        ]",
    "",
    "",
};

// Page 2 as it looks for the sample record: two rows a font, the standard font shown as 5.
std::vector<std::string> page2_picture() {
  std::vector<std::string> rows = {"", ""};
  for (int i = 0; i < FONT_COUNT; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, " %2d Navn: Font %-25d  TPL: %3d  LPS: %3d", i + 1, i + 1,
                  i == 2 ? 1234 : 80 + i, 60 + i);
    std::string first = name;
    if (i == 2) first.replace(first.find("1234  LPS"), 9, "1234 LPS");  // four digits
    rows.push_back(first);
    rows.push_back("    Kode: <27>P<" + std::to_string(i) + ">");
  }
  rows.push_back("");
  rows.push_back("   Standard font, nr:   5");
  rows.push_back("");
  return rows;
}

// The screen's rows without trailing blanks.
std::vector<std::string> trimmed_screen(const ScriptedHost& host) {
  std::vector<std::string> rows;
  for (const std::string& row : host.screen_text()) rows.push_back(trimmed(row));
  return rows;
}

TEST(AppPages, ScreensRightAfterDrawingMatchTheirPictures) {
  Pages p;
  std::vector<std::string> page1;
  std::vector<std::string> page2;
  std::vector<uint8_t> attrs1;
  std::vector<uint8_t> attrs2;
  const auto r = p.run({KW_PGDN, KW_ESC}, [&](int n) {
    (n == 1 ? page1 : page2) = trimmed_screen(p.host);
    auto& attrs = n == 1 ? attrs1 : attrs2;
    for (int col = 1; col <= 80; ++col) attrs.push_back(p.host.attr_at(col, 3));
  });
  EXPECT_EQ(r.result, KEY_ESC);
  EXPECT_EQ(page1, PAGE1_PICTURE);
  EXPECT_EQ(page2, page2_picture());
  // Row 3: the field being edited in black on light grey, everything else light grey on black.
  ASSERT_EQ(attrs1.size(), 80u);
  ASSERT_EQ(attrs2.size(), 80u);
  for (int col = 1; col <= 80; ++col) {
    const std::size_t c = static_cast<std::size_t>(col - 1);
    EXPECT_EQ(attrs1[c], col >= 19 && col <= 48 ? 0x70 : 0x07) << "page 1 column " << col;
    EXPECT_EQ(attrs2[c], col >= 11 && col <= 40 ? 0x70 : 0x07) << "page 2 column " << col;
  }
  EXPECT_EQ(r.visits, (std::vector<Pos>{{19, 3}, {11, 3}}));
}

// What a label on a page says its input edits: the member, the form's type, the characters.
struct Meaning {
  const char* label;  // UTF-8
  const void* member;
  int type;
  int width;
};

// Page 1's labels by what they mean.
std::vector<Meaning> page1_meanings() {
  PrinterData& d = app_printer_data;
  return {
      {"Skrivernavn:", d.printer_name, FT_TEXT, 30},
      {"Toppmarg     :", &d.top_margin, FT_INT, 3},
      {"Bunnmarg     :", &d.bottom_margin, FT_INT, 3},
      {"Venstremarg  :", &d.left_margin, FT_INT, 3},
      {"Høyremarg    :", &d.right_margin, FT_INT, 3},
      {"Tabstørrelse :", &d.tab_size, FT_INT, 3},
      {"amr. tegnsett:", d.code_american, FT_TEXT, 60},
      {"norsk tegnsett:", d.code_norwegian, FT_TEXT, 60},
      {"resett skriver:", d.code_reset, FT_TEXT, 60},
      {"tøm buffer:", d.code_flush, FT_TEXT, 60},
      {"norsk æ:", d.letter_codes[0], FT_TEXT, 60},
      {"norsk ø:", d.letter_codes[1], FT_TEXT, 60},
      {"norsk å:", d.letter_codes[2], FT_TEXT, 60},
      {"norsk Æ:", d.letter_codes[3], FT_TEXT, 60},
      {"norsk Ø:", d.letter_codes[4], FT_TEXT, 60},
      {"norsk Å:", d.letter_codes[5], FT_TEXT, 60},
      {"Reset etter bruk?", &d.reset_after_use, FT_YES_NO, 0},
      {"Norsk tegnsett etter bruk?", &d.norwegian_after_use, FT_YES_NO, 0},
      {"Sidenummer på utskrift?", &d.page_numbers, FT_YES_NO, 0},
      {"Linjenummer på utskrift?", &d.line_numbers, FT_YES_NO, 0},
      {"Filnavn+dato+tid øverst?", &d.file_header, FT_YES_NO, 0},
      {"Bytte ut IBMs rammetegn?", &d.replace_ibm_frames, FT_YES_NO, 0},
      {"Bruk Form Feed ved sideskift?", &d.form_feed, FT_YES_NO, 0},
  };
}

// Page 2's labels for the font whose number stands at the start of the row (or the row above,
// for its code), and the standard font's.
std::vector<Meaning> page2_meanings(int font) {
  PrinterData& d = app_printer_data;
  FontEntry& f = d.fonts[font];
  return {
      {"Navn:", f.name, FT_TEXT, 30},
      {"TPL:", &f.tpl, FT_INT, 3},
      {"LPS:", &f.lps, FT_INT, 3},
      {"Kode:", f.code, FT_TEXT, 60},
      {"Standard font, nr:", &d.standard_font, FT_INT, 3},
  };
}

// The meaning whose label stands nearest before column (1-based) on a row of the screen, or
// nullptr when no label does.
const Meaning* label_before(const std::string& utf8_row, int column,
                            const std::vector<Meaning>& meanings) {
  const std::string row = cp865_from_utf8(utf8_row);
  const Meaning* nearest = nullptr;
  std::size_t nearest_end = 0;
  for (const Meaning& m : meanings) {
    const std::string label = cp865_from_utf8(m.label);
    for (std::size_t at = row.find(label); at != std::string::npos; at = row.find(label, at + 1)) {
      const std::size_t end = at + label.size();  // 0-based, one past the label
      if (end < static_cast<std::size_t>(column) && end > nearest_end) {
        nearest = &m;
        nearest_end = end;
      }
    }
  }
  return nearest;
}

// The font number at the start of a page 2 row (columns 2 and 3), or -1.
int font_on_row(const std::string& utf8_row) {
  int number = 0;
  return std::sscanf(utf8_row.c_str(), "%d", &number) == 1 ? number - 1 : -1;
}

// Every input of the form table is the member its label names, with its type and width, and
// every label on the page has its input.
void expect_inputs_as_labelled(const ScriptedHost& host, bool page2) {
  std::set<const void*> edited;
  std::size_t inputs = 0;
  for (int n = 0; n < frm_count(); ++n) {
    const FieldDef& slot = frm_slot(n);
    if (slot.kind != FK_INPUT) continue;
    ++inputs;
    SCOPED_TRACE("input at column " + std::to_string(slot.column) + ", row " +
                 std::to_string(slot.row));
    const std::string row = host.row_text(slot.row);
    int font = 0;
    if (page2) {
      font = font_on_row(row);
      if (font < 0) font = font_on_row(host.row_text(slot.row - 1));
      if (font < 0) font = 0;  // the standard font's row
    }
    const std::vector<Meaning> meanings = page2 ? page2_meanings(font) : page1_meanings();
    const Meaning* m = label_before(row, slot.column, meanings);
    ASSERT_NE(m, nullptr);
    SCOPED_TRACE(m->label);
    EXPECT_EQ(slot.data, m->member);
    EXPECT_EQ(slot.type, m->type);
    EXPECT_EQ(slot.width, m->width);
    edited.insert(slot.data);
  }
  const std::size_t expected = page2 ? 4u * FONT_COUNT + 1u : page1_meanings().size();
  EXPECT_EQ(inputs, expected);
  EXPECT_EQ(edited.size(), expected);
}

TEST(AppPages, EveryInputEditsWhatItsLabelSays) {
  Pages p;
  p.run({KW_PGDN, KW_ESC}, [&](int n) { expect_inputs_as_labelled(p.host, n == 2); });
}

TEST(AppPages, Page1MovesDownTheLeftColumnThenTheRight) {
  // Down and Enter in turn through every input; past the last, page 2 starts on font 1.
  Pages p;
  std::vector<uint16_t> keys;
  for (int k = 0; k < 23; ++k) keys.push_back(k % 2 == 0 ? KW_DOWN : KW_ENTER);
  keys.push_back(KW_ESC);
  std::vector<std::string> page1;
  const auto r = p.run(keys, [&](int n) {
    if (n == 1) page1 = p.host.screen_text();
  });
  EXPECT_EQ(r.result, KEY_ESC);
  ASSERT_EQ(r.visits.size(), 24u);
  const std::vector<Meaning> meanings = page1_meanings();
  for (std::size_t k = 0; k < meanings.size(); ++k) {
    const auto [column, row] = r.visits[k];
    const Meaning* m = label_before(page1[static_cast<std::size_t>(row - 1)], column, meanings);
    ASSERT_NE(m, nullptr) << "visit " << k + 1;
    EXPECT_STREQ(m->label, meanings[k].label) << "visit " << k + 1;
  }
  EXPECT_EQ(r.visits.back(), (Pos{11, 3}));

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
  EXPECT_EQ(trimmed(p.host.row_text(3)), PAGE1_PICTURE[2]);
  EXPECT_EQ(app_printer_data.standard_font.get(), 4);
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
  EXPECT_EQ(d.left_margin.get(), 15);
  EXPECT_STREQ(d.code_american, "<27>R<0>");
}

}  // namespace
