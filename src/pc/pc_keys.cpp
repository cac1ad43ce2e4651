// Key words of a US keyboard for characters and Ctrl/Alt letters.
//
// One table gives the scan code of every printable ASCII character; a shifted character shares
// the scan code of its key ('A' and 'a', '!' and '1').
#include "pc/pc_keys.h"

namespace {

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

// Printable ASCII and Ctrl-letters with their scan codes; Backspace, Tab, Enter and Esc as
// their own keys; any other byte with scan code 0.
uint16_t kw_char(uint8_t c) {
  switch (c) {
    case 0x08:
      return KW_BACKSPACE;
    case 0x09:
      return KW_TAB;
    case 0x0D:
      return KW_ENTER;
    case 0x1B:
      return KW_ESC;
    default:
      break;
  }
  if (c >= 0x20 && c <= 0x7E) return key_word(PRINTABLE_SCAN[c - 0x20], c);
  if (c >= 0x01 && c <= 0x1A) return key_word(letter_scan(static_cast<char>('a' + c - 1)), c);
  return key_word(0, c);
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
