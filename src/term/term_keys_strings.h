// The terminal's own key strings, for the key decoder: read once from the terminfo entry
// through the configured lookup, with the PC key each capability names, and kept as a tree of
// their bytes with one reading per string (term_keys.h says which strings are read and which
// reading a shared string keeps). Private to the decoder: no other module includes it.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/pc_keys.h"
#include "term/term_keys_scan.h"

// The reading of one key string: its key, modifiers and length in bytes.
struct TermKeyString {
  PcKey key = PK_NONE;
  uint8_t mods = 0;
  uint8_t length = 0;
};

// Reads the entry's key strings through lookup, afresh (utf8: the terminal's text is UTF-8).
// builtin gives what the built-in forms make of a whole string, which some capabilities yield
// to (the decoder's scan, with the pause over).
void term_keys_strings_load(const char* (*lookup)(const char*), bool utf8,
                            keys_scan::Token (*builtin)(std::string_view));
// The key strings against s: *found is the longest one s begins with (nullptr: none); true when
// s is the beginning of a longer one.
bool term_keys_strings_match(std::string_view s, const TermKeyString** found);
// True when a key string starts with this byte.
bool term_keys_strings_lead(uint8_t byte);
// No key strings.
void term_keys_strings_reset();
