// The terminal's character set: code page 865 glyphs in the terminal's codeset for output,
// and the terminal's bytes as code page 865 for input. See term_charset.h.
#include "term/term_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "pc/pc_cp865.h"
#include "pc/pc_utf8.h"

namespace {

// A stand-in of one character, for a code point a codeset lacks.
struct StandIn {
  char32_t code_point;
  char ascii;
};

// clang-format off
constexpr StandIn STAND_INS[] = {
    // The PC's graphic glyphs of 01h-1Fh and 7Fh.
    {0x263A, 'o'}, {0x263B, 'o'}, {0x2665, '*'}, {0x2666, '*'}, {0x2663, '*'}, {0x2660, '*'},
    {0x2022, '*'}, {0x25D8, '#'}, {0x25CB, 'o'}, {0x25D9, '#'}, {0x2642, '*'}, {0x2640, '*'},
    {0x266A, '*'}, {0x266B, '*'}, {0x263C, '*'}, {0x25BA, '>'}, {0x25C4, '<'}, {0x2195, '|'},
    {0x203C, '!'}, {0x00B6, 'P'}, {0x00A7, 'S'}, {0x25AC, '-'}, {0x21A8, '|'}, {0x2191, '^'},
    {0x2193, 'v'}, {0x2192, '>'}, {0x2190, '<'}, {0x221F, '+'}, {0x2194, '-'}, {0x25B2, '^'},
    {0x25BC, 'v'}, {0x2302, '^'},
    // Letters: the base letter.
    {0x00C7, 'C'}, {0x00FC, 'u'}, {0x00E9, 'e'}, {0x00E2, 'a'}, {0x00E4, 'a'}, {0x00E0, 'a'},
    {0x00E5, 'a'}, {0x00E7, 'c'}, {0x00EA, 'e'}, {0x00EB, 'e'}, {0x00E8, 'e'}, {0x00EF, 'i'},
    {0x00EE, 'i'}, {0x00EC, 'i'}, {0x00C4, 'A'}, {0x00C5, 'A'}, {0x00C9, 'E'}, {0x00E6, 'a'},
    {0x00C6, 'A'}, {0x00F4, 'o'}, {0x00F6, 'o'}, {0x00F2, 'o'}, {0x00FB, 'u'}, {0x00F9, 'u'},
    {0x00FF, 'y'}, {0x00D6, 'O'}, {0x00DC, 'U'}, {0x00F8, 'o'}, {0x00A3, 'L'}, {0x00D8, 'O'},
    {0x20A7, 'P'}, {0x0192, 'f'}, {0x00E1, 'a'}, {0x00ED, 'i'}, {0x00F3, 'o'}, {0x00FA, 'u'},
    {0x00F1, 'n'}, {0x00D1, 'N'}, {0x00AA, 'a'}, {0x00BA, 'o'}, {0x00BF, '?'}, {0x2310, '-'},
    {0x00AC, '-'}, {0x00BD, '%'}, {0x00BC, '%'}, {0x00A1, '!'}, {0x00AB, '<'}, {0x00BB, '>'},
    {0x00A4, '*'},
    // Greek and mathematics.
    {0x03B1, 'a'}, {0x00DF, 'B'}, {0x0393, 'G'}, {0x03C0, 'p'}, {0x03A3, 'S'}, {0x03C3, 's'},
    {0x00B5, 'u'}, {0x03C4, 't'}, {0x03A6, 'F'}, {0x0398, 'O'}, {0x03A9, 'O'}, {0x03B4, 'd'},
    {0x221E, '8'}, {0x03C6, 'f'}, {0x03B5, 'e'}, {0x2229, 'n'}, {0x2261, '='}, {0x00B1, '+'},
    {0x2265, '>'}, {0x2264, '<'}, {0x2320, '|'}, {0x2321, '|'}, {0x00F7, '/'}, {0x2248, '~'},
    {0x00B0, 'o'}, {0x2219, '.'}, {0x00B7, '.'}, {0x221A, 'v'}, {0x207F, 'n'}, {0x00B2, '2'},
    {0x25A0, '#'}, {0x00A0, ' '},
};
// clang-format on

// The ASCII stand-in of a code point: itself when printable ASCII, box drawing by its shape,
// blocks and shades as '#', the table above, else '?'.
char stand_in(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<char>(cp);
  if (cp == 0x2500 || cp == 0x2501 || cp == 0x2550) return '-';
  if (cp == 0x2502 || cp == 0x2503 || cp == 0x2551) return '|';
  if (cp >= 0x2500 && cp <= 0x257F) return '+';
  if (cp >= 0x2580 && cp <= 0x259F) return '#';
  for (const StandIn& s : STAND_INS) {
    if (s.code_point == cp) return s.ascii;
  }
  return '?';
}

// True for a control byte of a single-byte codeset: C0, DEL or C1.
bool is_control_byte(uint8_t b) {
  return b < 0x20 || (b >= 0x7F && b < 0xA0);
}

// The glyph of a code page 865 byte as a code point; never a C0 or C1 control.
constexpr char32_t glyph_of(uint8_t byte) {
  const char32_t cp = CP865_GLYPHS[byte];
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return U' ';
  return cp;
}

// A codeset name in upper case without '-', '_' and '.', for comparing spellings. Only ASCII
// letters change, whatever the locale's rules for case.
void normalise(const char* name, char* out, std::size_t room) {
  std::size_t n = 0;
  for (std::size_t i = 0; name[i] != '\0' && n + 1 < room; ++i) {
    const char c = name[i];
    if (c == '-' || c == '_' || c == '.') continue;
    out[n++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  out[n] = '\0';
}

// True for the codesets shown as UTF-8: UTF-8 itself and plain ASCII.
bool shown_as_utf8(const char* codeset) {
  if (codeset == nullptr || codeset[0] == '\0') return true;
  char name[64];
  normalise(codeset, name, sizeof name);
  static constexpr char UTF8_NAMES[][12] = {"UTF8", "ANSIX341968", "ASCII", "USASCII",
                                            "646",  "POSIX",       "C"};
  for (const char* known : UTF8_NAMES) {
    if (std::strcmp(name, known) == 0) return true;
  }
  return false;
}

// The UTF-8 character set, made at compile time.
constexpr TermCharset make_utf8_charset() {
  TermCharset set;
  set.utf8 = true;
  for (int b = 0; b < 256; ++b) {
    set.glyph_length[b] =
        static_cast<uint8_t>(utf8_encode(glyph_of(static_cast<uint8_t>(b)), set.glyph[b]));
  }
  return set;
}
constexpr TermCharset UTF8_CHARSET = make_utf8_charset();

// Converts one character with iconv; returns the number of bytes written to out, or -1.
int convert(iconv_t cd, const char* in, std::size_t in_length, char* out, std::size_t room) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
  char* in_ptr = const_cast<char*>(in);
  char* out_ptr = out;
  std::size_t in_left = in_length;
  std::size_t out_left = room;
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
    return -1;
  }
  if (iconv(cd, nullptr, nullptr, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
    return -1;
  }
  return in_left == 0 ? static_cast<int>(room - out_left) : -1;
}

// True when every byte from A0h up stands alone in the codeset (a single-byte codeset).
bool single_byte(iconv_t to_utf8) {
  for (int b = 0xA0; b < 0x100; ++b) {
    const char in = static_cast<char>(b);
    char out[8];
    iconv(to_utf8, nullptr, nullptr, nullptr, nullptr);
    char* in_ptr = const_cast<char*>(&in);
    char* out_ptr = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    const std::size_t r = iconv(to_utf8, &in_ptr, &in_left, &out_ptr, &out_left);
    if (r == static_cast<std::size_t>(-1) && errno == EINVAL) return false;  // a lead byte
  }
  return true;
}

// Fills the glyphs from the codeset, a stand-in where it lacks one or would need a control.
void fill_glyphs(TermCharset& set, iconv_t from_utf8) {
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = glyph_of(static_cast<uint8_t>(b));
    char utf8[4];
    const int n = utf8_encode(cp, utf8);
    char out[8];
    const int length = from_utf8 == nullptr ? -1 : convert(from_utf8, utf8, n, out, sizeof out);
    if (length == 1 && !is_control_byte(static_cast<uint8_t>(out[0]))) {
      set.glyph[b][0] = out[0];
    } else {
      set.glyph[b][0] = stand_in(cp);
    }
    set.glyph_length[b] = 1;
  }
}

// Fills the input table: each printable byte of the codeset as its code page 865 byte.
void fill_input(TermCharset& set, iconv_t to_utf8) {
  for (int b = 0x20; b < 0x100; ++b) {
    if (is_control_byte(static_cast<uint8_t>(b))) continue;
    if (b < 0x7F) {
      set.to_cp865[b] = static_cast<uint8_t>(b);
      continue;
    }
    if (to_utf8 == nullptr) continue;
    const char in = static_cast<char>(b);
    char out[8];
    const int n = convert(to_utf8, &in, 1, out, sizeof out);
    if (n <= 0) continue;
    const std::string_view text(out, static_cast<std::size_t>(n));
    const std::string cp865 = cp865_from_utf8(text);
    if (cp865.size() == 1 && cp865[0] != '?') set.to_cp865[b] = static_cast<uint8_t>(cp865[0]);
  }
}

// The locale name in force for character types, as the environment gives it.
const char* environment_ctype() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "C";
}

