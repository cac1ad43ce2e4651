// The two edit pages.
//
// Each page is one form: a table of labels and input fields registered in movement order,
// whose data pointers point straight into app_printer_data, so every edit lands in the record
// itself. The fields, their kinds, widths, labels and places come from the record's description
// (app_record.h). The console window is the whole screen, so columns and rows are absolute
// (page 2's font fields are placed from their font's first row). Page 1 holds the general settings
// in two screen columns (the right one is reached last); page 2 holds the ten fonts, two rows each,
// and the standard font, which the record keeps counted from 0 and the page shows counted from 1.

#include "app/app_pages.h"

#include "app/app_data.h"
#include "app/app_record.h"
#include "console/con_window.h"
#include "console/scr_video.h"
#include "form/frm_driver.h"

namespace {

// The width a number is edited in.
constexpr int16_t APP_NUMBER_WIDTH = 3;

// Page 2's font numbers: their column, and the first row of font i (0-based).
constexpr int16_t APP_FONT_NUMBER_COLUMN = 2;
constexpr int16_t app_font_row(int font) {
  return static_cast<int16_t>(2 * font + 3);
}

// The form's type of a field and the width it is edited in.
int16_t app_form_type(const RecordField& field) {
  switch (field.kind) {
    case RecordKind::Text:
      return FT_TEXT;
    case RecordKind::Integer:
      return FT_INT;
    case RecordKind::Flag:
    case RecordKind::Bytes:
      break;
  }
  return FT_YES_NO;
}

int16_t app_form_width(const RecordField& field) {
  switch (field.kind) {
    case RecordKind::Text:
      return app_text_width(field);
    case RecordKind::Integer:
      return APP_NUMBER_WIDTH;
    case RecordKind::Flag:
    case RecordKind::Bytes:
      break;
  }
  return 0;
}

// Clears the page area: every row below the banner.
void app_clear_page_area() {
  scr_clear_rect(1, 2, 80, 25);
}

// Registers a label at (column, row).
void app_register_label(int16_t column, int16_t row, const char* text) {
  frm_add_field(column, row, FK_LABEL, const_cast<char*>(text), FT_TEXT, 0);
}

// Registers the input of field, whose bytes lie at offset in the record, at (column, row).
void app_register_input(int16_t column, int16_t row, const RecordField& field, std::size_t offset) {
  auto* record = reinterpret_cast<uint8_t*>(&app_printer_data);
  frm_add_field(column, row, FK_INPUT, record + offset, app_form_type(field),
                app_form_width(field));
}

// Clears the page area and registers page 1's heading, labels and inputs.
void app_build_page1() {
  app_clear_page_area();
  for (const RecordField& field : APP_PAGE1_FIELDS) {
    const PageSpot& spot = field.spot;
    if (field.heading != nullptr)
      app_register_label(spot.label_column, static_cast<int16_t>(spot.label_row - 1),
                         field.heading);
    app_register_label(spot.label_column, spot.label_row, field.label);
    app_register_input(spot.input_column, spot.input_row, field, field.offset);
  }
}

// Clears the page area, prints the labels of the ten fonts and registers their inputs, then
// the standard font's label and input.
void app_build_page2() {
  app_clear_page_area();
  for (int i = 0; i < FONT_COUNT; ++i) {
    const int16_t row = app_font_row(i);
    con_goto(APP_FONT_NUMBER_COLUMN, row);
    con_print("%*d", APP_FONT_NUMBER_WIDTH, app_font_number(i));
    for (const RecordField& field : APP_FONT_FIELDS) {
      con_goto(field.spot.label_column, static_cast<int16_t>(row + field.spot.label_row));
      con_print("%s", field.label);
    }
    for (const RecordField& field : APP_FONT_FIELDS) {
      app_register_input(field.spot.input_column, static_cast<int16_t>(row + field.spot.input_row),
                         field, app_font_offset(i) + field.offset);
    }
  }
  const RecordField& standard = APP_STANDARD_FONT_FIELD;
  app_register_label(standard.spot.label_column, standard.spot.label_row, standard.label);
  app_register_input(standard.spot.input_column, standard.spot.input_row, standard,
                     standard.offset);
}

}  // namespace

// Runs page 1 and, unless it ended with ESC, page 2; returns the key that ended the last page.
KeyCode app_edit_pages() {
  app_build_page1();
  const KeyCode page1 = frm_run(0);
  if (page1 == KEY_ESC) return KEY_ESC;

  app_build_page2();
  Le16& standard_font = app_printer_data.standard_font;
  standard_font.set(static_cast<int16_t>(app_font_number(standard_font.get())));
  const KeyCode page2 = frm_run(0);
  standard_font.set(static_cast<int16_t>(app_font_slot(standard_font.get())));
  return page2;
}
