// The record as text, without the full screen: every field of both pages, one a line, for
// diffs, grep and documentation.
#pragma once

#include <cstddef>

#include "app/app_record.h"

// Takes one line of the text in code page 865, without its line end; false when it could not
// be written.
using AppShowLine = bool (*)(const char* line, std::size_t length);

// Writes record as lines to out: page 1's fields in the order the page moves through them,
// then page 2's. Each line is the field's label as the page shows it, a blank and the value as
// the page shows it (numbers without padding, Ja or Nei, the standard font counted from 1,
// texts up to their end as stored). False as soon as a line fails.
bool app_show_record(const PrinterData& record, AppShowLine out);

// Reads the data file (file, or the editor's search when it is nullptr) without changing it
// and writes it to out. Returns the exit code: 0, 255 when the file is missing,
// not a regular file, unreadable or shorter than a record (said on standard error), 2 when
// out fails.
int app_show(const char* file, AppShowLine out);
