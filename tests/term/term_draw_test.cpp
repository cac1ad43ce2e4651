// The look of a cell on the terminal: PC colours to ANSI, the PC's RGB palette, colour
// attributes, the monochrome rules and the stand-ins for blink.
#include "term/term_draw.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// Each PC colour becomes the ANSI colour of the same name: the PC's colours by number as the
// adapters' documentation names them, against the names ECMA-48 gives SGR 30-37 (the PC's
// brown is a dark yellow, its light grey a dark white).
TEST(TermDraw, EachPcColourBecomesTheAnsiColourOfItsName) {
  const char* const pc_names[8] = {"black", "blue",    "green", "cyan",
                                   "red",   "magenta", "brown", "light grey"};
  const char* const ansi_names[8] = {"black", "red",     "green", "yellow",
                                     "blue",  "magenta", "cyan",  "white"};
  const auto terminal_name = [](std::string_view pc_name) -> std::string_view {
    if (pc_name == "brown") return "yellow";
    if (pc_name == "light grey") return "white";
    return pc_name;
  };
  for (int pc = 0; pc < 8; ++pc) {
    SCOPED_TRACE(pc_names[pc]);
    const int ansi = term_ansi_colour(pc);
    ASSERT_GE(ansi, 0);
    ASSERT_LT(ansi, 8);
    EXPECT_EQ(ansi_names[ansi], terminal_name(pc_names[pc]));
    EXPECT_EQ(term_ansi_colour(pc + 8), ansi) << "only the low three bits name the colour";
  }
}

TEST(TermDraw, PcRgbColoursAreTheVgaTextPalette) {
  // Two thirds for a colour's planes; brown has half its green; bright adds a third to each.
  for (int pc = 0; pc < 8; ++pc) {
    const int r = pc & 4 ? 0xAA : 0, g = pc & 2 ? (pc == 6 ? 0x55 : 0xAA) : 0,
              b = pc & 1 ? 0xAA : 0;
    EXPECT_EQ(term_pc_rgb(pc), r << 16 | g << 8 | b) << pc;
    const int bright =
        (pc & 4 ? 0xFF : 0x55) << 16 | (pc & 2 ? 0xFF : 0x55) << 8 | (pc & 1 ? 0xFF : 0x55);
    EXPECT_EQ(term_pc_rgb(pc + 8), bright) << pc + 8;
  }
}

struct ColourCase {
  uint8_t attribute;
  bool colours16;
  int fg, bg;
  bool bold, blink;
};

TEST(TermDraw, ColourAttributesGiveForegroundBackgroundBrightnessAndBlink) {
  const ColourCase cases[] = {
      {0x07, true, 7, 0, false, false},   // light grey on black
      {0x0F, true, 15, 0, false, false},  // bright white
      {0x0F, false, 7, 0, true, false},   // bright white on an 8-colour terminal: bold
      {0x0E, true, 11, 0, false, false},  // yellow: bright brown
      {0x0E, false, 3, 0, true, false},  {0x70, true, 0, 7, false, false},  // black on light grey
      {0x87, true, 7, 0, false, true},                                      // blinking light grey
      {0x1E, true, 11, 4, false, false},                                    // yellow on blue
      {0x4C, true, 9, 1, false, false},                                     // light red on red
      {0xF9, true, 12, 7, false, true},  // light blue on grey, blinking
  };
  for (const ColourCase& c : cases) {
    const TermStyle s = term_style(c.attribute, false, c.colours16);
    SCOPED_TRACE(testing::Message() << std::hex << int{c.attribute} << " 16:" << c.colours16);
    EXPECT_TRUE(s.colour);
    EXPECT_EQ(s.fg, c.fg);
    EXPECT_EQ(s.bg, c.bg);
    EXPECT_EQ(s.bold, c.bold);
    EXPECT_EQ(s.blink, c.blink);
    EXPECT_FALSE(s.underline || s.reverse || s.invisible);
  }
}

struct MonoCase {
  uint8_t attribute;
  bool invisible, underline, reverse, bold, blink;
};

TEST(TermDraw, ModeSevenFollowsTheMonochromeRules) {
  const MonoCase cases[] = {
      {0x07, false, false, false, false, false},  // normal
      {0x0F, false, false, false, true, false},   // intense
      {0x01, false, true, false, false, false},   // underline
      {0x09, false, true, false, true, false},    // intense underline
      {0x70, false, false, true, false, false},   // reverse
      {0xF0, false, false, true, false, true},    // reverse, blinking
      {0x87, false, false, false, false, true},   // blinking
      {0x00, true, false, false, false, false},   // the four blank attributes
      {0x08, true, false, false, false, false},
      {0x80, true, false, false, false, false},
      {0x88, true, false, false, false, false},
      {0x1E, false, false, false, true, false},  // any other: normal (with intensity)
  };
  for (const MonoCase& c : cases) {
    const TermStyle s = term_style(c.attribute, true, true);
    SCOPED_TRACE(testing::Message() << std::hex << int{c.attribute});
    EXPECT_FALSE(s.colour);
    EXPECT_EQ(s.invisible, c.invisible);
    EXPECT_EQ(s.underline, c.underline);
    EXPECT_EQ(s.reverse, c.reverse);
    EXPECT_EQ(s.bold, c.bold);
    EXPECT_EQ(s.blink, c.blink);
  }
}

// The stand-in for blink: bold first, then a standout that is not reverse, then underline;
// never reverse video, and nothing where the cell already has what the terminal offers.
TEST(TermDraw, BlinkStandInIsNeverReverseVideo) {
  struct StandInCase {
    bool was_bold;
    TermStandIns can;
    bool bold, standout, underline;
  };
  // clang-format off
  const StandInCase cases[] = {
      {false, {true,  true,  true},  true,  false, false},
      {true,  {true,  true,  true},  true,  true,  false},  // bright already: standout
      {true,  {true,  false, true},  true,  false, true},
      {false, {false, true,  true},  false, true,  false},
      {false, {false, false, true},  false, false, true},
      {false, {false, false, false}, false, false, false},
  };
  // clang-format on
  for (const StandInCase& c : cases) {
    TermStyle look = term_style(0x87, false, false);
    look.bold = c.was_bold;
    term_blink_stand_in(look, c.can);
    EXPECT_FALSE(look.blink);
    EXPECT_FALSE(look.reverse);
    EXPECT_EQ(look.bold, c.bold);
    EXPECT_EQ(look.standout, c.standout);
    EXPECT_EQ(look.underline, c.underline);
  }
  TermStyle steady = term_style(0x07, false, false);
  term_blink_stand_in(steady, TermStandIns{true, true, true});
  EXPECT_FALSE(steady.bold);  // a cell that does not blink keeps its look
}

}  // namespace
