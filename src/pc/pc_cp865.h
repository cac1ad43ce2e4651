// Code page 865 (DOS Nordic): the glyph of every byte, and the conversion of UTF-8 texts.
//
// One table gives both directions. Bytes 00h-1Fh and 7Fh have the PC's graphic glyphs
// (☺ ☻ ♥ … ⌂), as a text-mode screen shows them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/pc_cp865_table.inc"
#include "pc/pc_utf8.h"

// The glyph of every byte, as Unicode code points.
inline constexpr const char32_t (&CP865_GLYPHS)[256] = cp865_detail::GLYPHS;

// The byte whose glyph is cp, or -1 when code page 865 has none. ASCII 20h-7Eh map to
// themselves; control code points (U+0000-U+001F, U+007F) map to themselves too.
int cp865_from_unicode(char32_t cp);

// UTF-8 of one byte's glyph.
std::string cp865_glyph_utf8(uint8_t byte);
// UTF-8 of a run of code page 865 bytes, each shown as its glyph.
std::string cp865_to_utf8(std::string_view bytes);
// Code page 865 bytes of a UTF-8 text; a character the code page lacks becomes '?'.
std::string cp865_from_utf8(std::string_view utf8);

namespace cp865_detail {

template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
};

// The code page 865 text of a UTF-8 literal; a malformed sequence or a character the code
// page lacks throws, which at compile time is an error.
template <Utf8Literal S>
struct Converted {
  static constexpr std::string_view text() { return {S.bytes, sizeof(S.bytes) - 1}; }
  // The code page 865 byte of the character at text()[i]; moves i behind it.
  static constexpr char next_byte(std::size_t& i) {
    char32_t cp = 0;
    const int length = utf8_length(text().substr(i), &cp);
    if (length <= 0) throw "malformed UTF-8";
    const int byte = from_unicode_ct(cp);
    if (byte < 0) throw "character not in code page 865";
    i += static_cast<std::size_t>(length);
    return static_cast<char>(byte);
  }
  static constexpr std::size_t decode_length() {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text().size(); ++n) next_byte(i);
    return n;
  }
  static constexpr std::array<char, decode_length() + 1> make() {
    std::array<char, decode_length() + 1> out{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < text().size();) out[n++] = next_byte(i);
    out[n] = '\0';
    return out;
  }
  static constexpr std::array<char, decode_length() + 1> value = make();
};

}  // namespace cp865_detail

// "Dette programmet gir mulighet for å endre"_cp: the literal's text as code page 865 bytes,
// converted at compile time; malformed UTF-8 or a character outside the code page does not
// compile.
template <cp865_detail::Utf8Literal S>
consteval const char* operator""_cp() {
  return cp865_detail::Converted<S>::value.data();
}
