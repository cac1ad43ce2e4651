// Drawing the emulated screen on a terminal: how a cell's attribute becomes terminal colours
// and attributes, how its byte becomes a glyph, and the shadow of what the terminal shows.
//
// A cell is the PC's word: character byte low, attribute byte high. In colour modes the
// attribute holds the foreground (bits 0-3), the background (bits 4-6) and blink (bit 7), in the
// PC's colour order (1 blue, 2 green, 4 red); the terminal numbers them the ANSI way (1 red,
// 4 blue). Mode 7 reads the attribute by the monochrome adapter's rules instead.
//
// The shadow holds the cells, cursor position and cursor visibility last sent to the terminal,
// 0-based. A present compares the active page with it and hands only the changed cells on;
// invalidating it makes the next present send everything. Nothing here calls ncurses. (The
// writer in term_output keeps its own shadow; this one serves the host until it uses that.)
#pragma once

#include <cstdint>

#include "pc/pc.h"

// How one attribute looks on the terminal.
struct TermStyle {
  int fg = 7;              // ANSI colour 0-15 (8-15 only on a 16-colour terminal)
  int bg = 0;              // ANSI colour 0-7
  bool bold = false;       // bright foreground on an 8-colour terminal, or mono intensity
  bool blink = false;      // attribute bit 7
  bool underline = false;  // mono underline
  bool reverse = false;    // mono inverse video
  bool standout = false;   // the terminal's standout (a stand-in for blink only)
  bool invisible = false;  // mono blank attribute: the cell shows as a blank
  bool colour = true;      // false: terminal default colours (mono)
};

// ANSI colour number of a PC colour 0-7.
int term_ansi_colour(int pc_colour);

// The PC's own colour 0-15 (in the PC's order) as 24-bit RGB, 0xRRGGBB.
int term_pc_rgb(int pc_colour);

// The look of an attribute: colours when mono is false (bright foregrounds as colours 8-15
// when colours16, else as bold), or the monochrome rules when mono is true.
TermStyle term_style(uint8_t attribute, bool mono, bool colours16);

// The glyph of a byte, as a Unicode code point; never a control character.
char32_t term_glyph(uint8_t byte);

// What the terminal was last sent.
inline constexpr int TERM_MAX_COLUMNS = 132;
inline constexpr int TERM_MAX_ROWS = 60;
struct TermShadow {
  bool valid = false;  // false: the terminal's contents are unknown
  int columns = 0;
  int rows = 0;
  uint16_t cells[TERM_MAX_ROWS][TERM_MAX_COLUMNS] = {};
  int cursor_col = -1;
  int cursor_row = -1;
  bool cursor_visible = false;
};

// Forgets what the terminal shows, so that the next diff reports every cell.
void term_shadow_invalidate(TermShadow& shadow);

// Receives one changed cell (0-based column and row, the cell word).
using TermCellSink = void (*)(void* context, int col, int row, uint16_t cell);

// Compares the screen (clipped to the shadow's limits) with the shadow, calls sink for every
// cell that differs, and records the screen in the shadow. Returns the number of cells sent.
int term_shadow_diff(TermShadow& shadow, const PcScreen& screen, TermCellSink sink, void* context);

// True when the cursor's position or visibility differs from the shadow's; records them.
bool term_shadow_cursor(TermShadow& shadow, const PcScreen& screen);

// The 0-based row below the last row of the screen that shows anything but blanks (0 when all
// are blank).
int term_rows_used(const PcScreen& screen);
