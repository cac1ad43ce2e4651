// Changing the record from text.
//
// A line of --show's form is a label (everything up to its first ':' or '?'), then the
// value; blanks around the label and runs of blanks inside it do not count, so "Toppmarg: 3"
// is as good as --show's own "Toppmarg     : 3". A setting of --set is the same label without
// its ':' or '?', '=' and the value. Font fields carry the font's number ("3 TPL"). Values are
// read as --show writes them: a number, Ja or Nei, the standard font counted from 1, a text as
// it stands or quoted (app_show.h). Each setting is checked as it is noted, and all of them
// against the record before any is written; the first fault is the one message.
#include "app/app_apply.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/app_data.h"
#include "app/app_exit.h"
#include "app/app_main.h"
#include "pc/pc_cp865.h"
#include "pc/pc_utf8.h"

namespace {

// Every field --show prints.
constexpr int APP_APPLY_FIELDS = static_cast<int>(APP_SHOWN_FIELD_COUNT);
// The most bytes of text --apply reads, far more than --show ever writes.
constexpr std::size_t APP_APPLY_TEXT_SIZE = 65536;
// The longest line --apply takes, far longer than any --show writes.
constexpr std::size_t APP_APPLY_LINE_SIZE = 1024;
// Room for a field's name as the messages give it ("10 Kode", "Standard font, nr").
constexpr std::size_t APP_APPLY_NAME_SIZE = 40;

// A field a setting may name: where it lies, what it holds, and its name without ':' or '?'.
struct AppTarget {
  const RecordField* field = nullptr;  // nullptr: a heading, which holds no value
  std::size_t at = 0;                  // the field's offset in the record
  bool standard = false;               // the standard font, counted from 1 in the text
  char name[APP_APPLY_NAME_SIZE] = {};
};

// One setting noted: its field, the value read, and where it was given.
struct AppSetting {
  AppTarget target;
  int number = 0;
  int32_t value = 0;                 // a number (as stored) or a flag (0 or 1)
  char text[sizeof(Text<60>)] = {};  // a text, without its NUL
  std::size_t length = 0;
};

// The settings of one text, and its fault.
struct AppApplyState {
  AppSetting settings[APP_APPLY_FIELDS] = {};
  int count = 0;
  char message[256] = {};
  int message_number = 0;
};

AppApplyState app_apply_state{};
// The text --apply reads, kept apart from the state so that a reset stays small.
char app_apply_text_buffer[APP_APPLY_TEXT_SIZE];

// Notes a fault for the line or setting number; returns false.
__attribute__((format(printf, 2, 3))) bool app_apply_fail(int number, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(app_apply_state.message, sizeof app_apply_state.message, format, args);
  va_end(args);
  app_apply_state.message_number = number;
  return false;
}

// A name as settings are compared: blanks around it and a last ':' or '?' dropped, each run of
// blanks inside as one; returns its length in out (room APP_APPLY_NAME_SIZE), or 0 when it
// does not fit.
std::size_t app_apply_normalise(const char* name, std::size_t length, char* out) {
  while (length > 0 && name[length - 1] == ' ') --length;
  if (length > 0 && (name[length - 1] == ':' || name[length - 1] == '?')) --length;
  std::size_t n = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (name[i] == ' ' && (n == 0 || out[n - 1] == ' ')) continue;
    if (n + 1 >= APP_APPLY_NAME_SIZE) return 0;
    out[n++] = name[i];
  }
  while (n > 0 && out[n - 1] == ' ') --n;
  out[n] = '\0';
  return n;
}

// True when label, as normalised, is name; fills target with the field.
bool app_apply_matches(const char* label, const char* name, AppTarget* target) {
  char own[APP_APPLY_NAME_SIZE];
  if (app_apply_normalise(label, std::strlen(label), own) == 0 || std::strcmp(own, name) != 0)
    return false;
  std::memcpy(target->name, own, sizeof own);
  return true;
}

