// The scripted host: the emulated PC driven by a key script, for tests.
//
// The script is a queue of steps, each a key word or a pause of some waits. At every wait the
// host counts it, runs the test's callback, then either spends one wait of a pause at the
// front or moves keys into the ring while it has room, stopping at the next pause. A wait that
// leaves the ring empty cannot end (nothing else will ever type), so the run stops as stalled;
// the program's terminate call stops it as exited. Both unwind out of the program by private
// exceptions that run() catches.
#include "support/scripted_host.h"

#include "pc/pc_cp865.h"
#include "pc/pc_keys.h"

namespace {

// Thrown by idle() when the program waits for a key that cannot come.
struct Stalled {};

// Thrown by exit_program() with the program's exit code.
struct Exited {
  int code;
};

}  // namespace

// Resets the PC and installs this host.
ScriptedHost::ScriptedHost(Adapter adapter, uint8_t mode) {
  pc_reset(adapter, mode);
  pc_set_host(this);
}

// Uninstalls this host if it is still the installed one.
ScriptedHost::~ScriptedHost() {
  if (pc_host() == this) pc_set_host(nullptr);
}

// ---- the script ----

// Appends one key word.
void ScriptedHost::key(uint16_t key_word) {
  script_.push_back(Step{key_word, 0});
}

// Appends key words in order.
void ScriptedHost::keys(std::initializer_list<uint16_t> key_words) {
  for (const uint16_t k : key_words) key(k);
}

// Appends each character of a UTF-8 text as its key word.
void ScriptedHost::type(std::string_view utf8) {
  for (const char c : cp865_from_utf8(utf8)) key(kw_char(static_cast<uint8_t>(c)));
}

// Appends each character of a UTF-8 text as one paste's keys.
void ScriptedHost::paste(std::string_view utf8, uint8_t number) {
  for (const char c : cp865_from_utf8(utf8)) {
    script_.push_back(Step{kw_char(static_cast<uint8_t>(c)), 0, number});
  }
}

// Appends a pause of this many waits.
void ScriptedHost::pause(int waits) {
  if (waits > 0) script_.push_back(Step{0, waits});
}

// ---- running ----

// Runs the program and reports how it ended.
ScriptedHost::Outcome ScriptedHost::run(const std::function<void()>& program) {
  Outcome out;
  try {
    program();
  } catch (const Stalled&) {
    out.stalled = true;
  } catch (const Exited& e) {
    out.exited = true;
    out.exit_code = e.code;
  }
  return out;
}

// ---- the screen ----

// Columns of the active screen.
int ScriptedHost::columns() const {
  return pc_screen().columns;
}

// Rows of the active screen.
int ScriptedHost::rows() const {
  return pc_screen().rows;
}

// One row's glyphs as UTF-8, every column.
std::string ScriptedHost::row_text(int row) const {
  const PcScreen screen = pc_screen();
  std::string text;
  for (int col = 0; col < screen.columns; ++col)
    text += cp865_glyph_utf8(static_cast<uint8_t>(pc_screen_cell(screen, col, row - 1)));
  return text;
}

// Every row's text, top to bottom.
std::vector<std::string> ScriptedHost::screen_text() const {
  std::vector<std::string> lines;
  for (int row = 1; row <= rows(); ++row) lines.push_back(row_text(row));
  return lines;
}

// The character byte of a cell.
uint8_t ScriptedHost::char_at(int col, int row) const {
  return static_cast<uint8_t>(pc_screen_cell(pc_screen(), col - 1, row - 1));
}

// The attribute byte of a cell.
uint8_t ScriptedHost::attr_at(int col, int row) const {
  return static_cast<uint8_t>(pc_screen_cell(pc_screen(), col - 1, row - 1) >> 8);
}

// The active page's cursor column, 1-based.
int ScriptedHost::cursor_col() const {
  return pc_screen().cursor_col + 1;
}

// The active page's cursor row, 1-based.
int ScriptedHost::cursor_row() const {
  return pc_screen().cursor_row + 1;
}

// Whether the cursor shape shows the cursor.
bool ScriptedHost::cursor_visible() const {
  return pc_screen().cursor_visible;
}

// ---- PcHost ----

// One wait: callback, then a pause step or feeding; an empty ring afterwards stalls.
void ScriptedHost::idle(PcWait /*wait*/) {
  ++waits_;
  if (on_wait_) on_wait_();
  if (!script_.empty() && script_.front().pause > 0) {
    if (--script_.front().pause == 0) script_.pop_front();
    return;
  }
  while (!script_.empty() && script_.front().pause == 0 && pc_kbd_room()) {
    pc_kbd_push(script_.front().key_word, script_.front().paste);
    script_.pop_front();
  }
  if (pc_kbd_count() == 0) throw Stalled{};
}

// Counts a beep.
void ScriptedHost::bell() {
  ++bells_;
}

// Ends the run with the exit code.
void ScriptedHost::exit_program(int code) {
  throw Exited{code};
}
