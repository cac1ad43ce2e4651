// The writer: turns frames of the emulated screen into the bytes that bring the terminal up to
// date, appended to a std::string the host writes out in one go.
//
// It keeps a pen, its own record of the terminal's rendition, cursor position and cursor
// visibility, and a shadow of the cells the terminal shows, in terminal coordinates (terminal
// row r shows screen row first_row + r). A present sends only the cells that differ from the
// shadow, each reached by the shortest move the terminal offers (or by rewriting the few
// unchanged cells in between), with a rendition change only where the look changes (joined
// into one sequence on ANSI terminals), runs of blanks erased in place (ech, el) where that is
// shorter and the erase fills with the right colour (bce), then puts the cursor in place.
//
// A redraw clears the terminal first, in the rendition most blanks need where the terminal
// erases with it (bce) and the frame covers the whole terminal, so those blanks cost nothing.
//
// Looks follow term_look's rules (colour modes, mono, the stand-in for blink). Where the
// cursor cannot be hidden, a hidden cursor is parked on the bottom-right cell of the shown
// rows, away from the text (the program keeps that cell blank; moving there never scrolls).
//
// Moves are weighed by their lengths, and only the chosen move's text is built.
//
// A present allocates nothing except by appending to the caller's string. The session's modes
// and the way out come from term_finish: the way out is built apart, into a fixed buffer from
// texts prepared ahead, so that a signal handler can build it.
//
// Capabilities come from term_caps, loaded before term_output_init; the texts of moves and
// erases, and their lengths, from term_movetext.
//
// Also: TermFrame carries the terminal's own size
// (terminal_columns, terminal_rows), since wrapping, clipping and el depend on it;
// term_output_view_first_row() (term_view.h) chooses first_row for a terminal shorter than the
// screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "term/term_charset.h"
#include "term/term_view.h"

// One present: the emulated screen and how it is shown.
struct TermFrame {
  const uint16_t* cells = nullptr;  // the screen's cells row-major, character low, attribute high
  int columns = 80, rows = 25;      // of the emulated screen
  int first_row = 0;                // screen row shown on the terminal's top row
  int shown_rows = 25;              // terminal rows used (25, or 24 for an 80x24 view)
  int terminal_columns = 80;        // the terminal's size
  int terminal_rows = 25;
  int cursor_col = 0, cursor_row = 0;  // in screen coordinates
  bool cursor_visible = true;
  bool bell = false;  // ring the bell (once) in this present
};

// Chooses the look rules and the character set; call after term_caps_load. mono: the
// monochrome adapter's rules (mode 7); colour: use the terminal's colours (ignored when mono
// or when the terminal has none). The next present redraws every cell; the pen and the modes
// term_output_start set are kept, so the look may change in the middle of a session.
void term_output_init(const TermCharset& charset, bool mono, bool colour);

// Changes only the look rules term_output_init chose (as when the program switches to the
// monochrome mode): the terminal's moves and the character set stay; the next present redraws
// every cell, and the pen and the modes are kept.
void term_output_set_look(bool mono, bool colour);

// The start of a session (and of each return from a stop): the keypad kept in numeric mode
// (ESC > where smkx would have sent ESC =, the application keypad), the cursor-key mode only
// where the entry's cursor keys are its SS3 forms, the rest of smkx as it stands; bracketed
// paste on wherever term_caps can ask for it. The pen and shadow are unknown.
void term_output_start(std::string& out);

// Forgets what the terminal shows and the pen (rendition, cursor position and visibility), as
// after the host wrote to the terminal itself: the next present clears it, redraws every cell
// and sets the cursor's visibility afresh.
void term_output_invalidate();

// Appends what brings the terminal from the shadow to the frame.
void term_output_present(const TermFrame& frame, std::string& out);

// Prepares the cursor moves the way out uses, one to column 0 of each terminal row; call once
// the terminal is known (after term_output_init). term_output_init prepares the rest.
void term_output_prepare_finish();

// The way out, the one final screen of every end (the normal end, a fatal message, a signal):
// first what puts the terminal's modes back (plain rendition in its own colours, rmkx for the
// keypad and cursor keys, bracketed paste off, the cursor shown), so that a write cut short
// still leaves them right; then, when frame.cells is set, a clear and the frame's shown text
// row by row in that plain rendition (a cell the monochrome rules leave blank shows as a
// blank); last the cursor at column 0 of terminal row below_row (the row after the last
// message), the screen scrolled by one row when that is below the last row. Written into out, at
// most room bytes; returns the length. Allocates nothing and calls neither terminfo nor stdio: a
// signal handler may call it while the writer is not in use. Leaves the writer's pen and shadow as
// they were: after it, a present needs term_output_start and term_output_invalidate.
std::size_t term_output_finish(const TermFrame& frame, int below_row, char* out, std::size_t room);

// Forgets everything (tests).
void term_output_module_reset();
