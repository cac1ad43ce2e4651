// The session's modes and the way out. See term_finish.h.
#include "term/term_finish.h"

#include <cstring>
#include <string_view>

#include "term/term_caps.h"
#include "term/term_draw.h"
#include "term/term_limits.h"
#include "term/term_look.h"
#include "term/term_movetext.h"

namespace {

// The texts the way out is built from, prepared ahead so that a signal handler can build it:
// the modes back and the clear (by the look rules, at term_finish_init), and a move to column
// 0 of each terminal row (term_finish_prepare_moves).
struct FinishTexts {
  char modes_back[128] = {};
  char clear[64] = {};
  char row_move[TERM_MAX_ROWS + 1][24] = {};
  bool skip_corner = false;  // the bottom-right cell would scroll the screen
  bool mono = true;          // the monochrome rules: a blank attribute's cells show as blanks
  TermCharset charset;
};
FinishTexts finish;

// A capability's text, or nullptr.
const char* cap(TermCap c) {
  return term_caps_string(c);
}

// True when a byte's glyph is a single blank.
bool blank_glyph(uint8_t byte) {
  return finish.charset.glyph_length[byte] == 1 && finish.charset.glyph[byte][0] == ' ';
}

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
  term_look_reset(text);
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
      finish.mono && term_style(static_cast<uint8_t>(cell >> 8), true, false).invisible;
  return hidden ? static_cast<uint8_t>(' ') : static_cast<uint8_t>(cell);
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
      text.add(finish.charset.glyph[byte], finish.charset.glyph_length[byte]);
    }
  }
}

}  // namespace

// What the start sends: the keypad numeric, the cursor-key mode the keys need, paste on.
std::string term_finish_start_modes() {
  std::string out = keypad_start_text();
  if (term_caps_paste_on() != nullptr) out += term_caps_paste_on();
  return out;
}

// Prepares the texts of the way out for the look rules and the character set.
void term_finish_init(const TermCharset& charset) {
  finish.charset = charset;
  finish.mono = term_look_mono();
  prepare_modes_back();
}

// Prepares the cursor moves of the way out.
void term_finish_prepare_moves() {
  for (int row = 0; row <= TERM_MAX_ROWS; ++row) {
    char move[64];  // more than a kept move holds: keep_fixed keeps only one that fits
    if (term_movetext_text(TermCap::Cup, row, 0, move, sizeof move) < 0) move[0] = '\0';
    keep_fixed(finish.row_move[row], move);
  }
}

// The way out: modes back first (a write cut short still leaves them right), then a clear and
// the frame's text row by row in the terminal's own rendition, the cursor below. Only fixed
// texts, the charset and the frame are read.
std::size_t term_finish_build(const TermFrame& frame, int below_row, char* out, std::size_t room) {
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

// Forgets the prepared texts.
void term_finish_module_reset() {
  finish = FinishTexts{};
}
