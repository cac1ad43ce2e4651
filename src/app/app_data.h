// The printer data file KVIL.DTA: the record's byte layout, the one record in memory, and
// locating, reading and writing the file.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t PRINTER_DATA_SIZE = 1648;
inline constexpr int FONT_COUNT = 10;
inline constexpr const char* APP_DATA_FILE_NAME = "KVIL.DTA";
// Room for the longest path the system accepts (4096 bytes with its NUL) and one more byte.
inline constexpr std::size_t APP_DATA_PATH_SIZE = 4097;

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

extern PrinterData app_printer_data;
// The file's path: the bare name, or the path found along PATH.
extern char app_data_path[APP_DATA_PATH_SIZE];

// Makes path the data file in place of the search (a path too long to hold names no file).
void app_use_data_file(const char* path);
// The search alone: no drawing, no end. True with the path found in app_data_path.
bool app_search_data_file();
void app_locate_data_file();
void app_load_data_file();
void app_save_data_file();

// The record to save when the file now holds disk: disk with every field that edited changed
// from loaded written over it. A text field changes only when its text (up to its NUL, without
// trailing blanks) changes, so the blanks the text editor pads a field with do not count; a
// yes/no flag only when it turns from yes (not 0) to no (0) or back.
PrinterData app_merge_record(const PrinterData& loaded, const PrinterData& edited,
                             const PrinterData& disk);

// Back to the program-start state (zero records, empty path), for tests.
void app_data_module_reset();
