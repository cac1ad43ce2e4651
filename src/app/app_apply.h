// Changing the record from text: --apply reads lines in --show's form, --set takes
// LABEL=VALUE, and either sets the fields it names and saves through the editor's own save.
//
// Every line or setting is checked before the file is touched; the first fault is one message
// and exit code 2, and nothing is written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/app_record.h"
#include "app/app_show.h"

// What reading text in the caller's character set found wrong.
enum class AppTextError : uint8_t {
  None,
  Malformed,      // not well-formed in the character set
  Control,        // a control character: the code page's are written as their glyphs
  NotInCodePage,  // a character code page 865 lacks
};

// The outcome of a read: the code page 865 bytes written, or the first fault and what stood
// there (a code point, or a byte when what_is_byte).
struct AppTextRead {
  AppTextError error = AppTextError::None;
  std::size_t length = 0;
  uint32_t what = 0;
  bool what_is_byte = false;
};

// Reads length bytes of text in the caller's character set into out (room for length bytes)
// as code page 865 bytes.
using AppReadText = AppTextRead (*)(const char* text, std::size_t length, char* out);

// The text on both sides of the command line, in the caller's character set: lines to
// standard output and to standard error (code page 865 in), text read from the user (in the
// caller's character set, and in UTF-8 for a text that is UTF-8 where that is another), and
// the bytes the output shows as themselves (worked out when first asked for, since only
// --show needs them; nullptr: every byte).
struct AppTextIo {
  AppShowLine out;
  AppShowLine err;
  AppReadText read;
  AppReadText read_utf8;
  const bool* (*exact)();
};

// Reads the text at text_path ("-": standard input), checks it whole, sets the fields it
// names in the data file (file, or the editor's search when nullptr) and saves. Returns the
// exit code: 0; 2 for a fault in the text (said with its line) or one reading it; 255 when the
// data file cannot be found, opened, read or written (the editor's message on standard error).
int app_apply_text(const char* text_path, const char* file, const AppTextIo& io);

// As app_apply_text, for count settings LABEL=VALUE; a fault names the setting's number.
int app_apply_settings(const char* const* settings, int count, const char* file,
                       const AppTextIo& io);

// ---- The steps, on code page 865 text, for the above and for tests ----

// Notes the setting of one line of --show's form (number its line number); a blank line and
// a heading set nothing. False with the fault in app_apply_message().
bool app_apply_line(const char* line, std::size_t length, int number);
// Notes one LABEL=VALUE setting (number: which one, for the message).
bool app_apply_setting(const char* setting, std::size_t length, int number);
// Checks the settings against record and writes them into it: a text given as it stands keeps
// its field's bytes, a changed one is written as the editor leaves a field (the text, a NUL,
// blanks, a NUL in the last byte); a flag keeps its value unless it turns; the head and every
// field not named are untouched. False with the fault when a setting cannot be saved, and
// record unchanged; *changed tells whether any byte changed.
bool app_apply_to(PrinterData* record, bool* changed);

// The last fault, as code page 865 text, and the line or setting it belongs to.
const char* app_apply_message();
int app_apply_message_number();

// Back to no settings, for a new text and for tests.
void app_apply_module_reset();
