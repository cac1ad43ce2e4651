// The terminal's capabilities: one table of every terminfo capability the host uses, indexed
// by TermCap and loaded once from the terminfo entry (libtinfo's setupterm, then the entry's
// arrays at term.h's fixed indices; its extended names, such as BE and kUP5, read in one pass,
// the key strings' at their first look-up).
// Strings are kept without their padding delays ($<n>): no terminal of today needs the waits or
// pad bytes tputs would make of them, and the writer measures and joins the bare texts. A
// capability the entry lacks or cancels reads as absent: nullptr, -1 or false.
//
// Bracketed paste: the entry's extended strings BE and BD where it has them (ncurses' xterm,
// tmux and kin); otherwise xterm's own ESC [?2004h and ESC [?2004l wherever the entry shows
// that the terminal takes DEC private modes (one of its mode strings sets or resets one:
// rxvt-unicode, kitty, GNU screen, vt100, the Linux console), since a terminal that parses
// them ignores a mode it lacks, and most of them bracket a paste once asked though their
// entries never say so; none elsewhere (ansi, pcansi, cons25, sun, vt52), where the bytes
// could show as text.
//
// Also: term_caps_name() gives a capability's terminfo name for
// messages and tests; term_caps_format() fills in a capability's parameters (tiparm), so that
// no other file needs <term.h> and its macros; term_caps_direct_colour() and
// term_caps_colours16() say how colours are set, so the writer and the host decide alike.
#pragma once

#include <cstdint>

enum class TermCap : uint8_t {
  // Strings.
  Bel,    // the bell
  Bd,     // bracketed paste off (extended)
  Be,     // bracketed paste on (extended)
  Blink,  // blinking text
  Bold,   // bold (bright) text
  Civis,  // cursor hidden
  Clear,  // clear the screen, cursor home
  Cnorm,  // cursor shown
  Cr,     // to the row's first column
  Cub,    // n columns left
  Cub1,   // one column left
  Cud,    // n rows down
  Cud1,   // one row down
  Cuf,    // n columns right
  Cuf1,   // one column right
  Cup,    // to a row and column
  Cuu,    // n rows up
  Cuu1,   // one row up
  Ech,    // erase n cells from the cursor on
  El,     // erase to the end of the row
  Home,   // cursor to the top-left cell
  Hpa,    // to a column of this row
  Op,     // the terminal's own colour pair
  Rev,    // reverse video
  Rmkx,   // keypad back to normal mode
  Setab,  // ANSI background colour
  Setaf,  // ANSI foreground colour
  Setb,   // background colour in the PC's order
  Setf,   // foreground colour in the PC's order
  Sgr0,   // every attribute off
  Smkx,   // keypad application mode
  Smso,   // standout
  Smul,   // underline
  Vpa,    // to a row, same column
  // Numbers.
  Colors,  // number of colours
  Cols,    // columns of the entry (a fallback only; the host asks the terminal)
  Lines,   // rows of the entry (likewise)
  // Flags.
  Am,    // writing the last column wraps
  Bce,   // erasing fills with the current background colour
  Rgb,   // colours are given as 24-bit RGB values (extended)
  Tc,    // true colour (extended, tmux's name)
  Xenl,  // the wrap waits for the next character, so the last column is safe
  Count
};

// Loads the table from the terminfo entry of term_name (nullptr: $TERM), without touching any
// terminal. Returns false with a message in *error when the entry is missing or unreadable.
bool term_caps_load(const char* term_name, const char** error);

// True when the loaded entry has the capability (a string, a number >= 0, or a set flag).
bool term_caps_has(TermCap cap);

// The capability's text without padding, or nullptr when the entry lacks it.
const char* term_caps_string(TermCap cap);

// The capability's number, or -1 when the entry lacks it.
int term_caps_number(TermCap cap);

// True when the flag is set.
bool term_caps_flag(TermCap cap);

// The capability's text with parameters filled in (tiparm), or nullptr when the entry lacks it.
// The text stays valid until the next call.
const char* term_caps_format(TermCap cap, int p1, int p2 = 0);

// The capability's terminfo name ("cup", "BE", "colors"...).
const char* term_caps_name(TermCap cap);

// Any string capability of the loaded entry by its terminfo name (for the key decoder's key
// strings such as "kcuu1"), unpadded; nullptr when absent, cancelled or nothing is loaded.
// The text stays valid until the next lookup or load.
const char* term_caps_lookup(const char* capname);

// True when the terminal can put the cursor on any cell in one step (cup), which the size
// notice and the way out rely on.
bool term_caps_can_address();

// True when colours are set as 24-bit RGB values through setaf/setab (RGB or Tc, with at least
// 2^24 colours).
bool term_caps_direct_colour();

// True when the terminal has at least 16 colours (bright foregrounds as colours 8-15).
bool term_caps_colours16();

// True when one of the entry's mode strings (keypad, cursor, screen, wrap, flash, init and
// reset) sets or resets a DEC private mode: ESC [ ? numbers h or l.
bool term_caps_private_modes();
// Bracketed paste on and off as the header says, or nullptr where it cannot be asked for.
const char* term_caps_paste_on();
const char* term_caps_paste_off();

// True for the entries of st (st, st-256color and their kin, by the entry's names), whose
// editing keys send the entry's strings only with the application keypad on: with the keypad
// numeric its Delete and Insert send ESC [ P and ESC [ 4 h, Ctrl-Delete ESC [ M. Its keypad
// sends digits with NumLock on in either mode, so there the application keypad stays.
bool term_caps_keys_need_application_keypad();

// Forgets the loaded entry (tests).
void term_caps_module_reset();
