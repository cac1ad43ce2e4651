// The record as text: the fields of both pages in their order, each as "label value".
//
// The fields, their order and their labels come from the record's description (app_record.h),
// as the pages' own do, the values are what the page fields show, and text bytes are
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

#include "app/app_exit.h"
#include "app/app_find.h"
#include "form/fld_typed.h"

namespace {

// The longest line: a label, a blank and the longest value, with room to spare.
constexpr std::size_t APP_SHOW_LINE_SIZE = 64 + APP_SHOW_VALUE_SIZE;

// Writes "label value" (value of length bytes), or the label alone when the value is empty.
bool app_show_line(AppShowLine out, const char* label, const char* value, std::size_t length) {
  char line[APP_SHOW_LINE_SIZE];
  const int n = length > 0 ? std::snprintf(line, sizeof line, "%s %.*s", label,
                                           static_cast<int>(length), value)
                           : std::snprintf(line, sizeof line, "%s", label);
  return n >= 0 && out(line, static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n)
                                                                       : sizeof line - 1);
}

// True when a text must be quoted to be read back as it is.
bool app_show_needs_quotes(const char* text, std::size_t length, const bool* exact) {
  if (length == 0) return false;
  if (text[0] == ' ' || text[length - 1] == ' ' || text[0] == '"') return true;
  for (std::size_t i = 0; i < length && exact != nullptr; ++i) {
    if (!exact[static_cast<uint8_t>(text[i])]) return true;
  }
  return false;
}

// Writes a text of at most width bytes as stored: up to its NUL or its width, quoted as needed.
bool app_show_text(AppShowLine out, const char* label, const char* text, std::size_t width,
                   const bool* exact) {
  char value[APP_SHOW_VALUE_SIZE];
  const std::size_t length = app_show_quote_text(text, strnlen(text, width), exact, value);
  return app_show_line(out, label, value, length);
}

// The value of a hex digit, or -1.
int app_show_hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the escape at value[i] (just behind its backslash) into *byte and moves i behind it;
// false when it is none of \" \\ \xHH, or is \x00.
bool app_show_unescape(const char* value, std::size_t end, std::size_t& i, char* byte,
                       const char** problem) {
  if (i < end && (value[i] == '"' || value[i] == '\\')) {
    *byte = value[i++];
    return true;
  }
  const int high = i + 2 < end && value[i] == 'x' ? app_show_hex_digit(value[i + 1]) : -1;
  const int low = high >= 0 ? app_show_hex_digit(value[i + 2]) : -1;
  if (low < 0) {
    *problem = "a '\\' in a quoted text not followed by \", \\ or xHH (two hex digits)";
    return false;
  }
  if (high == 0 && low == 0) {
    *problem = "a text cannot hold byte 00h (\\x00)";
    return false;
  }
  *byte = static_cast<char>(high * 16 + low);
  i += 3;
  return true;
}

// Writes a number as the page shows it, without its padding.
bool app_show_number(AppShowLine out, const char* label, int number) {
  char digits[8];
  const int n = std::snprintf(digits, sizeof digits, "%d", number);
  return app_show_line(out, label, digits, static_cast<std::size_t>(n));
}

// Writes one field from the record's bytes at its offset.
bool app_show_field(AppShowLine out, const char* label, const uint8_t* at, const RecordField& field,
                    const bool* exact) {
  const int16_t number = app_le16_at(at).get();
  switch (field.kind) {
    case RecordKind::Text:
      return app_show_text(out, label, reinterpret_cast<const char*>(at),
                           static_cast<std::size_t>(app_text_width(field)), exact);
    case RecordKind::Integer:
      return app_show_number(out, label, number);
    case RecordKind::Flag:
    case RecordKind::Bytes:
      break;
  }
  const AppFlagWord word = app_show_flag_word(number != 0);
  return app_show_line(out, label, word.text, word.length);
}

// Page 1: the fields in order, each heading before its field.
bool app_show_page1(const uint8_t* record, AppShowLine out, const bool* exact) {
  for (const RecordField& field : APP_PAGE1_FIELDS) {
    if (field.heading != nullptr && !app_show_line(out, field.heading, nullptr, 0)) return false;
    if (!app_show_field(out, field.label, record + field.offset, field, exact)) return false;
  }
  return true;
}

