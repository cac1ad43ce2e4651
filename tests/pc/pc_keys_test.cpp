// The PC keyboard's key words against the BIOS's values, written out here: each named key alone
// and with Shift, Ctrl and Alt, characters and Ctrl/Alt letters on a US keyboard, the keys of
// the control bytes, and Ctrl and Alt with a character key.
#include "pc/pc_keys.h"

#include <gtest/gtest.h>

namespace {

// Compares key words, which hold a scan code in the high byte and a character in the low byte,
// with literals from three tables. The character table runs as a parameterised suite with one test
// per row, while the key and byte tables are looped over inside one test each, so those checks
// print the key or byte to name a failing row. No emulated PC is set up, because the functions are
// called directly with a character, or with a key and its modifiers.
struct CharCase {
  uint8_t c;
  uint16_t word;
};

class KeyWordOfChar : public ::testing::TestWithParam<CharCase> {};

// Shift changes only the low byte: 'a' is 1E61h and 'A' is 1E41h, both with scan code 1Eh.
// Characters given no key keep scan code 0, as 91h gives 0091h. So does 1Ch here, although
// kw_control gives it 2B1Ch.
TEST_P(KeyWordOfChar, UsLayout) {
  EXPECT_EQ(kw_char(GetParam().c), GetParam().word);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, KeyWordOfChar, ::testing::Values(
    CharCase{'a', 0x1E61}, CharCase{'A', 0x1E41}, CharCase{'z', 0x2C7A}, CharCase{'M', 0x324D},
    CharCase{'1', 0x0231}, CharCase{'!', 0x0221}, CharCase{'0', 0x0B30}, CharCase{')', 0x0B29},
    CharCase{' ', 0x3920}, CharCase{'-', 0x0C2D}, CharCase{'_', 0x0C5F}, CharCase{'<', 0x333C},
    CharCase{'/', 0x352F}, CharCase{'?', 0x353F}, CharCase{'~', 0x297E}, CharCase{'"', 0x2822},
    CharCase{'\\', 0x2B5C}, CharCase{'{', 0x1A7B},
    CharCase{0x0D, KW_ENTER}, CharCase{0x1B, KW_ESC}, CharCase{0x08, KW_BACKSPACE},
    CharCase{0x09, KW_TAB}, CharCase{0x19, KW_CTRL_Y}, CharCase{0x03, KW_CTRL_C},
    CharCase{0x0A, 0x240A}, CharCase{0x91, 0x0091}, CharCase{0x1C, 0x001C},
    CharCase{0x7F, 0x007F}));
// clang-format on

TEST(KeyWord, CtrlAndAltLetters) {
  EXPECT_EQ(kw_ctrl('y'), KW_CTRL_Y);
  EXPECT_EQ(kw_ctrl('C'), KW_CTRL_C);
  // The low byte is the letter's low five bits, so 'h' (68h) gives 08h under its own scan code
  // 23h, which keeps it distinct from Backspace, 0E08h.
  EXPECT_EQ(kw_ctrl('h'), 0x2308);
  EXPECT_EQ(kw_ctrl('1'), 0);
  EXPECT_EQ(kw_alt('x'), 0x2D00);
  EXPECT_EQ(kw_alt('Q'), 0x1000);
  // kw_alt answers 0 outside the letters tried here, whereas kw_alt_key('-') below gives 8200h.
  EXPECT_EQ(kw_alt('-'), 0);
}

// A key's four words as BIOS function 00h reports them (0: no word).
struct FormsCase {
  PcKey key;
  uint16_t plain, shift, ctrl, alt;
};

TEST(KeyWord, EachKeyAloneAndWithShiftCtrlAndAlt) {
  // clang-format off
  const FormsCase cases[] = {
      {PK_UP,        0x4800, 0x4800, 0,      0},      {PK_DOWN,      0x5000, 0x5000, 0,      0},
      {PK_LEFT,      0x4B00, 0x4B00, 0x7300, 0},      {PK_RIGHT,     0x4D00, 0x4D00, 0x7400, 0},
      {PK_HOME,      0x4700, 0x4700, 0x7700, 0},      {PK_END,       0x4F00, 0x4F00, 0x7500, 0},
      {PK_PGUP,      0x4900, 0x4900, 0x8400, 0},      {PK_PGDN,      0x5100, 0x5100, 0x7600, 0},
      {PK_INS,       0x5200, 0x5200, 0,      0},      {PK_DEL,       0x5300, 0x5300, 0,      0},
      {PK_F1,        0x3B00, 0x5400, 0x5E00, 0x6800}, {PK_F5,        0x3F00, 0x5800, 0x6200, 0x6C00},
      {PK_F10,       0x4400, 0x5D00, 0x6700, 0x7100}, {PK_F11,       0,      0,      0,      0},
      {PK_F12,       0,      0,      0,      0},      {PK_BACKTAB,   0x0F00, 0x0F00, 0,      0},
      {PK_KP_ENTER,  0x1C0D, 0x1C0D, 0x1C0A, 0},      {PK_KP_CENTER, 0,      0,      0,      0},
      {PK_ABSENT,    0,      0,      0,      0},      {PK_NONE,      0,      0,      0,      0},
      {PK_KP_STAR,   0x372A, 0x372A, 0,      0},      {PK_KP_PLUS,   0x4E2B, 0x4E2B, 0,      0},
      {PK_KP_MINUS,  0x4A2D, 0x4A2D, 0,      0},      {PK_KP_SLASH,  0x352F, 0x352F, 0,      0},
      {PK_KP_COMMA,  0x332C, 0x332C, 0,      0},      {PK_KP_EQUALS, 0x0D3D, 0x0D3D, 0,      0},
      {PK_BACKSPACE, 0x0E08, 0x0E08, 0x0E7F, 0},
  };
  // clang-format on
  for (const FormsCase& c : cases) {
    EXPECT_EQ(kw_key(c.key, 0), c.plain) << int{c.key};
    EXPECT_EQ(kw_key(c.key, PK_SHIFT), c.shift) << int{c.key};
    EXPECT_EQ(kw_key(c.key, PK_CTRL), c.ctrl) << int{c.key};
    EXPECT_EQ(kw_key(c.key, PK_ALT), c.alt) << int{c.key};
    // Alt decides before Ctrl, Ctrl before Shift.
    EXPECT_EQ(kw_key(c.key, PK_ALT | PK_CTRL | PK_SHIFT), c.alt) << int{c.key};
    // A missing word must not fall back to a weaker modifier: PK_UP with Ctrl and Shift gives 0,
    // although Shift alone gives 4800h.
    EXPECT_EQ(kw_key(c.key, PK_CTRL | PK_SHIFT), c.ctrl) << int{c.key};
  }
  EXPECT_EQ(kw_key(PK_COUNT, 0), 0);
}

// A byte or character key and the word of its key alone, with Ctrl and with Alt.
struct ByteCase {
  uint8_t c;
  // A 0 in control or ctrl is mere filler on rows where the loop's conditions skip that check.
  uint16_t control, ctrl, alt;
};

TEST(KeyWord, ControlBytesAndCtrlOrAltWithACharacterKey) {
  // clang-format off
  const ByteCase cases[] = {
      {0x00, 0x0300, 0,      0},       {0x01, 0x1E01, 0,      0x1E00},
      {0x08, 0x0E08, 0x0E7F, 0},       {0x09, 0x0F09, 0,      0},
      {0x0A, 0x240A, 0,      0},       {0x0D, 0x1C0D, 0x1C0A, 0},
      {0x1A, 0x2C1A, 0,      0x2C00},  {0x1B, 0x011B, 0x011B, 0},
      {0x1C, 0x2B1C, 0,      0},       {0x1D, 0x1B1D, 0,      0},
      {0x1E, 0x071E, 0,      0},       {0x1F, 0x0C1F, 0,      0},
      {0x7F, 0x0E7F, 0,      0},       {' ',  0,      0x3920, 0x3920},
      {'a',  0,      0x1E01, 0x1E00},  {'Z',  0,      0x2C1A, 0x2C00},
      {'1',  0,      0,      0x7800},  {'!',  0,      0,      0x7800},
      {'6',  0,      0x071E, 0x7D00},  {'^',  0,      0x071E, 0x7D00},
      {'0',  0,      0,      0x8100},  {')',  0,      0,      0x8100},
      {'-',  0,      0x0C1F, 0x8200},  {'_',  0,      0x0C1F, 0x8200},
      {'=',  0,      0,      0x8300},  {'+',  0,      0,      0x8300},
      {'2',  0,      0x0300, 0x7900},  {'@',  0,      0x0300, 0x7900},
      {'[',  0,      0x1A1B, 0},       {'\\', 0,      0x2B1C, 0},
      {']',  0,      0x1B1D, 0},       {'/',  0,      0,      0},
  };
  // clang-format on
  for (const ByteCase& c : cases) {
    // kw_control takes the byte as the key that produces it: 01h gives 1E01h, the A key with Ctrl,
    // but 1Bh gives Esc's 011Bh and not the 1A1Bh of Ctrl with '['.
    if (c.c < 0x20 || c.c == 0x7F) {
      EXPECT_EQ(kw_control(c.c), c.control) << int{c.c};
    }
    // 7Fh passes this test too, so its ctrl entry of 0 is a real expectation.
    if (c.c >= 0x20 || c.c == 0x08 || c.c == 0x0D || c.c == 0x1B) {
      EXPECT_EQ(kw_ctrl_key(c.c), c.ctrl) << int{c.c};
    }
    EXPECT_EQ(kw_alt_key(c.c), c.alt) << int{c.c};
  }
  EXPECT_EQ(kw_control('a'), 0);
}

}  // namespace
