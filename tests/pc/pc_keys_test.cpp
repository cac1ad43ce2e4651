// Key words of characters and Ctrl/Alt letters on a US keyboard.
#include "pc/pc_keys.h"

#include <gtest/gtest.h>

namespace {

// The word holds the scan code in its high byte and the character in its low one: 'a' (61h) on key
// 1Eh is 0x1E61. Where no key is expected the high byte is zero, as in 0x0091 for 91h.
struct CharCase {
  uint8_t c;
  uint16_t word;
};

class KeyWordOfChar : public ::testing::TestWithParam<CharCase> {};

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
  // Keeps the H key's scan code 23h beside character 08h, whereas kw_char(0x08) has to give
  // KW_BACKSPACE.
  EXPECT_EQ(kw_ctrl('h'), 0x2308);
  // A non-letter yields 0, meaning no key word.
  EXPECT_EQ(kw_ctrl('1'), 0);
  // Alt words carry a zero character byte, so the scan code alone identifies the letter, here 2Dh.
  EXPECT_EQ(kw_alt('x'), 0x2D00);
  EXPECT_EQ(kw_alt('Q'), 0x1000);
  EXPECT_EQ(kw_alt('-'), 0);
}

}  // namespace
