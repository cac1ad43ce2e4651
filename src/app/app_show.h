// The record as text, without the full screen: every field of both pages, one a line, for
// diffs, grep and documentation.
#pragma once

#include <cstddef>

#include "app/app_record.h"

// Takes one line of the text in code page 865, without its line end; false when it could not
// be written.
using AppShowLine = bool (*)(const char* line, std::size_t length);

// Writes record as lines to out: page 1's fields in the order the page moves through them,
// then page 2's, each font's lines led by its number. Each line is the field's label as the
// page shows it, a blank and the value as the page shows it (numbers without padding, Ja or
// Nei, the standard font counted from 1, texts up to their end as stored); a text that could
// not be read back as it stands is quoted (app_show_quote_text). exact tells which bytes the
// output shows as themselves (nullptr: every byte). False as soon as a line fails.
bool app_show_record(const PrinterData& record, AppShowLine out, const bool* exact = nullptr);

// Reads the data file (file, or the editor's search when it is nullptr) without changing it
// and writes it to out. Returns the exit code: 0, 255 when the file is missing,
// not a regular file, unreadable or shorter than a record (said on standard error), 2 when
// out fails.
int app_show(const char* file, AppShowLine out, const bool* exact = nullptr);

// A flag's value as --show writes it and --apply reads it: its field's word ("Ja" for not 0,
// "Nei" for 0) without the padding.
struct AppFlagWord {
  const char* text;
  std::size_t length;
};
AppFlagWord app_show_flag_word(bool on);

// The most bytes a text of a field takes as a value, quoted with every byte escaped.
inline constexpr std::size_t APP_SHOW_VALUE_SIZE = 4 * 60 + 2;

// A text value as --show writes it into out (room for APP_SHOW_VALUE_SIZE); returns its length.
// The text stands as it is unless it begins or ends with a blank, begins with '"' or holds a
// byte the output does not show as itself (exact); then it stands between '"', with '"' and
// '\' written \" and \\ and each such byte as \xHH, its code page 865 value in hex.
std::size_t app_show_quote_text(const char* text, std::size_t length, const bool* exact, char* out);

// Reads a text value as app_show_quote_text writes it (blanks around it dropped, a quoted one
// taken exactly) into out (room for length bytes); its length, or -1 with *problem saying
// what is wrong.
long app_show_unquote_text(const char* value, std::size_t length, char* out, const char** problem);

// Writes path to standard error with each control byte as '?', so no name drives a terminal.
void app_show_print_path(const char* path);
