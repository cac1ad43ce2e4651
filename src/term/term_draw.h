// The look of the emulated screen on a terminal: how a cell's attribute becomes terminal
// colours and renditions. (A cell's byte becomes its glyph through the charset, term_charset.)
//
// A cell is the PC's word: character byte low, attribute byte high. In colour modes the
// attribute holds the foreground (bits 0-3), the background (bits 4-6) and blink (bit 7), in the
// PC's colour order (1 blue, 2 green, 4 red); the terminal numbers them the ANSI way (1 red,
// 4 blue). Mode 7 reads the attribute by the monochrome adapter's rules instead.
// What the terminal shows is kept by the writer (term_output).
#pragma once

#include <cstdint>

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

// The renditions a terminal has that can stand in for blink.
struct TermStandIns {
  bool bold = false;       // bold
  bool standout = false;   // a standout that is not reverse video
  bool underline = false;  // underline
};

// On a terminal without blink, sets a blinking cell apart the way a user reads as "press a
// key" rather than as an input field: bold, else a standout that is not reverse video, else
// underline; never reverse video, which is what the fields look like. Clears blink.
void term_blink_stand_in(TermStyle& look, const TermStandIns& can);

// ANSI colour number of a PC colour 0-7.
int term_ansi_colour(int pc_colour);

// The PC's own colour 0-15 (in the PC's order) as 24-bit RGB, 0xRRGGBB.
int term_pc_rgb(int pc_colour);

// The look of an attribute: colours when mono is false (bright foregrounds as colours 8-15
// when colours16, else as bold), or the monochrome rules when mono is true.
TermStyle term_style(uint8_t attribute, bool mono, bool colours16);
