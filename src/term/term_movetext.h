// The texts of the capabilities that take a count or a position: the cursor moves (cuf, cub,
// cud, cuu, hpa, vpa, cup) and the erase of n cells (ech), for the writer.
//
// The writer weighs a dozen moves for every cell it reaches and sends one, so it asks for a
// text's length first and for the text only when it sends it. Where a capability is its
// numbers in decimal between fixed texts (as on every ANSI terminal: ESC [ row ; col H), read
// from the capability itself once per entry, both are put together here without terminfo.
// Any other form (characters for numbers, arithmetic, conditions, widths) is formatted by
// terminfo, so that every text is exactly what terminfo makes of it. Padding never reaches
// here: term_caps keeps the texts without it.
#pragma once

#include <cstddef>

#include "term/term_caps.h"

// Reads the forms of the loaded entry's capabilities; call after each term_caps_load.
void term_movetext_init();

// The length of the capability's text with parameters p1 and p2, or -1 when the entry lacks it.
int term_movetext_length(TermCap cap, int p1, int p2 = 0);

// The least length the capability's text can have, for any parameters (at least 0 and at
// most its length with any): -1 when the entry lacks it, 0 where terminfo formats it.
int term_movetext_least_length(TermCap cap);

// Writes the capability's text with parameters p1 and p2 into out (at most room bytes with
// the closing NUL) and returns its length; -1, with out empty, when the entry lacks it or the
// text does not fit.
int term_movetext_text(TermCap cap, int p1, int p2, char* out, std::size_t room);

// The lengths of the moves along a row from one column to another, each asked for on first
// need (the writer leaves most ways out before their lengths count): by the count of columns
// between them (cuf or cub), straight to the column (hpa), and by the column from the first
// one (cuf after cr); -1 where the entry has none.
class TermRowLengths {
 public:
  TermRowLengths(int from, int to) : from_(from), to_(to) {}
  int count();
  int column();
  int from_first();

 private:
  static constexpr int ASK = -2;
  int from_, to_;
  int count_ = ASK, column_ = ASK, from_first_ = ASK;
};

// Tests: true makes every length and text come from terminfo, the forms unused.
void term_movetext_by_terminfo(bool on);

// Forgets the forms (tests).
void term_movetext_module_reset();
