// The two edit pages.
//
// Each page is one form: a table of labels and input fields registered in movement order,
// whose data pointers point straight into app_printer_data, so every edit lands in the record
// itself. The console window is the whole screen, so columns and rows are absolute. Page 1
// holds the general settings in two screen columns (the right one is reached last); page 2
// holds the ten fonts, two rows each, and the standard font, which the record keeps counted
// from 0 and the page shows counted from 1.

#include "app/app_pages.h"

#include "app/app_data.h"
#include "console/con_window.h"
#include "console/scr_video.h"
#include "form/frm_driver.h"
#include "pc/pc_cp865.h"

namespace {

// One entry of a page's table; data is a label text or a member of the record.
struct AppEntry {
  int16_t column;
  int16_t row;
  int16_t kind;
  int16_t type;
  int16_t width;
  void* data;
};

// A label at (column, row): a text of width 0.
AppEntry app_label(int16_t column, int16_t row, const char* text);
// An input at (column, row) over a record member.
AppEntry app_input(int16_t column, int16_t row, int16_t type, int16_t width, void* data);
void app_register(const AppEntry& entry);

// Builds a label entry.
AppEntry app_label(int16_t column, int16_t row, const char* text) {
  return AppEntry{column, row, FK_LABEL, FT_TEXT, 0, const_cast<char*>(text)};
}

// Builds an input entry.
AppEntry app_input(int16_t column, int16_t row, int16_t type, int16_t width, void* data) {
  return AppEntry{column, row, FK_INPUT, type, width, data};
}

// Adds one entry to the form table.
void app_register(const AppEntry& entry) {
  frm_add_field(entry.column, entry.row, entry.kind, entry.data, entry.type, entry.width);
}

}  // namespace

// Runs page 1 and, unless it ended with ESC, page 2; returns the key that ended the last page.
KeyCode app_edit_pages() {
  app_build_page1();
  const KeyCode page1 = frm_run(0);
  if (page1 == KEY_ESC) return KEY_ESC;

  app_build_page2();
  Le16& standard_font = app_printer_data.standard_font;
  standard_font.set(static_cast<int16_t>(standard_font.get() + 1));
  const KeyCode page2 = frm_run(0);
  standard_font.set(static_cast<int16_t>(standard_font.get() - 1));
  return page2;
}

// Clears the page area and registers page 1's 47 entries: the left column, then the right.
void app_build_page1() {
  PrinterData& d = app_printer_data;
  const AppEntry entries[] = {
      // clang-format off
      app_label( 4,  3, "Skrivernavn:"),
      app_input(19,  3, FT_TEXT,   30, d.printer_name),
      app_label( 4,  5, "Toppmarg     :"),
      app_input(19,  5, FT_INT,     3, &d.top_margin),
      app_label( 4,  6, "Bunnmarg     :"),
      app_input(19,  6, FT_INT,     3, &d.bottom_margin),
      app_label( 4,  7, "Venstremarg  :"),
      app_input(19,  7, FT_INT,     3, &d.left_margin),
      app_label( 4,  8, "Høyremarg    :"_cp),
      app_input(19,  8, FT_INT,     3, &d.right_margin),
      app_label( 4,  9, "Tabstørrelse :"_cp),
      app_input(19,  9, FT_INT,     3, &d.tab_size),
      app_label( 4, 12, "Koder:"),
      app_label( 4, 13, "amr. tegnsett:"),
      app_input(20, 13, FT_TEXT,   60, d.code_american),
      app_label( 4, 14, "norsk tegnsett:"),
      app_input(20, 14, FT_TEXT,   60, d.code_norwegian),
      app_label( 4, 15, "resett skriver:"),
      app_input(20, 15, FT_TEXT,   60, d.code_reset),
      app_label( 4, 16, "tøm buffer:"_cp),
      app_input(20, 16, FT_TEXT,   60, d.code_flush),
      app_label( 4, 18, "norsk æ:"_cp),
      app_input(20, 18, FT_TEXT,   60, d.letter_codes[0]),
      app_label( 4, 19, "norsk ø:"_cp),
      app_input(20, 19, FT_TEXT,   60, d.letter_codes[1]),
      app_label( 4, 20, "norsk å:"_cp),
      app_input(20, 20, FT_TEXT,   60, d.letter_codes[2]),
      app_label( 4, 21, "norsk Æ:"_cp),
      app_input(20, 21, FT_TEXT,   60, d.letter_codes[3]),
      app_label( 4, 22, "norsk Ø:"_cp),
      app_input(20, 22, FT_TEXT,   60, d.letter_codes[4]),
      app_label( 4, 23, "norsk Å:"_cp),
      app_input(20, 23, FT_TEXT,   60, d.letter_codes[5]),
      app_label(45,  5, "Reset etter bruk?"),
      app_input(75,  5, FT_YES_NO,  0, &d.reset_after_use),
      app_label(45,  6, "Norsk tegnsett etter bruk?"),
      app_input(75,  6, FT_YES_NO,  0, &d.norwegian_after_use),
      app_label(45,  7, "Sidenummer på utskrift?"_cp),
      app_input(75,  7, FT_YES_NO,  0, &d.page_numbers),
      app_label(45,  8, "Linjenummer på utskrift?"_cp),
      app_input(75,  8, FT_YES_NO,  0, &d.line_numbers),
      app_label(45,  9, "Filnavn+dato+tid øverst?"_cp),
      app_input(75,  9, FT_YES_NO,  0, &d.file_header),
      app_label(45, 10, "Bytte ut IBMs rammetegn?"),
      app_input(75, 10, FT_YES_NO,  0, &d.replace_ibm_frames),
      app_label(45, 11, "Bruk Form Feed ved sideskift?"),
      app_input(75, 11, FT_YES_NO,  0, &d.form_feed),
      // clang-format on
  };
  static_assert(sizeof(entries) / sizeof(entries[0]) == 47);

  scr_clear_rect(1, 2, 80, 25);
  for (const AppEntry& entry : entries) app_register(entry);
}

// Clears the page area, prints the fixed texts of the ten font groups and registers page 2's
// 42 entries: name, TPL, LPS and code of each font, then the standard font.
void app_build_page2() {
  PrinterData& d = app_printer_data;
  scr_clear_rect(1, 2, 80, 25);
  for (int16_t i = 0; i < FONT_COUNT; ++i) {
    FontEntry& font = d.fonts[i];
    const auto row = static_cast<int16_t>(2 * i + 3);
    con_goto(2, row);
    con_print("%2d Navn:", i + 1);
    con_goto(43, con_cursor_y());
    con_print("TPL:      LPS:\r\n    Kode:");

    app_register(app_input(11, row, FT_TEXT, 30, font.name));
    app_register(app_input(48, row, FT_INT, 3, &font.tpl));
    app_register(app_input(58, row, FT_INT, 3, &font.lps));
    app_register(app_input(11, static_cast<int16_t>(row + 1), FT_TEXT, 60, font.code));
  }
  app_register(app_label(4, 24, "Standard font, nr:"));
  app_register(app_input(23, 24, FT_INT, 3, &d.standard_font));
}