// Finds the field (or heading) a normalised name stands for.
bool app_apply_find(const char* name, AppTarget* target) {
  for (const RecordField& field : APP_PAGE1_FIELDS) {
    *target = AppTarget{&field, field.offset, false, {}};
    if (app_apply_matches(field.label, name, target)) return true;
    *target = AppTarget{};
    if (field.heading != nullptr && app_apply_matches(field.heading, name, target)) return true;
  }
  for (int font = 0; font < FONT_COUNT; ++font) {
    for (const RecordField& field : APP_FONT_FIELDS) {
      char label[APP_APPLY_NAME_SIZE];
      app_font_label(label, sizeof label, font, field.label);
      *target = AppTarget{&field, app_font_offset(font) + field.offset, false, {}};
      if (app_apply_matches(label, name, target)) return true;
    }
  }
  *target = AppTarget{&APP_STANDARD_FONT_FIELD, APP_STANDARD_FONT_FIELD.offset, true, {}};
  return app_apply_matches(APP_STANDARD_FONT_FIELD.label, name, target);
}

// value without the blanks around it.
void app_apply_trim(const char*& value, std::size_t& length) {
  while (length > 0 && value[0] == ' ') ++value, --length;
  while (length > 0 && value[length - 1] == ' ') --length;
}

// Reads a whole number within the field's range into setting.
bool app_apply_number(const char* value, std::size_t length, AppSetting* setting) {
  app_apply_trim(value, length);
  const int32_t low = setting->target.standard ? APP_FONT_NUMBER_LOW : INT16_MIN;
  const int32_t high = setting->target.standard ? APP_FONT_NUMBER_HIGH : INT16_MAX;
  std::size_t i = length > 0 && (value[0] == '-' || value[0] == '+') ? 1 : 0;
  int32_t number = 0;
  bool fits = i < length && length - i <= 6;
  for (; fits && i < length; ++i) {
    fits = value[i] >= '0' && value[i] <= '9';
    number = number * 10 + (value[i] - '0');
  }
  if (fits && value[0] == '-') number = -number;
  if (!fits || number < low || number > high) {
    return app_apply_fail(setting->number, "%s: '%.*s' is not a whole number from %d to %d",
                          setting->target.name, static_cast<int>(length < 20 ? length : 20), value,
                          static_cast<int>(low), static_cast<int>(high));
  }
  setting->value = setting->target.standard ? app_font_slot(number) : number;
  return true;
}

// True when value is word (of word_length bytes) in any case (ASCII letters).
bool app_apply_is_word(const char* value, std::size_t length, const char* word,
                       std::size_t word_length) {
  if (length != word_length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if ((value[i] | 0x20) != (word[i] | 0x20)) return false;
  }
  return true;
}

// Reads a flag's word (Ja or Nei) into setting.
bool app_apply_flag(const char* value, std::size_t length, AppSetting* setting) {
  app_apply_trim(value, length);
  for (const bool on : {true, false}) {
    const AppFlagWord word = app_show_flag_word(on);
    if (app_apply_is_word(value, length, word.text, word.length)) {
      setting->value = on ? 1 : 0;
      return true;
    }
  }
  const AppFlagWord yes = app_show_flag_word(true);
  const AppFlagWord no = app_show_flag_word(false);
  return app_apply_fail(setting->number, "%s: '%.*s' is neither %.*s nor %.*s",
                        setting->target.name, static_cast<int>(length < 20 ? length : 20), value,
                        static_cast<int>(yes.length), yes.text, static_cast<int>(no.length),
                        no.text);
}

// Reads a text that fits the field into setting.
bool app_apply_text_value(const char* value, std::size_t length, AppSetting* setting) {
  const char* problem = nullptr;
  char text[APP_APPLY_LINE_SIZE];  // a value is never longer than its line
  const long n = app_show_unquote_text(value, length, text, &problem);
  if (n < 0) return app_apply_fail(setting->number, "%s: %s", setting->target.name, problem);
  const int width = app_text_width(*setting->target.field);
  if (n > width) {
    return app_apply_fail(setting->number, "%s: the text has %ld characters, the field holds %d",
                          setting->target.name, n, width);
  }
  setting->length = static_cast<std::size_t>(n);
  std::memcpy(setting->text, text, setting->length);
  return true;
}

