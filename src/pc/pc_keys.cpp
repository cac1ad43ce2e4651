// The PC keyboard's table: each key's four words, and the words of characters and control
// bytes on a US keyboard.
//
// One table gives the scan code of every printable ASCII character; a shifted character shares
// the scan code of its key ('A' and 'a', '!' and '1'). Another gives each named key's word
// alone and with Shift, Ctrl and Alt.
#include "pc/pc_keys.h"

#include <string_view>

namespace {

// A key's word alone and with Shift, Ctrl and Alt; 0 where the PC has no such key word.
struct KeyForms {
  PcKey key;
  uint16_t plain, shift, ctrl, alt;
};

// clang-format off
// Shift leaves the cursor keys as they are; Ctrl and Alt forms exist only where BIOS function
// 00h gives one (F11, F12 and the Ctrl/Alt cursor keys beyond these are enhanced-only).
constexpr KeyForms KEY_FORMS[PK_COUNT] = {
    {PK_NONE,      0,             0,              0,                 0},
    {PK_UP,        KW_UP,         KW_UP,          0,                 0},
    {PK_DOWN,      KW_DOWN,       KW_DOWN,        0,                 0},
    {PK_RIGHT,     KW_RIGHT,      KW_RIGHT,       KW_CTRL_RIGHT,     0},
    {PK_LEFT,      KW_LEFT,       KW_LEFT,        KW_CTRL_LEFT,      0},
    {PK_HOME,      KW_HOME,       KW_HOME,        KW_CTRL_HOME,      0},
    {PK_END,       KW_END,        KW_END,         KW_CTRL_END,       0},
    {PK_PGUP,      KW_PGUP,       KW_PGUP,        KW_CTRL_PGUP,      0},
    {PK_PGDN,      KW_PGDN,       KW_PGDN,        KW_CTRL_PGDN,      0},
    {PK_INS,       KW_INS,        KW_INS,         0,                 0},
    {PK_DEL,       KW_DEL,        KW_DEL,         0,                 0},
    {PK_F1,        kw_f(1),       kw_shift_f(1),  kw_ctrl_f(1),      kw_alt_f(1)},
    {PK_F2,        kw_f(2),       kw_shift_f(2),  kw_ctrl_f(2),      kw_alt_f(2)},
    {PK_F3,        kw_f(3),       kw_shift_f(3),  kw_ctrl_f(3),      kw_alt_f(3)},
    {PK_F4,        kw_f(4),       kw_shift_f(4),  kw_ctrl_f(4),      kw_alt_f(4)},
    {PK_F5,        kw_f(5),       kw_shift_f(5),  kw_ctrl_f(5),      kw_alt_f(5)},
    {PK_F6,        kw_f(6),       kw_shift_f(6),  kw_ctrl_f(6),      kw_alt_f(6)},
    {PK_F7,        kw_f(7),       kw_shift_f(7),  kw_ctrl_f(7),      kw_alt_f(7)},
    {PK_F8,        kw_f(8),       kw_shift_f(8),  kw_ctrl_f(8),      kw_alt_f(8)},
    {PK_F9,        kw_f(9),       kw_shift_f(9),  kw_ctrl_f(9),      kw_alt_f(9)},
    {PK_F10,       kw_f(10),      kw_shift_f(10), kw_ctrl_f(10),     kw_alt_f(10)},
    {PK_F11,       0,             0,              0,                 0},
    {PK_F12,       0,             0,              0,                 0},
    {PK_BACKTAB,   KW_SHIFT_TAB,  KW_SHIFT_TAB,   0,                 0},
    {PK_KP_ENTER,  KW_ENTER,      KW_ENTER,       KW_CTRL_ENTER,     0},
    {PK_KP_CENTER, 0,             0,              0,                 0},
    {PK_ABSENT,    0,             0,              0,                 0},
    {PK_KP_STAR,   KW_KP_STAR,    KW_KP_STAR,     0,                 0},
    {PK_KP_PLUS,   KW_KP_PLUS,    KW_KP_PLUS,     0,                 0},
    {PK_KP_MINUS,  KW_KP_MINUS,   KW_KP_MINUS,    0,                 0},
    {PK_KP_SLASH,  KW_KP_SLASH,   KW_KP_SLASH,    0,                 0},
    {PK_KP_COMMA,  KW_KP_COMMA,   KW_KP_COMMA,    0,                 0},
    {PK_KP_EQUALS, KW_KP_EQUALS,  KW_KP_EQUALS,   0,                 0},
    {PK_BACKSPACE, KW_BACKSPACE,  KW_BACKSPACE,   KW_CTRL_BACKSPACE, 0},
};
// clang-format on

// True when every row of the key-form table sits at the index of its key.
constexpr bool key_forms_in_order() {
  for (int i = 0; i < PK_COUNT; ++i) {
    if (KEY_FORMS[i].key != i) return false;
  }
  return true;
}
static_assert(key_forms_in_order(), "KEY_FORMS rows must follow PcKey");

// clang-format off
// Scan codes of 20h-7Eh, eight characters a line.
constexpr uint8_t PRINTABLE_SCAN[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};
// clang-format on

// The scan code of a letter's key, or 0 for a non-letter.
uint8_t letter_scan(char letter) {
  if (letter >= 'a' && letter <= 'z') return PRINTABLE_SCAN['a' - 0x20 + (letter - 'a')];
  if (letter >= 'A' && letter <= 'Z') return PRINTABLE_SCAN['A' - 0x20 + (letter - 'A')];
  return 0;
}

// Joins a scan code and a character into a key word.
constexpr uint16_t key_word(uint8_t scan, uint8_t ch) {
  return static_cast<uint16_t>((scan << 8) | ch);
}

}  // namespace

