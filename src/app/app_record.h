// The record of KVIL.DTA: its byte layout, the one description of its fields that the pages,
// --show, the merge and the example are built from, and the merge itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "pc/pc_cp865.h"

inline constexpr std::size_t PRINTER_DATA_SIZE = 1648;
inline constexpr int FONT_COUNT = 10;

// A 16-bit little-endian integer at any offset of the record.
struct Le16 {
  uint8_t bytes[2];
  int16_t get() const { return static_cast<int16_t>(bytes[0] | (bytes[1] << 8)); }
  void set(int16_t v) {
    bytes[0] = static_cast<uint8_t>(v);
    bytes[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
  }
};

// A text of at most N characters in a buffer of N + 1 bytes.
template <int N>
using Text = char[N + 1];

// One of the ten font slots, 96 bytes.
struct FontEntry {
  Text<30> name;  // the font's name
  Le16 lps;       // lines per page
  Le16 tpl;       // characters per line
  Text<60> code;  // control code that selects the font
};

// The whole file, 1648 bytes, no padding.
struct PrinterData {
  uint8_t head[21];  // not interpreted; written back as read
  Text<30> printer_name;
  Le16 top_margin;
  Le16 bottom_margin;
  Le16 left_margin;
  Le16 right_margin;
  FontEntry fonts[FONT_COUNT];
  Le16 standard_font;  // 0-based index; shown counted from 1
  Text<60> code_american;
  Text<60> code_norwegian;
  Le16 norwegian_after_use;  // flag
  Text<60> code_reset;
  Le16 reset_after_use;      // flag
  Text<60> letter_codes[6];  // æ ø å Æ Ø Å
  Le16 page_numbers;         // flag
  Le16 line_numbers;         // flag
  Le16 file_header;          // flag
  Text<60> code_flush;
  Le16 replace_ibm_frames;  // flag
  Le16 tab_size;
  Le16 form_feed;  // flag
};

// The file format's fixed offsets.
static_assert(sizeof(FontEntry) == 96);
static_assert(offsetof(FontEntry, lps) == 31 && offsetof(FontEntry, tpl) == 33);
static_assert(offsetof(FontEntry, code) == 35);
static_assert(sizeof(PrinterData) == PRINTER_DATA_SIZE);
static_assert(offsetof(PrinterData, printer_name) == 21);
static_assert(offsetof(PrinterData, top_margin) == 52);
static_assert(offsetof(PrinterData, bottom_margin) == 54);
static_assert(offsetof(PrinterData, left_margin) == 56);
static_assert(offsetof(PrinterData, right_margin) == 58);
static_assert(offsetof(PrinterData, fonts) == 60);
static_assert(offsetof(PrinterData, standard_font) == 1020);
static_assert(offsetof(PrinterData, code_american) == 1022);
static_assert(offsetof(PrinterData, code_norwegian) == 1083);
static_assert(offsetof(PrinterData, norwegian_after_use) == 1144);
static_assert(offsetof(PrinterData, code_reset) == 1146);
static_assert(offsetof(PrinterData, reset_after_use) == 1207);
static_assert(offsetof(PrinterData, letter_codes) == 1209);
static_assert(offsetof(PrinterData, page_numbers) == 1575);
static_assert(offsetof(PrinterData, line_numbers) == 1577);
static_assert(offsetof(PrinterData, file_header) == 1579);
static_assert(offsetof(PrinterData, code_flush) == 1581);
static_assert(offsetof(PrinterData, replace_ibm_frames) == 1642);
static_assert(offsetof(PrinterData, tab_size) == 1644);
static_assert(offsetof(PrinterData, form_feed) == 1646);

// What a field holds: how a page edits it, --show prints it and the merge compares it.
enum class RecordKind : uint8_t {
  Bytes,    // not edited, compared byte by byte: the head
  Text,     // a text up to its NUL, of at most size - 1 characters
  Integer,  // a 16-bit number
  Flag,     // a 16-bit yes (not 0) or no (0)
};

// Where a field stands on its page, 1-based screen positions: its label's column and row, its
// input's column and row. A font field's rows are counted from its font's first row.
struct PageSpot {
  int16_t label_column;
  int16_t label_row;
  int16_t input_column;
  int16_t input_row;
};

// One field: where it lies (in the record, or in a font slot for the font fields), how long it
// is, what it holds, its label as the pages show it (code page 865) and where it stands there.
struct RecordField {
  std::size_t offset;
  std::size_t size;
  RecordKind kind;
  const char* label;
  PageSpot spot = {};             // none for the head, which no page shows
  const char* heading = nullptr;  // a page's heading, on the row above the field's label
};

// Most characters of a text field: its buffer without the NUL.
constexpr int16_t app_text_width(const RecordField& field) {
  return static_cast<int16_t>(field.size - 1);
}

// Where font slot font (0-based) starts in the record.
constexpr std::size_t app_font_offset(int font) {
  return offsetof(PrinterData, fonts) + sizeof(FontEntry) * static_cast<std::size_t>(font);
}

// A field of the record or of a font slot: its member, its kind, then its label, its spot and
// its heading as far as it has them.
#define APP_RECORD_FIELD(member, kind, ...)                                       \
  RecordField {                                                                   \
    offsetof(PrinterData, member), sizeof(PrinterData::member), kind, __VA_ARGS__ \
  }
#define APP_FONT_FIELD(member, kind, ...)                                     \
  RecordField {                                                               \
    offsetof(FontEntry, member), sizeof(FontEntry::member), kind, __VA_ARGS__ \
  }

// The head: not shown, kept as read.
inline constexpr RecordField APP_HEAD_FIELD = APP_RECORD_FIELD(head, RecordKind::Bytes, nullptr);

// Page 1's fields in the order the page moves through them: the left column, then the right.
inline constexpr RecordField APP_PAGE1_FIELDS[] = {
    APP_RECORD_FIELD(printer_name, RecordKind::Text, "Skrivernavn:", {4, 3, 19, 3}),
    APP_RECORD_FIELD(top_margin, RecordKind::Integer, "Toppmarg     :", {4, 5, 19, 5}),
    APP_RECORD_FIELD(bottom_margin, RecordKind::Integer, "Bunnmarg     :", {4, 6, 19, 6}),
    APP_RECORD_FIELD(left_margin, RecordKind::Integer, "Venstremarg  :", {4, 7, 19, 7}),
    APP_RECORD_FIELD(right_margin, RecordKind::Integer, "Høyremarg    :"_cp, {4, 8, 19, 8}),
    APP_RECORD_FIELD(tab_size, RecordKind::Integer, "Tabstørrelse :"_cp, {4, 9, 19, 9}),
    APP_RECORD_FIELD(code_american, RecordKind::Text, "amr. tegnsett:", {4, 13, 20, 13}, "Koder:"),
    APP_RECORD_FIELD(code_norwegian, RecordKind::Text, "norsk tegnsett:", {4, 14, 20, 14}),
    APP_RECORD_FIELD(code_reset, RecordKind::Text, "resett skriver:", {4, 15, 20, 15}),
    APP_RECORD_FIELD(code_flush, RecordKind::Text, "tøm buffer:"_cp, {4, 16, 20, 16}),
    APP_RECORD_FIELD(letter_codes[0], RecordKind::Text, "norsk æ:"_cp, {4, 18, 20, 18}),
    APP_RECORD_FIELD(letter_codes[1], RecordKind::Text, "norsk ø:"_cp, {4, 19, 20, 19}),
    APP_RECORD_FIELD(letter_codes[2], RecordKind::Text, "norsk å:"_cp, {4, 20, 20, 20}),
    APP_RECORD_FIELD(letter_codes[3], RecordKind::Text, "norsk Æ:"_cp, {4, 21, 20, 21}),
    APP_RECORD_FIELD(letter_codes[4], RecordKind::Text, "norsk Ø:"_cp, {4, 22, 20, 22}),
    APP_RECORD_FIELD(letter_codes[5], RecordKind::Text, "norsk Å:"_cp, {4, 23, 20, 23}),
    APP_RECORD_FIELD(reset_after_use, RecordKind::Flag, "Reset etter bruk?", {45, 5, 75, 5}),
    APP_RECORD_FIELD(norwegian_after_use, RecordKind::Flag, "Norsk tegnsett etter bruk?",
                     {45, 6, 75, 6}),
    APP_RECORD_FIELD(page_numbers, RecordKind::Flag, "Sidenummer på utskrift?"_cp, {45, 7, 75, 7}),
    APP_RECORD_FIELD(line_numbers, RecordKind::Flag, "Linjenummer på utskrift?"_cp, {45, 8, 75, 8}),
    APP_RECORD_FIELD(file_header, RecordKind::Flag, "Filnavn+dato+tid øverst?"_cp, {45, 9, 75, 9}),
    APP_RECORD_FIELD(replace_ibm_frames, RecordKind::Flag, "Bytte ut IBMs rammetegn?",
                     {45, 10, 75, 10}),
    APP_RECORD_FIELD(form_feed, RecordKind::Flag, "Bruk Form Feed ved sideskift?",
                     {45, 11, 75, 11}),
};

// One font's fields in page 2's order, at offsets within its slot; on the page, the font's
// number stands before the first label.
inline constexpr RecordField APP_FONT_FIELDS[] = {
    APP_FONT_FIELD(name, RecordKind::Text, "Navn:", {5, 0, 11, 0}),
    APP_FONT_FIELD(tpl, RecordKind::Integer, "TPL:", {43, 0, 48, 0}),
    APP_FONT_FIELD(lps, RecordKind::Integer, "LPS:", {53, 0, 58, 0}),
    APP_FONT_FIELD(code, RecordKind::Text, "Kode:", {5, 1, 11, 1}),
};

// The standard font, last on page 2; the record counts it from 0, the page and --show from 1.
inline constexpr RecordField APP_STANDARD_FONT_FIELD =
    APP_RECORD_FIELD(standard_font, RecordKind::Integer, "Standard font, nr:", {4, 24, 23, 24});

#undef APP_RECORD_FIELD
#undef APP_FONT_FIELD

inline constexpr std::size_t APP_PAGE1_FIELD_COUNT = std::size(APP_PAGE1_FIELDS);
inline constexpr std::size_t APP_FONT_FIELD_COUNT = std::size(APP_FONT_FIELDS);
// Every field the pages show: page 1's, ten fonts' and the standard font (all but the head).
inline constexpr std::size_t APP_SHOWN_FIELD_COUNT =
    APP_PAGE1_FIELD_COUNT + FONT_COUNT * APP_FONT_FIELD_COUNT + 1;

// A font's number as page 2 and --show give it (counted from 1) for its slot in the record
// (counted from 0), and back; the standard font is kept as a slot and given as a number.
constexpr int app_font_number(int slot) {
  return slot + 1;
}
constexpr int app_font_slot(int number) {
  return number - 1;
}
// The numbers that stand for the lowest and the highest slot a 16-bit field holds.
inline constexpr int APP_FONT_NUMBER_LOW = app_font_number(INT16_MIN);
inline constexpr int APP_FONT_NUMBER_HIGH = app_font_number(INT16_MAX);

// Width of a font's number before its fields, on page 2 and in --show's labels.
inline constexpr int APP_FONT_NUMBER_WIDTH = 2;
// Writes a font field's label led by its font's number, as --show gives it (" 3 TPL:"), into
// out of size bytes; returns the label's length as snprintf does.
int app_font_label(char* out, std::size_t size, int slot, const char* label);

// The 16-bit number at a field's bytes, at any offset.
inline Le16 app_le16_at(const uint8_t* at) {
  return Le16{{at[0], at[1]}};
}

// The length of a text of length bytes without the blanks at its end: what a save compares,
// since the text editor pads a field with blanks.
std::size_t app_text_stem(const char* text, std::size_t length);

// The record to save when the file now holds disk: disk with every field that edited changed
// from loaded written over it. A text field changes only when its text (up to its NUL, without
// trailing blanks) changes, so the blanks the text editor pads a field with do not count; a
// yes/no flag only when it turns from yes (not 0) to no (0) or back.
PrinterData app_merge_record(const PrinterData& loaded, const PrinterData& edited,
                             const PrinterData& disk);

// Reads up to size bytes of the file open as fd from its start, going on after short reads;
// returns the number read. *error (when given) is the errno of a read that failed, else 0.
std::size_t app_read_bytes(int fd, void* buffer, std::size_t size, int* error = nullptr);
// Writes all size bytes at the file's start, going on after short writes; false when the
// system stops short (errno then tells why).
bool app_write_bytes(int fd, const void* buffer, std::size_t size);
