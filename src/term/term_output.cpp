// The writer: the pen, the shadow, and the choice of moves, renditions and erases that turns a
// frame into the fewest bytes. See term_output.h for the model.
#include "term/term_output.h"

#include <cstring>
#include <string_view>

#include "term/term_caps.h"
#include "term/term_cells.h"
#include "term/term_draw.h"
#include "term/term_finish.h"
#include "term/term_limits.h"
#include "term/term_look.h"
#include "term/term_moves.h"
#include "term/term_movetext.h"

namespace {

using namespace term_moves;  // the moves' kinds and lengths

// The shadow's word for a cell the terminal shows as a blank in the rendition of the last
// clear, as the clear left it. (A cell of this very word is at worst sent again.)
constexpr uint16_t CLEARED = 0xFFFF;
constexpr uint32_t NO_WORD = 0x10000;  // no cell's word

// What the terminal shows now of our own output: rendition, cursor position, visibility.
struct Pen {
  bool look_known = false;  // false: the rendition is unknown
  TermStyle look;           // the rendition in force (colour false: the terminal's own)
  int col = -1;             // the cursor's 0-based terminal position; -1 when unknown
  int row = -1;
  int visible = -1;    // cursor visibility: 1 shown, 0 hidden, -1 unknown
  int attribute = -1;  // an attribute known to draw in the rendition in force, or -1
};

// The cells the terminal shows, in terminal coordinates. Its own record, which the look
// rules' reset leaves but for valid: a present writes the cells before it reads them.
struct Shadow {
  bool valid = false;  // false: the terminal's contents are unknown
  int columns = 0;
  int rows = 0;
  uint16_t cells[TERM_MAX_ROWS][TERM_MAX_COLUMNS] = {};
};

Shadow shadow;

// The part of a frame the terminal shows.
struct View {
  const TermFrame* frame = nullptr;
  int columns = 0;  // shown columns and rows
  int rows = 0;
};

// The module's state: the character set, the pen, what the last clear left, and the present being
// built.
struct OutputState {
  TermCharset charset;
  bool started = false;  // keypad and paste modes were set by start
  bool redraw = true;    // clear the terminal and send every cell at the next present
  MoveCaps move_caps;
  // By attribute, for a cell the last clear left: -1 unknown, 0 looks otherwise, 1 looks as the
  // clear and shows every byte as a blank (invisible), 2 looks as the clear (then the byte counts).
  int8_t cleared_alike[256] = {};
  bool blank_byte[256] = {};        // by byte: its glyph is a single blank
  uint8_t blank_bytes[2] = {};      // the first two such bytes
  int blank_byte_count = 0;         // how many bytes there are
  uint32_t cleared_same = NO_WORD;  // a word a cleared cell shows as it is, once one is met
  int look_attribute = -1;          // the attribute of the last look asked for, or -1
  const TermStyle* look = nullptr;  // its look
  Pen pen;
  View view;
  TermStyle cleared;    // the rendition the last clear filled the terminal with
  bool all = false;     // this present sends every cell
  int erased_row = -1;  // cells of this row before erased_end are erased already
  int erased_end = -1;
  std::string* out = nullptr;
};
OutputState state;

// ---- Small helpers ----

// A capability's text, or nullptr.
const char* cap(TermCap c) {
  return term_caps_string(c);
}

// Appends a text; nothing for null.
void put(const char* text) {
  if (text != nullptr) state.out->append(text);
}

// The cell of the frame shown at a terminal position.
uint16_t frame_cell(int col, int row) {
  const TermFrame& f = *state.view.frame;
  return f.cells[(f.first_row + row) * f.columns + col];
}

// The look a cell is drawn in; the last one is kept, as runs of cells share an attribute.
[[gnu::always_inline]] inline const TermStyle& look_of(uint16_t cell) {
  const int attribute = cell >> 8;
  if (attribute != state.look_attribute) {
    state.look = &term_look_of(static_cast<uint8_t>(attribute));
    state.look_attribute = attribute;
  }
  return *state.look;
}

// True when two renditions draw alike (the blank of an invisible cell aside).
bool same_look(const TermStyle& a, const TermStyle& b) {
  return a.colour == b.colour && (!a.colour || (a.fg == b.fg && a.bg == b.bg)) &&
         a.bold == b.bold && a.blink == b.blink && a.underline == b.underline &&
         a.reverse == b.reverse && a.standout == b.standout;
}

// The glyph bytes a cell shows in a look.
std::string_view glyph_of(uint16_t cell, const TermStyle& look) {
  const uint8_t byte = look.invisible ? 0x20 : static_cast<uint8_t>(cell);
  return {state.charset.glyph[byte], state.charset.glyph_length[byte]};
}

// True when a cell in a look shows as a blank.
bool shows_blank(uint16_t cell, const TermStyle& look) {
  return state.blank_byte[look.invisible ? 0x20 : static_cast<uint8_t>(cell)];
}

// True when a look is the terminal's own rendition.
bool plain_look(const TermStyle& look) {
  return !look.colour && !look.bold && !look.blink && !look.underline && !look.reverse &&
         !look.standout;
}

// True when a cell the shadow holds as old shows what cell needs.
inline bool cell_same(uint16_t old, uint16_t cell) {
  if (old != CLEARED) return old == cell;
  // A cleared cell: whether its attribute looks as the clear's is worked out once per clear.
  int8_t& alike = state.cleared_alike[cell >> 8];
  if (alike < 0) {
    const TermStyle& look = look_of(cell);
    alike = !same_look(look, state.cleared) ? 0 : (look.invisible ? 1 : 2);
  }
  return alike != 0 && state.blank_byte[alike == 1 ? 0x20 : static_cast<uint8_t>(cell)];
}

// True when the terminal already shows what this cell needs (compared by the shadow).
bool cell_unchanged(int col, int row, uint16_t cell) {
  return !state.all && cell_same(shadow.cells[row][col], cell);
}

// True when a row of the frame is the shadow's row cell for cell, with no cell that could be
// read as the shadow's word for a cleared cell: then none of its cells changed.
bool row_unchanged(const uint16_t* cells, int row, int columns) {
  if (std::memcmp(cells, shadow.cells[row], sizeof(uint16_t) * static_cast<std::size_t>(columns)) !=
      0) {
    return false;
  }
  for (int col = 0; col < columns; ++col) {
    if (cells[col] == CLEARED) return false;
  }
  return true;
}

// ---- Moves (weighed by term_moves) ----

// The glyph a shadow cell shows.
std::string_view shadow_glyph(uint16_t cell) {
  return cell == CLEARED ? std::string_view(" ") : glyph_of(cell, look_of(cell));
}

// The length of rewriting the unchanged cells between the pen and a column to its right on
// the pen's row, where they all draw in the pen's rendition and come to less than limit
// bytes; -1 otherwise.
int rewrite_length(int col, int limit) {
  const Pen& pen = state.pen;
  if (!pen.look_known || col <= pen.col || col - pen.col > 8) return -1;
  int length = 0;
  int cleared_alike = -1;  // whether cleared cells draw in the pen's rendition, once asked
  for (int c = pen.col; c < col; ++c) {
    const uint16_t cell = shadow.cells[pen.row][c];
    if (length >= limit) return -1;
    if (cell == CLEARED) {  // a blank of one byte in the clear's rendition
      if (cleared_alike < 0) cleared_alike = same_look(state.cleared, pen.look) ? 1 : 0;
      if (cleared_alike == 0) return -1;
      ++length;
      continue;
    }
    if (!same_look(look_of(cell), pen.look)) return -1;
    length = plus(length, static_cast<int>(shadow_glyph(cell).size()));
    if (length < 0) return -1;
  }
  return length;
}

// The shortest of the moves the terminal offers from the pen to a cell (length -1: none). The
// moves from the pen's cell are weighed first, then those from anywhere, each only where it
// can come to as few bytes; of equal ones, the move to the cell from anywhere (cup, then vpa
// and hpa, then home) is taken.
Move best_move(int col, int row) {
  const Pen& pen = state.pen;
  const MoveCaps& caps = state.move_caps;
  const bool known = pen.col >= 0 && pen.row >= 0;
  // A rewrite shorter than any move to the right can be (as between words) needs no weighing.
  if (known && row == pen.row && col > pen.col && col - pen.col < caps.least_right) {
    const int rewrite = rewrite_length(col, caps.least_right);
    if (rewrite >= 0 && rewrite < caps.least_right)
      return Move{Start::Rewrite, Along::Stay, rewrite};
  }
  TermRowLengths along(known ? pen.col : col, col);
  Move from_pen;
  if (known && row == pen.row) {
    from_pen = along_row(state.move_caps, Start::Here, 0, pen.col, col, along, -1);
    const int limit = from_pen.length >= 0 ? from_pen.length : MOVE_ROOM + 1;
    consider(from_pen, Start::Rewrite, Along::Stay, rewrite_length(col, limit));
  } else if (known) {
    to_row(state.move_caps, pen.col, pen.row, from_pen, col, row, along);
  }
  // These win a tie, so only one longer than the move from the pen is left out.
  Move best;
  if (!longer(caps.least_cup, from_pen.length)) {
    consider(best, Start::Address, Along::Stay,
             plus(0, term_movetext_length(TermCap::Cup, row, col)));
  }
  if (!longer(caps.least_vpa + caps.least_hpa, from_pen.length)) {
    consider(best, Start::RowColumn, Along::Stay,
             plus(term_movetext_length(TermCap::Vpa, row), along.column()));
  }
  if (col == 0 && row == 0) consider(best, Start::Home, Along::Stay, plus(0, caps.home));
  if (from_pen.length >= 0 && (best.length < 0 || from_pen.length < best.length)) best = from_pen;
  return best;
}

// Appends a capability's text with one or two parameters.
void put_movetext(TermCap c, int p1, int p2 = 0) {
  char text[MOVE_ROOM + 1];
  const int length = term_movetext_text(c, p1, p2, text, sizeof text);
  if (length > 0) state.out->append(text, static_cast<std::size_t>(length));
}

// Appends the text of a move's start to a cell; returns the column it leaves the cursor in.
int put_start(const Move& move, int col, int row) {
  const Pen& pen = state.pen;
  switch (move.start) {
    case Start::Address:
      put_movetext(TermCap::Cup, row, col);
      return col;
    case Start::RowColumn:
      put_movetext(TermCap::Vpa, row);
      put_movetext(TermCap::Hpa, col);
      return col;
    case Start::Home:
      put(cap(TermCap::Home));
      return col;
    case Start::Rewrite:
      for (int c = pen.col; c < col; ++c) {
        const uint16_t cell = shadow.cells[row][c];
        if (cell == CLEARED) {
          state.out->push_back(' ');
        } else {
          state.out->append(shadow_glyph(cell));
        }
      }
      return col;
    case Start::NextRow:
      put(cap(TermCap::Cr));
      put(cap(TermCap::Cud1));
      return 0;
    case Start::UpOne:
      put(cap(TermCap::Cuu1));
      return pen.col;
    case Start::Rows:
      put_movetext(row > pen.row ? TermCap::Cud : TermCap::Cuu,
                   row > pen.row ? row - pen.row : pen.row - row);
      return pen.col;
    case Start::Row:
      put_movetext(TermCap::Vpa, row);
      return pen.col;
    case Start::Here:
      break;
  }
  return pen.col;
}

// Appends the text of a way along the row from column from to column to.
void put_along(Along along, int from, int to) {
  const bool right = to > from;
  switch (along) {
    case Along::Cr:
      put(cap(TermCap::Cr));
      break;
    case Along::Steps:
      for (int i = right ? to - from : from - to; i > 0; --i) {
        put(cap(right ? TermCap::Cuf1 : TermCap::Cub1));
      }
      break;
    case Along::Count:
      put_movetext(right ? TermCap::Cuf : TermCap::Cub, right ? to - from : from - to);
      break;
    case Along::Column:
      put_movetext(TermCap::Hpa, to);
      break;
    case Along::CrRight:
      put(cap(TermCap::Cr));
      put_movetext(TermCap::Cuf, to);
      break;
    case Along::Stay:
      break;
  }
}

// Moves the cursor to a terminal cell by the shortest of the moves the terminal offers.
void move_pen(int col, int row) {
  Pen& pen = state.pen;
  if (pen.col == col && pen.row == row) return;
  const Move best = best_move(col, row);
  if (best.length < 0) {  // no way to get there: the terminal cannot address its cursor
    pen.col = -1;
    pen.row = -1;
    return;
  }
  put_along(best.along, put_start(best, col, row), col);
  pen.col = col;
  pen.row = row;
}

// ---- Renditions ----

// Changes the terminal's rendition to a look.
void set_look(const TermStyle& look) {
  Pen& pen = state.pen;
  term_look_change(pen.look_known ? &pen.look : nullptr, look, *state.out);
  pen.attribute = -1;
  pen.look = look;
  pen.look.invisible = false;
  pen.look_known = true;
}

// ---- Cells ----

// True when an erase fills cells as a blank of this look shows: the background only, so no
// underline or inverse, and a colour only where the terminal erases with it.
bool erasable(const TermStyle& look) {
  return !look.underline && !look.reverse && !look.standout &&
         (!look.colour || term_caps_flag(TermCap::Bce));
}

// The length of a horizontal move, large when there is none.
int move_length(int from, int to) {
  TermRowLengths lengths(from, to);
  const int length = along_row(state.move_caps, Start::Here, 0, from, to, lengths, -1).length;
  return length >= 0 ? length : 1000;
}

// What an erase of span cells from col costs beyond writing them as blanks: an erase leaves
// the cursor at col and blanks leave it after the span, so where a later cell of this row
// changes, the erase pays for the longer move to it.
int skip_cost(int col, int span, int row) {
  for (int next = col + span; next < state.view.columns; ++next) {
    if (cell_unchanged(next, row, frame_cell(next, row))) continue;
    return move_length(col, next) - (next == col + span ? 0 : move_length(col + span, next));
  }
  return 0;
}

// Where a run of blanks of one look starts at a cell, erases it in place when that is shorter
// than writing its changed cells; the cursor stays. True when it erased.
bool erase_blanks(int col, int row, const TermStyle& look) {
  if (!erasable(look)) return false;
  const TermFrame& frame = *state.view.frame;
  int end = col + 1;
  int last_changed = col;
  while (end < state.view.columns) {
    const uint16_t cell = frame_cell(end, row);
    const TermStyle next = look_of(cell);
    if (!shows_blank(cell, next) || !same_look(next, look)) break;
    if (!cell_unchanged(end, row, cell)) last_changed = end;
    ++end;
  }
  const int span = last_changed - col + 1;  // at least a byte each to write them
  const char* el = cap(TermCap::El);
  if (end == frame.terminal_columns && el != nullptr && static_cast<int>(std::strlen(el)) < span) {
    put(el);
    state.erased_row = row;
    state.erased_end = end;
    return true;
  }
  const int ech_length = term_movetext_length(TermCap::Ech, span);
  char ech[MOVE_ROOM + 1];
  if (ech_length >= 0 && ech_length + skip_cost(col, span, row) < span &&
      term_movetext_text(TermCap::Ech, span, 0, ech, sizeof ech) == ech_length) {
    state.out->append(ech, static_cast<std::size_t>(ech_length));
    state.erased_row = row;
    state.erased_end = col + span;
    return true;
  }
  return false;
}

// Writes one changed cell at its place in its rendition and glyph.
void send_cell(int col, int row, uint16_t cell) {
  if (row == state.erased_row && col < state.erased_end) return;  // blanked by an erase
  const TermFrame& frame = *state.view.frame;
  const bool last_column = col == frame.terminal_columns - 1;
  // Without the delayed wrap, the bottom-right cell would scroll the screen: it stays as is.
  if (last_column && row == frame.terminal_rows - 1 && term_caps_flag(TermCap::Am) &&
      !term_caps_flag(TermCap::Xenl)) {
    return;
  }
  if (state.pen.col != col || state.pen.row != row) move_pen(col, row);
  const TermStyle& look = look_of(cell);
  // A run of cells of one attribute: its look is weighed against the pen's once.
  if ((cell >> 8) != state.pen.attribute) {
    if (!state.pen.look_known || !same_look(look, state.pen.look)) set_look(look);
    state.pen.attribute = cell >> 8;
  }
  if (shows_blank(cell, look) && erase_blanks(col, row, look)) return;
  const std::string_view glyph = glyph_of(cell, look);
  if (glyph.size() == 1) {
    state.out->push_back(glyph[0]);
  } else {
    state.out->append(glyph);
  }
  if (last_column) {
    state.pen.col = -1;  // at the margin terminals differ on where the cursor is
    state.pen.row = -1;
  } else {
    ++state.pen.col;
  }
}

// A run of cells of the pen's attribute on one row, sent as their glyphs: see send_run.
struct Run {
  const uint16_t* cells;  // the frame's row
  uint16_t* shown;        // the shadow's row
  int attribute;
  int end;       // the column it stops at, short of the last one
  int gap_room;  // the most cleared cells rewritten in between, 0 for none

