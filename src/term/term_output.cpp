// The writer: the pen, the shadow, and the rules that turn a frame into the fewest bytes.
// See term_output.h for the model.
#include "term/term_output.h"

#include <cstring>
#include <string_view>

#include "term/term_caps.h"
#include "term/term_draw.h"
#include "term/term_limits.h"

namespace {

// The shadow's word for a cell the terminal shows as a blank in the rendition of the last
// clear, as the clear left it. (A cell of this very word is at worst sent again.)
constexpr uint16_t CLEARED = 0xFFFF;

// What the terminal shows now of our own output: rendition, cursor position, visibility.
struct Pen {
  bool look_known = false;  // false: the rendition is unknown
  TermStyle look;           // the rendition in force (colour false: the terminal's own)
  int col = -1;             // the cursor's 0-based terminal position; -1 when unknown
  int row = -1;
  int visible = -1;  // cursor visibility: 1 shown, 0 hidden, -1 unknown
};

// The cells the terminal shows, in terminal coordinates.
struct Shadow {
  bool valid = false;  // false: the terminal's contents are unknown
  int columns = 0;
  int rows = 0;
  uint16_t cells[TERM_MAX_ROWS][TERM_MAX_COLUMNS] = {};
};

// The part of a frame the terminal shows.
struct View {
  const TermFrame* frame = nullptr;
  int columns = 0;  // shown columns and rows
  int rows = 0;
};

// A cursor move or erase formatted once and kept for the terminal's session: the writer weighs
// several candidates for every move, and formatting each through terminfo would cost more
// than the rest of the choice.
struct KeptText {
  uint8_t kind = 0;  // NOT_YET, KEPT, ABSENT (the capability is missing) or LONG (not kept)
  uint8_t length = 0;
  char text[14] = {};
};
enum : uint8_t { NOT_YET = 0, KEPT, ABSENT, LONG };
// The same for a cursor move by count or position, short enough for eight bytes a record.
struct KeptMove {
  uint8_t kind = 0;
  uint8_t length = 0;
  char text[6] = {};
};

// The capabilities with one count or position that the writer formats.
constexpr TermCap KEPT_CAPS[] = {TermCap::Cuf, TermCap::Cub, TermCap::Cud, TermCap::Cuu,
                                 TermCap::Hpa, TermCap::Vpa, TermCap::Ech};
constexpr int KEPT_CAP_COUNT = sizeof KEPT_CAPS / sizeof KEPT_CAPS[0];
// Texts terminfo formatted, in a small table by capability and parameters; one that shares a
// slot with another replaces it.
constexpr int KEPT_SLOTS = 128;

// A capability whose text is its numbers in decimal between fixed texts (as on every ANSI
// terminal: ESC [ row ; col H), found from a few formatted samples; such a text is then put
// together without terminfo. Others (characters for numbers, padding, arithmetic) are
// formatted by terminfo and kept.
struct NumberForm {
  uint8_t kind = 0;       // NOT_YET, FORM or NONE (formatted by terminfo)
  bool swapped = false;   // the second parameter comes first
  int offset[2] = {};     // added to each parameter (%i: one)
  char part[3][16] = {};  // before the first number, between the two, after the last
};
enum : uint8_t { FORM = 1, NONE = 2 };

// What the writer works out once per terminal and look rules; cleared with the state (at each
// term_output_init).
struct OutputCaches {
  KeptText kept[KEPT_SLOTS];
  int kept_key[KEPT_SLOTS] = {};         // the capability and parameters of each slot; 0: none
  NumberForm forms[KEPT_CAP_COUNT + 1];  // KEPT_CAPS, then cup
  char formed[64] = {};                  // the last text put together from a form
  bool look_known[256] = {};             // the look of each attribute in the look rules
  TermStyle look[256];
};
OutputCaches caches;

// The text of each of KEPT_CAPS for each count or position up to TERM_MAX_COLUMNS, once worked out:
// the writer weighs the same few moves again and again. All zero at the start, so that it
// takes no room in the executable (the caches above cannot: a look's defaults are not zero).
struct KeptMoves {
  KeptMove moves[KEPT_CAP_COUNT][TERM_MAX_COLUMNS + 1];
};
KeptMoves kept_moves;

// The texts the way out is built from, prepared ahead so that a signal handler can build it:
// the modes back (by the look rules, at term_output_init), the clear, and a move to column 0
// of each terminal row (term_output_prepare_finish).
struct FinishTexts {
  char modes_back[128] = {};
  char clear[64] = {};
  char row_move[TERM_MAX_ROWS + 1][24] = {};
  bool skip_corner = false;  // the bottom-right cell would scroll the screen
};
FinishTexts finish;

// The module's state: the look rules, the pen, the shadow, and the present being built.
struct OutputState {
  TermCharset charset;
  bool mono = true;        // every cell by the monochrome rules, in the terminal's colours
  bool colours16 = false;  // bright foregrounds as colours 8-15
  bool direct = false;     // colours as 24-bit RGB values
  bool pc_order = false;   // colours through setf/setb, which count in the PC's order
  bool ansi_sgr = false;   // rendition changes may be joined into one ANSI sequence
  bool started = false;    // keypad and paste modes were set by start
  bool redraw = true;      // clear the terminal and send every cell at the next present
  TermStandIns stand_ins;  // what can stand in for blink on this terminal
  Pen pen;
  Shadow shadow;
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

// True when a text is one ANSI rendition sequence: ESC [ digits, ';' and ':' then m.
bool is_ansi_sgr(const char* text) {
  if (text == nullptr || text[0] != '\x1b' || text[1] != '[') return false;
  int i = 2;
  while ((text[i] >= '0' && text[i] <= '9') || text[i] == ';' || text[i] == ':') ++i;
  return text[i] == 'm' && text[i + 1] == '\0';
}

// True when sgr0 resets every attribute and colour the ANSI way (ESC [ m, ESC [ 0 m,
// ESC [ 0 ; ... m), so that ESC [ 0 may stand for it in a joined sequence.
bool sgr0_is_ansi_reset() {
  const char* sgr0 = cap(TermCap::Sgr0);
  if (sgr0 == nullptr) return false;
  return std::strstr(sgr0, "\x1b[m") != nullptr || std::strstr(sgr0, "\x1b[0m") != nullptr ||
         std::strstr(sgr0, "\x1b[0;") != nullptr;
}

// The cell of the frame shown at a terminal position.
uint16_t frame_cell(int col, int row) {
  const TermFrame& f = *state.view.frame;
  return f.cells[(f.first_row + row) * f.columns + col];
}

// The look a cell is drawn in.
TermStyle compute_look(uint16_t cell) {
  TermStyle look = term_style(static_cast<uint8_t>(cell >> 8), state.mono, state.colours16);
  if (state.mono) {
    look.colour = false;
    look.fg = 7;
    look.bg = 0;
  }
  // Where blink is missing, another rendition the terminal has sets the cell apart.
  if (look.blink && !term_caps_has(TermCap::Blink)) term_blink_stand_in(look, state.stand_ins);
  return look;
}

// The look of a cell: its attribute's, worked out once per attribute in the look rules.
TermStyle look_of(uint16_t cell) {
  const auto attr = static_cast<uint8_t>(cell >> 8);
  if (!caches.look_known[attr]) {
    caches.look[attr] = compute_look(cell);
    caches.look_known[attr] = true;
  }
  return caches.look[attr];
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
  const std::string_view g = glyph_of(cell, look);
  return g.size() == 1 && g[0] == ' ';
}

// True when a look is the terminal's own rendition.
bool plain_look(const TermStyle& look) {
  return !look.colour && !look.bold && !look.blink && !look.underline && !look.reverse &&
         !look.standout;
}

// True when the terminal already shows what this cell needs (compared by the shadow).
bool cell_unchanged(int col, int row, uint16_t cell) {
  if (state.all) return false;
  const uint16_t old = state.shadow.cells[row][col];
  if (old != CLEARED) return old == cell;
  const TermStyle look = look_of(cell);
  return same_look(look, state.cleared) && shows_blank(cell, look);
}

// ---- Moves ----

// Keeps a text (nullptr: the capability is missing) in a record that has none yet.
template <typename Kept>
void keep_text(Kept& kept, const char* text) {
  const std::size_t length = text != nullptr ? std::strlen(text) : 0;
  if (text == nullptr) {
    kept.kind = ABSENT;
  } else if (length < sizeof kept.text) {
    std::memcpy(kept.text, text, length + 1);
    kept.length = static_cast<uint8_t>(length);
    kept.kind = KEPT;
  } else {
    kept.kind = LONG;
  }
}

// The text of a kept capability: formatted at its first use, then taken from the record.
const char* kept_text(KeptText& kept, TermCap c, int p1, int p2) {
  if (kept.kind == NOT_YET) keep_text(kept, term_caps_format(c, p1, p2));
  if (kept.kind == KEPT) return kept.text;
  return kept.kind == ABSENT ? nullptr : term_caps_format(c, p1, p2);
}

// Appends a number in decimal to a text of the given room; false when it does not fit.
bool append_number(char* text, std::size_t room, std::size_t& length, int value) {
  char digits[12];
  int count = 0;
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[count++] = '-';
  if (length + static_cast<std::size_t>(count) >= room) return false;
  while (count > 0) text[length++] = digits[--count];
  return true;
}

// Appends a text to a text of the given room; false when it does not fit.
bool append_text(char* text, std::size_t room, std::size_t& length, const char* more) {
  for (; *more != '\0'; ++more) {
    if (length + 1 >= room) return false;
    text[length++] = *more;
  }
  return true;
}

// The text of a form for parameters p[0] (and p[1] when params is 2) into out; false when it
// does not fit.
bool put_form(const NumberForm& form, int params, const int p[2], char* out, std::size_t room) {
  std::size_t length = 0;
  bool fits = append_text(out, room, length, form.part[0]);
  const int first = form.swapped ? 1 : 0;
  fits = fits && append_number(out, room, length, p[first] + form.offset[first]);
  if (params == 2) {
    fits = fits && append_text(out, room, length, form.part[1]);
    fits = fits && append_number(out, room, length, p[1 - first] + form.offset[1 - first]);
  }
  fits = fits && append_text(out, room, length, form.part[2]);
  if (fits) out[length] = '\0';
  return fits;
}

// Copies text[from, to) into a part of a form; false when it does not fit.
bool set_part(char (&part)[16], const std::string_view text, std::size_t from, std::size_t to) {
  if (to - from >= sizeof part) return false;
  std::memcpy(part, text.data() + from, to - from);
  part[to - from] = '\0';
  return true;
}

// Finds where the decimal text of value (plus 0 or 1) stands once in a formatted text;
// npos when it does not. Sets its length and the offset.
std::size_t find_number(std::string_view text, int value, std::size_t& length, int& offset) {
  for (int plus = 0; plus <= 1; ++plus) {
    char digits[16];
    std::size_t n = 0;
    append_number(digits, sizeof digits, n, value + plus);
    const std::string_view number(digits, n);
    const std::size_t at = text.find(number);
    if (at == std::string_view::npos || text.find(number, at + 1) != std::string_view::npos) {
      continue;
    }
    length = n;
    offset = plus;
    return at;
  }
  return std::string_view::npos;
}

// Works out the form of a capability with one or two parameters from a sample, and checks it
// against more samples (one, two and three digits) formatted by terminfo.
NumberForm find_form(TermCap c, int params) {
  NumberForm form;
  form.kind = NONE;
  const int sample[2] = {12, 47};
  const char* formatted = term_caps_format(c, sample[0], sample[1]);
  if (formatted == nullptr) return form;
  const std::string_view text(formatted);
  std::size_t length[2] = {};
  std::size_t at[2] = {};
  for (int i = 0; i < params; ++i) {
    at[i] = find_number(text, sample[i], length[i], form.offset[i]);
    if (at[i] == std::string_view::npos) return form;
  }
  form.swapped = params == 2 && at[1] < at[0];
  const int first = form.swapped ? 1 : 0;
  const int last = params == 2 ? 1 - first : 0;
  const std::size_t first_end = at[first] + length[first];
  if (params == 2 && at[last] < first_end) return form;
  const bool parts = set_part(form.part[0], text, 0, at[first]) &&
                     (params == 1 || set_part(form.part[1], text, first_end, at[last])) &&
                     set_part(form.part[2], text, at[last] + length[last], text.size());
  if (!parts) return form;
  const int checks[][2] = {{3, 101}, {0, 0}, {59, 9}, {131, 7}};
  for (const auto& check : checks) {
    const char* expected = term_caps_format(c, check[0], check[1]);
    char built[64];
    if (expected == nullptr || !put_form(form, params, check, built, sizeof built) ||
        std::strcmp(built, expected) != 0) {
      return form;
    }
  }
  form.kind = FORM;
  return form;
}

// The text of a capability with params parameters by its form, or nullptr when it has none.
const char* by_form(int index, TermCap c, int params, int p1, int p2) {
  NumberForm& form = caches.forms[index];
  if (form.kind == NOT_YET) form = find_form(c, params);
  const int p[2] = {p1, p2};
  if (form.kind != FORM || !put_form(form, params, p, caches.formed, sizeof caches.formed)) {
    return nullptr;
  }
  return caches.formed;
}

// A text terminfo formats, kept in its slot of the table: index is the capability's place in
// KEPT_CAPS (KEPT_CAP_COUNT for cup).
const char* kept_format(int index, TermCap c, int p1, int p2) {
  if (p1 < 0 || p2 < 0 || p1 > 255 || p2 > 255) return term_caps_format(c, p1, p2);
  const int key = (index << 16 | p1 << 8 | p2) + 1;
  const int slot = (index * 61 + p1 * 37 + p2) % KEPT_SLOTS;
  if (caches.kept_key[slot] != key) {
    caches.kept[slot] = KeptText{};
    caches.kept_key[slot] = key;
  }
  return kept_text(caches.kept[slot], c, p1, p2);
}

// The text of KEPT_CAPS[index] with one count or position: put together by its form, else
// formatted by terminfo.
const char* formed_move(int index, TermCap c, int value) {
  if (const char* text = by_form(index, c, 1, value, 0)) return text;
  return kept_format(index, c, value, 0);
}

// The text of KEPT_CAPS[index] for a value, taken from the table after its first use.
const char* kept_move(int index, TermCap c, int value) {
  if (value < 0 || value > TERM_MAX_COLUMNS) return formed_move(index, c, value);
  KeptMove& kept = kept_moves.moves[index][value];
  if (kept.kind == NOT_YET) keep_text(kept, formed_move(index, c, value));
  if (kept.kind == KEPT) return kept.text;
  return kept.kind == ABSENT ? nullptr : formed_move(index, c, value);
}

// A capability with one count or position, such as cuf or hpa.
const char* move_text(TermCap c, int value) {
  for (int i = 0; i < KEPT_CAP_COUNT; ++i) {
    if (KEPT_CAPS[i] == c) return kept_move(i, c, value);
  }
  return term_caps_format(c, value);
}

// The cursor address of a terminal cell.
const char* cup_text(int row, int col) {
  if (const char* text = by_form(KEPT_CAP_COUNT, TermCap::Cup, 2, row, col)) return text;
  return kept_format(KEPT_CAP_COUNT, TermCap::Cup, row, col);
}

// A candidate move: its bytes, or unusable. Fixed storage: moves are weighed by the dozen for
// each present, and a heap string each would cost more than the choice.
struct Move {
  char text[64] = {};
  int length = 0;
  bool usable = true;
  // Appends bytes; missing or too many make the move unusable.
  void add(const char* more, std::size_t count) {
    if (more == nullptr || length + count >= sizeof text) {
      usable = false;
      return;
    }
    std::memcpy(text + length, more, count);
    length += static_cast<int>(count);
  }
  // Appends a text; a missing one makes the move unusable.
  void add(const char* more) { add(more, more == nullptr ? 0 : std::strlen(more)); }
  // Appends a capability with one parameter.
  void add1(TermCap c, int value) { add(move_text(c, value)); }
  // True when usable and shorter than best (unusable best: any usable move wins).
  bool beats(const Move& best) const { return usable && (!best.usable || length < best.length); }
};

// Keeps the shorter of two moves in best.
void consider(Move& best, const Move& candidate) {
  if (candidate.beats(best)) best = candidate;
}

// The cheapest horizontal move within one row from column from to column to, appended to a
// start; the row's cells are not rewritten here (the caller weighs that itself).
Move horizontal_move(const Move& start, int from, int to) {
  if (from == to || !start.usable) return start;
  Move best;
  best.usable = false;
  const bool right = to > from;
  const int n = right ? to - from : from - to;
  // Back to the first column.
  if (to == 0) {
    Move m = start;
    m.add(cap(TermCap::Cr));
    consider(best, m);
  }
  // A few steps of one column.
  if (n <= 4) {
    Move m = start;
    for (int i = 0; i < n; ++i) m.add(cap(right ? TermCap::Cuf1 : TermCap::Cub1));
    consider(best, m);
  }
  // n columns at once.
  Move by_count = start;
  by_count.add1(right ? TermCap::Cuf : TermCap::Cub, n);
  consider(best, by_count);
  // Straight to the column.
  Move absolute = start;
  absolute.add1(TermCap::Hpa, to);
  consider(best, absolute);
  // To the first column, then right.
  if (to > 0) {
    Move m = start;
    m.add(cap(TermCap::Cr));
    m.add1(TermCap::Cuf, to);
    consider(best, m);
  }
  return best;
}

// Rewriting the unchanged cells between the pen and a column to its right on the pen's row,
// where they all draw in the pen's rendition; unusable otherwise.
Move rewrite_move(int col, int limit) {
  Move m;
  const Pen& pen = state.pen;
  if (!pen.look_known || col <= pen.col || col - pen.col > 8) {
    m.usable = false;
    return m;
  }
  for (int c = pen.col; c < col; ++c) {
    const uint16_t cell = state.shadow.cells[pen.row][c];
    const TermStyle look = cell == CLEARED ? state.cleared : look_of(cell);
    if (!same_look(look, pen.look) || m.length >= limit) {
      m.usable = false;
      return m;
    }
    const std::string_view glyph = cell == CLEARED ? std::string_view(" ") : glyph_of(cell, look);
    m.add(glyph.data(), glyph.size());
  }
  return m;
}

// The moves to another row from the pen's cell: to the next row's first column, or up or
// down the column, or straight to the row; then along it.
void consider_row_moves(Move& best, int col, int row) {
  const Pen& pen = state.pen;
  // The next row's first column (cud1 only after cr: it may be a newline).
  if (row == pen.row + 1) {
    Move m;
    m.add(cap(TermCap::Cr));
    m.add(cap(TermCap::Cud1));
    consider(best, horizontal_move(m, 0, col));
  }
  // One row up, or n rows up or down.
  Move vertical;
  if (row == pen.row - 1 && term_caps_has(TermCap::Cuu1)) {
    vertical.add(cap(TermCap::Cuu1));
  } else {
    vertical.add1(row > pen.row ? TermCap::Cud : TermCap::Cuu,
                  row > pen.row ? row - pen.row : pen.row - row);
  }
  consider(best, horizontal_move(vertical, pen.col, col));
  // Straight to the row.
  Move to_row;
  to_row.add1(TermCap::Vpa, row);
  consider(best, horizontal_move(to_row, pen.col, col));
}

// Moves the cursor to a terminal cell by the shortest of the moves the terminal offers.
void move_pen(int col, int row) {
  Pen& pen = state.pen;
  if (pen.col == col && pen.row == row) return;
  Move best;
  best.usable = false;
  // Anywhere: the cursor address, or row and column separately.
  Move absolute;
  absolute.add(cup_text(row, col));
  consider(best, absolute);
  Move by_parts;
  by_parts.add1(TermCap::Vpa, row);
  by_parts.add1(TermCap::Hpa, col);
  consider(best, by_parts);
  // The top-left cell.
  if (col == 0 && row == 0) {
    Move home;
    home.add(cap(TermCap::Home));
    consider(best, home);
  }
  if (pen.col >= 0 && pen.row >= 0 && row == pen.row) {
    // Along the row, or over the cells in between.
    consider(best, horizontal_move(Move{}, pen.col, col));
    consider(best, rewrite_move(col, best.usable ? best.length : 64));
  } else if (pen.col >= 0 && pen.row >= 0) {
    consider_row_moves(best, col, row);
  }
  if (!best.usable) {  // no way to get there: the terminal cannot address its cursor
    pen.col = -1;
    pen.row = -1;
    return;
  }
  state.out->append(best.text, static_cast<std::size_t>(best.length));
  pen.col = col;
  pen.row = row;
}

// ---- Renditions ----

// The colour parameter of an ANSI colour for setaf/setab (or setf/setb, or RGB).
int colour_value(int ansi) {
  const int pc = term_ansi_colour(ansi & 7) | (ansi & 8);  // the mapping is its own inverse
  if (state.direct) {
    const int rgb = term_pc_rgb(pc);
    return rgb == 0 ? 0x010101 : rgb;  // 0-7 would be read as palette colours
  }
  return state.pc_order ? pc : ansi;
}

// The sequence that sets a foreground or background colour.
const char* colour_text(bool foreground, int ansi) {
  const TermCap c = state.pc_order ? (foreground ? TermCap::Setf : TermCap::Setb)
                                   : (foreground ? TermCap::Setaf : TermCap::Setab);
  return term_caps_format(c, colour_value(ansi));
}

// The plain rendition: sgr0, and the own colours where sgr0 may leave colours set.
void put_reset() {
  put(cap(TermCap::Sgr0));
  if (!sgr0_is_ansi_reset() && !state.mono) put(cap(TermCap::Op));
}

// The parts of a rendition change, each a terminfo text, in fixed storage (no allocation).
struct LookParts {
  char text[8][48] = {};
  int count = 0;
  // Keeps a text; a missing or overlong one is left out.
  void add(const char* more) {
    if (more == nullptr || std::strlen(more) >= sizeof text[0] || count >= 8) return;
    std::memcpy(text[count++], more, std::strlen(more) + 1);
  }
};

// The parts of a rendition change from one look to another.
LookParts look_parts(const TermStyle& from, const TermStyle& look) {
  LookParts parts;
  if (look.bold && !from.bold) parts.add(cap(TermCap::Bold));
  if (look.blink && !from.blink) parts.add(cap(TermCap::Blink));
  if (look.underline && !from.underline) parts.add(cap(TermCap::Smul));
  if (look.reverse && !from.reverse) parts.add(cap(TermCap::Rev));
  if (look.standout && !from.standout) parts.add(cap(TermCap::Smso));
  if (look.colour && (!from.colour || from.fg != look.fg)) parts.add(colour_text(true, look.fg));
  if (look.colour && (!from.colour || from.bg != look.bg)) parts.add(colour_text(false, look.bg));
  return parts;
}

// Appends the parts joined into one ANSI sequence, after ESC [ 0 for a reset (which resets
// as sgr0 does; the character set sgr0 may also select is never changed by this program).
void put_joined(const LookParts& parts, bool reset) {
  std::string& out = *state.out;
  out += "\x1b[";
  bool first = true;
  if (reset && parts.count > 0) {
    out += '0';
    first = false;
  }
  for (int i = 0; i < parts.count; ++i) {
    if (!first) out += ';';
    first = false;
    const std::size_t length = std::strlen(parts.text[i]);
    out.append(parts.text[i] + 2, length - 3);  // between ESC [ and m
  }
  out += 'm';
}

// Changes the terminal's rendition to a look: a reset first when something must be turned
// off, then each attribute and colour that differs; on an ANSI terminal as one sequence.
void set_look(const TermStyle& look) {
  Pen& pen = state.pen;
  const TermStyle& was = pen.look;
  const bool reset = !pen.look_known || (was.bold && !look.bold) || (was.blink && !look.blink) ||
                     (was.underline && !look.underline) || (was.reverse && !look.reverse) ||
                     (was.standout && !look.standout) || (was.colour && !look.colour);
  TermStyle from = was;
  if (reset) {
    from = TermStyle{};
    from.colour = false;
  }
  const LookParts parts = look_parts(from, look);
  bool join = state.ansi_sgr;
  for (int i = 0; i < parts.count && join; ++i) join = is_ansi_sgr(parts.text[i]);
  if (!join) {
    if (reset) put_reset();
    for (int i = 0; i < parts.count; ++i) put(parts.text[i]);
  } else if (reset || parts.count > 0) {
    put_joined(parts, reset);
  }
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
  const Move m = horizontal_move(Move{}, from, to);
  return m.usable ? m.length : 1000;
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
  // The texts of moves share one buffer: the erase's length first, its text again when sent.
  const char* ech = move_text(TermCap::Ech, span);
  const int ech_length = ech != nullptr ? static_cast<int>(std::strlen(ech)) : span;
  if (ech != nullptr && ech_length + skip_cost(col, span, row) < span) {
    put(move_text(TermCap::Ech, span));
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
  move_pen(col, row);
  const TermStyle look = look_of(cell);
  if (!state.pen.look_known || !same_look(look, state.pen.look)) set_look(look);
  if (shows_blank(cell, look) && erase_blanks(col, row, look)) return;
  state.out->append(glyph_of(cell, look));
  if (last_column) {
    state.pen.col = -1;  // at the margin terminals differ on where the cursor is
    state.pen.row = -1;
  } else {
    ++state.pen.col;
  }
}

// Sends every shown cell that differs from the shadow, in reading order, and records them.
void send_cells() {
  Shadow& shadow = state.shadow;
  const View& view = state.view;
  state.all = !shadow.valid || shadow.columns != view.columns || shadow.rows != view.rows;
  state.erased_row = -1;
  for (int row = 0; row < view.rows; ++row) {
    for (int col = 0; col < view.columns; ++col) {
      const uint16_t cell = frame_cell(col, row);
      if (cell_unchanged(col, row, cell)) continue;
      send_cell(col, row, cell);
      shadow.cells[row][col] = cell;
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

// The look of the blanks most of the shown cells are, where a clear can fill the terminal
// with it and the frame covers the whole terminal; else the terminal's own rendition.
TermStyle clear_look() {
  TermStyle plain;
  plain.colour = false;
  const TermFrame& frame = *state.view.frame;
  if (state.view.columns != frame.terminal_columns || state.view.rows != frame.terminal_rows) {
    return plain;  // the cells around the frame keep the terminal's own colours
  }
  int count[256] = {};
  for (int row = 0; row < state.view.rows; ++row) {
    for (int col = 0; col < state.view.columns; ++col) {
      const uint16_t cell = frame_cell(col, row);
      if (shows_blank(cell, look_of(cell))) ++count[cell >> 8];
    }
  }
  int best = 0;
  for (int attr = 1; attr < 256; ++attr) {
    if (count[attr] > count[best]) best = attr;
  }
  const TermStyle look = look_of(static_cast<uint16_t>(best << 8 | 0x20));
  return count[best] > 0 && erasable(look) ? look : plain;
}

// Clears the terminal, filling it with the look most blanks need where the terminal can; the
// shadow then holds cleared cells, or nothing where the terminal cannot clear. reset_sent: the
// plain rendition was just sent.
void clear_terminal(bool reset_sent = false) {
  state.shadow.valid = false;
  state.pen.col = -1;
  state.pen.row = -1;
  // The clear takes the current rendition's background on some terminals: plain first.
  if (!reset_sent) put_reset();
  state.pen.look_known = cap(TermCap::Sgr0) != nullptr;
  state.pen.look = TermStyle{};
  state.pen.look.colour = false;
  if (cap(TermCap::Clear) == nullptr) return;
  state.cleared = clear_look();
  if (!plain_look(state.cleared)) set_look(state.cleared);
  put(cap(TermCap::Clear));
  state.pen.col = 0;
  state.pen.row = 0;
  Shadow& shadow = state.shadow;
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

// Forgets the look rules and what was worked out under them; the moves of the way out stay.
void reset_look_rules() {
  state = OutputState{};
  caches = OutputCaches{};
  kept_moves = KeptMoves{};
}

// ---- The session's modes ----

// True when the entry's cursor keys are the SS3 forms (ESC O A...), which a VT100-like
// terminal sends only in its cursor-key application mode.
bool ss3_cursor_keys() {
  for (const char* name : {"kcuu1", "kcud1", "kcub1", "kcuf1"}) {
    const char* key = term_caps_lookup(name);
    if (key != nullptr && key[0] == '\x1b' && key[1] == 'O') return true;
  }
  return false;
}

// Appends a DEC private mode sequence of smkx at text (ESC [ ?, its numbers, h or l) and
// returns its length, leaving out the set of the cursor-key mode (1) where the entry's cursor
// keys do not need it; 0 when text holds no such sequence.
std::size_t put_private_mode(const char* text, bool keep_cursor_keys, std::string& out) {
  if (text[0] != '\x1b' || text[1] != '[' || text[2] != '?') return 0;
  std::size_t end = 3;
  while ((text[end] >= '0' && text[end] <= '9') || text[end] == ';') ++end;
  const char final = text[end];
  if (end == 3 || (final != 'h' && final != 'l')) return 0;
  std::string kept;
  for (std::size_t at = 3; at < end;) {
    std::size_t next = at;
    while (next < end && text[next] != ';') ++next;
    const std::string_view mode(text + at, next - at);
    if (final == 'l' || keep_cursor_keys || mode != "1") {
      if (!kept.empty()) kept += ';';
      kept += mode;
    }
    at = next + 1;
  }
  if (!kept.empty()) out += "\x1b[?" + kept + final;
  return end + 1;
}

// A keypad mode string as sent: each ESC = (the application keypad) as ESC > (numeric), the
// set of the cursor-key mode only where keep_cursor_keys, the rest as it stands (a terminal's
// own way to make its keys send the entry's strings).
std::string numeric_keypad(const char* text, bool keep_cursor_keys) {
  std::string out;
  for (std::size_t i = 0; text[i] != '\0';) {
    if (text[i] == '\x1b' && text[i + 1] == '=') {
      out += "\x1b>";
      i += 2;
    } else if (const std::size_t n = put_private_mode(text + i, keep_cursor_keys, out)) {
      i += n;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// What the start sends in place of smkx: smkx with the keypad kept in numeric mode and the
// cursor-key mode set only where the entry's cursor keys are its SS3 forms. In application
// mode PuTTY sends ESC O q... for the digits with NumLock on, which rxvt-unicode, st and mlterm
// send for End, Down... with it off: in numeric mode both send what their keys say. st's own
// entries keep smkx whole (term_caps.h).
std::string keypad_start_text() {
  const char* smkx = cap(TermCap::Smkx);
  if (smkx == nullptr) return "";
  if (term_caps_keys_need_application_keypad()) return smkx;
  return numeric_keypad(smkx, ss3_cursor_keys());
}

// What the way out sends for the keypad and cursor keys: the entry's rmkx, the keypad numeric
// in it too; where it has none, the numeric keypad and the cursor keys' normal mode wherever
// the start set them otherwise.
std::string keypad_back_text() {
  if (cap(TermCap::Rmkx) != nullptr) return numeric_keypad(cap(TermCap::Rmkx), true);
  const std::string start = keypad_start_text();
  std::string out;
  if (start.find("\x1b>") != std::string::npos || start.find("\x1b=") != std::string::npos) {
    out += "\x1b>";
  }
  if (start.find("\x1b[?1h") != std::string::npos) out += "\x1b[?1l";
  return out;
}

// ---- The way out ----

// Copies a text into a fixed buffer, or leaves it empty when it is missing or does not fit.
template <std::size_t N>
void keep_fixed(char (&buffer)[N], const char* text) {
  const std::size_t length = text != nullptr ? std::strlen(text) : 0;
  const std::size_t kept = length < N ? length : 0;
  std::memcpy(buffer, text != nullptr ? text : "", kept);
  buffer[kept] = '\0';
}

// Prepares the texts of the way out that the look rules decide: the one list of what puts the
// terminal's modes back (plain rendition with the own colours, the keypad's and cursor keys'
// normal modes, bracketed paste off, cursor shown) and the clear.
void prepare_modes_back() {
  std::string text;
  const char* sgr0 = cap(TermCap::Sgr0);
  if (sgr0 != nullptr) text += sgr0;
  if (!sgr0_is_ansi_reset() && !state.mono && cap(TermCap::Op) != nullptr) text += cap(TermCap::Op);
  text += keypad_back_text();
  if (term_caps_paste_off() != nullptr) text += term_caps_paste_off();
  if (cap(TermCap::Cnorm) != nullptr) text += cap(TermCap::Cnorm);
  keep_fixed(finish.modes_back, text.c_str());
  keep_fixed(finish.clear, cap(TermCap::Clear));
  finish.skip_corner = term_caps_flag(TermCap::Am) && !term_caps_flag(TermCap::Xenl);
}

// Bytes appended to a buffer of fixed room; what does not fit is left out.
struct FixedOut {
  char* out;
  std::size_t room;
  std::size_t length = 0;
  void add(const char* more) {
    for (; *more != '\0' && length < room; ++more) out[length++] = *more;
  }
  void add(const char* more, std::size_t count) {
    for (std::size_t i = 0; i < count && length < room; ++i) out[length++] = more[i];
  }
};

// The glyph byte a cell shows in the terminal's own rendition: a cell the monochrome rules
// leave blank shows as a blank.
uint8_t plain_byte(uint16_t cell) {
  const bool hidden =
      state.mono && term_style(static_cast<uint8_t>(cell >> 8), true, false).invisible;
  return hidden ? static_cast<uint8_t>(' ') : static_cast<uint8_t>(cell);
}

// True when a byte's glyph is a single blank.
bool blank_glyph(uint8_t byte) {
  return state.charset.glyph_length[byte] == 1 && state.charset.glyph[byte][0] == ' ';
}

// The shown rows of a frame, each from column 0 to its last cell that is not blank, in the
// terminal's own rendition. Without the delayed wrap the bottom-right cell is left out: it
// would scroll the screen.
void finish_cells(const TermFrame& frame, FixedOut& text) {
  int columns = frame.columns < frame.terminal_columns ? frame.columns : frame.terminal_columns;
  if (columns > TERM_MAX_COLUMNS) columns = TERM_MAX_COLUMNS;
  int rows = frame.shown_rows < frame.terminal_rows ? frame.shown_rows : frame.terminal_rows;
  if (rows > frame.rows - frame.first_row) rows = frame.rows - frame.first_row;
  if (rows > TERM_MAX_ROWS) rows = TERM_MAX_ROWS;
  for (int row = 0; row < rows; ++row) {
    const uint16_t* cells = frame.cells + (frame.first_row + row) * frame.columns;
    int end = columns;
    if (finish.skip_corner && row == frame.terminal_rows - 1 && end == frame.terminal_columns) {
      --end;
    }
    while (end > 0 && blank_glyph(plain_byte(cells[end - 1]))) --end;
    if (end <= 0) continue;
    text.add(finish.row_move[row]);
    for (int col = 0; col < end; ++col) {
      const uint8_t byte = plain_byte(cells[col]);
      text.add(state.charset.glyph[byte], state.charset.glyph_length[byte]);
    }
  }
}

}  // namespace

// Chooses the look rules and the character set.
void term_output_init(const TermCharset& charset, bool mono, bool colour) {
  // What the terminal is known to show and the modes start set stay true of it.
  const Pen pen = state.pen;
  const bool started = state.started;
  reset_look_rules();
  state.pen = pen;
  state.started = started;
  state.charset = charset;
  const bool ansi_colours = term_caps_has(TermCap::Setaf) && term_caps_has(TermCap::Setab);
  const bool pc_colours = term_caps_has(TermCap::Setf) && term_caps_has(TermCap::Setb);
  const bool has_colours = term_caps_number(TermCap::Colors) >= 8 && (ansi_colours || pc_colours);
  state.mono = mono || !colour || !has_colours;
  state.pc_order = !ansi_colours && pc_colours;
  state.direct = !state.mono && term_caps_direct_colour();
  state.colours16 = state.direct || term_caps_colours16();
  state.ansi_sgr = sgr0_is_ansi_reset();
  const char* smso = term_caps_string(TermCap::Smso);
  const char* rev = term_caps_string(TermCap::Rev);
  state.stand_ins.bold = term_caps_has(TermCap::Bold);
  state.stand_ins.standout = smso != nullptr && (rev == nullptr || std::strcmp(smso, rev) != 0);
  state.stand_ins.underline = term_caps_has(TermCap::Smul);
  prepare_modes_back();
}

// The start of a session: the keypad numeric, the cursor-key mode the keys need, paste on.
void term_output_start(std::string& out) {
  out += keypad_start_text();
  if (term_caps_paste_on() != nullptr) out += term_caps_paste_on();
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
  for (int row = 0; row <= TERM_MAX_ROWS; ++row) {
    keep_fixed(finish.row_move[row], cup_text(row, 0));
  }
}

// The way out: modes back first (a write cut short still leaves them right), then a clear and
// the frame's text row by row in the terminal's own rendition, the cursor below. Only fixed
// texts, the charset and the frame are read.
std::size_t term_output_finish(const TermFrame& frame, int below_row, char* out, std::size_t room) {
  FixedOut text{out, room};
  text.add(finish.modes_back);
  if (frame.cells != nullptr) {
    text.add(finish.clear);
    finish_cells(frame, text);
  }
  const int last =
      frame.terminal_rows - 1 < TERM_MAX_ROWS ? frame.terminal_rows - 1 : TERM_MAX_ROWS;
  text.add(finish.row_move[below_row < last ? below_row : (last > 0 ? last : 0)]);
  if (below_row > last) text.add("\n");  // the screen scrolls up by one row
  return text.length;
}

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

// The cursor address of a terminal cell.
const char* term_output_cup(int row, int col) {
  return cup_text(row, col);
}

// Forgets everything.
void term_output_module_reset() {
  reset_look_rules();
  finish = FinishTexts{};
}
