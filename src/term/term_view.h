// The rows of the emulated screen a terminal shows: which screen row goes on its top row when it
// is shorter than the screen, and how many of its rows the frame fills with anything but blanks
// (where the shell prompt goes after the way out). Pure functions of the cells, for the host,
// the signals' final screen and the writer's callers.
#pragma once

#include <cstdint>

struct TermFrame;

// For a terminal of shown_rows rows showing a screen of rows rows whose cells are given:
// the screen row to show on the top row, so that the cursor row and the lowest row with
// anything but blanks are both in sight (the cursor wins when they cannot be); 0 when the
// screen fits.
int term_output_view_first_row(const uint16_t* cells, int columns, int rows, int cursor_row,
                               int shown_rows);

// The terminal row below the last row of the frame that shows anything but blanks (0 when
// all are blank), in terminal coordinates: where the shell prompt goes after finish.
int term_output_rows_used(const TermFrame& frame);