// Notes that the field target is set to value (length bytes), given as number; word names
// what a number counts ("line", "setting") in the message about a field given twice.
bool app_apply_note(const AppTarget& target, const char* value, std::size_t length, int number,
                    const char* word) {
  AppApplyState& state = app_apply_state;
  for (int i = 0; i < state.count; ++i) {
    if (state.settings[i].target.at == target.at) {
      return app_apply_fail(number, "%s is given twice (first in %s %d)", target.name, word,
                            state.settings[i].number);
    }
  }
  AppSetting& setting = state.settings[state.count];
  setting = AppSetting{target, number, 0, {}, 0};
  bool ok = false;
  switch (target.field->kind) {
    case RecordKind::Text:
      ok = app_apply_text_value(value, length, &setting);
      break;
    case RecordKind::Integer:
      ok = app_apply_number(value, length, &setting);
      break;
    case RecordKind::Flag:
    case RecordKind::Bytes:
      ok = app_apply_flag(value, length, &setting);
      break;
  }
  if (ok) ++state.count;
  return ok;
}

// Checks that setting can be saved into record as given: a text that differs from the
// record's only in blanks at its end would not reach the file, as the save does not count them.
bool app_apply_check(const AppSetting& setting, const uint8_t* record) {
  if (setting.target.field->kind != RecordKind::Text) return true;
  const auto* now = reinterpret_cast<const char*>(record + setting.target.at);
  const std::size_t length = strnlen(now, app_text_width(*setting.target.field));
  if (length == setting.length && std::memcmp(now, setting.text, length) == 0) return true;
  const std::size_t a = app_text_stem(now, length);
  const std::size_t b = app_text_stem(setting.text, setting.length);
  if (a != b || std::memcmp(now, setting.text, a) != 0) return true;
  return app_apply_fail(setting.number,
                        "%s: differs from the file's text only in blanks at its end, which a "
                        "save does not change",
                        setting.target.name);
}

// Writes setting into record; true when a byte changed.
bool app_apply_write(const AppSetting& setting, uint8_t* record) {
  uint8_t* at = record + setting.target.at;
  const RecordField& field = *setting.target.field;
  if (field.kind == RecordKind::Text) {
    const std::size_t length = strnlen(reinterpret_cast<char*>(at), app_text_width(field));
    if (length == setting.length && std::memcmp(at, setting.text, length) == 0) return false;
    std::memset(at, ' ', field.size - 1);
    std::memcpy(at, setting.text, setting.length);
    at[setting.length] = '\0';
    at[field.size - 1] = '\0';
    return true;
  }
  Le16 now = app_le16_at(at);
  if (field.kind == RecordKind::Flag && (now.get() != 0) == (setting.value != 0)) return false;
  if (now.get() == setting.value) return false;
  now.set(static_cast<int16_t>(setting.value));
  std::memcpy(at, now.bytes, 2);
  return true;
}

}  // namespace

// Notes the setting of one line: "label value", a heading, or a blank line.
bool app_apply_line(const char* line, std::size_t length, int number) {
  std::size_t mark = 0;
  while (mark < length && line[mark] != ':' && line[mark] != '?') ++mark;
  if (mark == length) {
    std::size_t blanks = 0;
    while (blanks < length && line[blanks] == ' ') ++blanks;
    if (blanks == length) return true;
    return app_apply_fail(number,
                          "no label: a line is a label with its ':' or '?', then the "
                          "value, as --show writes it");
  }
  char name[APP_APPLY_NAME_SIZE];
  AppTarget target;
  if (app_apply_normalise(line, mark + 1, name) == 0) {
    return app_apply_fail(number, "no label before the '%c', or an unknown one", line[mark]);
  }
  if (!app_apply_find(name, &target)) return app_apply_fail(number, "unknown label '%s'", name);
  const char* value = line + mark + 1;
  std::size_t rest = length - mark - 1;
  if (target.field != nullptr) return app_apply_note(target, value, rest, number, "line");
  app_apply_trim(value, rest);
  return rest == 0 ? true : app_apply_fail(number, "%s is a heading, without a value", name);
}

// Notes one LABEL=VALUE setting.
bool app_apply_setting(const char* setting, std::size_t length, int number) {
  const char* equals = static_cast<const char*>(std::memchr(setting, '=', length));
  if (equals == nullptr) return app_apply_fail(number, "no '=': a setting is LABEL=VALUE");
  const auto label_length = static_cast<std::size_t>(equals - setting);
  char name[APP_APPLY_NAME_SIZE];
  AppTarget target;
  if (app_apply_normalise(setting, label_length, name) == 0) {
    return app_apply_fail(number, "no label before the '=', or an unknown one");
  }
  if (!app_apply_find(name, &target) || target.field == nullptr)
    return app_apply_fail(number, "unknown label '%s'", name);
  return app_apply_note(target, equals + 1, length - label_length - 1, number, "setting");
}

