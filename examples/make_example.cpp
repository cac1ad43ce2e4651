// make_example: writes a sample KVIL.DTA for an Epson FX-80 compatible 9-pin dot-matrix
// printer. The record is filled field by field over the record's description, one value for
// each field in its order, and written whole (1648 bytes). Control codes are written as the
// printing program reads them: numeric codes between angle brackets, letters as themselves.
// Usage: make_example <out-path>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/app_record.h"

namespace {

// One field's value: a text for a text field, else a number (a flag: 0 no, 1 yes).
struct ExampleValue {
  const char* text = nullptr;
  int16_t number = 0;
};

constexpr ExampleValue text(const char* t) {
  return ExampleValue{t, 0};
}
constexpr ExampleValue number(int16_t n) {
  return ExampleValue{nullptr, n};
}

// Page 1's fields in APP_PAGE1_FIELDS' order.
constexpr ExampleValue EXAMPLE_PAGE1[] = {
    text("Epson FX-80 kompatibel"),
    number(3),  // top margin
    number(3),  // bottom margin
    number(5),  // left margin
    number(0),  // right margin
    number(8),  // tab size
    // International character sets: USA (0) and Denmark I (4), whose brackets are Æ Ø Å.
    text("<27>R<0>"),  // American
    text("<27>R<4>"),  // Norwegian
    text("<27>@"),     // reset
    text("<24>"),      // CAN empties the line buffer
    text("{"),         // æ, in the Danish set
    text("|"),         // ø
    text("}"),         // å
    text("["),         // Æ
    text("\\"),        // Ø
    text("]"),         // Å
    number(1),         // reset after use
    number(0),         // Norwegian set after use
    number(1),         // page numbers
    number(0),         // line numbers
    number(1),         // file name, date and time at the top
    number(1),         // replace IBM frame characters
    number(1),         // form feed
};
static_assert(std::size(EXAMPLE_PAGE1) == APP_PAGE1_FIELD_COUNT);

// Ten common set-ups of the printer (pitch, print quality and line spacing), each in
// APP_FONT_FIELDS' order: name, characters per line, lines per page, code.
// clang-format off
constexpr ExampleValue EXAMPLE_FONTS[FONT_COUNT][APP_FONT_FIELD_COUNT] = {
    {text("Pica 10 tegn/tomme"),         number(80),  number(66), text("<27>P<18><27>2")},
    {text("Elite 12 tegn/tomme"),        number(96),  number(66), text("<27>M<18><27>2")},
    {text("Komprimert 17 tegn/tomme"),   number(137), number(66), text("<27>P<15><27>2")},
    {text("Bred skrift 5 tegn/tomme"),   number(40),  number(66), text("<27>P<18><27>W1")},
    {text("Uthevet pica"),               number(80),  number(66), text("<27>P<18><27>E")},
    {text("Dobbeltslag pica"),           number(80),  number(66), text("<27>P<18><27>G")},
    {text("Kursiv pica"),                number(80),  number(66), text("<27>P<18><27>4")},
    {text("Pica, 8 linjer/tomme"),       number(80),  number(88), text("<27>P<18><27>0")},
    {text("Komprimert, 8 linjer/tomme"), number(137), number(88), text("<27>P<15><27>0")},
    {text("Proporsjonal skrift"),        number(90),  number(66), text("<27>p1")},
};
// clang-format on
constexpr ExampleValue EXAMPLE_STANDARD_FONT = number(0);  // the first font

// True when every value is of its field's kind, a text with room in its field.
constexpr bool example_fits(const RecordField& field, const ExampleValue& value) {
  if (field.kind != RecordKind::Text) return value.text == nullptr;
  if (value.text == nullptr) return false;
  std::size_t length = 0;
  while (value.text[length] != '\0') ++length;
  return length < field.size;
}

constexpr bool example_values_fit() {
  for (std::size_t i = 0; i < APP_PAGE1_FIELD_COUNT; ++i) {
    if (!example_fits(APP_PAGE1_FIELDS[i], EXAMPLE_PAGE1[i])) return false;
  }
  for (const auto& font : EXAMPLE_FONTS) {
    for (std::size_t k = 0; k < APP_FONT_FIELD_COUNT; ++k) {
      if (!example_fits(APP_FONT_FIELDS[k], font[k])) return false;
    }
  }
  return example_fits(APP_STANDARD_FONT_FIELD, EXAMPLE_STANDARD_FONT);
}

static_assert(example_values_fit());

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
  std::memcpy(data.head, "KVIL skriveroppsett", 19);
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
