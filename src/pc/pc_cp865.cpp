// Conversions between code page 865 bytes and UTF-8, over the one glyph table.
//
// A byte stands for its glyph (CP865_GLYPHS); a Unicode character maps back to the byte with
// that glyph, and control code points stand for themselves so that CR and LF pass through.
#include "pc/pc_cp865.h"

namespace {

// Appends the UTF-8 encoding of one code point.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 character at text[i], advancing i; a malformed sequence gives U+FFFD and
// skips one byte.
char32_t decode_utf8(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t len = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    len = 2, cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3, cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4, cp = lead & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + len > text.size()) {
    ++i;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  return cp;
}

}  // namespace

// The byte whose glyph is cp, or -1.
int cp865_from_unicode(char32_t cp) {
  return cp865_detail::from_unicode_ct(cp);
}

// UTF-8 of one byte's glyph.
std::string cp865_glyph_utf8(uint8_t byte) {
  std::string out;
  append_utf8(out, CP865_GLYPHS[byte]);
  return out;
}

// UTF-8 of each byte's glyph in turn.
std::string cp865_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) append_utf8(out, CP865_GLYPHS[static_cast<uint8_t>(c)]);
  return out;
}

// Code page 865 bytes of a UTF-8 text; '?' for what the code page lacks.
std::string cp865_from_utf8(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const int byte = cp865_from_unicode(decode_utf8(utf8, i));
    out += static_cast<char>(byte < 0 ? '?' : byte);
  }
  return out;
}
