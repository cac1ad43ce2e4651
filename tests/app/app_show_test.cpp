// The record as text: each line's value must be what the page itself shows beside that label
// (both pages drawn on the scripted PC from the same record), and texts holding every byte
// value come out byte for byte as stored.
#include "app/app_show.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_pages.h"
#include "pc/pc_cp865.h"
#include "pc/pc_keys.h"
#include "support/fixture.h"
#include "support/sample_record.h"

namespace {

std::vector<std::string> shown;  // the lines written, in code page 865

bool collect(const char* line, std::size_t length) {
  shown.emplace_back(line, length);
  return true;
}

// The record's lines through collect.
std::vector<std::string> show(const PrinterData& record) {
  shown.clear();
  EXPECT_TRUE(app_show_record(record, collect));
  return shown;
}

// The screens of page 1 and page 2 as the editor draws them for record, as UTF-8 rows.
std::vector<std::vector<std::string>> page_screens(const PrinterData& record) {
  reset_console_modules();
  reset_form_modules();
  reset_app_modules();
  app_printer_data = record;
  frm_set_redraw(0);
  ScriptedHost host;
  std::vector<std::vector<std::string>> screens;
  const uint16_t keys[] = {KW_PGDN, KW_ESC};
  host.on_wait([&] {
    if (screens.size() < 2) {
      screens.push_back(host.screen_text());
      host.key(keys[screens.size() - 1]);
    }
  });
  host.run([] { app_edit_pages(); });
  return screens;
}

// Where "label value" stands on a screen: the label (a font's without the number that leads
// it) found at or below row from (else anywhere), then the value after the blanks that follow
// it. Returns the row, or -1.
int find_on_screen(const std::vector<std::string>& screen, const std::string& line, int from) {
  for (int pass = 0; pass < 2; ++pass) {
    for (int row = pass == 0 ? from : 0; row < static_cast<int>(screen.size()); ++row) {
      std::size_t colon = line.find_first_of(":?");
      std::size_t first = line.find_first_not_of(' ');
      const bool font =
          line[first] >= '0' && line[first] <= '9' && line.find(" Navn:") == std::string::npos;
      if (font) first = line.find(' ', first) + 1;
      const std::string label = line.substr(first, colon + 1 - first);
      const std::string value = colon + 1 < line.size() ? line.substr(colon + 2) : "";
      const std::size_t at = screen[row].find(label);
      if (at == std::string::npos) continue;
      const std::size_t start = screen[row].find_first_not_of(' ', at + label.size());
      const std::string after = start == std::string::npos ? "" : screen[row].substr(start);
      if (after.compare(0, value.size(), value) == 0) return row;
    }
  }
  return -1;
}

TEST(AppShow, EveryLineIsALabelAndTheValueThePageShowsBesideIt) {
  const PrinterData record = sample_record();
  const std::vector<std::string> lines = show(record);
  const auto screens = page_screens(record);
  ASSERT_EQ(screens.size(), 2u);
  // 23 fields and the codes' heading on page 1; four lines a font and the standard font.
  ASSERT_EQ(lines.size(), 24u + 4u * FONT_COUNT + 1u);
  int row = 0;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string line = cp865_to_utf8(lines[n]);
    SCOPED_TRACE("line " + std::to_string(n + 1) + ": " + line);
    const auto& screen = screens[n < 24 ? 0 : 1];
    row = find_on_screen(screen, line, n == 24 ? 0 : row);
    EXPECT_GE(row, 0);
    if (row < 0) row = 0;
  }
}

TEST(AppShow, ValuesAsThePagesShowThem) {
  const std::vector<std::string> lines = show(sample_record());
  const char* const expected[] = {
      "Skrivernavn: Epson FX-80",
      "Bunnmarg     : -2",
      "Venstremarg  : 15",
      "Høyremarg    : 0",
      "Reset etter bruk? Ja",
      "Norsk tegnsett etter bruk? Nei",
      "Sidenummer på utskrift? Ja",
      "Bytte ut IBMs rammetegn? Ja",
      " 3 Navn: Font 3",
      " 3 TPL: 1234",
      " 3 LPS: 62",
      "10 Kode: <27>P<9>",
      "Standard font, nr: 5",
  };
  for (const char* want : expected) {
    bool found = false;
    for (const std::string& line : lines) found = found || cp865_to_utf8(line) == want;
    EXPECT_TRUE(found) << want;
  }
}

