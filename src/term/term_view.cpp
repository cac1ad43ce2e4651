// The rows a terminal shows of the screen. See term_view.h.
#include "term/term_view.h"

#include "term/term_output.h"

// The screen row to show on the terminal's top row.
int term_output_view_first_row(const uint16_t* cells, int columns, int rows, int cursor_row,
                               int shown_rows) {
  if (rows <= shown_rows || shown_rows <= 0) return 0;
  int lowest = -1;
  for (int row = rows - 1; row >= 0 && lowest < 0; --row) {
    for (int col = 0; col < columns; ++col) {
      const uint8_t ch = static_cast<uint8_t>(cells[row * columns + col]);
      if (ch != 0x20 && ch != 0x00 && ch != 0xFF) {
        lowest = row;
        break;
      }
    }
  }
  int first = lowest - shown_rows + 1;
  if (first < 0) first = 0;
  if (cursor_row >= 0 && cursor_row < rows) {
    if (cursor_row < first) first = cursor_row;
    if (cursor_row >= first + shown_rows) first = cursor_row - shown_rows + 1;
  }
  if (first > rows - shown_rows) first = rows - shown_rows;
  return first;
}

// The terminal row below the last shown row with anything but blanks.
int term_output_rows_used(const TermFrame& frame) {
  int rows = frame.shown_rows < frame.rows - frame.first_row ? frame.shown_rows
                                                             : frame.rows - frame.first_row;
  for (int row = rows - 1; row >= 0; --row) {
    for (int col = 0; col < frame.columns; ++col) {
      const uint8_t ch =
          static_cast<uint8_t>(frame.cells[(frame.first_row + row) * frame.columns + col]);
      if (ch != 0x20 && ch != 0x00 && ch != 0xFF) return row + 1;
    }
  }
  return 0;
}
