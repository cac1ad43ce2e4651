// The terminal's text character set, shared by output and input so that they always agree.
//
// Output: each code page 865 byte has its glyph as bytes in the terminal's codeset (the PC's
// graphic shapes for 00h-1Fh and 7Fh, box drawing, ÆØÅ). UTF-8 when the locale's codeset is
// UTF-8 or plain ASCII (the C/POSIX locale, whose terminal is almost always UTF-8 in fact).
// Any other single-byte codeset gets each glyph through iconv, or a close stand-in ('+' '-'
// '|' '#' for box drawing and shades, the base letter for an accented one, '?' else) where the
// codeset lacks it. A multi-byte codeset other than UTF-8 gets ASCII with the stand-ins.
// Whatever the codeset, no glyph holds a C0 byte (00h-1Fh, 7Fh), a C1 byte (80h-9Fh) in a
// single-byte codeset, or a C1 code point in UTF-8: the data file can never drive the terminal.
//
// Input: in a single-byte codeset each terminal byte's code page 865 byte (0: none); ASCII
// 20h-7Eh map to themselves. In UTF-8 the key decoder converts code points itself.
//
// Text read in the codeset (term_charset_read) becomes code page 865 bytes the same way: a
// character the code page lacks, a control character or a malformed sequence is refused.
//
// Also: `ascii_only` tells the multi-byte fallback apart, and
// term_charset_for_locale() reads the codeset of the locale of the environment.
#pragma once

#include <cstddef>
#include <cstdint>

struct TermCharset {
  bool utf8 = true;                // UTF-8 both ways
  bool ascii_only = false;         // a multi-byte codeset we do not convert: ASCII stand-ins
  char glyph[256][4] = {};         // each code page 865 byte's bytes in the terminal's codeset
  uint8_t glyph_length[256] = {};  // 1-4 (UTF-8) or 1 (single-byte)
  uint8_t to_cp865[256] = {};      // single-byte codesets: terminal byte -> code page 865 byte
};

// The character set for a codeset name as nl_langinfo(CODESET) gives it ("UTF-8",
// "ISO-8859-1", "ANSI_X3.4-1968"...); nullptr or "" counts as ASCII.
TermCharset term_charset_for(const char* codeset);

// The character set of the environment's locale (LC_ALL, LC_CTYPE, LANG), read without
// changing the program's own locale.
TermCharset term_charset_for_locale();

// What reading a text in the character set found wrong.
enum class TermTextError : uint8_t {
  None,
  Malformed,      // not a well-formed sequence of the codeset (UTF-8 only)
  Control,        // a control character (C0, DEL, C1): the code page's are written as glyphs
  NotInCodePage,  // a character code page 865 lacks
};

// The outcome of a read: the bytes written, or the first fault and what stood there (a code
// point in UTF-8, the byte itself in a single-byte codeset).
struct TermTextRead {
  TermTextError error = TermTextError::None;
  std::size_t length = 0;  // code page 865 bytes written
  uint32_t what = 0;
  bool what_is_byte = false;
};

// Reads length bytes of text in the character set into out (room for length bytes) as code
// page 865 bytes, each glyph as its byte, up to the first fault.
TermTextRead term_charset_read(const TermCharset& set, const char* text, std::size_t length,
                               char* out);

// True when byte's glyph reads back as byte (in a single-byte codeset, not for a stand-in).
bool term_charset_exact(const TermCharset& set, uint8_t byte);
