// Keyboard input.
//
// The BIOS keyboard buffer in the data area is the only source of keys; this module keeps no
// key of its own. Its state is the function-key handler table, entries 1 (F1) to 10 (F10)
// kept at index n - 1, and the background procedure, each with an on/off flag. Switching off
// clears only the flag; the pointer stays.
//
// A key word (scan code high, character low) becomes a KeyCode: the character when it is not
// zero, else minus the scan code. The wait yields to DOS on every pass; the module tells the
// platform whether that idle call may block until input or must come back within a timer
// tick so that a background procedure keeps running.

#include "console/kbd_input.h"

#include "pc/pc.h"

namespace {

// Number of function keys that can carry a handler: F1 to F10.
constexpr int KBD_FKEYS = 10;
// Scan codes of F1 and F10.
constexpr int KBD_SCAN_F1 = 59;
constexpr int KBD_SCAN_F10 = 68;
// Ctrl-Break flag: bit 7 of the data-area byte.
constexpr uint8_t KBD_BREAK_BIT = 0x80;

// Function-key handlers and the background procedure.
struct KbdState {
  int16_t fkey_active[KBD_FKEYS] = {};   // entry n - 1 for Fn; 0 = no handler call
  KeyHook fkey_handler[KBD_FKEYS] = {};  // entry n - 1 for Fn
  int16_t background_active = 0;         // 0 = no background calls
  KeyHook background_hook = nullptr;     // the background procedure
  uint8_t dropped_paste = 0;             // the paste whose further keys are dropped (0: none)
};

KbdState kbd_state{};

// Asks the BIOS whether a key is waiting, leaving it in the buffer.
bool kbd_key_waiting() {
  Regs r;
  r.ax = 0x0100;
  pc_int86(0x16, r);
  return (r.flags & FLAG_ZF) == 0;
}

// Yields to DOS until a key is waiting, running the background procedure on every pass that
// finds none.
void kbd_wait_for_key() {
  for (;;) {
    Regs idle;
    pc_int(0x28, idle);
    const bool waiting = kbd_key_waiting();
    if (!waiting && kbd_state.background_active != 0 && kbd_state.background_hook != nullptr) {
      kbd_state.background_hook();
    }
    if (waiting) return;
  }
}

// True when a key of the paste being dropped was read. A paste's keys come one after another,
// so any other key (typed, or of another paste) ends the drop.
bool kbd_key_dropped() {
  const uint8_t paste = pc_kbd_last_paste();
  if (paste != 0 && paste == kbd_state.dropped_paste) return true;
  kbd_state.dropped_paste = 0;
  return false;
}

// Table index of function key n; false when n is not 1 to 10.
bool kbd_fkey_index(int16_t n, int& index) {
  if (n < 1 || n > KBD_FKEYS) return false;
  index = n - 1;
  return true;
}

}  // namespace

// Waits for a key, yielding to DOS on every pass and running the background procedure on
// passes without one; passes over the keys of a dropped paste (the ones already waiting
// without a further wait); runs the key's handler for F1-F10; clears the Ctrl-Break flag;
// returns the key's code.
KeyCode kbd_get_key() {
  kbd_wait_for_key();
  uint16_t word = pc_bioskey(0);
  while (kbd_key_dropped()) {
    if (!kbd_key_waiting()) kbd_wait_for_key();
    word = pc_bioskey(0);
  }
  const auto character = static_cast<uint8_t>(word);
  const KeyCode code = character != 0 ? KeyCode{character} : static_cast<KeyCode>(-(word >> 8));
  if (-code >= KBD_SCAN_F1 && -code <= KBD_SCAN_F10) {
    const int index = -code - KBD_SCAN_F1;
    if (kbd_state.fkey_active[index] != 0 && kbd_state.fkey_handler[index] != nullptr) {
      kbd_state.fkey_handler[index]();
    }
  }
  const uint8_t flags = pc_peekb(BDA_SEG, BDA_CTRL_BREAK);
  pc_pokeb(BDA_SEG, BDA_CTRL_BREAK, static_cast<uint8_t>(flags & ~KBD_BREAK_BIT));
  return code;
}

// The paste mark the BIOS ring kept with the key last read.
uint8_t kbd_key_paste() {
  return pc_kbd_last_paste();
}

// The host's request to leave.
bool kbd_leave_requested() {
  return pc_kbd_leave_requested();
}

// Drops the keys still to come of the paste the key last read came with (none for a key
// typed): the whole paste counts as that one key.
void kbd_drop_rest_of_paste() {
  kbd_state.dropped_paste = pc_kbd_last_paste();
}

// Installs handler for Fn (n = 1 to 10) and switches it on; other n are ignored.
void kbd_set_fkey_handler(int16_t n, KeyHook handler) {
  int index = 0;
  if (!kbd_fkey_index(n, index)) return;
  kbd_state.fkey_active[index] = 1;
  kbd_state.fkey_handler[index] = handler;
}

// Switches the handler of Fn off, keeping it installed; other n are ignored.
void kbd_stop_fkey_handler(int16_t n) {
  int index = 0;
  if (!kbd_fkey_index(n, index)) return;
  kbd_state.fkey_active[index] = 0;
}

// Installs the background procedure and switches it on; the idle call then waits at most
// one timer tick so that the procedure keeps running.
void kbd_set_background_hook(KeyHook hook) {
  kbd_state.background_active = 1;
  kbd_state.background_hook = hook;
  pc_set_idle_wait(PcWait::OneTick);
}

// Switches the background procedure off, keeping it installed; the idle call then blocks
// until input.
void kbd_stop_background_hook() {
  kbd_state.background_active = 0;
  pc_set_idle_wait(PcWait::UntilInput);
}

// Back to the program-start state: no handlers, no background procedure, idle call blocking.
void kbd_module_reset() {
  kbd_state = KbdState{};
  pc_set_idle_wait(PcWait::UntilInput);
}
