// The key table of the terminal host: ncurses function-key codes and typed characters become
// BIOS key words. Every terminal key the program knows is one row below; anything else is
// dropped rather than guessed.
#include "term/term_keys.h"

#include <curses.h>

#include "pc/pc_cp865.h"
#include "pc/pc_keys.h"

namespace {

// The PC's Shift-Tab: scan code of Tab, character 0.
constexpr uint16_t KW_SHIFT_TAB = 0x0F00;

// clang-format off
const TermKeyRow TERM_KEYS[] = {
    {KEY_UP,        KW_UP,           "Up"},
    {KEY_DOWN,      KW_DOWN,         "Down"},
    {KEY_LEFT,      KW_LEFT,         "Left"},
    {KEY_RIGHT,     KW_RIGHT,        "Right"},
    {KEY_HOME,      KW_HOME,         "Home"},
    {KEY_FIND,      KW_HOME,         "Home"},       // vt220 keypad: ESC [ 1 ~
    {KEY_A1,        KW_HOME,         "Home"},       // keypad 7
    {KEY_END,       KW_END,          "End"},
    {KEY_SELECT,    KW_END,          "End"},        // vt220 keypad: ESC [ 4 ~
    {KEY_C1,        KW_END,          "End"},        // keypad 1
    {KEY_PPAGE,     KW_PGUP,         "PgUp"},
    {KEY_A3,        KW_PGUP,         "PgUp"},       // keypad 9
    {KEY_NPAGE,     KW_PGDN,         "PgDn"},
    {KEY_C3,        KW_PGDN,         "PgDn"},       // keypad 3
    {KEY_IC,        KW_INS,          "Ins"},
    {KEY_DC,        KW_DEL,          "Del"},
    {KEY_BACKSPACE, KW_BACKSPACE,    "Backspace"},
    {KEY_ENTER,     KW_ENTER,        "Enter"},      // keypad Enter
    {KEY_BTAB,      KW_SHIFT_TAB,    "Shift-Tab"},
    {KEY_F(1),      kw_f(1),         "F1"},
    {KEY_F(2),      kw_f(2),         "F2"},
    {KEY_F(3),      kw_f(3),         "F3"},
    {KEY_F(4),      kw_f(4),         "F4"},
    {KEY_F(5),      kw_f(5),         "F5"},
    {KEY_F(6),      kw_f(6),         "F6"},
    {KEY_F(7),      kw_f(7),         "F7"},
    {KEY_F(8),      kw_f(8),         "F8"},
    {KEY_F(9),      kw_f(9),         "F9"},
    {KEY_F(10),     kw_f(10),        "F10"},
    {KEY_F(13),     kw_shift_f(1),   "Shift-F1"},
    {KEY_F(14),     kw_shift_f(2),   "Shift-F2"},
    {KEY_F(15),     kw_shift_f(3),   "Shift-F3"},
    {KEY_F(16),     kw_shift_f(4),   "Shift-F4"},
    {KEY_F(17),     kw_shift_f(5),   "Shift-F5"},
    {KEY_F(18),     kw_shift_f(6),   "Shift-F6"},
    {KEY_F(19),     kw_shift_f(7),   "Shift-F7"},
    {KEY_F(20),     kw_shift_f(8),   "Shift-F8"},
    {KEY_F(21),     kw_shift_f(9),   "Shift-F9"},
    {KEY_F(22),     kw_shift_f(10),  "Shift-F10"},
    {KEY_F(25),     kw_ctrl_f(1),    "Ctrl-F1"},
    {KEY_F(26),     kw_ctrl_f(2),    "Ctrl-F2"},
    {KEY_F(27),     kw_ctrl_f(3),    "Ctrl-F3"},
    {KEY_F(28),     kw_ctrl_f(4),    "Ctrl-F4"},
    {KEY_F(29),     kw_ctrl_f(5),    "Ctrl-F5"},
    {KEY_F(30),     kw_ctrl_f(6),    "Ctrl-F6"},
    {KEY_F(31),     kw_ctrl_f(7),    "Ctrl-F7"},
    {KEY_F(32),     kw_ctrl_f(8),    "Ctrl-F8"},
    {KEY_F(33),     kw_ctrl_f(9),    "Ctrl-F9"},
    {KEY_F(34),     kw_ctrl_f(10),   "Ctrl-F10"},
    {KEY_F(49),     kw_alt_f(1),     "Alt-F1"},
    {KEY_F(50),     kw_alt_f(2),     "Alt-F2"},
    {KEY_F(51),     kw_alt_f(3),     "Alt-F3"},
    {KEY_F(52),     kw_alt_f(4),     "Alt-F4"},
    {KEY_F(53),     kw_alt_f(5),     "Alt-F5"},
    {KEY_F(54),     kw_alt_f(6),     "Alt-F6"},
    {KEY_F(55),     kw_alt_f(7),     "Alt-F7"},
    {KEY_F(56),     kw_alt_f(8),     "Alt-F8"},
    {KEY_F(57),     kw_alt_f(9),     "Alt-F9"},
    {KEY_F(58),     kw_alt_f(10),    "Alt-F10"},
};

const TermKeySequence XTERM_SEQUENCES[] = {
    {"\033[1;2P",  KEY_F(13)}, {"\033[1;2Q",  KEY_F(14)}, {"\033[1;2R",  KEY_F(15)},
    {"\033[1;2S",  KEY_F(16)}, {"\033[15;2~", KEY_F(17)}, {"\033[17;2~", KEY_F(18)},
    {"\033[18;2~", KEY_F(19)}, {"\033[19;2~", KEY_F(20)}, {"\033[20;2~", KEY_F(21)},
    {"\033[21;2~", KEY_F(22)},
    {"\033[1;5P",  KEY_F(25)}, {"\033[1;5Q",  KEY_F(26)}, {"\033[1;5R",  KEY_F(27)},
    {"\033[1;5S",  KEY_F(28)}, {"\033[15;5~", KEY_F(29)}, {"\033[17;5~", KEY_F(30)},
    {"\033[18;5~", KEY_F(31)}, {"\033[19;5~", KEY_F(32)}, {"\033[20;5~", KEY_F(33)},
    {"\033[21;5~", KEY_F(34)},
    {"\033[1;3P",  KEY_F(49)}, {"\033[1;3Q",  KEY_F(50)}, {"\033[1;3R",  KEY_F(51)},
    {"\033[1;3S",  KEY_F(52)}, {"\033[15;3~", KEY_F(53)}, {"\033[17;3~", KEY_F(54)},
    {"\033[18;3~", KEY_F(55)}, {"\033[19;3~", KEY_F(56)}, {"\033[20;3~", KEY_F(57)},
    {"\033[21;3~", KEY_F(58)},
};
// clang-format on

constexpr int TERM_KEY_COUNT = static_cast<int>(sizeof TERM_KEYS / sizeof TERM_KEYS[0]);
constexpr int XTERM_SEQUENCE_COUNT =
    static_cast<int>(sizeof XTERM_SEQUENCES / sizeof XTERM_SEQUENCES[0]);

}  // namespace

