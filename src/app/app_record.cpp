// The merge of the user's record with the file as it is now, field by field over the one
// description of the record (the head, page 1's fields, each font's, the standard font), and
// the record's bytes read and written whole.
#include "app/app_record.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Calls visit(field, offset in the record) for every field of the record.
template <typename Visit>
constexpr void app_for_each_field(Visit&& visit) {
  visit(APP_HEAD_FIELD, APP_HEAD_FIELD.offset);
  for (const RecordField& field : APP_PAGE1_FIELDS) visit(field, field.offset);
  for (int font = 0; font < FONT_COUNT; ++font) {
    for (const RecordField& field : APP_FONT_FIELDS)
      visit(field, app_font_offset(font) + field.offset);
  }
  visit(APP_STANDARD_FONT_FIELD, APP_STANDARD_FONT_FIELD.offset);
}

// True when the fields cover every byte of the record exactly once, numbers and flags with
// two bytes each, so that no byte of the file is left out of the merge.
constexpr bool app_fields_cover_record() {
  std::array<int, PRINTER_DATA_SIZE> covered{};
  bool sizes_fit = true;
  app_for_each_field([&](const RecordField& field, std::size_t at) {
    const bool number = field.kind == RecordKind::Integer || field.kind == RecordKind::Flag;
    if ((number && field.size != 2) || at + field.size > PRINTER_DATA_SIZE) {
      sizes_fit = false;
      return;
    }
    for (std::size_t i = 0; i < field.size; ++i) ++covered[at + i];
  });
  for (const int count : covered) {
    if (count != 1) return false;
  }
  return sizes_fit;
}

static_assert(app_fields_cover_record());

// The length of a text field's text: up to its NUL (at most its width) without trailing blanks.
std::size_t app_text_length(const char* text, std::size_t size) {
  return app_text_stem(text, strnlen(text, size - 1));
}

// True when edited holds another value than loaded in the field of size bytes at a and b.
bool app_field_changed(RecordKind kind, std::size_t size, const uint8_t* a, const uint8_t* b) {
  switch (kind) {
    case RecordKind::Text: {
      const std::size_t la = app_text_length(reinterpret_cast<const char*>(a), size);
      const std::size_t lb = app_text_length(reinterpret_cast<const char*>(b), size);
      return la != lb || std::memcmp(a, b, la) != 0;
    }
    case RecordKind::Flag:
      return ((a[0] | a[1]) != 0) != ((b[0] | b[1]) != 0);
    case RecordKind::Bytes:
    case RecordKind::Integer:
      break;
  }
  return std::memcmp(a, b, size) != 0;
}

}  // namespace

// The record to save: disk, with each field the user changed from loaded taken from edited.
PrinterData app_merge_record(const PrinterData& loaded, const PrinterData& edited,
                             const PrinterData& disk) {
  PrinterData merged = disk;
  const auto* from = reinterpret_cast<const uint8_t*>(&loaded);
  const auto* to = reinterpret_cast<const uint8_t*>(&edited);
  auto* out = reinterpret_cast<uint8_t*>(&merged);
  app_for_each_field([&](const RecordField& field, std::size_t at) {
    if (app_field_changed(field.kind, field.size, from + at, to + at))
      std::memcpy(out + at, to + at, field.size);
  });
  return merged;
}

// A font field's label led by its font's number, right-aligned.
int app_font_label(char* out, std::size_t size, int slot, const char* label) {
  return std::snprintf(out, size, "%*d %s", APP_FONT_NUMBER_WIDTH, app_font_number(slot), label);
}

// The length without the blanks at the end.
std::size_t app_text_stem(const char* text, std::size_t length) {
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

// Reads up to size bytes from the start on, going on after short reads; returns the number
// read, with the errno of a failed read in *error.
std::size_t app_read_bytes(int fd, void* buffer, std::size_t size, int* error) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  int failed = 0;
  while (done < size) {
    const ssize_t n = pread(fd, bytes + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = errno;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (error != nullptr) *error = failed;
  return done;
}

// Writes all size bytes at offset 0, going on after short writes; false when the system stops
// short (errno then tells why).
bool app_write_bytes(int fd, const void* buffer, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, bytes + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}
