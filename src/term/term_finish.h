// The session's modes and the way out, for the writer.
//
// The start keeps the keypad in numeric mode (ESC > where smkx would have sent ESC =, the
// application keypad), sets the cursor-key mode only where the entry's cursor keys are its
// SS3 forms, sends the rest of smkx as it stands, and asks for bracketed paste wherever
// term_caps can. The way out is the one final screen of every end: what puts those modes back
// first, then the frame's text in the terminal's own rendition, then the cursor below it,
// built into a fixed buffer from texts prepared ahead, so that a signal handler can build it.
#pragma once

#include <cstddef>
#include <string>

#include "term/term_charset.h"
#include "term/term_output.h"

// What the start of a session sends (see above).
std::string term_finish_start_modes();

// Prepares the way out's texts that the look rules and the character set decide: the modes
// back (plain rendition in the own colours, rmkx with the keypad numeric, paste off, cursor
// shown) and the clear. Call after term_look_init.
void term_finish_init(const TermCharset& charset);

// Prepares the cursor moves of the way out, one to column 0 of each terminal row; call after
// term_movetext_init.
void term_finish_prepare_moves();

// The final screen as term_output_finish describes it, into out (at most room bytes); returns
// the length. Allocates nothing and calls neither terminfo nor stdio.
std::size_t term_finish_build(const TermFrame& frame, int below_row, char* out, std::size_t room);

// Forgets the prepared texts (tests).
void term_finish_module_reset();
