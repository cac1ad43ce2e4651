// UTF-8, strict: the shortest form only, no surrogates (U+D800-U+DFFF), nothing above
// U+10FFFF, no continuation byte without its lead. Everything is constexpr, so that the
// compile-time literals decode with the same rules as text read at run time.
//
// The decoder takes one byte at a time: a lead byte fixes how many continuation bytes follow
// and the range the first of them must lie in (which is what rules out the overlong forms,
// the surrogates and the code points above U+10FFFF); every later one is 80h-BFh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What one byte did to the decoder.
enum class Utf8Step : uint8_t {
  More,  // a well-formed start: more bytes are needed
  Done,  // a character is complete: its code point is in the state's value
  Bad,   // the byte cannot stand here; the state is back at its start, and a byte that
         // broke an unfinished sequence may start the next character when fed again
};

// The decoder between two bytes; a fresh record stands before a character.
struct Utf8Decoder {
  char32_t value = 0;  // the bits so far, or the character once Done
  uint8_t need = 0;    // continuation bytes still to come
  uint8_t low = 0x80;  // the range the next continuation byte must lie in
  uint8_t high = 0xBF;
};

// The code point written in place of a malformed sequence or an invalid code point.
inline constexpr char32_t UTF8_REPLACEMENT = 0xFFFD;

// Feeds one byte to the decoder.
constexpr Utf8Step utf8_step(Utf8Decoder& d, uint8_t b) {
  if (d.need == 0) {
    d = Utf8Decoder{};
    if (b < 0x80) {
      d.value = b;
      return Utf8Step::Done;
    }
    if (b < 0xC2 || b > 0xF4) return Utf8Step::Bad;  // a continuation, overlong or too high
    d.need = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    d.value = b & (0x3F >> d.need);
    if (b == 0xE0) d.low = 0xA0;   // below: overlong
    if (b == 0xED) d.high = 0x9F;  // above: a surrogate
    if (b == 0xF0) d.low = 0x90;   // below: overlong
    if (b == 0xF4) d.high = 0x8F;  // above: beyond U+10FFFF
    return Utf8Step::More;
  }
  if (b < d.low || b > d.high) {
    d = Utf8Decoder{};
    return Utf8Step::Bad;
  }
  d.value = (d.value << 6) | (b & 0x3F);
  d.low = 0x80;
  d.high = 0xBF;
  return --d.need == 0 ? Utf8Step::Done : Utf8Step::More;
}

// The length of the UTF-8 character at the start of s, its code point in *cp: 0 when s is a
// well-formed start that needs more bytes, -1 when the first byte cannot start a character or
// a later one cannot continue it (the first byte is then the one to drop).
constexpr int utf8_length(std::string_view s, char32_t* cp) {
  Utf8Decoder d;
  for (std::size_t i = 0; i < s.size(); ++i) {
    switch (utf8_step(d, static_cast<uint8_t>(s[i]))) {
      case Utf8Step::Bad:
        return -1;
      case Utf8Step::Done:
        *cp = d.value;
        return static_cast<int>(i + 1);
      case Utf8Step::More:
        break;
    }
  }
  return 0;
}

// Decodes the character at text[i] and moves i behind it; a malformed or truncated sequence
// gives U+FFFD and moves i by one byte, so that decoding goes on at the next.
constexpr char32_t utf8_next(std::string_view text, std::size_t& i) {
  char32_t cp = 0;
  const int n = utf8_length(text.substr(i), &cp);
  if (n <= 0) {
    ++i;
    return UTF8_REPLACEMENT;
  }
  i += static_cast<std::size_t>(n);
  return cp;
}

// The UTF-8 bytes of a code point into out (room for 4); returns their number. A surrogate
// or a value above U+10FFFF is written as U+FFFD.
constexpr int utf8_encode(char32_t c, char* out) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = UTF8_REPLACEMENT;
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  const int n = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  constexpr unsigned char LEADS[] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (int k = n - 1; k > 0; --k, c >>= 6) out[k] = static_cast<char>(0x80 | (c & 0x3F));
  out[0] = static_cast<char>(LEADS[n] | c);
  return n;
}

// Appends the UTF-8 bytes of a code point.
inline void utf8_append(std::string& out, char32_t c) {
  char bytes[4];
  out.append(bytes, static_cast<std::size_t>(utf8_encode(c, bytes)));
}
