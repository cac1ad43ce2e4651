// Typed field editors.
//
// A numeric value is formatted, right-aligned, into a work buffer (at most 19 characters, or
// 41 for a double), that text is edited by the text field editor, and on every exit but ESC
// the text is read back and stored: integers as a sign and decimal digits, reals as a sign,
// decimal digits with an optional point and an optional exponent, nothing else. The buffer is the
// field: its cells are the buffer's characters. A value whose text is wider than the field is
// edited over the cells that its whole text takes, as the form shows it, so that leaving the field
// untouched stores what it shows; a real whose two-decimal text would not fit the work buffer is
// written with as many significant digits as read back to the same value.
//
// A flag value (yes/no, male/female) is shown as one of two words of equal length and changed
// by the letter key of the other word. Values are reached through untyped pointers, byte by
// byte and little-endian, since the printer record holds them at odd offsets. The editors keep
// nothing between calls.

#include "form/fld_typed.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/con_window.h"
#include "console/scr_video.h"
#include "form/fld_text.h"

namespace {

// The two words and letters of a flag type; `on` is the value non-zero.
struct FldFlagWords {
  const char* on_word;
  const char* off_word;
  KeyCode on_letter;
  KeyCode off_letter;
};

constexpr FldFlagWords FLD_YES_NO{FLD_YES_WORD, FLD_NO_WORD, FLD_YES_WORD[0], FLD_NO_WORD[0]};
constexpr FldFlagWords FLD_MALE_FEMALE{"Mann  ", "Kvinne", 'M', 'K'};

// Longest text of a double's work buffer, and of the other numeric types' (19 characters
// and a NUL); a value whose two-decimal text is longer is written with fewer digits.
constexpr int FLD_DOUBLE_TEXT_MAX = FLD_NUMBER_BUFFER - 1;
constexpr int FLD_NUMBER_TEXT_MAX = 19;

// Longest text a numeric type's work buffer holds.
int fld_text_max(FldNumber type) {
  return type == FldNumber::Double ? FLD_DOUBLE_TEXT_MAX : FLD_NUMBER_TEXT_MAX;
}

// "%*ld" of value into a buffer of bytes: the digits right-aligned in width characters
// (left-aligned for a negative width), cut to bytes - 1; returns the whole text's length.
int fld_format_integer(char* buffer, std::size_t bytes, long value, int width) {
  char digits[24];
  int n = 0;
  unsigned long magnitude =
      value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[n++] = '-';
  const bool left = width < 0;
  const long field = left ? -static_cast<long>(width) : width;
  const int pad = field > n ? static_cast<int>(field - n) : 0;
  std::size_t at = 0;
  const auto put = [&](char c) {
    if (at + 1 < bytes) buffer[at++] = c;
  };
  for (int i = 0; !left && i < pad; ++i) put(' ');
  for (int i = n - 1; i >= 0; --i) put(digits[i]);
  for (int i = 0; left && i < pad; ++i) put(' ');
  if (bytes > 0) buffer[at] = '\0';
  return n + pad;
}

// Formats a real with two decimals in width characters into at most max characters; a text
// too long for that falls back to digits significant digits, which read back to the same value.
int fld_format_real(char* buffer, int max, double value, int width, int digits) {
  const auto bytes = static_cast<std::size_t>(max + 1);
  const int n = std::snprintf(buffer, bytes, "%*.2f", width, value);
  if (n >= 0 && n <= max) return n;
  return std::snprintf(buffer, bytes, "%*.*g", width, digits, value);
}

// White space as the number conversions skip it: blank, tab, LF, VT, FF and CR.
bool fld_is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// True for the decimal digits 0 to 9.
bool fld_is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Decimal text to a 32-bit integer: white space, a sign, digits; wraps modulo 2^32.
int32_t fld_parse_integer(const char* text) {
  const char* p = text;
  while (fld_is_space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t value = 0;
  for (; fld_is_digit(*p); ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

// Length of the start of text that reads as a real: white space, an optional sign, digits
// with an optional point, and an optional exponent (E or e, an optional sign, digits). It is
// 0 when no digit stands before the exponent; an exponent without digits is not taken.
int fld_real_length(const char* text) {
  const char* p = text;
  while (fld_is_space(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  for (; fld_is_digit(*p); ++p) ++digits;
  if (*p == '.') {
    for (++p; fld_is_digit(*p); ++p) ++digits;
  }
  if (digits == 0) return 0;
  if (*p == 'E' || *p == 'e') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (fld_is_digit(*q)) {
      while (fld_is_digit(*q)) ++q;
      p = q;
    }
  }
  return static_cast<int>(p - text);
}

// Decimal text to a 64-bit real by the grammar above; a text without a number gives 0. Only
// the decimal start is converted, so hexadecimal, "inf" and "nan" never reach the library.
double fld_parse_real(const char* text) {
  char number[FLD_MAX_WIDTH + 1];
  int n = fld_real_length(text);
  if (n == 0) return 0.0;
  if (n > FLD_MAX_WIDTH) n = FLD_MAX_WIDTH;  // longer than any field: the rest is not read
  std::memcpy(number, text, static_cast<std::size_t>(n));
  number[n] = '\0';
  return std::strtod(number, nullptr);
}

// Reads the edited text back and stores it as the value's type; a real beyond the type's
// range stores the largest finite value with its sign.
void fld_store_number(void* data, const char* text, FldNumber type) {
  switch (type) {
    case FldNumber::Int:
      fld_store_i16(data, static_cast<int16_t>(static_cast<uint16_t>(fld_parse_integer(text))));
      break;
    case FldNumber::Long:
      fld_store_i32(data, fld_parse_integer(text));
      break;
    case FldNumber::Float: {
      const double value = fld_parse_real(text);
      if (std::fabs(value) > FLT_MAX) {
        fld_store_f32(data, std::signbit(value) ? -FLT_MAX : FLT_MAX);
      } else {
        fld_store_f32(data, static_cast<float>(value));
      }
      break;
    }
    case FldNumber::Double: {
      const double value = fld_parse_real(text);
      fld_store_f64(data, std::isinf(value) ? std::copysign(DBL_MAX, value) : value);
      break;
    }
  }
}

// False for a real value that is an infinity or NaN; true for any other value.
bool fld_is_finite(const void* data, FldNumber type) {
  if (type == FldNumber::Float) return std::isfinite(fld_load_f32(data));
  if (type == FldNumber::Double) return std::isfinite(fld_load_f64(data));
  return true;
}

// Edits a numeric value as text and stores it on every exit but ESC, except a value that is
// not finite and whose text was left as shown; returns the ending key.
KeyCode fld_edit_number(void* data, int16_t width, int16_t colour, int16_t exit_on_extended,
                        int16_t fkey_count, FldNumber type) {
  const int16_t x = con_cursor_x();
  const int16_t y = con_cursor_y();
  char buffer[FLD_NUMBER_BUFFER];
  const int16_t cells = fld_format_number(buffer, data, width, type);
  char shown[FLD_NUMBER_BUFFER];
  std::memcpy(shown, buffer, sizeof shown);
  const KeyCode result = fld_edit_text(buffer, cells, colour, exit_on_extended, fkey_count);
  // An infinity or NaN shows as text the grammar reads as 0, so it is kept unless retyped.
  const bool kept = !fld_is_finite(data, type) && std::strcmp(buffer, shown) == 0;
  if (result != KEY_ESC && !kept) fld_store_number(data, buffer, type);

  fld_format_number(buffer, data, width, type);
  con_goto(x, y);
  con_put_string(buffer);
  con_goto(x, y);
  return result;
}

// Upper-cases the letters a to z; every other code stays.
KeyCode fld_upper(KeyCode key) {
  return key >= 'a' && key <= 'z' ? static_cast<KeyCode>(key - 'a' + 'A') : key;
}

// True when the key just read came with a paste: a picker takes no pasted answer, since a
// paste never ends a field. The first of each paste rings the bell; *belled notes the paste.
bool fld_pasted_key(uint8_t* belled) {
  const uint8_t paste = kbd_key_paste();
  if (paste == 0) return false;
  if (*belled != paste) con_print("%s", "\a");
  *belled = paste;
  return true;
}

// Shows the word of current, reads keys until a letter of the pair, Enter, ESC, a function
// key of the range or (with exit_on_extended) an extended key; returns it, Enter as current.
KeyCode fld_pick_flag(int16_t exit_on_extended, int16_t fkey_count, int16_t current,
                      const FldFlagWords& words) {
  const int16_t x = con_cursor_x();
  const int16_t y = con_cursor_y();
  if (current == words.on_letter) con_print("%s", words.on_word);
  if (current == words.off_letter) con_print("%s", words.off_word);
  con_goto(x, y);
  scr_cursor_on();

  KeyCode key = 0;
  uint8_t belled = 0;
  for (;;) {
    key = fld_upper(kbd_get_key());
    if (fld_pasted_key(&belled)) continue;
    if (key == words.on_letter || key == words.off_letter || key == KEY_ENTER) break;
    if (key == KEY_ESC || fld_is_fkey(key, fkey_count)) break;
    if (exit_on_extended != 0 && key < 0) break;
  }
  if (key == KEY_ENTER) key = current;
  if (key == words.on_letter) con_print("%s", words.on_word);
  if (key == words.off_letter) con_print("%s", words.off_word);
  scr_cursor_off();
  return key;
}

// Prints the word of the flag at data.
void fld_print_flag(const void* data, const FldFlagWords& words) {
  con_print("%s", fld_load_i16(data) != 0 ? words.on_word : words.off_word);
}

// Edits a flag in colour by its picker; a letter or Enter stores 1 or 0 and gives 13.
KeyCode fld_edit_flag(void* data, int16_t colour, int16_t exit_on_extended, int16_t fkey_count,
                      const FldFlagWords& words) {
  TextInfo info;
  con_get_text_info(&info);
  const int16_t x = con_cursor_x();
  const int16_t y = con_cursor_y();
  con_set_attribute(colour);
  const int16_t current = fld_load_i16(data) != 0 ? words.on_letter : words.off_letter;
  KeyCode key = fld_pick_flag(exit_on_extended, fkey_count, current, words);
  con_set_attribute(info.attribute);
  if (key == words.on_letter || key == words.off_letter) {
    fld_store_i16(data, key == words.on_letter ? 1 : 0);
    key = KEY_ENTER;
  }
  con_goto(x, y);
  fld_print_flag(data, words);
  con_goto(x, y);
  return key;
}

}  // namespace

// Formats the value at data right-aligned in width characters, as its field shows it (the
// text never longer than the type's work buffer holds); returns the text's length, which is
// the number of cells the edit takes.
int16_t fld_format_number(char* buffer, const void* data, int16_t width, FldNumber type) {
  const int max = fld_text_max(type);
  const int w = width < max ? width : max;
  const auto bytes = static_cast<std::size_t>(max + 1);
  int n = 0;
  switch (type) {
    case FldNumber::Int:
      n = fld_format_integer(buffer, bytes, fld_load_i16(data), w);
      break;
    case FldNumber::Long:
      n = fld_format_integer(buffer, bytes, fld_load_i32(data), w);
      break;
    case FldNumber::Float:
      n = fld_format_real(buffer, max, fld_load_f32(data), w, FLT_DECIMAL_DIG);
      break;
    case FldNumber::Double:
      n = fld_format_real(buffer, max, fld_load_f64(data), w, DBL_DECIMAL_DIG);
      break;
  }
  if (n < 0) buffer[0] = '\0';
  return static_cast<int16_t>(std::strlen(buffer));
}

// Prints the value at data as its field is drawn: an integer right-aligned in the whole width,
// as "%*d" prints it (cut where a formatted print is cut), a real as its editor shows it.
void fld_print_number(const void* data, int16_t width, FldNumber type) {
  char text[CON_PRINT_MAX + 1];
  switch (type) {
    case FldNumber::Int:
      fld_format_integer(text, sizeof text, fld_load_i16(data), width);
      break;
    case FldNumber::Long:
      fld_format_integer(text, sizeof text, fld_load_i32(data), width);
      break;
    case FldNumber::Float:
    case FldNumber::Double:
      fld_format_number(text, data, width, type);
      break;
  }
  con_put_string(text);
}

// Prints the 32-bit real at data with two decimals in width characters.
void fld_print_float(const void* data, int16_t width) {
  fld_print_number(data, width, FldNumber::Float);
}

// Prints the 64-bit real at data with two decimals in width characters.
void fld_print_double(const void* data, int16_t width) {
  fld_print_number(data, width, FldNumber::Double);
}

// Prints a yes/no flag as its field shows it: "Ja " or "Nei".
void fld_print_yes_no(const void* data) {
  fld_print_flag(data, FLD_YES_NO);
}

// Prints a male/female flag as its field shows it: "Mann  " or "Kvinne".
void fld_print_male_female(const void* data) {
  fld_print_flag(data, FLD_MALE_FEMALE);
}

// Edits a signed 16-bit integer shown with "%*d"; returns the key that ended the text edit.
KeyCode fld_edit_int(void* data, int16_t width, int16_t colour, int16_t exit_on_extended,
                     int16_t fkey_count) {
  return fld_edit_number(data, width, colour, exit_on_extended, fkey_count, FldNumber::Int);
}

// Edits a signed 32-bit integer shown with "%*ld"; returns the key that ended the text edit.
KeyCode fld_edit_long(void* data, int16_t width, int16_t colour, int16_t exit_on_extended,
                      int16_t fkey_count) {
  return fld_edit_number(data, width, colour, exit_on_extended, fkey_count, FldNumber::Long);
}

// Edits a 32-bit real shown with two decimals; returns the key that ended the text edit.
KeyCode fld_edit_float(void* data, int16_t width, int16_t colour, int16_t exit_on_extended,
                       int16_t fkey_count) {
  return fld_edit_number(data, width, colour, exit_on_extended, fkey_count, FldNumber::Float);
}

// Edits a 64-bit real shown with two decimals; returns the key that ended the text edit.
KeyCode fld_edit_double(void* data, int16_t width, int16_t colour, int16_t exit_on_extended,
                        int16_t fkey_count) {
  return fld_edit_number(data, width, colour, exit_on_extended, fkey_count, FldNumber::Double);
}

// Edits a yes/no flag by J and N; returns 13 for a letter or Enter, else the ending key.
KeyCode fld_edit_yes_no(void* data, int16_t colour, int16_t exit_on_extended, int16_t fkey_count) {
  return fld_edit_flag(data, colour, exit_on_extended, fkey_count, FLD_YES_NO);
}

// Edits a male/female flag by M and K; returns 13 for a letter or Enter, else the ending key.
KeyCode fld_edit_male_female(void* data, int16_t colour, int16_t exit_on_extended,
                             int16_t fkey_count) {
  return fld_edit_flag(data, colour, exit_on_extended, fkey_count, FLD_MALE_FEMALE);
}

// Reads a yes/no key at the cursor; returns it upper-cased, Enter as current.
KeyCode fld_pick_yes_no(int16_t exit_on_extended, int16_t fkey_count, int16_t current) {
  return fld_pick_flag(exit_on_extended, fkey_count, current, FLD_YES_NO);
}

// Reads a male/female key at the cursor; returns it upper-cased, Enter as current.
KeyCode fld_pick_male_female(int16_t exit_on_extended, int16_t fkey_count, int16_t current) {
  return fld_pick_flag(exit_on_extended, fkey_count, current, FLD_MALE_FEMALE);
}

// Reads a male/female key without drawing first, prints the chosen word and leaves the cursor
// behind it; returns the upper-cased key (Enter ends it only with exit_on_extended).
KeyCode fld_pick_male_female_plain(int16_t exit_on_extended, int16_t fkey_count) {
  scr_cursor_on();
  KeyCode key = 0;
  uint8_t belled = 0;
  for (;;) {
    key = fld_upper(kbd_get_key());
    if (fld_pasted_key(&belled)) continue;
    if (key == 'M' || key == 'K' || key == KEY_ESC || fld_is_fkey(key, fkey_count)) break;
    if (exit_on_extended != 0 && (key < 0 || key == KEY_ENTER)) break;
  }
  if (key == 'M') con_print("%s", FLD_MALE_FEMALE.on_word);
  if (key == 'K') con_print("%s", FLD_MALE_FEMALE.off_word);
  scr_cursor_off();
  return key;
}

// The 16-bit little-endian integer at data.
int16_t fld_load_i16(const void* data) {
  const auto* b = static_cast<const uint8_t*>(data);
  return static_cast<int16_t>(static_cast<uint16_t>(b[0] | b[1] << 8));
}

// Stores value at data as 16 bits, little-endian.
void fld_store_i16(void* data, int16_t value) {
  auto* b = static_cast<uint8_t*>(data);
  const auto u = static_cast<uint16_t>(value);
  b[0] = static_cast<uint8_t>(u);
  b[1] = static_cast<uint8_t>(u >> 8);
}

// The 32-bit little-endian integer at data.
int32_t fld_load_i32(const void* data) {
  const auto* b = static_cast<const uint8_t*>(data);
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = u << 8 | b[i];
  return static_cast<int32_t>(u);
}

// Stores value at data as 32 bits, little-endian.
void fld_store_i32(void* data, int32_t value) {
  auto* b = static_cast<uint8_t*>(data);
  auto u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i, u >>= 8) b[i] = static_cast<uint8_t>(u);
}

// The 32-bit IEEE real at data, little-endian.
float fld_load_f32(const void* data) {
  return std::bit_cast<float>(static_cast<uint32_t>(fld_load_i32(data)));
}

// Stores value at data as a 32-bit IEEE real, little-endian.
void fld_store_f32(void* data, float value) {
  fld_store_i32(data, static_cast<int32_t>(std::bit_cast<uint32_t>(value)));
}

// The 64-bit IEEE real at data, little-endian.
double fld_load_f64(const void* data) {
  const auto* b = static_cast<const uint8_t*>(data);
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = u << 8 | b[i];
  return std::bit_cast<double>(u);
}

// Stores value at data as a 64-bit IEEE real, little-endian.
void fld_store_f64(void* data, double value) {
  auto* b = static_cast<uint8_t*>(data);
  auto u = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i, u >>= 8) b[i] = static_cast<uint8_t>(u);
}
