// make_example: writes a sample KVIL.DTA for an Epson FX-80 compatible 9-pin dot-matrix
// printer. The record is built member by member in a PrinterData and written whole (1648
// bytes). Control codes are written as the printing program reads them: numeric codes between
// angle brackets, letters as themselves. Usage: make_example <out-path>
#include <cstdio>
#include <cstring>

#include "app/app_data.h"

namespace {

// One font slot's contents.
struct ExampleFont {
  const char* name;
  int tpl;  // characters per line
  int lps;  // lines per page
  const char* code;
};

// Ten common set-ups of the printer: pitch, print quality and line spacing.
// clang-format off
const ExampleFont EXAMPLE_FONTS[FONT_COUNT] = {
    {"Pica 10 tegn/tomme",       80,  66, "<27>P<18><27>2"},
    {"Elite 12 tegn/tomme",      96,  66, "<27>M<18><27>2"},
    {"Komprimert 17 tegn/tomme", 137, 66, "<27>P<15><27>2"},
    {"Bred skrift 5 tegn/tomme", 40,  66, "<27>P<18><27>W1"},
    {"Uthevet pica",             80,  66, "<27>P<18><27>E"},
    {"Dobbeltslag pica",         80,  66, "<27>P<18><27>G"},
    {"Kursiv pica",              80,  66, "<27>P<18><27>4"},
    {"Pica, 8 linjer/tomme",     80,  88, "<27>P<18><27>0"},
    {"Komprimert, 8 linjer/tomme", 137, 88, "<27>P<15><27>0"},
    {"Proporsjonal skrift",      90,  66, "<27>p1"},
};
// clang-format on

// Copies a text into a member's buffer of size bytes; the rest of the buffer stays zero.
void put_text(char* member, std::size_t size, const char* text) {
  std::memset(member, 0, size);
  std::strncpy(member, text, size - 1);
}

// Fills the record with the example printer's settings.
void fill_example(PrinterData& data) {
  std::memset(&data, 0, sizeof data);
  std::memcpy(data.head, "KVIL skriveroppsett", 19);
  put_text(data.printer_name, sizeof data.printer_name, "Epson FX-80 kompatibel");
  data.top_margin.set(3);
  data.bottom_margin.set(3);
  data.left_margin.set(5);
  data.right_margin.set(0);
  for (int i = 0; i < FONT_COUNT; ++i) {
    FontEntry& font = data.fonts[i];
    put_text(font.name, sizeof font.name, EXAMPLE_FONTS[i].name);
    font.tpl.set(static_cast<int16_t>(EXAMPLE_FONTS[i].tpl));
    font.lps.set(static_cast<int16_t>(EXAMPLE_FONTS[i].lps));
    put_text(font.code, sizeof font.code, EXAMPLE_FONTS[i].code);
  }
  data.standard_font.set(0);
  // International character sets: USA (0) and Denmark I (4), whose brackets are Æ Ø Å.
  put_text(data.code_american, sizeof data.code_american, "<27>R<0>");
  put_text(data.code_norwegian, sizeof data.code_norwegian, "<27>R<4>");
  data.norwegian_after_use.set(0);
  put_text(data.code_reset, sizeof data.code_reset, "<27>@");
  data.reset_after_use.set(1);
  // In the Danish set: æ {, ø |, å }, Æ [, Ø \, Å ].
  const char* letters[6] = {"{", "|", "}", "[", "\\", "]"};
  for (int i = 0; i < 6; ++i) {
    put_text(data.letter_codes[i], sizeof data.letter_codes[i], letters[i]);
  }
  data.page_numbers.set(1);
  data.line_numbers.set(0);
  data.file_header.set(1);
  put_text(data.code_flush, sizeof data.code_flush, "<24>");  // CAN empties the line buffer
  data.replace_ibm_frames.set(1);
  data.tab_size.set(8);
  data.form_feed.set(1);
}

}  // namespace

// Writes the example record to the path given.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_example <out-path>\n", stderr);
    return 2;
  }
  static PrinterData data;
  fill_example(data);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(&data, sizeof data, 1, out) == 1;
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
