// Typed field editors: integer, long and real values edited as text through the text field
// editor, and yes/no and male/female values changed by one letter key.
//
// Values are reached through untyped pointers and read and written byte by byte, so a value
// may lie at any address (the printer record has 16-bit members at odd offsets).
#pragma once

#include <cstdint>

#include "console/kbd_input.h"

// The value types of the numeric editors.
enum class FldNumber : uint8_t { Int, Long, Float, Double };

// Size of a numeric editor's work buffer, its NUL included: a double's text, the longest.
inline constexpr int FLD_NUMBER_BUFFER = 42;

// Formats the value at data right-aligned in width characters as its field shows it (at most
// 41 characters for a double, 19 for the other types) into a buffer of FLD_NUMBER_BUFFER
// bytes; returns the text's length.
int16_t fld_format_number(char* buffer, const void* data, int16_t width, FldNumber type);
// Prints the value at data at the cursor as a form draws it: an integer as "%*d" prints it in
// the whole width, a real as fld_format_number formats it.
void fld_print_number(const void* data, int16_t width, FldNumber type);
// The same for a 32-bit and a 64-bit real: two decimals in width characters.
void fld_print_float(const void* data, int16_t width);
void fld_print_double(const void* data, int16_t width);
// The words of a yes/no flag (not 0 / 0) as its field shows them, padded to one width; each is
// chosen by its first letter.
inline constexpr char FLD_YES_WORD[] = "Ja ";
inline constexpr char FLD_NO_WORD[] = "Nei";
// Prints the word of a flag at data as its field shows it.
void fld_print_yes_no(const void* data);
void fld_print_male_female(const void* data);
KeyCode fld_edit_int(void* data, int16_t width, int16_t colour, int16_t exit_on_extended,
                     int16_t fkey_count);
KeyCode fld_edit_long(void* data, int16_t width, int16_t colour, int16_t exit_on_extended,
                      int16_t fkey_count);
KeyCode fld_edit_float(void* data, int16_t width, int16_t colour, int16_t exit_on_extended,
                       int16_t fkey_count);
KeyCode fld_edit_double(void* data, int16_t width, int16_t colour, int16_t exit_on_extended,
                        int16_t fkey_count);
KeyCode fld_edit_yes_no(void* data, int16_t colour, int16_t exit_on_extended, int16_t fkey_count);
KeyCode fld_edit_male_female(void* data, int16_t colour, int16_t exit_on_extended,
                             int16_t fkey_count);
// Pickers that read a word at the cursor without a field: the library's, no page uses them.
KeyCode fld_pick_yes_no(int16_t exit_on_extended, int16_t fkey_count, int16_t current);
KeyCode fld_pick_male_female(int16_t exit_on_extended, int16_t fkey_count, int16_t current);
KeyCode fld_pick_male_female_plain(int16_t exit_on_extended, int16_t fkey_count);

// Unaligned little-endian access to the values that fields point at.
int16_t fld_load_i16(const void* data);
void fld_store_i16(void* data, int16_t value);
int32_t fld_load_i32(const void* data);
void fld_store_i32(void* data, int32_t value);
float fld_load_f32(const void* data);
void fld_store_f32(void* data, float value);
double fld_load_f64(const void* data);
void fld_store_f64(void* data, double value);
