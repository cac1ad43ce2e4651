// A record with something distinct in every field: texts of several lengths, numbers of one to
// four digits and negative, flags that are yes without being 1, the standard font not the first.
#pragma once

#include <cstdio>

#include "app/app_record.h"

inline PrinterData sample_record() {
  PrinterData d{};
  std::snprintf(d.printer_name, sizeof d.printer_name, "%s", "Epson FX-80");
  d.top_margin.set(3);
  d.bottom_margin.set(-2);
  d.left_margin.set(15);
  d.right_margin.set(0);
  d.tab_size.set(8);
  std::snprintf(d.code_american, sizeof d.code_american, "%s", "<27>R<0>");
  std::snprintf(d.code_norwegian, sizeof d.code_norwegian, "%s", "<27>R<4>");
  std::snprintf(d.code_reset, sizeof d.code_reset, "%s", "<27>@");
  std::snprintf(d.code_flush, sizeof d.code_flush, "%s", "<24>");
  const char* letters[] = {"{", "|", "}", "[", "\\", "]"};
  for (int k = 0; k < 6; ++k)
    std::snprintf(d.letter_codes[k], sizeof d.letter_codes[k], "%s", letters[k]);
  d.reset_after_use.set(1);
  d.norwegian_after_use.set(0);
  d.page_numbers.set(2);
  d.line_numbers.set(0);
  d.file_header.set(1);
  d.replace_ibm_frames.set(-1);
  d.form_feed.set(0);
  for (int i = 0; i < FONT_COUNT; ++i) {
    FontEntry& f = d.fonts[i];
    std::snprintf(f.name, sizeof f.name, "Font %d", i + 1);
    f.tpl.set(static_cast<int16_t>(i == 2 ? 1234 : 80 + i));
    f.lps.set(static_cast<int16_t>(60 + i));
    std::snprintf(f.code, sizeof f.code, "<27>P<%d>", i);
  }
  d.standard_font.set(4);  // shown as 5
  return d;
}