// The key's row, by the modifier that decides.
uint16_t kw_key(PcKey key, uint8_t mods) {
  if (key >= PK_COUNT) return 0;
  const KeyForms& forms = KEY_FORMS[key];
  if ((mods & PK_ALT) != 0) return forms.alt;
  if ((mods & PK_CTRL) != 0) return forms.ctrl;
  if ((mods & PK_SHIFT) != 0) return forms.shift;
  return forms.plain;
}

// Printable ASCII and Ctrl-letters with their scan codes; Backspace, Tab, Enter and Esc as
// their own keys; any other byte with scan code 0.
uint16_t kw_char(uint8_t c) {
  if (c >= 0x20 && c <= 0x7E) return key_word(PRINTABLE_SCAN[c - 0x20], c);
  if (c >= 0x01 && c <= 0x1B) return kw_control(c);
  return key_word(0, c);
}

// The key that types a control byte.
uint16_t kw_control(uint8_t c) {
  switch (c) {
    case 0x00:
      return KW_CTRL_2;
    case 0x08:
      return KW_BACKSPACE;
    case 0x09:
      return KW_TAB;
    case 0x0D:
      return KW_ENTER;
    case 0x1B:
      return KW_ESC;
    case 0x1C:
      return KW_CTRL_BACKSLASH;
    case 0x1D:
      return KW_CTRL_RBRACKET;
    case 0x1E:
      return KW_CTRL_6;
    case 0x1F:
      return KW_CTRL_MINUS;
    case 0x7F:
      return KW_CTRL_BACKSPACE;
    default:
      break;
  }
  if (c >= 0x01 && c <= 0x1A) return key_word(letter_scan(static_cast<char>('a' + c - 1)), c);
  return 0;
}

// The control character of a letter with the letter's scan code; 0 for a non-letter.
uint16_t kw_ctrl(char letter) {
  const uint8_t scan = letter_scan(letter);
  if (scan == 0) return 0;
  const uint8_t ch = static_cast<uint8_t>((letter | 0x20) - 'a' + 1);
  return key_word(scan, ch);
}

// The letter's scan code with character 0; 0 for a non-letter.
uint16_t kw_alt(char letter) {
  return key_word(letter_scan(letter), 0);
}

// Ctrl with an ASCII key.
uint16_t kw_ctrl_key(uint8_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return kw_ctrl(static_cast<char>(c));
  switch (c) {
    case 0x0D:
      return KW_CTRL_ENTER;
    case 0x1B:
      return KW_ESC;
    case 0x08:
      return KW_CTRL_BACKSPACE;
    case ' ':  // Ctrl-Space: the PC's Space
      return KW_SPACE;
    case '@':
    case '2':
      return KW_CTRL_2;
    case '[':
      return KW_CTRL_LBRACKET;
    case '\\':
      return KW_CTRL_BACKSLASH;
    case ']':
      return KW_CTRL_RBRACKET;
    case '^':
    case '6':
      return KW_CTRL_6;
    case '_':
    case '-':
      return KW_CTRL_MINUS;
    default:
      return 0;
  }
}

// Alt with an ASCII key, read by the key as the PC does.
uint16_t kw_alt_key(uint8_t c) {
  constexpr std::string_view DIGIT_ROW = "1234567890-=", SHIFTED_ROW = "!@#$%^&*()_+";
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return kw_alt(static_cast<char>(c));
  std::size_t at = DIGIT_ROW.find(static_cast<char>(c));
  if (at == std::string_view::npos) at = SHIFTED_ROW.find(static_cast<char>(c));
  if (c != 0 && at != std::string_view::npos) {
    return at < 10    ? static_cast<uint16_t>(KW_ALT_1 + (at << 8))
           : at == 10 ? KW_ALT_MINUS
                      : KW_ALT_EQUALS;
  }
  if (c == ' ') return KW_SPACE;
  const bool ctrl_letter = c >= 0x01 && c <= 0x1A && c != 0x08 && c != 0x09 && c != 0x0A &&
                           c != 0x0D;  // BS, Tab, LF and CR are keys of their own
  if (ctrl_letter) return kw_alt(static_cast<char>('a' + c - 1));
  return 0;
}