// Checks every setting against record, then writes them all.
bool app_apply_to(PrinterData* record, bool* changed) {
  auto* bytes = reinterpret_cast<uint8_t*>(record);
  const AppApplyState& state = app_apply_state;
  *changed = false;
  for (int i = 0; i < state.count; ++i) {
    if (!app_apply_check(state.settings[i], bytes)) return false;
  }
  for (int i = 0; i < state.count; ++i) {
    if (app_apply_write(state.settings[i], bytes)) *changed = true;
  }
  return true;
}

const char* app_apply_message() {
  return app_apply_state.message;
}

int app_apply_message_number() {
  return app_apply_state.message_number;
}

// Back to no settings and no fault.
void app_apply_module_reset() {
  app_apply_state = AppApplyState{};
}

// ---- The command line's two ways in ----

namespace {

// Says on standard error, in the caller's character set, what the fault of the text at where
// (a path, or nullptr for the settings) is; returns 2.
int app_apply_say_fault(const char* where, const AppTextIo& io) {
  std::fputs("dirirude: ", stderr);
  if (where == nullptr) {
    std::fprintf(stderr, "--set, setting %d: ", app_apply_state.message_number);
  } else {
    if (std::strcmp(where, "-") == 0) {
      std::fputs("standard input", stderr);
    } else {
      app_show_print_path(where);
    }
    std::fprintf(stderr, ":%d: ", app_apply_state.message_number);
  }
  io.err(app_apply_state.message, std::strlen(app_apply_state.message));
  return APP_EXIT_USAGE;
}

// Says the editor's message of a failed step with the data file on standard error, each line
// after "dirirude: "; returns 255.
int app_apply_say_data_error(AppDataResult result, const AppTextIo& io) {
  const AppDataSaying saying = app_data_saying(result);
  char text[512];
  std::snprintf(text, sizeof text, "%s", saying.text);
  if (saying.kept_line) {
    const std::size_t n = std::strlen(text);
    std::snprintf(text + n, sizeof text - n, "%s%s%s", APP_KEPT_LEAD, app_data_kept_path(),
                  APP_KEPT_END);
  }
  for (char* line = std::strtok(text, "\r\n"); line != nullptr;
       line = std::strtok(nullptr, "\r\n")) {
    std::fputs("dirirude: ", stderr);
    io.err(line, std::strlen(line));
  }
  return saying.exit_code;
}

// True when text is UTF-8 and holds a character beyond ASCII: then it is read as UTF-8 whatever
// the caller's character set, since a text in a single-byte set is hardly ever UTF-8 too.
bool app_apply_is_utf8(const char* text, std::size_t length) {
  Utf8Decoder decoder;
  bool beyond_ascii = false;
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (utf8_step(decoder, byte) == Utf8Step::Bad) return false;
    beyond_ascii = beyond_ascii || byte >= 0x80;
  }
  return beyond_ascii && decoder.need == 0;
}

// The reader for a whole text: UTF-8 when it is UTF-8, else the caller's character set.
AppReadText app_apply_reader(const char* text, std::size_t length, const AppTextIo& io) {
  return app_apply_is_utf8(text, length) ? io.read_utf8 : io.read;
}

// Reads length bytes of the caller's text as code page 865 into out through reader, noting a
// fault for number.
bool app_apply_read(AppReadText reader, const char* text, std::size_t length, char* out,
                    std::size_t* out_length, int number) {
  const AppTextRead read = reader(text, length, out);
  *out_length = read.length;
  char what[16];
  std::snprintf(what, sizeof what, read.what_is_byte ? "byte %02Xh" : "U+%04X",
                static_cast<unsigned>(read.what));
  switch (read.error) {
    case AppTextError::None:
      return true;
    case AppTextError::Malformed:
      return app_apply_fail(number, "not valid in the locale's character set (%s)", what);
    case AppTextError::Control:
      return app_apply_fail(number,
                            "a control character (%s); a text's control bytes are written as "
                            "the glyphs --show writes for them",
                            what);
    case AppTextError::NotInCodePage:
      break;
  }
  return app_apply_fail(number, "%s is not in code page 865", what);
}

