// The look of the emulated screen: attribute to terminal colours and renditions.
#include "term/term_draw.h"

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI numbers.
constexpr int PC_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The colours of a VGA text mode, in the PC's order: eight colours at two thirds, brown with
// its green halved, and the same eight brightened by a third.
constexpr int PC_RGB[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace

// Bold, a standout that is not reverse, or underline, in that order, for blink.
void term_blink_stand_in(TermStyle& look, const TermStandIns& can) {
  if (!look.blink) return;
  look.blink = false;
  if (!look.bold && can.bold) {
    look.bold = true;
  } else if (!look.standout && can.standout) {
    look.standout = true;
  } else if (!look.underline && can.underline) {
    look.underline = true;
  }
}

// ANSI colour number of a PC colour 0-7.
int term_ansi_colour(int pc_colour) {
  return PC_TO_ANSI[pc_colour & 7];
}

// The PC's own colour as RGB.
int term_pc_rgb(int pc_colour) {
  return PC_RGB[pc_colour & 15];
}

// The look of an attribute on a colour or monochrome display.
TermStyle term_style(uint8_t attribute, bool mono, bool colours16) {
  TermStyle style;
  style.blink = (attribute & 0x80) != 0;
  if (mono) {
    style.colour = false;
    const int planes = attribute & 0x77;  // foreground and background without intensity, blink
    if (planes == 0x00) {
      style.invisible = true;  // 00h, 08h, 80h, 88h show nothing
      style.blink = false;
      return style;
    }
    if (planes == 0x70) {
      style.reverse = true;  // 70h: black on the phosphor colour
    } else if ((attribute & 0x07) == 0x01) {
      style.underline = true;
    }
    style.bold = (attribute & 0x08) != 0;
    return style;
  }
  const int fg = attribute & 0x0F;
  style.bg = term_ansi_colour((attribute >> 4) & 0x07);
  style.fg = term_ansi_colour(fg & 0x07);
  if (fg & 0x08) {
    if (colours16) {
      style.fg += 8;
    } else {
      style.bold = true;
    }
  }
  return style;
}
