// BIOS key words: scan code in the high byte, character code in the low byte. The one key
// currency between a host and the emulated keyboard ring.
#pragma once

#include <cstdint>

inline constexpr uint16_t KW_ESC = 0x011B;
inline constexpr uint16_t KW_BACKSPACE = 0x0E08;
inline constexpr uint16_t KW_TAB = 0x0F09;
inline constexpr uint16_t KW_ENTER = 0x1C0D;
inline constexpr uint16_t KW_CTRL_Y = 0x1519;
inline constexpr uint16_t KW_CTRL_C = 0x2E03;
inline constexpr uint16_t KW_SPACE = 0x3920;
inline constexpr uint16_t KW_HOME = 0x4700;
inline constexpr uint16_t KW_UP = 0x4800;
inline constexpr uint16_t KW_PGUP = 0x4900;
inline constexpr uint16_t KW_LEFT = 0x4B00;
inline constexpr uint16_t KW_RIGHT = 0x4D00;
inline constexpr uint16_t KW_END = 0x4F00;
inline constexpr uint16_t KW_DOWN = 0x5000;
inline constexpr uint16_t KW_PGDN = 0x5100;
inline constexpr uint16_t KW_INS = 0x5200;
inline constexpr uint16_t KW_DEL = 0x5300;
inline constexpr uint16_t KW_CTRL_BREAK = 0x0000;

// F1-F10 (n = 1..10), alone and with Shift, Ctrl and Alt.
constexpr uint16_t kw_f(int n) { return static_cast<uint16_t>((0x3A + n) << 8); }
constexpr uint16_t kw_shift_f(int n) { return static_cast<uint16_t>((0x53 + n) << 8); }
constexpr uint16_t kw_ctrl_f(int n) { return static_cast<uint16_t>((0x5D + n) << 8); }
constexpr uint16_t kw_alt_f(int n) { return static_cast<uint16_t>((0x67 + n) << 8); }

// The key word a US keyboard gives for a character: printable ASCII and Ctrl-letters with
// their scan codes; any other code page 865 byte with scan code 0 (typed as Alt + keypad).
uint16_t kw_char(uint8_t c);
// Ctrl plus a letter (a-z or A-Z): the control character with the letter's scan code.
uint16_t kw_ctrl(char letter);
// Alt plus a letter: the letter's scan code and character 0; 0 for a non-letter.
uint16_t kw_alt(char letter);