// The codeset a locale's name gives (ISO-8859-1 of nb_NO.ISO-8859-1@euro) into codeset;
// false when the name gives none.
bool codeset_of_name(const char* name, char* codeset, std::size_t room) {
  const char* dot = std::strchr(name, '.');
  if (dot == nullptr) return false;
  std::size_t n = 0;
  for (const char* p = dot + 1; *p != '\0' && *p != '@' && n + 1 < room; ++p) codeset[n++] = *p;
  codeset[n] = '\0';
  return true;
}

}  // namespace

// The character set for a codeset name.
TermCharset term_charset_for(const char* codeset) {
  if (shown_as_utf8(codeset)) return UTF8_CHARSET;
  TermCharset set;
  set.utf8 = false;
  iconv_t from_utf8 = iconv_open(codeset, "UTF-8");
  iconv_t to_utf8 = iconv_open("UTF-8", codeset);
  const bool usable = from_utf8 != reinterpret_cast<iconv_t>(-1) &&
                      to_utf8 != reinterpret_cast<iconv_t>(-1) && single_byte(to_utf8);
  set.ascii_only = !usable;
  fill_glyphs(set, usable ? from_utf8 : nullptr);
  fill_input(set, usable ? to_utf8 : nullptr);
  if (from_utf8 != reinterpret_cast<iconv_t>(-1)) iconv_close(from_utf8);
  if (to_utf8 != reinterpret_cast<iconv_t>(-1)) iconv_close(to_utf8);
  return set;
}

