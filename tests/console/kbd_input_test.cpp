// Keyboard input on the scripted PC: the order of the steps of one key read as the interrupt
// log shows it (hooks leave notes in the log), the codes made from key words, function-key
// handlers, the Ctrl-Break flag and the idle wait chosen for the platform.
#include <string>
#include <vector>

#include "pc/pc_keys.h"
#include "support/fixture.h"

namespace {

constexpr int NOTE_BACKGROUND = 256;
constexpr int NOTE_HANDLER = 257;

// What the handler saw of the Ctrl-Break byte when it ran, for the order of the two.
uint8_t handler_saw_break = 0;

// Background procedure: leaves a note in the log.
void background_note() {
  pc_log_note(NOTE_BACKGROUND);
}

// Function-key handler: leaves a note and remembers the Ctrl-Break byte.
void handler_note() {
  pc_log_note(NOTE_HANDLER);
  handler_saw_break = pc_peekb(BDA_SEG, BDA_CTRL_BREAK);
}

// The log as short words: "28", "16/01", "16/00", "bg", "fn".
std::string trace() {
  std::string out;
  for (const PcLogEntry& e : pc_log()) {
    if (!out.empty()) out += ' ';
    if (e.number == NOTE_BACKGROUND) {
      out += "bg";
    } else if (e.number == NOTE_HANDLER) {
      out += "fn";
    } else if (e.number == 0x16) {
      out += e.in.ah() == 0 ? "16/00" : e.in.ah() == 1 ? "16/01" : "16/??";
    } else if (e.number == 0x28) {
      out += "28";
    } else {
      out += std::to_string(e.number);
    }
  }
  return out;
}

// A fresh PC with every console module at program start and the log on.
struct Kbd {
  ScriptedHost host;
  Kbd() {
    reset_console_modules();
    handler_saw_break = 0;
    pc_log_enable(true);
  }
  // Reads one key inside a run; fails the test if the run did not return.
  KeyCode read() {
    KeyCode code = 0;
    const auto out = host.run([&] { code = kbd_get_key(); });
    EXPECT_FALSE(out.stalled);
    EXPECT_FALSE(out.exited);
    return code;
  }
};

TEST(KbdGetKey, OrderOfSteps) {
  struct Case {
    const char* name;
    bool waiting;  // the key is in the ring before the call, else fed after `pauses`
    int pauses;
    bool background;  // background procedure switched on
    bool stopped;     // and switched off again
    const char* trace;
  };
  const Case cases[] = {
      {"key waiting", true, 0, true, false, "28 16/01 16/00"},
      {"fed at the first idle call", false, 0, true, false, "28 16/01 16/00"},
      {"two empty passes", false, 2, true, false, "28 16/01 bg 28 16/01 bg 28 16/01 16/00"},
      {"no background", false, 2, false, false, "28 16/01 28 16/01 28 16/01 16/00"},
      {"background stopped", false, 1, true, true, "28 16/01 28 16/01 16/00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kbd kbd;
    if (c.background) kbd_set_background_hook(background_note);
    if (c.stopped) kbd_stop_background_hook();
    if (c.waiting) {
      pc_kbd_push(kw_char('x'));
    } else {
      if (c.pauses > 0) kbd.host.pause(c.pauses);
      kbd.host.key(kw_char('x'));
    }
    EXPECT_EQ(kbd.read(), 'x');
    EXPECT_EQ(trace(), c.trace);
  }
}

// After a drop, the rest of that paste is passed over, the waiting ones without another idle
// call; the first key that is not of it (typed, or of the next paste) is read and ends the drop.
TEST(KbdGetKey, DroppedPasteIsPassedOverUpToTheNextKey) {
  struct Case {
    const char* name;
    uint8_t next_mark;  // the mark of the key after the paste's rest
    const char* trace;  // of the read after the drop
  };
  const Case cases[] = {
      {"a typed key", 0, "28 16/01 16/00 16/01 16/00 16/01 16/00"},
      {"the next paste", 8, "28 16/01 16/00 16/01 16/00 16/01 16/00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kbd kbd;
    for (char ch : {'a', 'b', 'c'}) pc_kbd_push(kw_char(ch), 7);
    pc_kbd_push(kw_char('x'), c.next_mark);
    pc_kbd_push(kw_char('y'), 7);  // a later paste that happens to get the same number
    EXPECT_EQ(kbd.read(), 'a');
    kbd_drop_rest_of_paste();
    pc_log_clear();
    EXPECT_EQ(kbd.read(), 'x');
    EXPECT_EQ(trace(), c.trace);
    EXPECT_EQ(kbd.read(), 'y');
  }
  // A typed key drops nothing.
  Kbd kbd;
  pc_kbd_push(kw_char('a'));
  pc_kbd_push(kw_char('b'), 3);
  EXPECT_EQ(kbd.read(), 'a');
  kbd_drop_rest_of_paste();
  EXPECT_EQ(kbd.read(), 'b');
}

TEST(KbdGetKey, CodesFromKeyWords) {
  struct Case {
    std::vector<uint16_t> ring;  // key words in the ring; the first is read
    KeyCode code;
  };
  const Case cases[] = {
      {{0x1E61}, 97},                 // a
      {{0x009B}, 155},                // ø typed with scan code 0
      {{0x00E0}, 224},                // E0h from the keypad: an ordinary character
      {{0x1E00}, -30},                // Alt-A
      {{kw_f(1)}, KEY_F1},            // F1
      {{kw_f(10)}, KEY_F10},          // F10
      {{kw_shift_f(1)}, -84},         // Shift-F1
      {{KW_UP}, KEY_UP},              // cursor up
      {{KW_ESC}, KEY_ESC},            // Esc
      {{0x0000}, 0},                  // Ctrl-Break's zero word, ring empty afterwards
      {{0x0000, kw_char('y')}, 255},  // the key call reports FFFFh: more keys wait
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.ring[0] << " of " << c.ring.size());
    Kbd kbd;
    for (const uint16_t w : c.ring) pc_kbd_push(w);
    EXPECT_EQ(kbd.read(), c.code);
  }
}

TEST(KbdGetKey, FunctionKeyHandlers) {
  Kbd kbd;
  kbd_set_fkey_handler(1, handler_note);
  pc_pokeb(BDA_SEG, BDA_CTRL_BREAK, 0x81);
  pc_kbd_push(kw_f(1));
  EXPECT_EQ(kbd.read(), KEY_F1);
  EXPECT_EQ(trace(), "28 16/01 16/00 fn");
  EXPECT_EQ(handler_saw_break, 0x81);  // the handler runs before the flag is cleared
  EXPECT_EQ(pc_peekb(BDA_SEG, BDA_CTRL_BREAK), 0x01);

  const struct {
    uint16_t key_word;
    KeyCode code;
    const char* trace;
  } after[] = {
      {kw_shift_f(1), -84, "28 16/01 16/00"},  // only F1-F10 run handlers
      {kw_f(2), KEY_F2, "28 16/01 16/00"},     // F2 has none
  };
  for (const auto& a : after) {
    pc_log_clear();
    pc_kbd_push(a.key_word);
    EXPECT_EQ(kbd.read(), a.code);
    EXPECT_EQ(trace(), a.trace);
  }

  kbd_stop_fkey_handler(1);
  pc_log_clear();
  pc_kbd_push(kw_f(1));
  EXPECT_EQ(kbd.read(), KEY_F1);
  EXPECT_EQ(trace(), "28 16/01 16/00");

  kbd_set_fkey_handler(1, handler_note);
  pc_log_clear();
  pc_kbd_push(kw_f(1));
  EXPECT_EQ(kbd.read(), KEY_F1);
  EXPECT_EQ(trace(), "28 16/01 16/00 fn");
}

TEST(KbdGetKey, HandlerNumbersOutsideOneToTenAreIgnored) {
  Kbd kbd;
  for (const int16_t n : {int16_t{0}, int16_t{11}, int16_t{-1}, int16_t{1000}}) {
    kbd_set_fkey_handler(n, handler_note);
    kbd_stop_fkey_handler(n);
    kbd_set_fkey_handler(n, handler_note);
  }
  kbd_set_fkey_handler(10, handler_note);
  for (int f = 1; f <= 10; ++f) {
    SCOPED_TRACE(f);
    pc_log_clear();
    pc_kbd_push(kw_f(f));
    EXPECT_EQ(kbd.read(), -(58 + f));
    EXPECT_EQ(trace(), f == 10 ? "28 16/01 16/00 fn" : "28 16/01 16/00");
  }
}

TEST(KbdGetKey, NullHooksAreNotCalled) {
  Kbd kbd;
  kbd_set_background_hook(nullptr);
  kbd_set_fkey_handler(1, nullptr);
  kbd.host.pause(2);
  kbd.host.key(kw_f(1));
  EXPECT_EQ(kbd.read(), KEY_F1);
  EXPECT_EQ(trace(), "28 16/01 28 16/01 28 16/01 16/00");
}

TEST(KbdGetKey, CtrlBreakBitClearedOtherBitsKept) {
  for (const uint8_t before : {uint8_t{0x80}, uint8_t{0xFF}, uint8_t{0x7F}, uint8_t{0x00}}) {
    SCOPED_TRACE(int{before});
    Kbd kbd;
    pc_pokeb(BDA_SEG, BDA_CTRL_BREAK, before);
    pc_kbd_push(KW_CTRL_BREAK);
    EXPECT_EQ(kbd.read(), 0);
    EXPECT_EQ(pc_peekb(BDA_SEG, BDA_CTRL_BREAK), before & 0x7F);
  }
}

TEST(KbdBackground, IdleWaitFollowsTheBackgroundProcedure) {
  Kbd kbd;
  EXPECT_EQ(pc_idle_wait(), PcWait::UntilInput);
  kbd_set_background_hook(background_note);
  EXPECT_EQ(pc_idle_wait(), PcWait::OneTick);
  kbd_stop_background_hook();
  EXPECT_EQ(pc_idle_wait(), PcWait::UntilInput);
  kbd_set_background_hook(background_note);
  kbd_module_reset();
  EXPECT_EQ(pc_idle_wait(), PcWait::UntilInput);
}

}  // namespace
