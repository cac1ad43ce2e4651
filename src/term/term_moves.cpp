// The weighing of cursor moves by their lengths. See term_moves.h.
#include "term/term_moves.h"

#include <cstring>

#include "term/term_caps.h"

namespace term_moves {

namespace {

// The length of a capability without parameters, -1 when the terminal lacks it.
int cap_length(TermCap c) {
  const char* text = term_caps_string(c);
  return text != nullptr ? static_cast<int>(std::strlen(text)) : -1;
}

// The least length of a capability's text with parameters; LEAST_NONE where the terminal
// lacks it (a move with it is unusable anyway).
int least_length(TermCap c) {
  const int least = term_movetext_least_length(c);
  return least >= 0 ? least : LEAST_NONE;
}

// The least length any move to a cell to the right on the pen's row can have: a step, a count,
// the column, cr and a count, the address, the row and the column (home goes left).
int least_right_move(const MoveCaps& caps) {
  int least = LEAST_NONE;
  const auto lower = [&least](int length) {
    if (length >= 0 && length < least) least = length;
  };
  lower(caps.cuf1);
  lower(caps.least_cuf);
  lower(caps.least_hpa);
  if (caps.cr >= 0) lower(caps.cr + caps.least_cuf);
  lower(caps.least_cup);
  lower(caps.least_vpa + caps.least_hpa);
  return least;
}

}  // namespace

// The move lengths of the loaded entry.
MoveCaps caps_of_entry() {
  MoveCaps caps{cap_length(TermCap::Cr),   cap_length(TermCap::Cud1), cap_length(TermCap::Cuf1),
                cap_length(TermCap::Cub1), cap_length(TermCap::Cuu1), cap_length(TermCap::Home)};
  caps.least_cuf = least_length(TermCap::Cuf);
  caps.least_cub = least_length(TermCap::Cub);
  caps.least_cud = least_length(TermCap::Cud);
  caps.least_cuu = least_length(TermCap::Cuu);
  caps.least_hpa = least_length(TermCap::Hpa);
  caps.least_vpa = least_length(TermCap::Vpa);
  caps.least_cup = least_length(TermCap::Cup);
  caps.least_right = least_right_move(caps);
  return caps;
}

// The cheapest way along a row.
Move along_row(const MoveCaps& caps, Start start, int start_length, int from, int to,
               TermRowLengths& lengths, int bound) {
  Move best{start, Along::Stay, -1};
  if (from == to || start_length < 0) {
    best.length = start_length;
    return best;
  }
  const bool right = to > from;
  const int n = right ? to - from : from - to;
  // True when a way of at least least bytes after the start cannot beat the best or the bound.
  const auto beaten = [&](int least) {
    const int limit = best.length >= 0 && (bound < 0 || best.length < bound) ? best.length : bound;
    return hopeless(start_length + least, limit);
  };
  if (to == 0) consider(best, start, Along::Cr, plus(start_length, caps.cr));
  if (n <= 4) {
    const int step = right ? caps.cuf1 : caps.cub1;
    consider(best, start, Along::Steps, step < 0 ? -1 : plus(start_length, n * step));
  }
  if (!beaten(right ? caps.least_cuf : caps.least_cub)) {
    consider(best, start, Along::Count, plus(start_length, lengths.count()));
  }
  if (!beaten(caps.least_hpa))
    consider(best, start, Along::Column, plus(start_length, lengths.column()));
  if (to > 0 && caps.cr >= 0 && !beaten(caps.cr + caps.least_cuf)) {
    consider(best, start, Along::CrRight, plus(start_length, plus(caps.cr, lengths.from_first())));
  }
  return best;
}

// The moves to another row from the pen's cell.
void to_row(const MoveCaps& caps, int pen_col, int pen_row, Move& best, int col, int row,
            TermRowLengths& along) {
  const auto take = [&best](const Move& m) { consider(best, m.start, m.along, m.length); };
  // The next row's first column (cud1 only after cr: it may be a newline).
  if (row == pen_row + 1) {
    TermRowLengths from_first(0, col);  // along the row from its first column
    take(
        along_row(caps, Start::NextRow, plus(caps.cr, caps.cud1), 0, col, from_first, best.length));
  }
  if (row == pen_row - 1 && term_caps_has(TermCap::Cuu1)) {
    take(along_row(caps, Start::UpOne, caps.cuu1, pen_col, col, along, best.length));
  } else if (!hopeless(row > pen_row ? caps.least_cud : caps.least_cuu, best.length)) {
    const TermCap c = row > pen_row ? TermCap::Cud : TermCap::Cuu;
    const int rows = row > pen_row ? row - pen_row : pen_row - row;
    take(along_row(caps, Start::Rows, plus(0, term_movetext_length(c, rows)), pen_col, col, along,
                   best.length));
  }
  if (!hopeless(caps.least_vpa, best.length)) {
    take(along_row(caps, Start::Row, plus(0, term_movetext_length(TermCap::Vpa, row)), pen_col, col,
                   along, best.length));
  }
}

}  // namespace term_moves
