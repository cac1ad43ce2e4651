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
#include <string>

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

// A field's value as the page shows it, in code page 865.
std::string app_show_value(const uint8_t* record, const ShowField& field) {
  const uint8_t* at = record + field.offset;
  const auto number = static_cast<int16_t>(at[0] | (at[1] << 8));
  switch (field.type) {
    case ShowType::Text:
      return std::string(reinterpret_cast<const char*>(at),
                         strnlen(reinterpret_cast<const char*>(at), field.width));
    case ShowType::Int:
      return std::to_string(number);
    case ShowType::YesNo:
      break;
  }
  return number != 0 ? "Ja" : "Nei";
}

// Writes "label value", or the label alone when value is nullptr or empty.
bool app_show_line(AppShowLine out, const std::string& label, const std::string* value) {
  const std::string line = value != nullptr && !value->empty() ? label + " " + *value : label;
  return out(line.data(), line.size());
}

// Page 1: the fields in order, with the codes' heading before the first code.
bool app_show_page1(const uint8_t* record, AppShowLine out) {
  for (std::size_t i = 0; i < sizeof APP_SHOW_PAGE1 / sizeof APP_SHOW_PAGE1[0]; ++i) {
    if (i == APP_SHOW_CODES_FIRST && !app_show_line(out, "Koder:", nullptr)) return false;
    const std::string value = app_show_value(record, APP_SHOW_PAGE1[i]);
    if (!app_show_line(out, APP_SHOW_PAGE1[i].label, &value)) return false;
  }
  return true;
}

// Page 2: each font's number and name, its TPL, LPS and code beneath, then the standard font.
bool app_show_page2(const PrinterData& record, AppShowLine out) {
  for (int i = 0; i < FONT_COUNT; ++i) {
    const FontEntry& font = record.fonts[i];
    char number[8];
    std::snprintf(number, sizeof number, "%2d", i + 1);
    const std::string name(font.name, strnlen(font.name, 30));
    const std::string tpl = std::to_string(font.tpl.get());
    const std::string lps = std::to_string(font.lps.get());
    const std::string code(font.code, strnlen(font.code, 60));
    if (!app_show_line(out, std::string(number) + " Navn:", &name) ||
        !app_show_line(out, "   TPL:", &tpl) || !app_show_line(out, "   LPS:", &lps) ||
        !app_show_line(out, "   Kode:", &code))
      return false;
  }
  const std::string standard = std::to_string(record.standard_font.get() + 1);
  return app_show_line(out, "Standard font, nr:", &standard);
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
