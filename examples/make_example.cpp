// make_example: writes a sample KVIL.DTA for an Epson FX-80 compatible 9-pin dot-matrix
// printer. The record is filled field by field over the record's description, one value for
// each field in its order, each keyed by its field's member so that a value out of order or
// missing does not compile, and written whole (1648 bytes). Control codes are written as the
// printing program reads them: numeric codes between angle brackets, letters as themselves.
// Usage: make_example <out-path>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/app_record.h"

namespace {

// One field's value, keyed by the field's offset (in the record, or in a font slot): a text
// for a text field, else a number (a flag: 0 no, 1 yes).
struct ExampleValue {
  std::size_t offset;
  const char* text;
  int16_t number;
};

// The value of member of the record (PrinterData) or of a font slot (FontEntry).
#define EXAMPLE_TEXT(record, member, value) \
  ExampleValue {                            \
    offsetof(record, member), value, 0      \
  }
#define EXAMPLE_NUMBER(record, member, value) \
  ExampleValue {                              \
    offsetof(record, member), nullptr, value  \
  }
#define TEXT(member, value) EXAMPLE_TEXT(PrinterData, member, value)
#define NUMBER(member, value) EXAMPLE_NUMBER(PrinterData, member, value)
// One font: its name, characters per line, lines per page and code.
#define FONT(name_, tpl_, lps_, code_)                                             \
  {                                                                                \
    EXAMPLE_TEXT(FontEntry, name, name_), EXAMPLE_NUMBER(FontEntry, tpl, tpl_),    \
        EXAMPLE_NUMBER(FontEntry, lps, lps_), EXAMPLE_TEXT(FontEntry, code, code_) \
  }

// Page 1's fields in APP_PAGE1_FIELDS' order.
constexpr ExampleValue EXAMPLE_PAGE1[] = {
    TEXT(printer_name, "Epson FX-80 kompatibel"),
    NUMBER(top_margin, 3),
    NUMBER(bottom_margin, 3),
    NUMBER(left_margin, 5),
    NUMBER(right_margin, 0),
    NUMBER(tab_size, 8),
    // International character sets: USA (0) and Denmark I (4), whose brackets are Æ Ø Å.
    TEXT(code_american, "<27>R<0>"),
    TEXT(code_norwegian, "<27>R<4>"),
    TEXT(code_reset, "<27>@"),
    TEXT(code_flush, "<24>"),     // CAN empties the line buffer
    TEXT(letter_codes[0], "{"),   // æ, in the Danish set
    TEXT(letter_codes[1], "|"),   // ø
    TEXT(letter_codes[2], "}"),   // å
    TEXT(letter_codes[3], "["),   // Æ
    TEXT(letter_codes[4], "\\"),  // Ø
    TEXT(letter_codes[5], "]"),   // Å
    NUMBER(reset_after_use, 1),
    NUMBER(norwegian_after_use, 0),
    NUMBER(page_numbers, 1),
    NUMBER(line_numbers, 0),
    NUMBER(file_header, 1),  // file name, date and time at the top
    NUMBER(replace_ibm_frames, 1),
    NUMBER(form_feed, 1),
};

// Ten common set-ups of the printer (pitch, print quality and line spacing), each in
// APP_FONT_FIELDS' order.
// clang-format off
constexpr ExampleValue EXAMPLE_FONTS[][APP_FONT_FIELD_COUNT] = {
    FONT("Pica 10 tegn/tomme",         80,  66, "<27>P<18><27>2"),
    FONT("Elite 12 tegn/tomme",        96,  66, "<27>M<18><27>2"),
    FONT("Komprimert 17 tegn/tomme",   137, 66, "<27>P<15><27>2"),
    FONT("Bred skrift 5 tegn/tomme",   40,  66, "<27>P<18><27>W1"),
    FONT("Uthevet pica",               80,  66, "<27>P<18><27>E"),
    FONT("Dobbeltslag pica",           80,  66, "<27>P<18><27>G"),
    FONT("Kursiv pica",                80,  66, "<27>P<18><27>4"),
    FONT("Pica, 8 linjer/tomme",       80,  88, "<27>P<18><27>0"),
    FONT("Komprimert, 8 linjer/tomme", 137, 88, "<27>P<15><27>0"),
    FONT("Proporsjonal skrift",        90,  66, "<27>p1"),
};
// clang-format on
constexpr ExampleValue EXAMPLE_STANDARD_FONT = NUMBER(standard_font, 0);  // the first font

#undef FONT
#undef NUMBER
#undef TEXT
#undef EXAMPLE_NUMBER
#undef EXAMPLE_TEXT

// True when value is field's, of its kind, a text with room in its field.
constexpr bool example_fits(const RecordField& field, const ExampleValue& value) {
  if (value.offset != field.offset) return false;
  if (field.kind != RecordKind::Text) return value.text == nullptr;
  if (value.text == nullptr) return false;
  std::size_t length = 0;
  while (value.text[length] != '\0') ++length;
  return length < field.size;
}

// True when values holds one value for each of fields, in their order, each fitting its field.
template <std::size_t N, std::size_t M>
constexpr bool example_row_fits(const RecordField (&fields)[N], const ExampleValue (&values)[M]) {
  if (N != M) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (!example_fits(fields[i], values[i])) return false;
  }
  return true;
}

constexpr bool example_fonts_fit() {
  for (const auto& font : EXAMPLE_FONTS) {
    if (!example_row_fits(APP_FONT_FIELDS, font)) return false;
  }
  return true;
}

static_assert(example_row_fits(APP_PAGE1_FIELDS, EXAMPLE_PAGE1),
              "one value for each field of page 1, in its order, of its kind and size");
static_assert(std::size(EXAMPLE_FONTS) == FONT_COUNT, "one row for each font");
static_assert(example_fonts_fit(), "each font's values in the font fields' order, fitting them");
static_assert(example_fits(APP_STANDARD_FONT_FIELD, EXAMPLE_STANDARD_FONT),
              "the standard font's value");

// Puts value into the field of size bytes at at: a text with the rest of its buffer zero, or a
// 16-bit little-endian number.
void put_value(uint8_t* at, const RecordField& field, const ExampleValue& value) {
  std::memset(at, 0, field.size);
  if (field.kind == RecordKind::Text) {
    std::memcpy(at, value.text, std::strlen(value.text));
  } else {
    reinterpret_cast<Le16*>(at)->set(value.number);
  }
}

// Fills the record with the example printer's settings.
void fill_example(PrinterData& data) {
  std::memset(&data, 0, sizeof data);
  static constexpr char head[] = "KVIL skriveroppsett";
  static_assert(sizeof head - 1 <= sizeof data.head);
  std::memcpy(data.head, head, sizeof head - 1);
  auto* bytes = reinterpret_cast<uint8_t*>(&data);
  for (std::size_t i = 0; i < APP_PAGE1_FIELD_COUNT; ++i)
    put_value(bytes + APP_PAGE1_FIELDS[i].offset, APP_PAGE1_FIELDS[i], EXAMPLE_PAGE1[i]);
  for (int i = 0; i < FONT_COUNT; ++i) {
    for (std::size_t k = 0; k < APP_FONT_FIELD_COUNT; ++k) {
      const RecordField& field = APP_FONT_FIELDS[k];
      put_value(bytes + app_font_offset(i) + field.offset, field, EXAMPLE_FONTS[i][k]);
    }
  }
  put_value(bytes + APP_STANDARD_FONT_FIELD.offset, APP_STANDARD_FONT_FIELD, EXAMPLE_STANDARD_FONT);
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
