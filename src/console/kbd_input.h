// Keyboard input: waits for a key in the BIOS buffer, yielding to DOS on every pass, and hands
// it back as a KeyCode; optional function-key handlers and a background procedure.
#pragma once

#include <cstdint>

// The character code (1-255) of an ordinary key, or minus the scan code of an extended key.
using KeyCode = int16_t;
// A procedure without arguments or result.
using KeyHook = void (*)();

inline constexpr KeyCode KEY_BS = 8;
inline constexpr KeyCode KEY_ENTER = 13;
inline constexpr KeyCode KEY_CTRL_Y = 25;
inline constexpr KeyCode KEY_ESC = 27;
inline constexpr KeyCode KEY_F1 = -59;
inline constexpr KeyCode KEY_F2 = -60;
inline constexpr KeyCode KEY_F3 = -61;
inline constexpr KeyCode KEY_F4 = -62;
inline constexpr KeyCode KEY_F5 = -63;
inline constexpr KeyCode KEY_F6 = -64;
inline constexpr KeyCode KEY_F7 = -65;
inline constexpr KeyCode KEY_F8 = -66;
inline constexpr KeyCode KEY_F9 = -67;
inline constexpr KeyCode KEY_F10 = -68;
inline constexpr KeyCode KEY_HOME = -71;
inline constexpr KeyCode KEY_UP = -72;
inline constexpr KeyCode KEY_PGUP = -73;
inline constexpr KeyCode KEY_LEFT = -75;
inline constexpr KeyCode KEY_RIGHT = -77;
inline constexpr KeyCode KEY_END = -79;
inline constexpr KeyCode KEY_DOWN = -80;
inline constexpr KeyCode KEY_PGDN = -81;
inline constexpr KeyCode KEY_INS = -82;
inline constexpr KeyCode KEY_DEL = -83;

KeyCode kbd_get_key();
// Which paste the key kbd_get_key last returned came with: 0 for a key typed, else the paste's
// number (1-255, counting on with each paste).
uint8_t kbd_key_paste();
// Drops the keys still to come of the paste the key last read came with (none for a key
// typed), so that a paste counts as one key.
void kbd_drop_rest_of_paste();
// True once the host asked the program to leave (Esc where the screen cannot be seen): the
// key it brings is Esc, and a wait where Esc means something else answers it as leaving.
bool kbd_leave_requested();
// Function-key handlers and a background procedure: the library's, no page of the editor sets one.
void kbd_set_fkey_handler(int16_t n, KeyHook handler);
void kbd_stop_fkey_handler(int16_t n);
void kbd_set_background_hook(KeyHook hook);
void kbd_stop_background_hook();

// Back to the program-start state, for tests.
void kbd_module_reset();
