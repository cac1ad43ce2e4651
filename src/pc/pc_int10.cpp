// The BIOS video service (INT 10h) of the emulated PC, for the text modes 0-3 and 7.
//
// pc_int10 only unpacks registers and dispatches on AH; each service is a small typed
// function below. Every service reads and writes its state in the BIOS data area, as a real
// BIOS does: the data area is the only record of mode, geometry, pages and cursors. Cells are
// addressed within the video segment with 16-bit offsets: page offset + (row * columns +
// column) * 2.
#include <cstddef>
#include <cstring>

#include "pc/pc.h"
#include "pc/pc_private.h"

namespace {

// ---- tables -----------------------------------------------------------------------------------

// One text mode as the mode set leaves it in the data area.
struct ModeInfo {
  uint8_t columns;       // 4Ah
  uint16_t page_size;    // 4Ch, bytes per page
  uint8_t mode_control;  // 65h, the value of the CGA/MDA mode select register
};

// clang-format off
// Indexed by mode number; entries 4-6 (graphics) are never used.
constexpr ModeInfo MODES[8] = {
    {40, 0x0800, 0x2C},  // 0: 40x25 black and white
    {40, 0x0800, 0x28},  // 1: 40x25 colour
    {80, 0x1000, 0x2D},  // 2: 80x25 black and white
    {80, 0x1000, 0x29},  // 3: 80x25 colour
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {80, 0x1000, 0x29},  // 7: 80x25 monochrome
};

// The EGA/VGA fields of the data area after a mode set, and what the adapter's display gives.
struct EgaInfo {
  uint8_t char_height;  // 85h: scan lines of the mode's ROM font
  uint8_t control;      // 87h: 256 KiB fitted (bits 5-6), bit 1 monochrome display
  uint8_t switches;     // 88h: feature bits (high nibble) and configuration switches
  uint8_t vga_flags;    // 89h: bit 4 400-line text, bit 2 monochrome, bit 0 VGA active
  uint8_t underline;    // CRT controller register 14h
  int scan_lines;       // visible scan lines in text mode
};

constexpr EgaInfo EGA_COLOUR = {0x0E, 0x60, 0x09, 0x00, 0x1F, 350};  // enhanced colour display
constexpr EgaInfo EGA_MONO   = {0x0E, 0x62, 0x0B, 0x00, 0x0D, 350};  // monochrome display
constexpr EgaInfo VGA_COLOUR = {0x10, 0x60, 0xF9, 0x11, 0x1F, 400};
constexpr EgaInfo VGA_MONO   = {0x10, 0x62, 0xFB, 0x15, 0x0F, 400};
// clang-format on

constexpr uint16_t BLANK_CELL = 0x0720;
constexpr uint8_t CRTC_CURSOR_START = 0x0A;
constexpr uint8_t CRTC_CURSOR_END = 0x0B;
constexpr uint8_t CRTC_UNDERLINE = 0x14;

// ---- helpers ----------------------------------------------------------------------------------

// The EGA/VGA description for the current adapter in a mono or colour mode.
const EgaInfo& ega_info(bool mono) {
  if (pc_adapter() == Adapter::EGA) return mono ? EGA_MONO : EGA_COLOUR;
  return mono ? VGA_MONO : VGA_COLOUR;
}

// Bytes of text video memory that the adapter decodes at its segment.
uint32_t video_memory_size() {
  switch (pc_adapter()) {
    case Adapter::MDA:
      return 0x1000;
    case Adapter::CGA:
      return 0x4000;
    default:
      return 0x8000;
  }
}

// The cursor word of a page (column low, row high).
uint16_t cursor_of(uint8_t page) {
  return pc_peekw(BDA_SEG, static_cast<uint16_t>(BDA_CURSOR_POS + 2 * (page & 7)));
}

// Stores the cursor word of a page.
void set_cursor_of(uint8_t page, uint16_t pos) {
  pc_pokew(BDA_SEG, static_cast<uint16_t>(BDA_CURSOR_POS + 2 * (page & 7)), pos);
}

// The video-segment offset of a cell on the page that starts at page_offset.
uint16_t cell_offset(uint16_t page_offset, int col, int row) {
  return static_cast<uint16_t>(page_offset + (row * pc_video_columns() + col) * 2);
}

// The offset of the active page.
uint16_t active_page_offset() {
  return pc_peekw(BDA_SEG, BDA_PAGE_OFFSET);
}

// ---- services ---------------------------------------------------------------------------------

// 00h: sets a text mode and the data area as the BIOS leaves it; AL bit 7 keeps video memory.
void int10_set_mode(uint8_t al) {
  const uint8_t mode = pc_int10_effective_mode(al & 0x7F);
  const bool mono = mode == 7;
  const ModeInfo& info = MODES[mode];
  pc_pokeb(BDA_SEG, BDA_VIDEO_MODE, mode);
  pc_pokew(BDA_SEG, BDA_COLUMNS, info.columns);
  pc_pokew(BDA_SEG, BDA_PAGE_SIZE, info.page_size);
  pc_pokew(BDA_SEG, BDA_PAGE_OFFSET, 0);
  for (uint8_t page = 0; page < 8; ++page) set_cursor_of(page, 0);
  const uint16_t shape = mono ? 0x0B0C : 0x0607;
  pc_pokew(BDA_SEG, BDA_CURSOR_SHAPE, shape);
  pc_pokeb(BDA_SEG, BDA_ACTIVE_PAGE, 0);
  pc_pokew(BDA_SEG, BDA_CRTC_BASE, mono ? 0x3B4 : 0x3D4);
  pc_pokeb(BDA_SEG, BDA_MODE_CONTROL, info.mode_control);
  pc_pokeb(BDA_SEG, BDA_PALETTE, mono ? 0x00 : 0x30);
  pc_ports_crtc_store(CRTC_CURSOR_START, static_cast<uint8_t>(shape >> 8));
  pc_ports_crtc_store(CRTC_CURSOR_END, static_cast<uint8_t>(shape));
  if (pc_adapter_is_ega_class()) {
    const EgaInfo& ega = ega_info(mono);
    pc_pokeb(BDA_SEG, BDA_ROWS, 24);
    pc_pokew(BDA_SEG, BDA_CHAR_HEIGHT, ega.char_height);
    pc_pokeb(BDA_SEG, BDA_EGA_CONTROL, static_cast<uint8_t>(ega.control | (al & 0x80)));
    pc_pokeb(BDA_SEG, BDA_EGA_SWITCHES, ega.switches);
    pc_pokeb(BDA_SEG, BDA_VGA_FLAGS, ega.vga_flags);
    pc_ports_crtc_store(CRTC_UNDERLINE, ega.underline);
  }
  if ((al & 0x80) == 0) {
    const uint16_t segment = mono ? VIDEO_SEG_MONO : VIDEO_SEG_COLOUR;
    pc_fill_words(segment, 0, video_memory_size() / 2, BLANK_CELL);
  }
}

// 01h: stores the cursor shape (CH start line, bit 5 hides; CL end line).
void int10_set_cursor_shape(uint16_t shape) {
  pc_pokew(BDA_SEG, BDA_CURSOR_SHAPE, shape);
  pc_ports_crtc_store(CRTC_CURSOR_START, static_cast<uint8_t>(shape >> 8));
  pc_ports_crtc_store(CRTC_CURSOR_END, static_cast<uint8_t>(shape));
}

// 05h: makes a page active when it fits in video memory; other requests are ignored.
void int10_select_page(uint8_t page) {
  const uint32_t size = pc_peekw(BDA_SEG, BDA_PAGE_SIZE);
  if (page > 7 || (page + 1u) * size > video_memory_size()) return;
  pc_pokeb(BDA_SEG, BDA_ACTIVE_PAGE, page);
  pc_pokew(BDA_SEG, BDA_PAGE_OFFSET, static_cast<uint16_t>(page * size));
}

// A scroll of a rectangle of the active page, clipped to the screen: shift lines move, the
// uncovered lines get blank.
struct Scroll {
  bool up;
  int shift;
  uint16_t blank;
  int top, left, bottom, right;
};

// The row whose cells a scroll moves onto row.
int scroll_source(const Scroll& s, int row) {
  return s.up ? row + s.shift : row - s.shift;
}

// Moves and blanks cell by cell through the memory accessors, for a rectangle whose cells wrap
// the segment or the 1 MiB.
void scroll_by_cells(const Scroll& s) {
  const uint16_t segment = pc_video_segment();
  const uint16_t page = active_page_offset();
  const int height = s.bottom - s.top + 1;
  for (int i = 0; i < height; ++i) {
    const int row = s.up ? s.top + i : s.bottom - i;
    const bool moved = i < height - s.shift;
    for (int col = s.left; col <= s.right; ++col) {
      const uint16_t cell =
          moved ? pc_peekw(segment, cell_offset(page, col, scroll_source(s, row))) : s.blank;
      pc_pokew(segment, cell_offset(page, col, row), cell);
    }
  }
}

// Moves and blanks row by row in one run of memory from the rectangle's first cell to its
// last; false when that run wraps the segment or the 1 MiB. Rows are taken in the order the
// cells would be, and a row never overlaps the one it is copied from (a row of the screen is
// at least as wide as the rectangle), so the result is the same.
bool scroll_in_place(const Scroll& s) {
  const uint32_t columns = static_cast<uint32_t>(pc_video_columns());
  const uint32_t first = active_page_offset() + (s.top * columns + s.left) * 2;
  const uint32_t end = active_page_offset() + (s.bottom * columns + s.right) * 2 + 2;
  if (end > 0x10000u) return false;
  uint8_t* const span =
      pc_write_span(pc_video_segment(), static_cast<uint16_t>(first), end - first);
  if (span == nullptr) return false;
  const int height = s.bottom - s.top + 1;
  const auto width = static_cast<std::size_t>(s.right - s.left + 1);
  const uint8_t* blank_row = nullptr;  // the first row blanked, a copy for the others
  for (int i = 0; i < height; ++i) {
    const int row = s.up ? s.top + i : s.bottom - i;
    uint8_t* const to = span + (row - s.top) * columns * 2;
    if (i < height - s.shift) {
      std::memmove(to, span + (scroll_source(s, row) - s.top) * columns * 2, width * 2);
    } else if (blank_row != nullptr) {
      std::memcpy(to, blank_row, width * 2);
    } else {
      for (std::size_t c = 0; c < width; ++c) {
        to[2 * c] = static_cast<uint8_t>(s.blank);
        to[2 * c + 1] = static_cast<uint8_t>(s.blank >> 8);
      }
      blank_row = to;
    }
  }
  return true;
}

// 06h/07h: scrolls a rectangle of the active page by lines (0 blanks it), clipped to the
// screen; the uncovered lines get attr.
void int10_scroll(bool up, uint8_t lines, uint8_t attr, int top, int left, int bottom, int right) {
  bottom = bottom < pc_video_rows() - 1 ? bottom : pc_video_rows() - 1;
  right = right < pc_video_columns() - 1 ? right : pc_video_columns() - 1;
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  const int shift = (lines == 0 || lines > height) ? height : lines;
  const auto blank = static_cast<uint16_t>((BLANK_CELL & 0x00FF) | (attr << 8));
  const Scroll s{up, shift, blank, top, left, bottom, right};
  if (!scroll_in_place(s)) scroll_by_cells(s);
}

// 08h: the character (low) and attribute (high) at the cursor of a page.
uint16_t int10_read_char_attr(uint8_t page) {
  const uint16_t pos = cursor_of(page);
  const uint16_t start = static_cast<uint16_t>((page & 7) * pc_peekw(BDA_SEG, BDA_PAGE_SIZE));
  return pc_peekw(pc_video_segment(), cell_offset(start, pos & 0xFF, pos >> 8));
}

// 0Eh: teletype output on the active page: bell, backspace, CR and LF act; anything else is
// written keeping the cell's attribute, and the cursor advances, wrapping and scrolling.
void int10_teletype(uint8_t ch) {
  const uint8_t page = pc_peekb(BDA_SEG, BDA_ACTIVE_PAGE);
  const uint16_t pos = cursor_of(page);
  int col = pos & 0xFF;
  int row = pos >> 8;
  const int last_row = pc_video_rows() - 1;
  bool line_feed = false;
  switch (ch) {
    case 0x07:
      if (pc_host() != nullptr) pc_host()->bell();
      return;
    case 0x08:
      if (col > 0) --col;
      break;
    case 0x0D:
      col = 0;
      break;
    case 0x0A:
      line_feed = true;
      break;
    default: {
      const uint16_t segment = pc_video_segment();
      const uint16_t at = cell_offset(active_page_offset(), col, row);
      pc_pokeb(segment, at, ch);
      if (++col >= pc_video_columns()) {
        col = 0;
        line_feed = true;
      }
    }
  }
  if (line_feed) {
    if (row < last_row) {
      ++row;
    } else {
      const uint16_t under =
          pc_peekw(pc_video_segment(), cell_offset(active_page_offset(), col, row));
      int10_scroll(true, 1, static_cast<uint8_t>(under >> 8), 0, 0, last_row,
                   pc_video_columns() - 1);
    }
  }
  set_cursor_of(page, static_cast<uint16_t>((row << 8) | col));
}

// 11h: character generator. The 1xh loads recompute rows, font height, page size and cursor
// from the scan lines of the display; 0xh loads only replace the glyphs; 30h reports the font.
void int10_character_generator(Regs& r) {
  if (!pc_adapter_is_ega_class()) return;
  const bool vga = pc_adapter() == Adapter::VGA;
  int height = 0;
  switch (r.al()) {
    case 0x11:
      height = 14;
      break;
    case 0x12:
      height = 8;
      break;
    case 0x14:
      height = vga ? 16 : 0;  // the EGA has no 8x16 font
      break;
    case 0x30:
      r.cx = pc_peekw(BDA_SEG, BDA_CHAR_HEIGHT);
      r.set_dl(pc_peekb(BDA_SEG, BDA_ROWS));
      return;
    default:
      return;
  }
  if (height == 0) return;
  const bool mono = pc_peekb(BDA_SEG, BDA_VIDEO_MODE) == 7;
  const int rows = ega_info(mono).scan_lines / height;
  pc_pokeb(BDA_SEG, BDA_ROWS, static_cast<uint8_t>(rows - 1));
  pc_pokew(BDA_SEG, BDA_CHAR_HEIGHT, static_cast<uint16_t>(height));
  pc_pokew(BDA_SEG, BDA_PAGE_SIZE, static_cast<uint16_t>(rows * pc_video_columns() * 2));
  const uint16_t shape = height == 8 ? 0x0607 : mono ? 0x0B0C : 0x0607;
  int10_set_cursor_shape(shape);
}

// 12h with BL = 10h: EGA information; BL stays 10h without an EGA or VGA.
void int10_ega_information(Regs& r) {
  if (r.bl() != 0x10 || !pc_adapter_is_ega_class()) return;
  const uint8_t switches = pc_peekb(BDA_SEG, BDA_EGA_SWITCHES);
  r.set_bh(pc_peekw(BDA_SEG, BDA_CRTC_BASE) == 0x3B4 ? 1 : 0);
  r.set_bl(3);  // 256 KiB
  r.set_ch(static_cast<uint8_t>(switches >> 4));
  r.set_cl(static_cast<uint8_t>(switches & 0x0F));
}

// 1Ah: display combination, answered by a VGA only (AL = 1Ah; BL 08h colour, 07h mono).
void int10_display_combination(Regs& r) {
  if (pc_adapter() != Adapter::VGA || r.al() > 1) return;
  if (r.al() == 0) {
    r.set_bl(pc_peekw(BDA_SEG, BDA_CRTC_BASE) == 0x3B4 ? 0x07 : 0x08);
    r.set_bh(0);
  }
  r.set_al(0x1A);
}

}  // namespace

