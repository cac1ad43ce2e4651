// The record as text: the fields of both pages in their order, each as "label value".
//
// The labels are the pages' own, the values are what the page fields show, and text bytes are
// passed on as stored: the caller turns code page 865 into the locale's character set, where
// every byte, the control codes among them, has a printable glyph. The file is opened for
// reading only, without following into a FIFO's wait or taking a terminal.
#include "app/app_show.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/pc_cp865.h"

namespace {

constexpr int APP_SHOW_DONE = 0;
constexpr int APP_SHOW_WRITE_ERROR = 2;
constexpr int APP_SHOW_FILE_ERROR = 255;

// One field of a page: its label in code page 865 and where its value lies in the record.
enum class ShowType { Text, Int, YesNo };
struct ShowField {
  const char* label;
  ShowType type;
  std::size_t offset;
  std::size_t width;  // a text's most characters
};

#define APP_SHOW_TEXT(label, member, width)                     \
  ShowField {                                                   \
    label, ShowType::Text, offsetof(PrinterData, member), width \
  }
#define APP_SHOW_INT(label, member)                        \
  ShowField {                                              \
    label, ShowType::Int, offsetof(PrinterData, member), 0 \
  }
#define APP_SHOW_FLAG(label, member)                         \
  ShowField {                                                \
    label, ShowType::YesNo, offsetof(PrinterData, member), 0 \
  }

// Page 1 in its order of movement: the left column, then the right one. "Koder:" heads the
// codes, with no field of its own.
const ShowField APP_SHOW_PAGE1[] = {
    APP_SHOW_TEXT("Skrivernavn:", printer_name, 30),
    APP_SHOW_INT("Toppmarg     :", top_margin),
    APP_SHOW_INT("Bunnmarg     :", bottom_margin),
    APP_SHOW_INT("Venstremarg  :", left_margin),
    APP_SHOW_INT("Høyremarg    :"_cp, right_margin),
    APP_SHOW_INT("Tabstørrelse :"_cp, tab_size),
    APP_SHOW_TEXT("amr. tegnsett:", code_american, 60),
    APP_SHOW_TEXT("norsk tegnsett:", code_norwegian, 60),
    APP_SHOW_TEXT("resett skriver:", code_reset, 60),
    APP_SHOW_TEXT("tøm buffer:"_cp, code_flush, 60),
    APP_SHOW_TEXT("norsk æ:"_cp, letter_codes[0], 60),
    APP_SHOW_TEXT("norsk ø:"_cp, letter_codes[1], 60),
    APP_SHOW_TEXT("norsk å:"_cp, letter_codes[2], 60),
    APP_SHOW_TEXT("norsk Æ:"_cp, letter_codes[3], 60),
    APP_SHOW_TEXT("norsk Ø:"_cp, letter_codes[4], 60),
    APP_SHOW_TEXT("norsk Å:"_cp, letter_codes[5], 60),
    APP_SHOW_FLAG("Reset etter bruk?", reset_after_use),
    APP_SHOW_FLAG("Norsk tegnsett etter bruk?", norwegian_after_use),
    APP_SHOW_FLAG("Sidenummer på utskrift?"_cp, page_numbers),
    APP_SHOW_FLAG("Linjenummer på utskrift?"_cp, line_numbers),
    APP_SHOW_FLAG("Filnavn+dato+tid øverst?"_cp, file_header),
    APP_SHOW_FLAG("Bytte ut IBMs rammetegn?", replace_ibm_frames),
    APP_SHOW_FLAG("Bruk Form Feed ved sideskift?", form_feed),
};
#undef APP_SHOW_TEXT
#undef APP_SHOW_INT
#undef APP_SHOW_FLAG
constexpr std::size_t APP_SHOW_CODES_FIRST = 6;  // the first code field, under "Koder:"

// The longest line: a label, a blank and the longest text, with room to spare.
constexpr std::size_t APP_SHOW_LINE_SIZE = 128;

// Writes "label value" (value of length bytes), or the label alone when the value is empty.
bool app_show_line(AppShowLine out, const char* label, const char* value, std::size_t length) {
  char line[APP_SHOW_LINE_SIZE];
  const int n = length > 0 ? std::snprintf(line, sizeof line, "%s %.*s", label,
                                           static_cast<int>(length), value)
                           : std::snprintf(line, sizeof line, "%s", label);
  return n >= 0 && out(line, static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n)
                                                                       : sizeof line - 1);
}

// Writes a text of at most width bytes as stored: up to its NUL or its width.
bool app_show_text(AppShowLine out, const char* label, const char* text, std::size_t width) {
  return app_show_line(out, label, text, strnlen(text, width));
}

