// The weighing of cursor moves by their lengths, for the writer (term_output): the moves a
// terminal offers along a row and to another row, each left out where it cannot beat the best
// one so far. Lengths come from term_movetext and term_caps; no text is built here.
//
// A cursor move is weighed by its length alone, and only the chosen one's text is built: a
// start that reaches the row (or the cell), then a way along the row. Longer than MOVE_ROOM
// bytes, or with a part the terminal lacks, a move is unusable (length -1).
#pragma once

#include <cstdint>

#include "term/term_movetext.h"

namespace term_moves {

constexpr int MOVE_ROOM = 63;
constexpr int LEAST_NONE = MOVE_ROOM + 1;  // the least length of a move the terminal lacks

// How a move reaches the target's row, or the target itself.
enum class Start : uint8_t {
  Address,    // cup: the cell
  RowColumn,  // vpa then hpa: the cell
  Home,       // the top-left cell
  Here,       // already on the row
  Rewrite,    // on the row, over the unchanged cells in between
  NextRow,    // cr then cud1: the next row's first column
  UpOne,      // cuu1
  Rows,       // cud or cuu by the rows in between
  Row,        // vpa: the row, same column
};
// How a move then goes along the row.
enum class Along : uint8_t {
  Stay,     // nothing more
  Cr,       // back to the first column
  Steps,    // cuf1 or cub1, a few times
  Count,    // cuf or cub by the columns in between
  Column,   // hpa: straight to the column
  CrRight,  // cr, then cuf to the column
};
struct Move {
  Start start = Start::Here;
  Along along = Along::Stay;
  int length = -1;
};

// The lengths of the moves without parameters, -1 where the terminal lacks them; and the least
// lengths the moves with parameters can have, for any parameters (LEAST_NONE where the
// terminal lacks them), so that a move that cannot beat the best one so far is not weighed.
struct MoveCaps {
  int cr = -1, cud1 = -1, cuf1 = -1, cub1 = -1, cuu1 = -1, home = -1;
  int least_cuf = 0, least_cub = 0, least_cud = 0, least_cuu = 0, least_hpa = 0, least_vpa = 0,
      least_cup = 0;
  int least_right = 0;  // the least length of any move to a cell to the right on the same row
};

// The move lengths of the loaded entry (after term_caps_load and term_movetext_init).
MoveCaps caps_of_entry();

// The sum of two lengths, -1 when either is missing or it is over MOVE_ROOM.
inline int plus(int a, int b) {
  return a < 0 || b < 0 || a + b > MOVE_ROOM ? -1 : a + b;
}

// Keeps a candidate that is usable and shorter than best (any usable one beats an unusable).
inline void consider(Move& best, Start start, Along along, int length) {
  if (length >= 0 && (best.length < 0 || length < best.length)) best = Move{start, along, length};
}

// True when a move of at least least bytes cannot beat a best one of best bytes (-1: none yet).
inline bool hopeless(int least, int best) {
  return best >= 0 && least >= best;
}

// True when a move of at least least bytes is longer than a best one of best bytes (-1: none).
inline bool longer(int least, int best) {
  return best >= 0 && least > best;
}

// The cheapest way along a row from column from to column to, after a start of start_length
// bytes (-1: unusable), of the given lengths; the row's cells are not rewritten here (the
// caller weighs that). A way that cannot come to less than bound bytes (-1: no bound) is
// not weighed: the caller has a move as short already.
Move along_row(const MoveCaps& caps, Start start, int start_length, int from, int to,
               TermRowLengths& lengths, int bound);

// Weighs the moves from the pen's cell (pen_col, pen_row) to a cell on another row into best:
// to the next row's first column, or up or down the column, or straight to the row; then along
// it (the lengths from the pen's column in along). Each one that cannot beat best is left out.
void to_row(const MoveCaps& caps, int pen_col, int pen_row, Move& best, int col, int row,
            TermRowLengths& along);

}  // namespace term_moves
