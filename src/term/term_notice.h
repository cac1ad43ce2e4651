// The size notice: what a terminal too small for the screen shows instead of it, in
// Norwegian, naming the size it has, the size needed and the key that leaves (Esc, saving
// nothing). It keeps no state; the host decides when it shows. Calls only term_caps and the
// charset's glyphs (the order is host -> signals and notice -> session).
#pragma once

#include <string>

#include "term/term_charset.h"

// The rows and columns a terminal needs to show a screen of this size: its columns, and its
// rows but one when it has more than 24 (a 24-row view then follows the cursor).
struct TermNeeded {
  int columns = 80;
  int rows = 24;
};
TermNeeded term_notice_needed(int screen_columns, int screen_rows);

// One line of the notice, as code page 865 text ending in NUL: at most 95 bytes.
inline constexpr int TERM_NOTICE_LINE = 96;
using TermNoticeLine = char[TERM_NOTICE_LINE];

// The notice for a terminal of columns x rows that is smaller than needed: its sentences
// word-wrapped into lines, each at most columns wide, at most min(rows, max_lines) of them;
// returns how many. When the rows are too few for them all, the sentence naming the key that
// leaves comes first.
int term_notice_lines(int columns, int rows, TermNeeded needed, TermNoticeLine* lines,
                      int max_lines);

// Appends the notice to out as the terminal shows it: plain rendition, a clear, the cursor
// hidden, each line at the start of its row in the charset's glyphs. Returns the rows it uses.
int term_notice_draw(int columns, int rows, TermNeeded needed, const TermCharset& charset,
                     std::string& out);