// Page 2: each font's fields, each led by the font's number so that no label repeats, then
// the standard font.
bool app_show_page2(const PrinterData& record, AppShowLine out, const bool* exact) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  for (int i = 0; i < FONT_COUNT; ++i) {
    for (const RecordField& field : APP_FONT_FIELDS) {
      char label[16];
      app_font_label(label, sizeof label, i, field.label);
      if (!app_show_field(out, label, bytes + app_font_offset(i) + field.offset, field, exact))
        return false;
    }
  }
  return app_show_number(out, APP_STANDARD_FONT_FIELD.label,
                         app_font_number(record.standard_font.get()));
}

// Says on standard error what is wrong with the file at path; returns 255.
int app_show_file_error(const char* path, const char* what) {
  std::fputs("dirirude: ", stderr);
  app_show_print_path(path);
  std::fprintf(stderr, ": %s\n", what);
  return APP_EXIT_DATA_FILE;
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
  int error = 0;
  const std::size_t got = app_read_bytes(fd, record, PRINTER_DATA_SIZE, &error);
  close(fd);
  if (error != 0) return app_show_file_error(path, std::strerror(error));
  if (got < PRINTER_DATA_SIZE) return app_show_file_error(path, "shorter than one record");
  return APP_EXIT_DONE;
}

}  // namespace

// Writes both pages' fields of record to out.
bool app_show_record(const PrinterData& record, AppShowLine out, const bool* exact) {
  return app_show_page1(reinterpret_cast<const uint8_t*>(&record), out, exact) &&
         app_show_page2(record, out, exact);
}

// A flag's word without the padding its field shows it with.
AppFlagWord app_show_flag_word(bool on) {
  const char* text = on ? FLD_YES_WORD : FLD_NO_WORD;
  return AppFlagWord{text, app_text_stem(text, std::strlen(text))};
}

// A text as a value: as it is, or quoted with its escapes.
std::size_t app_show_quote_text(const char* text, std::size_t length, const bool* exact,
                                char* out) {
  if (!app_show_needs_quotes(text, length, exact)) {
    std::memcpy(out, text, length);
    return length;
  }
  std::size_t n = 0;
  out[n++] = '"';
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (byte == '"' || byte == '\\') {
      out[n++] = '\\';
      out[n++] = static_cast<char>(byte);
    } else if (exact != nullptr && !exact[byte]) {
      n += static_cast<std::size_t>(std::snprintf(out + n, 5, "\\x%02X", byte));
    } else {
      out[n++] = static_cast<char>(byte);
    }
  }
  out[n++] = '"';
  return n;
}

// A value as a text: blanks around it dropped; between '"' taken exactly, escapes read.
long app_show_unquote_text(const char* value, std::size_t length, char* out, const char** problem) {
  std::size_t start = 0;
  std::size_t end = length;
  while (start < end && value[start] == ' ') ++start;
  while (end > start && value[end - 1] == ' ') --end;
  if (start == end || value[start] != '"') {
    std::memcpy(out, value + start, end - start);
    return static_cast<long>(end - start);
  }
  if (end - start < 2 || value[end - 1] != '"') {
    *problem = "a quoted text does not end with '\"'";
    return -1;
  }
  long n = 0;
  for (std::size_t i = start + 1; i + 1 < end;) {
    const char c = value[i++];
    if (c == '"') {
      *problem = "a '\"' inside a quoted text is written \\\"";
      return -1;
    }
    if (c != '\\') {
      out[n++] = c;
    } else if (!app_show_unescape(value, end - 1, i, &out[n++], problem)) {
      return -1;
    }
  }
  return n;
}

// Writes path to standard error with each control byte as '?', so no name drives a terminal.
void app_show_print_path(const char* path) {
  for (const char* p = path; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    std::fputc(byte < 0x20 || byte == 0x7F ? '?' : byte, stderr);
  }
}

// Finds and reads the data file, then writes its fields; returns the exit code.
int app_show(const char* file, AppShowLine out, const bool* exact) {
  char found[APP_DATA_PATH_SIZE];
  if (file == nullptr && app_find_data_file(found) != AppDataResult::Done) {
    std::fputs("dirirude: no KVIL.DTA in the current directory or along PATH\n", stderr);
    return APP_EXIT_DATA_FILE;
  }
  const char* path = file != nullptr ? file : found;
  PrinterData record{};
  const int status = app_show_read(path, &record);
  if (status != APP_EXIT_DONE) return status;
  if (app_show_record(record, out, exact)) return APP_EXIT_DONE;
  std::fprintf(stderr, "dirirude: write error: %s\n",
               errno != 0 ? std::strerror(errno) : "standard output");
  return APP_EXIT_USAGE;
}