// Writes a number as the page shows it, without its padding.
bool app_show_number(AppShowLine out, const char* label, int number) {
  char digits[8];
  const int n = std::snprintf(digits, sizeof digits, "%d", number);
  return app_show_line(out, label, digits, static_cast<std::size_t>(n));
}

// Writes one field of page 1 from the record's bytes.
bool app_show_field(AppShowLine out, const uint8_t* record, const ShowField& field) {
  const uint8_t* at = record + field.offset;
  const auto number = static_cast<int16_t>(at[0] | (at[1] << 8));
  switch (field.type) {
    case ShowType::Text:
      return app_show_text(out, field.label, reinterpret_cast<const char*>(at), field.width);
    case ShowType::Int:
      return app_show_number(out, field.label, number);
    case ShowType::YesNo:
      break;
  }
  return app_show_line(out, field.label, number != 0 ? "Ja" : "Nei", number != 0 ? 2 : 3);
}

// Page 1: the fields in order, with the codes' heading before the first code.
bool app_show_page1(const uint8_t* record, AppShowLine out) {
  for (std::size_t i = 0; i < sizeof APP_SHOW_PAGE1 / sizeof APP_SHOW_PAGE1[0]; ++i) {
    if (i == APP_SHOW_CODES_FIRST && !app_show_line(out, "Koder:", nullptr, 0)) return false;
    if (!app_show_field(out, record, APP_SHOW_PAGE1[i])) return false;
  }
  return true;
}

// Page 2: each font's number and name, its TPL, LPS and code beneath, then the standard font.
bool app_show_page2(const PrinterData& record, AppShowLine out) {
  for (int i = 0; i < FONT_COUNT; ++i) {
    const FontEntry& font = record.fonts[i];
    char name_label[16];
    std::snprintf(name_label, sizeof name_label, "%2d Navn:", i + 1);
    if (!app_show_text(out, name_label, font.name, 30) ||
        !app_show_number(out, "   TPL:", font.tpl.get()) ||
        !app_show_number(out, "   LPS:", font.lps.get()) ||
        !app_show_text(out, "   Kode:", font.code, 60))
      return false;
  }
  return app_show_number(out, "Standard font, nr:", record.standard_font.get() + 1);
}

// Writes path to standard error with each control byte as '?', so no name drives a terminal.
void app_show_print_path(const char* path) {
  for (const char* p = path; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    std::fputc(byte < 0x20 || byte == 0x7F ? '?' : byte, stderr);
  }
}

// Says on standard error what is wrong with the file at path; returns 255.
int app_show_file_error(const char* path, const char* what) {
  std::fputs("dirirude: ", stderr);
  app_show_print_path(path);
  std::fprintf(stderr, ": %s\n", what);
  return APP_SHOW_FILE_ERROR;
}

// Reads one record from path, whole, into record; 0 or 255 with the reason said.
int app_show_read(const char* path, PrinterData* record) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return app_show_file_error(path, std::strerror(errno));
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return app_show_file_error(path, "not a regular file");
  }
  auto* bytes = reinterpret_cast<uint8_t*>(record);
  std::size_t got = 0;
  int error = 0;
  while (got < PRINTER_DATA_SIZE) {
    const ssize_t n = read(fd, bytes + got, PRINTER_DATA_SIZE - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      error = n < 0 ? errno : 0;
      break;
    }
  }
  close(fd);
  if (error != 0) return app_show_file_error(path, std::strerror(error));
  if (got < PRINTER_DATA_SIZE) return app_show_file_error(path, "shorter than one record");
  return APP_SHOW_DONE;
}

}  // namespace

// Writes both pages' fields of record to out.
bool app_show_record(const PrinterData& record, AppShowLine out) {
  return app_show_page1(reinterpret_cast<const uint8_t*>(&record), out) &&
         app_show_page2(record, out);
}

// Finds and reads the data file, then writes its fields; returns the exit code.
int app_show(const char* file, AppShowLine out) {
  if (file == nullptr && !app_search_data_file()) {
    std::fputs("dirirude: no KVIL.DTA in the current directory or along PATH\n", stderr);
    return APP_SHOW_FILE_ERROR;
  }
  const char* path = file != nullptr ? file : app_data_path;
  PrinterData record{};
  const int status = app_show_read(path, &record);
  if (status != APP_SHOW_DONE) return status;
  if (app_show_record(record, out)) return APP_SHOW_DONE;
  std::fprintf(stderr, "dirirude: write error: %s\n",
               errno != 0 ? std::strerror(errno) : "standard output");
  return APP_SHOW_WRITE_ERROR;
}
