// Scans of rows of cells, eight at a time. See term_cells.h.
#include "term/term_cells.h"

#include <cstring>
#include <initializer_list>

namespace {

// Eight cells as a vector (a comparison gives each lane all ones for true).
using Cells8 = uint16_t __attribute__((vector_size(16)));

// The attribute most of the rows' first and last blanks have, by a vote; -1 for no blank.
int voted_attribute(const TermCellRows& rows, const TermBlankBytes& blanks) {
  int candidate = -1;
  int votes = 0;
  for (int row = 0; row < rows.rows; ++row) {
    const uint16_t* cells = rows.cells + row * rows.stride;
    for (const uint16_t cell : {cells[0], cells[rows.columns - 1]}) {
      if (!blanks.blank[cell & 0xFF]) continue;
      if (votes == 0) candidate = cell >> 8;
      votes += candidate == cell >> 8 ? 1 : -1;
    }
  }
  return candidate;
}

}  // namespace

// The attribute of more than half of the blanks, counted against the one the rows' ends vote for.
int term_cells_majority_blank(const TermCellRows& rows, const TermBlankBytes& blanks, int& most) {
  if (blanks.count == 0 || blanks.count > 2 || rows.columns <= 0) return -1;
  const int candidate = voted_attribute(rows, blanks);
  if (candidate < 0) return -1;
  const uint16_t b0 = blanks.first[0];
  const uint16_t b1 = blanks.first[blanks.count - 1];
  const auto a = static_cast<uint16_t>(candidate);
  Cells8 total8 = {};
  Cells8 of8 = {};
  int total = 0;
  int of = 0;
  for (int row = 0; row < rows.rows; ++row) {
    const uint16_t* cells = rows.cells + row * rows.stride;
    int col = 0;
    for (; col + 8 <= rows.columns; col += 8) {
      Cells8 v;
      std::memcpy(&v, cells + col, sizeof v);
      const Cells8 low = v & 0xFF;
      const auto blank = reinterpret_cast<Cells8>((low == b0) | (low == b1));
      total8 -= blank;  // a true lane is all ones: minus one
      of8 -= blank & reinterpret_cast<Cells8>((v >> 8) == a);
    }
    for (; col < rows.columns; ++col) {
      const bool blank = blanks.blank[cells[col] & 0xFF];
      total += blank;
      of += blank && cells[col] >> 8 == a;
    }
  }
  for (int lane = 0; lane < 8; ++lane) {
    total += total8[lane];
    of += of8[lane];
  }
  if (2 * of <= total) return -1;
  most = of;
  return candidate;
}

// The run of cells alike, eight at a time, then one by one.
int term_cells_skip_alike(const uint16_t* cells, const uint16_t* shown, int col, int end,
                          uint16_t word, uint16_t shown_word) {
  for (; col + 8 <= end; col += 8) {
    Cells8 want;
    Cells8 have;
    std::memcpy(&want, cells + col, sizeof want);
    std::memcpy(&have, shown + col, sizeof have);
    const auto alike = reinterpret_cast<Cells8>((want == word) & (have == shown_word));
    uint64_t lanes[2];
    std::memcpy(lanes, &alike, sizeof lanes);
    if ((lanes[0] & lanes[1]) != ~0ULL) break;
  }
  while (col < end && shown[col] == shown_word && cells[col] == word) ++col;
  return col;
}
