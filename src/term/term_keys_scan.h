// The byte grammar the key decoder shares among its files: the token one scan of the
// unfinished bytes yields, and the built-in forms of CSI and SS3 keys (xterm, VT220, rxvt and
// the Linux console, with their modifiers) as term_keys.h describes them. Private to the
// decoder: no other module includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/pc_keys.h"

namespace keys_scan {

// What one scan of the unfinished bytes found.
enum class Tok : uint8_t {
  More,        // more bytes needed
  Key,         // a key named by a sequence: key, mods
  Text,        // a character or control byte: word, ascii
  Drop,        // bytes to drop
  String,      // the start of an OSC, DCS, SOS, PM or APC string (its body follows)
  PasteStart,  // CSI 200 ~
  PasteEnd,    // CSI 201 ~
  Intro,       // an 8-bit C1 introducer, to be read as ESC and intro
};

// One token and the number of bytes it used.
struct Token {
  Tok kind = Tok::More;
  std::size_t used = 0;
  PcKey key = PK_NONE;
  uint8_t mods = 0;
  uint16_t word = 0;  // Text: the key word typed alone (0: dropped)
  uint8_t ascii = 0;  // Text: the ASCII byte, for Alt; 0 beyond ASCII
  bool alt = false;   // ESC came first
  uint8_t intro = 0;  // Intro: the byte after ESC that the C1 control stands for
};

// A token of a kind with the bytes it used.
inline Token token(Tok kind, std::size_t used) {
  Token t;
  t.kind = kind;
  t.used = used;
  return t;
}

// A key token.
inline Token key_token(std::size_t used, PcKey key, uint8_t mods) {
  Token t = token(Tok::Key, used);
  t.key = key;
  t.mods = mods;
  return t;
}

// A text token.
inline Token text_token(std::size_t used, uint16_t word, uint8_t ascii) {
  Token t = token(Tok::Text, used);
  t.word = word;
  t.ascii = ascii;
  return t;
}

// The key word of an ASCII byte typed alone (DEL is Backspace, LF alone Enter).
uint16_t ascii_word(uint8_t b);
// The key word of a code page 865 byte typed as a character; 0 for the glyphs of controls.
uint16_t glyph_word(int byte);
// Alt with the byte after ESC: a lone introducer at the pause, or a typed string introducer.
Token alt_byte_token(std::string_view s);
// The modifier bits of xterm's parameter (1 + bits; Meta counts as Alt); false beyond 16.
bool xterm_mods(int param, uint8_t* mods);
// True for a function key (F1-F12).
bool is_fkey(PcKey key);
// ESC [ ...: a CSI key, an X10 click, the Linux console's F1-F5, or a CSI to drop.
Token scan_csi(std::string_view s, bool expired);
// ESC O ...: an SS3 key with optional parameters.
Token scan_ss3(std::string_view s, bool expired);

}  // namespace keys_scan
