// Fills in the parameters of a capability's text without terminfo, for the texts the writer
// sends most (colours): terminfo's stack language in its common part. Numbers pushed from the
// two parameters (%p1 %p2), constants (%{n}, %'c'), arithmetic and comparisons, %i, the
// conditionals (%? %t %e %;) and decimal output (%d). Any other part (characters, strings,
// variables, widths, other bases, a third parameter) is left to terminfo: the caller formats
// the text there instead, so that every text is exactly what terminfo makes of it.
#pragma once

#include <cstddef>

// Writes text with parameters p1 and p2 into out (at most room bytes with the closing NUL) and
// returns its length; -1 where the text uses a part this leaves to terminfo, or does not fit.
int term_params_format(const char* text, int p1, int p2, char* out, std::size_t room);