  // True when the cell at col needs its glyph and no more: changed, of the attribute, no blank.
  bool takes(int col) const {
    const uint16_t cell = cells[col];
    return cell >> 8 == attribute && !state.blank_byte[static_cast<uint8_t>(cell)] &&
           (state.all || shown[col] == CLEARED || shown[col] != cell);
  }
  // The number of cells from col that the clear left as the frame wants them, when as few as
  // gap_room and followed by a cell the run takes; else 0.
  int gap(int col) const {
    int next = col;
    while (next < end && next - col < gap_room && shown[next] == CLEARED &&
           cell_same(CLEARED, cells[next])) {
      ++next;
    }
    return next > col && next < end && takes(next) ? next - col : 0;
  }
};

// The most cleared cells between two cells of a run that the general moves would rewrite, as
// blanks in the pen's rendition: fewer than any move to the right costs, at most eight.
int run_gap_room() {
  const Pen& pen = state.pen;
  if (state.all || !pen.look_known || !same_look(state.cleared, pen.look)) return 0;
  const int room = state.move_caps.least_right - 1;
  return room < 8 ? room : 8;
}

// After a cell sent in place, sends the cells from col on that need what it needed and no more:
// changed, of its attribute, with a glyph that is no blank (so never erased), short of the last
// column; a few cleared cells in between are rewritten as blanks, as the moves would choose.
// Their bytes go out in one piece; returns the column after them.
int send_run(const uint16_t* cells, int row, int col) {
  Pen& pen = state.pen;
  if (col == 0 || pen.col != col || pen.row != row || pen.attribute != cells[col - 1] >> 8 ||
      look_of(cells[col - 1]).invisible) {
    return col;
  }
  const int last = state.view.frame->terminal_columns - 1;
  const Run run{cells, shadow.cells[row], pen.attribute,
                state.view.columns < last ? state.view.columns : last, run_gap_room()};
  char text[TERM_MAX_COLUMNS * 4 + 8];
  std::size_t length = 0;
  for (; col < run.end; ++col) {
    if (!run.takes(col)) {
      const int gap = run.gap(col);
      if (gap == 0) break;
      std::memcpy(text + length, "        ", 8);  // a gap is at most eight cells
      length += static_cast<std::size_t>(gap);
      col += gap;
      state.cleared_same = cells[col - 1];  // as the cells are met one by one
    }
    const uint8_t byte = static_cast<uint8_t>(cells[col]);
    std::memcpy(text + length, state.charset.glyph[byte], 4);  // a glyph is at most 4 bytes
    length += state.charset.glyph_length[byte];
    run.shown[col] = cells[col];
  }
  state.out->append(text, length);
  pen.col = col;
  return col;
}

// Sends every shown cell that differs from the shadow, in reading order, and records them.
void send_cells() {
  const View& view = state.view;
  state.all = !shadow.valid || shadow.columns != view.columns || shadow.rows != view.rows;
  state.erased_row = -1;
  const TermFrame& frame = *view.frame;
  for (int row = 0; row < view.rows; ++row) {
    const uint16_t* cells = frame.cells + (frame.first_row + row) * frame.columns;
    const uint16_t* shown = shadow.cells[row];
    if (!state.all && row_unchanged(cells, row, view.columns)) continue;
    for (int col = 0; col < view.columns; ++col) {
      if (!state.all) {
        if (state.cleared_same != NO_WORD) {  // blanks like the last one
          col = term_cells_skip_alike(cells, shown, col, view.columns,
                                      static_cast<uint16_t>(state.cleared_same), CLEARED);
        }
        if (col == view.columns) break;
      }
      const uint16_t cell = cells[col];
      if (!state.all) {
        const uint16_t old = shown[col];
        if (cell_same(old, cell)) {
          if (old == CLEARED) state.cleared_same = cell;
          continue;
        }
      }
      send_cell(col, row, cell);
      shadow.cells[row][col] = cell;
      col = send_run(cells, row, col + 1) - 1;
    }
  }
  shadow.valid = true;
  shadow.columns = view.columns;
  shadow.rows = view.rows;
  state.all = false;
}

// ---- Presents ----

// Takes the shown part of a frame.
void take_view(const TermFrame& frame, std::string& out) {
  state.out = &out;
  state.view.frame = &frame;
  int columns = frame.columns < frame.terminal_columns ? frame.columns : frame.terminal_columns;
  int rows = frame.shown_rows < frame.terminal_rows ? frame.shown_rows : frame.terminal_rows;
  if (rows > frame.rows - frame.first_row) rows = frame.rows - frame.first_row;
  state.view.columns = columns < TERM_MAX_COLUMNS ? (columns > 0 ? columns : 0) : TERM_MAX_COLUMNS;
  state.view.rows = rows < TERM_MAX_ROWS ? (rows > 0 ? rows : 0) : TERM_MAX_ROWS;
}

// Where one attribute has more than half of the blank glyphs of the shown cells (and no look is
// invisible), that attribute, with its count in most; else -1.
int majority_blank_attribute(int& most) {
  if (term_look_mono()) return -1;
  const TermFrame& frame = *state.view.frame;
  const TermCellRows rows{frame.cells + frame.first_row * frame.columns, frame.columns,
                          state.view.columns, state.view.rows};
  TermBlankBytes blanks;
  blanks.blank = state.blank_byte;
  blanks.first[0] = state.blank_bytes[0];
  blanks.first[1] = state.blank_bytes[1];
  blanks.count = state.blank_byte_count;
  return term_cells_majority_blank(rows, blanks, most);
}

// The look of the blanks most of the shown cells are, where a clear can fill the terminal
// with it and the frame covers the whole terminal; else the terminal's own rendition.
TermStyle clear_look() {
  TermStyle plain;
  plain.colour = false;
  const TermFrame& frame = *state.view.frame;
  if (state.view.columns != frame.terminal_columns || state.view.rows != frame.terminal_rows) {
    return plain;  // the cells around the frame keep the terminal's own colours
  }
  int most = 0;
  const int majority = majority_blank_attribute(most);
  if (majority >= 0) {
    const TermStyle look = look_of(static_cast<uint16_t>(majority << 8 | 0x20));
    return most > 0 && erasable(look) ? look : plain;
  }
  // Blank glyphs by attribute; and, where a look can be invisible (by the monochrome rules
  // only), cells by attribute, as an invisible look shows every cell as a blank.
  const bool mono = term_look_mono();
  int cells[256] = {};
  int blanks[256] = {};
  for (int row = 0; row < state.view.rows; ++row) {
    const uint16_t* row_cells = frame.cells + (frame.first_row + row) * frame.columns;
    for (int col = 0; col < state.view.columns; ++col) {
      if (state.blank_byte[row_cells[col] & 0xFF]) ++blanks[row_cells[col] >> 8];
    }
    if (!mono) continue;
    for (int col = 0; col < state.view.columns; ++col) ++cells[row_cells[col] >> 8];
  }
  int count[256] = {};
  int best = 0;
  for (int attr = 0; attr < 256; ++attr) {
    const bool invisible = cells[attr] > 0 && look_of(static_cast<uint16_t>(attr << 8)).invisible;
    count[attr] = invisible ? (state.blank_byte[0x20] ? cells[attr] : 0) : blanks[attr];
    if (count[attr] > count[best]) best = attr;
  }
  const TermStyle look = look_of(static_cast<uint16_t>(best << 8 | 0x20));
  return count[best] > 0 && erasable(look) ? look : plain;
}

// Clears the terminal, filling it with the look most blanks need where the terminal can; the
// shadow then holds cleared cells, or nothing where the terminal cannot clear. reset_sent: the
// plain rendition was just sent.
void clear_terminal(bool reset_sent = false) {
  shadow.valid = false;
  state.pen.col = -1;
  state.pen.row = -1;
  // The clear takes the current rendition's background on some terminals: plain first.
  if (!reset_sent) term_look_reset(*state.out);
  state.pen.look_known = cap(TermCap::Sgr0) != nullptr;
  state.pen.attribute = -1;
  state.pen.look = TermStyle{};
  state.pen.look.colour = false;
  if (cap(TermCap::Clear) == nullptr) return;
  state.cleared = clear_look();
  std::memset(state.cleared_alike, -1, sizeof state.cleared_alike);
  state.cleared_same = NO_WORD;
  if (!plain_look(state.cleared)) set_look(state.cleared);
  put(cap(TermCap::Clear));
  state.pen.col = 0;
  state.pen.row = 0;
  shadow.valid = true;
  shadow.columns = state.view.columns;
  shadow.rows = state.view.rows;
  for (int row = 0; row < shadow.rows; ++row) {
    for (int col = 0; col < shadow.columns; ++col) shadow.cells[row][col] = CLEARED;
  }
}

// True when the frame's cursor is to be seen: visible and on a shown row and column.
bool cursor_seen(const TermFrame& frame) {
  const int row = frame.cursor_row - frame.first_row;
  return frame.cursor_visible && frame.cursor_col >= 0 && row >= 0 &&
         frame.cursor_col < state.view.columns && row < state.view.rows;
}

// Puts the cursor in place and shows it when it is to be seen. A hidden cursor stays where
// the drawing left it where the terminal can hide it, else it is parked on the bottom-right
// shown cell.
void place_cursor(const TermFrame& frame) {
  if (cursor_seen(frame)) {
    move_pen(frame.cursor_col, frame.cursor_row - frame.first_row);
    if (state.pen.visible != 1) {
      put(cap(TermCap::Cnorm));
      state.pen.visible = 1;
    }
  } else if (!term_caps_has(TermCap::Civis) && state.view.columns > 0 && state.view.rows > 0) {
    move_pen(state.view.columns - 1, state.view.rows - 1);
  }
}

// Forgets the pen, the view and what the terminal shows; the moves of the way out stay.
void reset_state() {
  state = OutputState{};
  shadow.valid = false;
}

}  // namespace