// Checks the settings against the data file, writes them and saves; the exit code.
int app_apply_save(const char* file, const char* where, const AppTextIo& io) {
  if (file != nullptr) app_use_data_file(file);
  AppDataResult result = app_locate_data_file();
  if (result == AppDataResult::Done) result = app_load_data_file();
  if (result != AppDataResult::Done) return app_apply_say_data_error(result, io);
  bool changed = false;
  if (!app_apply_to(&app_printer_data, &changed)) return app_apply_say_fault(where, io);
  if (!changed) return APP_EXIT_DONE;  // nothing to write
  result = app_save_data_file();
  return result == AppDataResult::Done ? APP_EXIT_DONE : app_apply_say_data_error(result, io);
}

// Reads the whole text at path ("-": standard input) into the state's buffer; its length, or
// -1 with the reason said on standard error.
long app_apply_read_file(const char* path) {
  const bool standard_input = std::strcmp(path, "-") == 0;
  const int fd = standard_input ? STDIN_FILENO : open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  char* text = app_apply_text_buffer;
  std::size_t got = 0;
  ssize_t n = fd < 0 ? -1 : 1;
  while (n > 0 && got <= APP_APPLY_TEXT_SIZE - 1) {
    n = read(fd, text + got, APP_APPLY_TEXT_SIZE - got);
    if (n < 0 && errno == EINTR)
      n = 1;
    else if (n > 0)
      got += static_cast<std::size_t>(n);
  }
  const int error = errno;
  if (fd >= 0 && !standard_input) close(fd);
  if (n >= 0 && got < APP_APPLY_TEXT_SIZE) return static_cast<long>(got);
  std::fputs("dirirude: ", stderr);
  if (standard_input) {
    std::fputs("standard input", stderr);
  } else {
    app_show_print_path(path);
  }
  std::fprintf(stderr, ": %s\n",
               n < 0 ? std::strerror(error) : "longer than any text --apply reads (64 KiB)");
  return -1;
}

}  // namespace

// --apply: the text read and checked whole, then set and saved.
int app_apply_text(const char* text_path, const char* file, const AppTextIo& io) {
  app_apply_module_reset();
  const long size = app_apply_read_file(text_path);
  if (size < 0) return APP_EXIT_USAGE;
  const char* text = app_apply_text_buffer;
  const auto total = static_cast<std::size_t>(size);
  const AppReadText reader = app_apply_reader(text, total, io);
  int number = 0;
  for (std::size_t at = 0; at < total;) {
    const void* newline = std::memchr(text + at, '\n', total - at);
    const std::size_t end = newline != nullptr
                                ? static_cast<std::size_t>(static_cast<const char*>(newline) - text)
                                : total;
    std::size_t length = end - at;
    if (length > 0 && text[end - 1] == '\r') --length;  // a CR LF line end
    ++number;
    char line[APP_APPLY_LINE_SIZE];
    std::size_t line_length = 0;
    if (length > sizeof line) {
      app_apply_fail(number, "longer than %zu bytes", sizeof line);
      return app_apply_say_fault(text_path, io);
    }
    if (!app_apply_read(reader, text + at, length, line, &line_length, number) ||
        !app_apply_line(line, line_length, number))
      return app_apply_say_fault(text_path, io);
    at = end + 1;
  }
  return app_apply_save(file, text_path, io);
}

// --set: each setting read and checked, then all set and saved.
int app_apply_settings(const char* const* settings, int count, const char* file,
                       const AppTextIo& io) {
  app_apply_module_reset();
  for (int i = 0; i < count; ++i) {
    char setting[APP_APPLY_LINE_SIZE];
    std::size_t length = std::strlen(settings[i]);
    if (length > sizeof setting) {
      app_apply_fail(i + 1, "longer than %zu bytes", sizeof setting);
      return app_apply_say_fault(nullptr, io);
    }
    const AppReadText reader = app_apply_reader(settings[i], length, io);
    if (!app_apply_read(reader, settings[i], length, setting, &length, i + 1) ||
        !app_apply_setting(setting, length, i + 1))
      return app_apply_say_fault(nullptr, io);
  }
  return app_apply_save(file, nullptr, io);
}
