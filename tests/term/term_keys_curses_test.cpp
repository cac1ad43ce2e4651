// The ncurses key table, while the host still reads keys through curses: key codes and typed
// characters against the BIOS key words a PC keyboard gives for the same keys.
#include "term/term_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Checks the key functions against BIOS key words, which hold the scan code in the high byte and
// the character in the low one; 0 stands for a key that is dropped. Two tables cover curses key
// codes and typed characters, each with and without Alt. The last test ties the xterm sequence
// table to the first function: parse_xterm() reads modifier and F-key from the sequence itself,
// and the curses key stored beside it must give the word worked out from them.
struct CursesCase {
  int curses_key;
  bool alt;
  uint16_t key_word;
};

TEST(TermKeys, FunctionAndCursorKeysGiveTheirPcKeyWords) {
  // Curses numbers go up by 12 for each modifier, PC scan codes by 10. KEY_F(22) is Shift with
  // F10, as 22 - 12 = 10, and gives 0x53 + 10 = 0x5D. Alt with KEY_F(1) gives the same word as
  // KEY_F(49).
  const CursesCase cases[] = {
      {KEY_UP, false, 0x4800},
      {KEY_DOWN, false, 0x5000},
      {KEY_LEFT, false, 0x4B00},
      {KEY_RIGHT, false, 0x4D00},
      {KEY_HOME, false, 0x4700},
      {KEY_FIND, false, 0x4700},
      {KEY_END, false, 0x4F00},
      {KEY_SELECT, false, 0x4F00},
      {KEY_PPAGE, false, 0x4900},
      {KEY_NPAGE, false, 0x5100},
      {KEY_IC, false, 0x5200},
      {KEY_DC, false, 0x5300},
      {KEY_BACKSPACE, false, 0x0E08},
      {KEY_ENTER, false, 0x1C0D},
      {KEY_F(1), false, 0x3B00},
      {KEY_F(10), false, 0x4400},
      {KEY_F(13), false, 0x5400},
      {KEY_F(22), false, 0x5D00},
      {KEY_F(25), false, 0x5E00},
      {KEY_F(34), false, 0x6700},
      {KEY_F(49), false, 0x6800},
      {KEY_F(58), false, 0x7100},
      {KEY_F(1), true, 0x6800},
      {KEY_F(5), true, 0x6C00},
      {KEY_F(10), true, 0x7100},
      // No PC key word with BIOS function 00h, or no Alt form: dropped.
      {KEY_F(11), false, 0},
      {KEY_F(12), false, 0},
      {KEY_F(23), false, 0},
      {KEY_MOUSE, false, 0},
      {KEY_UP, true, 0},
      {KEY_F(13), true, 0},
  };
  for (const CursesCase& c : cases) {
    EXPECT_EQ(term_key_from_curses(c.curses_key, c.alt), c.key_word)
        << "curses key " << c.curses_key << (c.alt ? " with Alt" : "");
  }
}

struct CharCase {
  char32_t ch;
  bool alt;
  uint16_t key_word;
};