// Chooses the look rules and the character set.
void term_output_init(const TermCharset& charset, bool mono, bool colour) {
  // What the terminal is known to show and the modes start set stay true of it.
  const Pen pen = state.pen;
  const bool started = state.started;
  reset_state();
  state.pen = pen;
  state.started = started;
  state.charset = charset;
  for (int byte = 0; byte < 256; ++byte) {
    state.blank_byte[byte] = charset.glyph_length[byte] == 1 && charset.glyph[byte][0] == ' ';
    if (!state.blank_byte[byte]) continue;
    if (state.blank_byte_count < 2)
      state.blank_bytes[state.blank_byte_count] = static_cast<uint8_t>(byte);
    ++state.blank_byte_count;
  }
  term_movetext_init();
  state.move_caps = caps_of_entry();
  term_output_set_look(mono, colour);
}

// Changes the look rules; what depends on them is forgotten, the terminal's moves are kept.
void term_output_set_look(bool mono, bool colour) {
  state.redraw = true;
  state.pen.attribute = -1;  // attributes may draw otherwise now
  state.look_attribute = -1;
  state.look = nullptr;
  shadow.valid = false;
  term_look_init(mono, colour);
  term_finish_init(state.charset);
}

// The start of a session: the keypad numeric, the cursor-key mode the keys need, paste on.
void term_output_start(std::string& out) {
  out += term_finish_start_modes();
  state.started = true;
  state.pen = Pen{};
  state.redraw = true;
}

