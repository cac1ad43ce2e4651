// The key table of the terminal host: what the terminal sends becomes a BIOS key word (scan
// code high, character low), the one key currency of the emulated keyboard.
//
// Input arrives from ncurses in two kinds: a function-key code (KEY_UP, KEY_F(n), ...) that
// keypad mode decoded from an escape sequence, or a character (a Unicode code point, the
// terminal being UTF-8). Alt reaches us as an ESC prefix: ESC followed at once by a letter or a
// function key. Shifted and Ctrl/Alt function keys arrive as ncurses KEY_F(13..24) (Shift),
// KEY_F(25..36) (Ctrl) and KEY_F(49..60) (Alt), the numbering of the xterm terminfo entries
// kf13..kf60; where the terminal's entry lacks them, the host teaches ncurses the xterm
// sequences (term_keys_xterm_sequences). A key word of 0 means "no key": the input is dropped.
//
// This header does not include curses.h; curses key codes are passed as plain ints.
#pragma once

#include <cstdint>

// One row of the function-key table: the ncurses key code and the BIOS key word it gives.
struct TermKeyRow {
  int curses_key;     // ncurses KEY_* code
  uint16_t key_word;  // BIOS key word
  const char* name;   // the key as a user names it
};

// The function-key table, and its number of rows.
const TermKeyRow* term_key_table();
int term_key_table_size();

// The key word of an ncurses function-key code; with alt, the key as Alt gives it (Alt-F1 to
// Alt-F10 only). 0 for a code the table lacks, or Alt with a key that has no Alt form.
uint16_t term_key_from_curses(int curses_key, bool alt);

// The key word of a typed character (a Unicode code point); with alt, Alt plus that character
// (letters only). Enter, Tab, Backspace (BS or DEL), Esc and Ctrl-letters get their PC key
// words; other characters become their code page 865 byte with its US scan code, or scan 0
// outside ASCII. 0 for a character that code page 865 lacks, or Alt with a non-letter.
uint16_t term_key_from_char(char32_t ch, bool alt);

// One modified-function-key sequence of xterm and the ncurses key code it stands for.
struct TermKeySequence {
  const char* sequence;
  int curses_key;
};

// The xterm sequences of Shift, Ctrl and Alt with F1-F10 (30 rows), for terminals whose entry
// does not define them; the codes follow the kf13..kf60 numbering above.
const TermKeySequence* term_keys_xterm_sequences();
int term_keys_xterm_sequence_count();