// The function-key table.
const TermKeyRow* term_key_table() {
  return TERM_KEYS;
}

// The number of rows of the function-key table.
int term_key_table_size() {
  return TERM_KEY_COUNT;
}

// The key word of an ncurses function-key code, Alt turning F1-F10 into Alt-F1-F10.
uint16_t term_key_from_curses(int curses_key, bool alt) {
  if (alt) {
    if (curses_key >= KEY_F(1) && curses_key <= KEY_F(10)) return kw_alt_f(curses_key - KEY_F0);
    return 0;
  }
  for (const TermKeyRow& row : TERM_KEYS) {
    if (row.curses_key == curses_key) return row.key_word;
  }
  return 0;
}

// The key word of a typed character, or of Alt with a letter.
uint16_t term_key_from_char(char32_t ch, bool alt) {
  if (alt) {
    if (ch < 0x80) return kw_alt(static_cast<char>(ch));  // 0 for a non-letter
    return 0;
  }
  switch (ch) {
    case U'\r':
    case U'\n':  // a terminal left in nl mode, or Ctrl-J: both mean Enter here
      return KW_ENTER;
    case U'\t':
      return KW_TAB;
    case U'\b':
    case 0x7F:  // most terminals send DEL for the Backspace key
      return KW_BACKSPACE;
    case 0x1B:
      return KW_ESC;
    default:
      break;
  }
  if (ch >= 1 && ch <= 26) return kw_ctrl(static_cast<char>('a' + ch - 1));
  if (ch < 0x20) return 0;  // Ctrl with a non-letter: no PC key word we can be sure of
  const int byte = cp865_from_unicode(ch);
  if (byte < 0) return 0;
  if (byte < 0x20 || byte == 0x7F) return static_cast<uint16_t>(byte);  // a graphic glyph typed
  return kw_char(static_cast<uint8_t>(byte));
}

// The xterm modified-function-key sequences.
const TermKeySequence* term_keys_xterm_sequences() {
  return XTERM_SEQUENCES;
}

// The number of xterm modified-function-key sequences.
int term_keys_xterm_sequence_count() {
  return XTERM_SEQUENCE_COUNT;
}