// Forgets what the terminal shows, the pen with it: the host may have written in between.
void term_output_invalidate() {
  state.redraw = true;
  state.pen = Pen{};
}

// Brings the terminal from the shadow to the frame.
void term_output_present(const TermFrame& frame, std::string& out) {
  take_view(frame, out);
  if (state.redraw) {
    state.redraw = false;
    clear_terminal();
  }
  // Hidden before the cells change, so that it is not seen wandering.
  if (!cursor_seen(frame) && state.pen.visible != 0 && term_caps_has(TermCap::Civis)) {
    put(cap(TermCap::Civis));
    state.pen.visible = 0;
  }
  send_cells();
  place_cursor(frame);
  if (frame.bell) put(cap(TermCap::Bel));
  state.out = nullptr;
}

// Prepares the cursor moves of the way out.
void term_output_prepare_finish() {
  term_finish_prepare_moves();
}

// The way out, the one final screen of every end.
std::size_t term_output_finish(const TermFrame& frame, int below_row, char* out, std::size_t room) {
  return term_finish_build(frame, below_row, out, room);
}

// Forgets everything.
void term_output_module_reset() {
  reset_state();
  shadow = Shadow{};
  term_look_module_reset();
  term_finish_module_reset();
  term_movetext_module_reset();
}
