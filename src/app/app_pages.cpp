// The two edit pages.
//
// Each page is one form: a table of labels and input fields registered in movement order,
// whose data pointers point straight into app_printer_data, so every edit lands in the record
// itself. The fields, their kinds, widths and labels come from the record's description
// (app_record.h); the pages add where each stands. The console window is the whole screen, so
// columns and rows are absolute. Page 1 holds the general settings in two screen columns (the
// right one is reached last); page 2 holds the ten fonts, two rows each, and the standard font,
// which the record keeps counted from 0 and the page shows counted from 1.

#include "app/app_pages.h"

#include <iterator>

#include "app/app_data.h"
#include "console/con_window.h"
#include "console/scr_video.h"
#include "form/frm_driver.h"

namespace {

// The width a number is edited in.
constexpr int16_t APP_NUMBER_WIDTH = 3;

// Where a field stands on its page: its label's column and row, its input's column and row.
struct AppSpot {
  int16_t label_column;
  int16_t label_row;
  int16_t input_column;
  int16_t input_row;
};

// Page 1's fields, as APP_PAGE1_FIELDS lists them: the left column, then the right one. A
// field's heading stands on the row above its label.
constexpr AppSpot APP_PAGE1_SPOTS[] = {
    // clang-format off
    { 4,  3, 19,  3},  // printer name
    { 4,  5, 19,  5}, { 4,  6, 19,  6}, { 4,  7, 19,  7}, { 4,  8, 19,  8},  // margins
    { 4,  9, 19,  9},  // tab size
    { 4, 13, 20, 13}, { 4, 14, 20, 14}, { 4, 15, 20, 15}, { 4, 16, 20, 16},  // codes
    { 4, 18, 20, 18}, { 4, 19, 20, 19}, { 4, 20, 20, 20},  // the six letters
    { 4, 21, 20, 21}, { 4, 22, 20, 22}, { 4, 23, 20, 23},
    {45,  5, 75,  5}, {45,  6, 75,  6}, {45,  7, 75,  7}, {45,  8, 75,  8},  // the answers
    {45,  9, 75,  9}, {45, 10, 75, 10}, {45, 11, 75, 11},
    // clang-format on
};
static_assert(std::size(APP_PAGE1_SPOTS) == APP_PAGE1_FIELD_COUNT);

// One font's fields on page 2, as APP_FONT_FIELDS lists them, with rows counted from the
// font's first row; its number stands before the first label.
constexpr AppSpot APP_FONT_SPOTS[] = {
    {5, 0, 11, 0},   // name
    {43, 0, 48, 0},  // TPL
    {53, 0, 58, 0},  // LPS
    {5, 1, 11, 1},   // code
};
static_assert(std::size(APP_FONT_SPOTS) == APP_FONT_FIELD_COUNT);
constexpr int16_t APP_FONT_NUMBER_COLUMN = 2;
constexpr AppSpot APP_STANDARD_FONT_SPOT = {4, 24, 23, 24};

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
  scr_clear_rect(1, 2, 80, 25);
  for (std::size_t i = 0; i < APP_PAGE1_FIELD_COUNT; ++i) {
    const RecordField& field = APP_PAGE1_FIELDS[i];
    const AppSpot& spot = APP_PAGE1_SPOTS[i];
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
  scr_clear_rect(1, 2, 80, 25);
  for (int i = 0; i < FONT_COUNT; ++i) {
    const auto row = static_cast<int16_t>(2 * i + 3);
    con_goto(APP_FONT_NUMBER_COLUMN, row);
    con_print("%2d", i + 1);
    for (std::size_t k = 0; k < APP_FONT_FIELD_COUNT; ++k) {
      const AppSpot& spot = APP_FONT_SPOTS[k];
      con_goto(spot.label_column, static_cast<int16_t>(row + spot.label_row));
      con_print("%s", APP_FONT_FIELDS[k].label);
    }
    for (std::size_t k = 0; k < APP_FONT_FIELD_COUNT; ++k) {
      const AppSpot& spot = APP_FONT_SPOTS[k];
      const RecordField& field = APP_FONT_FIELDS[k];
      app_register_input(spot.input_column, static_cast<int16_t>(row + spot.input_row), field,
                         app_font_offset(i) + field.offset);
    }
  }
  const AppSpot& spot = APP_STANDARD_FONT_SPOT;
  app_register_label(spot.label_column, spot.label_row, APP_STANDARD_FONT_FIELD.label);
  app_register_input(spot.input_column, spot.input_row, APP_STANDARD_FONT_FIELD,
                     APP_STANDARD_FONT_FIELD.offset);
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
