// BIOS key words: scan code in the high byte, character code in the low byte. The one key
// currency between a host and the emulated keyboard ring. Here is the PC keyboard's own table:
// the word of each key alone and with Shift, Ctrl and Alt, as BIOS function 00h reports them
// (Alt before Ctrl before Shift), the words of characters on a US keyboard, and the keys that
// type each control byte. A host says which key was pressed; this file says its word.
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
// Shift-Tab, and the Ctrl forms of Enter and of the cursor keys that BIOS function 00h has.
inline constexpr uint16_t KW_SHIFT_TAB = 0x0F00;
inline constexpr uint16_t KW_CTRL_ENTER = 0x1C0A;
inline constexpr uint16_t KW_CTRL_LEFT = 0x7300;
inline constexpr uint16_t KW_CTRL_RIGHT = 0x7400;
inline constexpr uint16_t KW_CTRL_END = 0x7500;
inline constexpr uint16_t KW_CTRL_PGDN = 0x7600;
inline constexpr uint16_t KW_CTRL_HOME = 0x7700;
inline constexpr uint16_t KW_CTRL_PGUP = 0x8400;
// The digit row with Alt: Alt-1 (Alt-2 to Alt-9 follow it, then Alt-0), Alt-minus, Alt-equals.
inline constexpr uint16_t KW_ALT_1 = 0x7800;
inline constexpr uint16_t KW_ALT_MINUS = 0x8200;
inline constexpr uint16_t KW_ALT_EQUALS = 0x8300;
// Control characters typed with Ctrl: Ctrl-2 (NUL, key code -3), Ctrl-[ (Esc), Ctrl-\,
// Ctrl-], Ctrl-6 and Ctrl-minus (1Ch-1Fh), Ctrl-Backspace (7Fh).
inline constexpr uint16_t KW_CTRL_2 = 0x0300;
inline constexpr uint16_t KW_CTRL_LBRACKET = 0x1A1B;
inline constexpr uint16_t KW_CTRL_BACKSLASH = 0x2B1C;
inline constexpr uint16_t KW_CTRL_RBRACKET = 0x1B1D;
inline constexpr uint16_t KW_CTRL_6 = 0x071E;
inline constexpr uint16_t KW_CTRL_MINUS = 0x0C1F;
inline constexpr uint16_t KW_CTRL_BACKSPACE = 0x0E7F;
// The keypad's operators and its comma and equals: the key's own scan code and its character
// (comma and equals as the main keys, which a PC keypad lacks).
inline constexpr uint16_t KW_KP_STAR = 0x372A;
inline constexpr uint16_t KW_KP_PLUS = 0x4E2B;
inline constexpr uint16_t KW_KP_MINUS = 0x4A2D;
inline constexpr uint16_t KW_KP_SLASH = 0x352F;
inline constexpr uint16_t KW_KP_COMMA = 0x332C;
inline constexpr uint16_t KW_KP_EQUALS = 0x0D3D;

// F1-F10 (n = 1..10), alone and with Shift, Ctrl and Alt.
constexpr uint16_t kw_f(int n) {
  return static_cast<uint16_t>((0x3A + n) << 8);
}
constexpr uint16_t kw_shift_f(int n) {
  return static_cast<uint16_t>((0x53 + n) << 8);
}
constexpr uint16_t kw_ctrl_f(int n) {
  return static_cast<uint16_t>((0x5D + n) << 8);
}
constexpr uint16_t kw_alt_f(int n) {
  return static_cast<uint16_t>((0x67 + n) << 8);
}

// The keys a host names by something other than the character they type. Keys the PC lacks
// (F11 and F12, which only the enhanced keyboard call knows; a keypad's middle key without
// NumLock; Help, Do, NumLock: PK_ABSENT) have no word in any form.
// clang-format off
enum PcKey : uint8_t {
  PK_NONE, PK_UP, PK_DOWN, PK_RIGHT, PK_LEFT, PK_HOME, PK_END, PK_PGUP, PK_PGDN, PK_INS, PK_DEL,
  PK_F1, PK_F2, PK_F3, PK_F4, PK_F5, PK_F6, PK_F7, PK_F8, PK_F9, PK_F10, PK_F11, PK_F12,
  PK_BACKTAB, PK_KP_ENTER, PK_KP_CENTER, PK_ABSENT,
  PK_KP_STAR, PK_KP_PLUS, PK_KP_MINUS, PK_KP_SLASH, PK_KP_COMMA, PK_KP_EQUALS, PK_BACKSPACE,
  PK_COUNT
};
// clang-format on

// Modifier bits of a key press; Meta counts as Alt.
inline constexpr uint8_t PK_SHIFT = 1;
inline constexpr uint8_t PK_ALT = 2;
inline constexpr uint8_t PK_CTRL = 4;

// The word of a key with modifiers (Alt before Ctrl before Shift, as BIOS function 00h
// decides); 0 where the PC has no word for that combination.
uint16_t kw_key(PcKey key, uint8_t mods);
// The key word a US keyboard gives for a character: printable ASCII and Ctrl-letters with
// their scan codes; any other code page 865 byte with scan code 0 (typed as Alt + keypad).
uint16_t kw_char(uint8_t c);
// The key that types a control byte (00h-1Fh, 7Fh): Backspace, Tab, Enter and Esc as their
// own keys, NUL as Ctrl-2, 1Ch-1Fh as Ctrl-\, Ctrl-], Ctrl-6 and Ctrl-minus, 7Fh as
// Ctrl-Backspace, the others as Ctrl with their letter; 0 for any other byte.
uint16_t kw_control(uint8_t c);
// Ctrl plus a letter (a-z or A-Z): the control character with the letter's scan code.
uint16_t kw_ctrl(char letter);
// Alt plus a letter: the letter's scan code and character 0; 0 for a non-letter.
uint16_t kw_alt(char letter);
// Ctrl with the key that types ASCII c (Backspace as 08h): Ctrl-letters, Ctrl-Enter, Esc,
// Ctrl-Backspace, Space, and the keys whose Ctrl form types a control character (Ctrl-2 and
// Ctrl-@, Ctrl-[, Ctrl-\, Ctrl-], Ctrl-6 and Ctrl-^, Ctrl-minus and Ctrl-_); 0 for the rest.
uint16_t kw_ctrl_key(uint8_t c);
// Alt with the key that types ASCII c: letters, the digit row (with Shift too, as the PC reads
// Alt by the key: Alt-! is Alt-1, Alt-^ Alt-6, Alt-_ Alt-minus), Space (the plain Space), and
// Ctrl-letters (as Alt with the letter) but BS, Tab, LF and CR; 0 for anything else.
uint16_t kw_alt_key(uint8_t c);
