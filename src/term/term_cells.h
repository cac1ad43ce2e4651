// Scans of rows of the emulated screen's cells for the writer (term_output), eight cells at a
// time where they can be: the attribute most blanks have, and the run of cells a row shares
// with what the terminal shows.
#pragma once

#include <cstdint>

// The rows of cells to scan: row r starts at cells + r * stride.
struct TermCellRows {
  const uint16_t* cells = nullptr;
  int stride = 0;
  int columns = 0;
  int rows = 0;
};

// The bytes whose glyph is a single blank: blank[byte], and the first two of them in order.
struct TermBlankBytes {
  const bool* blank = nullptr;  // 256 entries
  uint8_t first[2] = {};
  int count = 0;  // how many bytes are blanks
};

// Where one attribute has more than half of the blank glyphs of the rows, that attribute, with
// its count in most; else -1 (also where more than two bytes are blanks).
int term_cells_majority_blank(const TermCellRows& rows, const TermBlankBytes& blanks, int& most);

// The first column from col on (end at most) where a cell is not word or the shown cell there
// is not shown_word.
int term_cells_skip_alike(const uint16_t* cells, const uint16_t* shown, int col, int end,
                          uint16_t word, uint16_t shown_word);
