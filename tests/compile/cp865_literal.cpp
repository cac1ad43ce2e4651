// Compiled on its own by the tests, once per CASE: 0 is a well-formed literal and must
// compile; every other case is malformed UTF-8 and must fail with the literal's message.
#include "pc/pc_cp865.h"

#if CASE == 0
#define TEXT "Lagrer æøå ÆØÅ"
#elif CASE == 1
#define TEXT "overlong \xC0\xAF"
#elif CASE == 2
#define TEXT "surrogate \xED\xA0\x80"
#elif CASE == 3
#define TEXT "too large \xF4\x90\x80\x80"
#elif CASE == 4
#define TEXT "stray \x80"
#elif CASE == 5
#define TEXT "truncated \xC3"
#endif

const char* text = TEXT ""_cp;