// Dispatches one INT 10h call on AH.
void pc_int10(Regs& r) {
  switch (r.ah()) {
    case 0x00:  // set mode
      int10_set_mode(r.al());
      break;
    case 0x01:  // set cursor shape
      int10_set_cursor_shape(r.cx);
      break;
    case 0x02:  // set cursor position
      set_cursor_of(r.bh(), r.dx);
      break;
    case 0x03:  // read cursor position and shape
      r.dx = cursor_of(r.bh());
      r.cx = pc_peekw(BDA_SEG, BDA_CURSOR_SHAPE);
      break;
    case 0x05:  // select active page
      int10_select_page(r.al());
      break;
    case 0x06:  // scroll up
    case 0x07:  // scroll down
      int10_scroll(r.ah() == 0x06, r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      break;
    case 0x08:  // read character and attribute
      r.ax = int10_read_char_attr(r.bh());
      break;
    case 0x0E:  // teletype output
      int10_teletype(r.al());
      break;
    case 0x0F:  // get mode
      r.set_al(pc_peekb(BDA_SEG, BDA_VIDEO_MODE));
      r.set_ah(static_cast<uint8_t>(pc_video_columns()));
      r.set_bh(pc_peekb(BDA_SEG, BDA_ACTIVE_PAGE));
      break;
    case 0x11:  // character generator
      int10_character_generator(r);
      break;
    case 0x12:  // alternate select
      int10_ega_information(r);
      break;
    case 0x1A:  // display combination
      int10_display_combination(r);
      break;
    default:
      break;
  }
}

// Mode 7 only on an MDA; 0-3 on a CGA; 0-3 and 7 on an EGA or VGA.
uint8_t pc_int10_effective_mode(uint8_t mode) {
  switch (pc_adapter()) {
    case Adapter::MDA:
      return 7;
    case Adapter::CGA:
      return mode <= 3 ? mode : 3;
    default:
      return (mode <= 3 || mode == 7) ? mode : 3;
  }
}