// Every byte value 01h-FFh in the texts (NUL ends a text), and texts that fill their field
// with no NUL at all: each value line carries the stored bytes exactly, cut at the field's
// width; the caller's conversion then has a printable glyph for each.
TEST(AppShow, TextsCarryEveryByteAsStoredUpToTheFieldWidth) {
  PrinterData d = sample_record();
  for (int k = 0; k < 6; ++k) {
    std::memset(d.letter_codes[k], 0, 61);
    for (int i = 0; i < 60 && 60 * k + i < 255; ++i)
      d.letter_codes[k][i] = static_cast<char>(60 * k + i + 1);
  }
  std::memset(d.printer_name, 'x', sizeof d.printer_name);  // 31 bytes, no NUL
  std::memset(d.fonts[9].code, 0xDB, sizeof d.fonts[9].code);
  const std::vector<std::string> lines = show(d);
  std::string all;
  for (std::size_t n = 11; n < 17; ++n) {  // the six letters' lines: "norsk x: " and the code
    if (lines[n].size() > std::strlen("norsk x:")) all += lines[n].substr(std::strlen("norsk x: "));
  }
  std::string want;
  for (int b = 1; b <= 255; ++b) want += static_cast<char>(b);
  EXPECT_EQ(all, want);
  EXPECT_EQ(lines[0], "Skrivernavn: " + std::string(30, 'x'));
  EXPECT_EQ(lines[lines.size() - 2], "10 Kode: " + std::string(60, '\xDB'));
  // An empty text leaves the label alone, with no blank after it.
  d.code_flush[0] = '\0';
  const std::vector<std::string> empty = show(d);
  EXPECT_EQ(empty[10], "tøm buffer:"_cp);
  EXPECT_EQ(empty[16], "norsk Å:"_cp);
}

// A text that would not read back as it stands is quoted: blanks at either end, a '"' first,
// or a byte the output does not show as itself (\xHH); '"' and '\\' are escaped inside.
TEST(AppShow, TextsThatWouldNotReadBackAreQuoted) {
  bool exact[256];
  for (bool& e : exact) e = true;
  exact[0xC4] = false;  // as a Latin-1 output, where the frame glyph is a stand-in
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"<27>@", "<27>@"},
      {"a \"b\" \\c", "a \"b\" \\c"},  // inside, nothing needs a quote
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {" ", "\" \""},
      {"\"q", "\"\\\"q\""},
      {"x\xC4\\ \"", "\"x\\xC4\\\\ \\\"\""},
  };
  for (const Case& c : cases) {
    char out[APP_SHOW_VALUE_SIZE];
    const std::size_t n = app_show_quote_text(c.text, std::strlen(c.text), exact, out);
    EXPECT_EQ(std::string(out, n), c.shown) << c.text;
    char back[APP_SHOW_VALUE_SIZE];
    const char* problem = nullptr;
    const long m = app_show_unquote_text(out, n, back, &problem);
    ASSERT_GE(m, 0) << c.text << ": " << problem;
    EXPECT_EQ(std::string(back, static_cast<std::size_t>(m)), c.text);
  }
  // A record's text with a blank at its end comes out quoted on its line.
  PrinterData d = sample_record();
  std::snprintf(d.printer_name, sizeof d.printer_name, "%s", "Epson ");
  EXPECT_EQ(show(d)[0], "Skrivernavn: \"Epson \"");
}

bool fail_second(const char*, std::size_t) {
  static int calls = 0;
  return ++calls < 2;
}

TEST(AppShow, StopsAtTheFirstLineThatCannotBeWritten) {
  EXPECT_FALSE(app_show_record(sample_record(), fail_second));
}

}  // namespace
