// The scripted host: the emulated PC driven by a key script, for tests.
//
// At every wait of the program (the DOS idle call, or a BIOS key read on an empty ring) the
// host calls the test's callback, then moves scripted keys into the keyboard ring while it
// has room. A wait with nothing left to feed ends the run as stalled, so a test never hangs.
// The program's end through the terminate service ends the run with its exit code.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc.h"

class ScriptedHost : public PcHost {
 public:
  // Resets the PC to this adapter and mode and installs itself as the host.
  explicit ScriptedHost(Adapter adapter = Adapter::VGA, uint8_t mode = 3);
  ~ScriptedHost() override;
  ScriptedHost(const ScriptedHost&) = delete;
  ScriptedHost& operator=(const ScriptedHost&) = delete;

  // ---- the script ----
  void key(uint16_t key_word);
  void keys(std::initializer_list<uint16_t> key_words);
  // Each character of a UTF-8 text as its key: ASCII with its US scan code, other code page
  // 865 letters with scan code 0.
  void type(std::string_view utf8);
  // The same, as one paste with this number (1-255): each key carries the paste mark.
  void paste(std::string_view utf8, uint8_t number);
  // The next `waits` waits feed nothing (a background procedure then runs on empty passes).
  void pause(int waits);
  // Keys and pauses not yet fed.
  std::size_t pending() const { return script_.size(); }
  // Called at every wait, before keys are fed; may add keys to the script.
  void on_wait(std::function<void()> callback) { on_wait_ = std::move(callback); }

  // ---- running ----
  struct Outcome {
    bool exited = false;   // the program called the terminate service
    int exit_code = 0;     // its exit code
    bool stalled = false;  // the program waited for a key the script did not have
  };
  // Runs program (for example app_main); the outcome says how it ended. A program that
  // returns normally gives exited = false, stalled = false.
  Outcome run(const std::function<void()>& program);

  // ---- the screen (columns and rows 1-based, the active page as the data area gives it) ----
  int columns() const;
  int rows() const;
  std::string row_text(int row) const;  // the row's glyphs as UTF-8, full width
  std::vector<std::string> screen_text() const;
  uint8_t char_at(int col, int row) const;
  uint8_t attr_at(int col, int row) const;
  int cursor_col() const;
  int cursor_row() const;
  bool cursor_visible() const;

  // ---- counters ----
  int bells() const { return bells_; }
  int waits() const { return waits_; }

  // ---- PcHost ----
  void idle(PcWait wait) override;
  void bell() override;
  [[noreturn]] void exit_program(int code) override;

 private:
  struct Step {
    uint16_t key_word;
    int pause;          // > 0: a pause of this many waits instead of a key
    uint8_t paste = 0;  // the paste mark the key carries (0: typed)
  };
  std::deque<Step> script_;
  std::function<void()> on_wait_;
  int bells_ = 0;
  int waits_ = 0;
};