// The character set of the environment's locale. A name that gives its codeset as one shown
// as UTF-8 (C.UTF-8, nb_NO.utf8@euro), and "C" and "POSIX", decide it alone: loading the
// locale would give the same and costs more than the rest of the terminal's set-up.
TermCharset term_charset_for_locale() {
  const char* name = environment_ctype();
  char codeset[64] = {};
  const bool named = codeset_of_name(name, codeset, sizeof codeset);
  if (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
      (named && shown_as_utf8(codeset)))
    return UTF8_CHARSET;
  locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
  if (locale != static_cast<locale_t>(0)) {
    const TermCharset set = term_charset_for(nl_langinfo_l(CODESET, locale));
    freelocale(locale);
    return set;
  }
  // Not installed here: the codeset its name gives (nb_NO.ISO-8859-1@euro), else ASCII.
  return term_charset_for(named ? codeset : nullptr);
}

namespace {

// Reads UTF-8 text as code page 865 bytes: each character as the byte whose glyph it is.
TermTextRead term_charset_read_utf8(const char* text, std::size_t length, char* out) {
  TermTextRead read;
  Utf8Decoder decoder;
  for (std::size_t i = 0; i < length; ++i) {
    const Utf8Step step = utf8_step(decoder, static_cast<uint8_t>(text[i]));
    if (step == Utf8Step::More) continue;
    const char32_t cp = decoder.value;
    if (step == Utf8Step::Bad) {
      read.error = TermTextError::Malformed;
    } else if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      read.error = TermTextError::Control;
    } else if (const int byte = cp865_from_unicode(cp); byte < 0) {
      read.error = TermTextError::NotInCodePage;
    } else {
      out[read.length++] = static_cast<char>(byte);
      continue;
    }
    read.what = step == Utf8Step::Bad ? static_cast<uint8_t>(text[i]) : cp;
    read.what_is_byte = step == Utf8Step::Bad;
    return read;
  }
  if (decoder.need != 0) read.error = TermTextError::Malformed;  // cut short at the end
  return read;
}

}  // namespace

// Reads text in the character set as code page 865 bytes, up to the first fault.
TermTextRead term_charset_read(const TermCharset& set, const char* text, std::size_t length,
                               char* out) {
  if (set.utf8) return term_charset_read_utf8(text, length, out);
  TermTextRead read;
  for (std::size_t i = 0; i < length; ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (is_control_byte(b) || set.to_cp865[b] == 0) {
      read.error = is_control_byte(b) ? TermTextError::Control : TermTextError::NotInCodePage;
      read.what = b;
      read.what_is_byte = true;
      return read;
    }
    out[read.length++] = static_cast<char>(set.to_cp865[b]);
  }
  return read;
}

// True when byte's glyph reads back as byte.
bool term_charset_exact(const TermCharset& set, uint8_t byte) {
  char back[8];
  const TermTextRead read = term_charset_read(set, set.glyph[byte], set.glyph_length[byte], back);
  return read.error == TermTextError::None && read.length == 1 &&
         static_cast<uint8_t>(back[0]) == byte;
}
