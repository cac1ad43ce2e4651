// Conversions between code page 865 bytes and UTF-8, over the one glyph table.
//
// A byte stands for its glyph (CP865_GLYPHS); a Unicode character maps back to the byte with
// that glyph, and control code points stand for themselves so that CR and LF pass through.
#include "pc/pc_cp865.h"

// The byte whose glyph is cp, or -1.
int cp865_from_unicode(char32_t cp) {
  return cp865_detail::from_unicode_ct(cp);
}

// UTF-8 of one byte's glyph.
std::string cp865_glyph_utf8(uint8_t byte) {
  std::string out;
  utf8_append(out, CP865_GLYPHS[byte]);
  return out;
}

// UTF-8 of each byte's glyph in turn.
std::string cp865_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) utf8_append(out, CP865_GLYPHS[static_cast<uint8_t>(c)]);
  return out;
}

// Code page 865 bytes of a UTF-8 text; '?' for what the code page lacks and for each byte
// that does not start a well-formed character.
std::string cp865_from_utf8(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const int byte = cp865_from_unicode(utf8_next(utf8, i));
    out += static_cast<char>(byte < 0 ? '?' : byte);
  }
  return out;
}