TEST(TermKeys, TypedCharactersGiveUsScanCodesOrCodePage865Bytes) {
  // A character on the US layout gives scan code and ASCII, so 'a' is 1E 61. Control codes take
  // their letter's scan code: 0x19 is Ctrl with Y, 15 19. Characters beyond ASCII have scan code 0
  // and their code page byte, and Alt with a letter has character 0.
  const CharCase cases[] = {
      {U'\r', false, 0x1C0D},
      {U'\n', false, 0x1C0D},
      {U'\t', false, 0x0F09},
      {0x7F, false, 0x0E08},
      {U'\b', false, 0x0E08},
      {0x1B, false, 0x011B},
      {0x19, false, 0x1519},
      {0x03, false, 0x2E03},
      {0x01, false, 0x1E01},
      {U'a', false, 0x1E61},
      {U'A', false, 0x1E41},
      {U'z', false, 0x2C7A},
      {U'1', false, 0x0231},
      {U' ', false, 0x3920},
      {U'<', false, 0x333C},
      {U'@', false, 0x0340},
      {U'/', false, 0x352F},
      {U'æ', false, 0x0091},
      {U'ø', false, 0x009B},
      {U'å', false, 0x0086},
      {U'Æ', false, 0x0092},
      {U'Ø', false, 0x009D},
      {U'Å', false, 0x008F},
      {U'é', false, 0x0082},
      {U'░', false, 0x00B0},
      {U'☺', false, 0x0001},
      {U'x', true, 0x2D00},
      {U'Q', true, 0x1000},
      // Not in code page 865, Ctrl with a non-letter, Alt with a non-letter: dropped.
      {U'€', false, 0},
      {U'中', false, 0},
      {0x00, false, 0},
      {0x1C, false, 0},
      {U'1', true, 0},
      {U'ø', true, 0},
  };
  for (const CharCase& c : cases) {
    EXPECT_EQ(term_key_from_char(c.ch, c.alt), c.key_word)
        << "U+" << std::hex << static_cast<unsigned>(c.ch) << (c.alt ? " with Alt" : "");
  }
}

// The modifier (2 Shift, 5 Ctrl, 3 Alt) and F-key number an xterm sequence spells.
bool parse_xterm(const char* seq, int* modifier, int* fkey) {
  char final_char = 0;
  int code = 0;
  // F1 to F4 end in P to S: ESC [1;2P is Shift with F1. For F5 and up the scan stops at the digit
  // after the 1, before modifier is written.
  if (std::sscanf(seq, "\033[1;%d%c", modifier, &final_char) == 2 && final_char >= 'P' &&
      final_char <= 'S') {
    *fkey = final_char - 'P' + 1;
    return true;
  }
  if (std::sscanf(seq, "\033[%d;%d~", &code, modifier) == 2) {
    // The codes skip 16, so a table is needed: ESC [17;5~ is index 1, Ctrl with F6. A code not
    // listed leaves fkey at the caller's 0, which the range check there rejects.
    const int codes[] = {15, 17, 18, 19, 20, 21};  // F5-F10
    for (int i = 0; i < 6; ++i) {
      if (codes[i] == code) *fkey = 5 + i;
    }
    return true;
  }
  return false;
}

TEST(TermKeys, XtermModifiedSequencesLeadToTheModifiedFunctionKeys) {
  const int count = term_keys_xterm_sequence_count();
  // Ten keys with three modifiers. As no pair may come twice, 30 entries cover them all.
  ASSERT_EQ(count, 30);
  bool seen[3][11] = {};
  for (int i = 0; i < count; ++i) {
    const TermKeySequence& seq = term_keys_xterm_sequences()[i];
    int modifier = 0, fkey = 0;
    ASSERT_TRUE(parse_xterm(seq.sequence, &modifier, &fkey)) << i;
    // The range must hold before fkey is used as an index into seen, whose column 0 stays unused.
    ASSERT_GE(fkey, 1);
    ASSERT_LE(fkey, 10);
    uint16_t expected = 0;
    int group = 0;
    // Each base is one below the scan code of F1 in its group: 0x53 + 1 = 0x54 for Shift with F1.
    // Another modifier leaves expected at 0 and fails below.
    if (modifier == 2) expected = static_cast<uint16_t>((0x53 + fkey) << 8), group = 0;
    if (modifier == 5) expected = static_cast<uint16_t>((0x5D + fkey) << 8), group = 1;
    if (modifier == 3) expected = static_cast<uint16_t>((0x67 + fkey) << 8), group = 2;
    ASSERT_NE(expected, 0) << "modifier " << modifier;
    // Alt is passed as false even for the Alt group, because the curses key number already carries
    // the modifier.
    EXPECT_EQ(term_key_from_curses(seq.curses_key, false), expected) << i;
    EXPECT_FALSE(seen[group][fkey]) << "twice: " << i;
    seen[group][fkey] = true;
  }
}

}  // namespace
