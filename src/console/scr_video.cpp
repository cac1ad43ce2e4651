// Video services beside the console.
//
// All positions here are 1-based absolute screen columns and rows; the console window does
// not apply. Colour and attribute queries go through the console's snapshot and setters, so
// each of them also initialises the console on first use and adopts the BIOS cursor. Mode,
// page, rows and cursor shape are read from the BIOS data area or asked of the BIOS each
// time; nothing of them is kept here.
//
// The module's own state is the highlight flag, the cursor-visible flag and DirectVideo, the
// target of the direct cell writer: the first cell of a page as a far pointer and the cells
// per row, as the last scr_bind_video found them (B800h:0000h and 80 before any bind). Cell
// (x, y) lies at byte offset ((y - 1) * row_cells + (x - 1)) * 2 from page_start, in 16 bits.
// A cell is stored when (x, y) lies on the screen as it is now (the data area's columns and
// rows at the time of the write, so a mode set after the bind does not hide cells), and not
// otherwise: a frame partly off the screen draws only its visible part, and every store lands
// in emulated video memory. The address uses the row width of the last bind, so within one
// mode no cell spills into the next row or another page; after a mode set that widens the
// rows, cells are placed by the old width until the next bind.

#include "console/scr_video.h"

#include "console/con_window.h"
#include "pc/pc.h"

namespace {

// The target of the direct cell writer.
struct DirectVideo {
  uint16_t snow_check = 0;                      // non-zero: wait for vertical retrace per cell
  FarPtr page_start{0x0000, VIDEO_SEG_COLOUR};  // first cell of the page written to
  uint16_t row_cells = 80;                      // cells per screen row
};

// Highlight and cursor flags, and the direct writer's target.
struct ScrState {
  int16_t highlight_flag = 0;       // the last value given to scr_set_highlight
  int16_t cursor_visible_flag = 1;  // 1 after scr_cursor_on, 0 after scr_cursor_off
  DirectVideo direct{};
};

// Video status port: bit 3 is set during vertical retrace.
constexpr uint16_t SCR_STATUS_PORT = 0x3DA;
constexpr uint8_t SCR_RETRACE = 0x08;
// CRT controller index port; a word output writes index and data together.
constexpr uint16_t SCR_CRTC_PORT = 0x3D4;
// Underline location register 14h set to 7, as one word output.
constexpr uint16_t SCR_UNDERLINE_7 = 0x0714;
// Reads of the status port before a cell is written anyway. A whole frame of a CGA takes
// far fewer reads, so a real retrace is never missed; a port that never shows one cannot hang.
constexpr long SCR_SNOW_POLL_LIMIT = 0x10000;
// Cursor shape of an EGA in 43-row mode: start line 6, end line 0.
constexpr uint16_t SCR_EGA_43_SHAPE = 0x0600;
// Rows - 1 in the data area of an EGA showing 43 rows.
constexpr uint8_t SCR_EGA_43_ROWS = 42;

// Frame characters, code page 865.
constexpr uint8_t SCR_FRAME_TOP_LEFT = 0xDA;
constexpr uint8_t SCR_FRAME_BOTTOM_LEFT = 0xC0;
constexpr uint8_t SCR_FRAME_TOP_RIGHT = 0xBF;
constexpr uint8_t SCR_FRAME_BOTTOM_RIGHT = 0xD9;
constexpr uint8_t SCR_FRAME_HORIZONTAL = 0xC4;
constexpr uint8_t SCR_FRAME_VERTICAL = 0xB3;

ScrState scr_state{};

// True for the modes the colour setters treat as black and white: 0, 2 and 7.
bool scr_is_monochrome(int16_t mode) {
  return mode == 0 || mode == 2 || mode == 7;
}

// Asks the BIOS for EGA information; true when BL comes back unchanged (no EGA or VGA).
bool scr_no_ega(Regs& r) {
  r = Regs{};
  r.set_ah(0x12);
  r.set_bl(0x10);
  pc_int(0x10, r);
  return r.bl() == 0x10;
}

// Sets the cursor shape through INT 10h function 01h.
void scr_shape_cursor(uint16_t shape) {
  Regs r;
  r.set_ah(0x01);
  r.cx = shape;
  pc_int(0x10, r);
}

// Reads the active page's cursor shape and sets it again with the hide bit cleared or set.
void scr_change_cursor(bool show) {
  Regs r;
  r.set_ah(0x0F);
  pc_int(0x10, r);
  const uint8_t page = r.bh();
  r = Regs{};
  r.set_ah(0x03);
  r.set_bh(page);
  pc_int(0x10, r);
  uint8_t start = r.ch();
  start = static_cast<uint8_t>(show ? start & 0xDF : start | 0x20);
  scr_shape_cursor(static_cast<uint16_t>(start << 8 | r.cl()));
}

// Scrolls or blanks a rectangle (1-based absolute corners) through INT 10h with this AX,
// filling in the console's current attribute.
void scr_rect(uint16_t ax, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  const auto attr = static_cast<uint8_t>(scr_attribute());
  Regs r;
  r.ax = ax;
  r.set_bh(attr);
  r.set_cl(static_cast<uint8_t>(left - 1));
  r.set_ch(static_cast<uint8_t>(top - 1));
  r.set_dl(static_cast<uint8_t>(right - 1));
  r.set_dh(static_cast<uint8_t>(bottom - 1));
  pc_int(0x10, r);
}

// Polls the status port until vertical retrace, giving up after SCR_SNOW_POLL_LIMIT reads.
void scr_wait_retrace() {
  for (long i = 0; i < SCR_SNOW_POLL_LIMIT; ++i) {
    if (pc_inb(SCR_STATUS_PORT) & SCR_RETRACE) return;
  }
}

}  // namespace

// Sets a text mode, on request with the EGA/VGA many-line font, then re-initialises the
// console for the new screen.
void scr_set_mode(int16_t mode) {
  con_ensure_init();
  Regs r;
  r.set_ah(0x00);
  r.set_al(static_cast<uint8_t>(mode));
  pc_int(0x10, r);
  if (mode & SCR_MANY_LINES) {
    if (!scr_no_ega(r)) {
      r = Regs{};
      r.set_ah(0x05);
      r.set_al(0);
      pc_int(0x10, r);
      r = Regs{};
      r.ax = 0x1112;
      r.set_bl(0);
      pc_int(0x10, r);
      if (pc_peekb(BDA_SEG, BDA_ROWS) == SCR_EGA_43_ROWS) {
        // The EGA BIOS would remap the shape for an 8-line font; pass 6-0 through unchanged.
        const uint8_t saved = pc_peekb(BDA_SEG, BDA_EGA_CONTROL);
        pc_pokeb(BDA_SEG, BDA_EGA_CONTROL, static_cast<uint8_t>(saved | 0x01));
        scr_shape_cursor(SCR_EGA_43_SHAPE);
        pc_pokeb(BDA_SEG, BDA_EGA_CONTROL, saved);
      }
      pc_outw(SCR_CRTC_PORT, SCR_UNDERLINE_7);
    }
  }
  con_init();
}

// The BIOS video mode, from a console snapshot.
int16_t scr_video_mode() {
  TextInfo info;
  con_get_text_info(&info);
  return info.screen_mode;
}

// The active display page from the data area.
int16_t scr_active_page() {
  return pc_peekb(BDA_SEG, BDA_ACTIVE_PAGE);
}

// Selects the active display page; the console keeps writing to the page it was bound to.
void scr_set_active_page(int16_t page) {
  Regs r;
  r.set_ah(0x05);
  r.set_al(static_cast<uint8_t>(page));
  pc_int(0x10, r);
}

// Screen columns from the data area, without initialising the console.
int16_t scr_columns() {
  return static_cast<int16_t>(pc_peekw(BDA_SEG, BDA_COLUMNS));
}

// Rows on screen: 25 when a page holds 25 rows of the current width, else the data area's
// rows - 1 (signed) plus one.
int16_t scr_rows() {
  const int16_t columns = scr_columns();
  const auto page_size = static_cast<int16_t>(pc_peekw(BDA_SEG, BDA_PAGE_SIZE));
  const auto row_bytes = static_cast<int16_t>(2 * columns);
  // A data area with no columns would divide by zero; its page size says nothing then.
  if (row_bytes != 0 && page_size / row_bytes == 25) return 25;
  return static_cast<int16_t>(static_cast<int8_t>(pc_peekb(BDA_SEG, BDA_ROWS)) + 1);
}

// 1 on an EGA without a VGA-class BIOS showing 43 rows, else 0.
int16_t scr_is_ega_43_lines() {
  Regs r;
  r.ax = 0x1A00;
  pc_int(0x10, r);
  if (r.al() == 0x1A) return 0;
  if (scr_no_ega(r)) return 0;
  return pc_peekb(BDA_SEG, BDA_ROWS) == SCR_EGA_43_ROWS ? 1 : 0;
}

// The console's current attribute.
int16_t scr_attribute() {
  TextInfo info;
  con_get_text_info(&info);
  return info.attribute;
}

// The current foreground colour, 0-15.
int16_t scr_foreground() {
  return static_cast<int16_t>(scr_attribute() & 0x0F);
}

// The current background colour, 0-7; the blink bit does not count.
int16_t scr_background() {
  return static_cast<int16_t>((scr_attribute() >> 4) & 0x07);
}

// Sets the foreground colour; monochrome modes always get 7.
void scr_set_foreground(int16_t colour) {
  con_set_foreground(scr_is_monochrome(scr_video_mode()) ? int16_t{7} : colour);
}

// Sets the background colour; monochrome modes always get 0.
void scr_set_background(int16_t colour) {
  con_set_background(scr_is_monochrome(scr_video_mode()) ? int16_t{0} : colour);
}

// Sets or clears the blink bit of the current attribute.
void scr_set_blink(int16_t on) {
  const int16_t attr = scr_attribute();
  con_set_attribute(static_cast<int16_t>(on != 0 ? attr | 0x80 : attr & 0x7F));
}

// The last value given to scr_set_highlight.
int16_t scr_highlight_mode() {
  return scr_state.highlight_flag;
}

// Switches highlight mode: colour modes swap foreground and background when the value
// changes; monochrome modes set reverse or normal video, keeping blink.
void scr_set_highlight(int16_t on) {
  const bool mono = scr_is_monochrome(scr_video_mode());
  if (on != scr_state.highlight_flag && !mono) {
    const int16_t f = scr_foreground();
    const int16_t g = scr_background();
    con_set_foreground(g);
    con_set_background(f);
  }
  if (mono) {
    const int16_t blink = static_cast<int16_t>(scr_attribute() & 0x80);
    con_set_attribute(static_cast<int16_t>(blink | (on != 0 ? 0x70 : 0x07)));
  }
  scr_state.highlight_flag = on;
}

// The attribute highlight mode gives, leaving the attribute and the flag as they were.
int16_t scr_highlight_attribute() {
  const int16_t a = scr_attribute();
  const int16_t s = scr_state.highlight_flag;
  scr_set_highlight(1);
  const int16_t h = scr_attribute();
  scr_set_highlight(s);
  con_set_attribute(a);
  return h;
}

// The colour of a field being edited: 07h on a coloured background, 70h on black.
int16_t scr_field_attribute() {
  return scr_background() != 0 ? 0x07 : 0x70;
}

// Shows the hardware cursor; an EGA in 43-row mode gets lines 6 to 0 without emulation.
void scr_cursor_on() {
  if (scr_is_ega_43_lines()) {
    const uint8_t control = pc_peekb(BDA_SEG, BDA_EGA_CONTROL);
    pc_pokeb(BDA_SEG, BDA_EGA_CONTROL, static_cast<uint8_t>(control | 0x01));
    scr_shape_cursor(SCR_EGA_43_SHAPE);
    pc_pokeb(BDA_SEG, BDA_EGA_CONTROL, static_cast<uint8_t>(control & 0xFE));
  } else {
    scr_change_cursor(true);
  }
  scr_state.cursor_visible_flag = 1;
}

// Hides the hardware cursor, keeping its scan lines.
void scr_cursor_off() {
  scr_change_cursor(false);
  scr_state.cursor_visible_flag = 0;
}

// 1 after scr_cursor_on (and at start), 0 after scr_cursor_off.
int16_t scr_cursor_visible() {
  return scr_state.cursor_visible_flag;
}

// Scrolls the rectangle up one line; the uncovered line is blank in the current attribute.
void scr_scroll_up(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  scr_rect(0x0601, left, top, right, bottom);
}

// Scrolls the rectangle down one line; the uncovered line is blank in the current attribute.
void scr_scroll_down(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  scr_rect(0x0701, left, top, right, bottom);
}

// Blanks the rectangle in the current attribute.
void scr_clear_rect(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  scr_rect(0x0600, left, top, right, bottom);
}

// Switches the wait for vertical retrace before each direct cell write.
void scr_set_snow_check(int16_t on) {
  scr_state.direct.snow_check = static_cast<uint16_t>(on);
}

// Points the direct writer at the active page; returns page_start, segment in the high word.
uint32_t scr_bind_video() {
  TextInfo info;
  con_get_text_info(&info);
  DirectVideo& d = scr_state.direct;
  d.page_start.segment = info.screen_mode == 7 ? VIDEO_SEG_MONO : VIDEO_SEG_COLOUR;
  d.page_start.offset = pc_peekw(BDA_SEG, BDA_PAGE_OFFSET);
  d.row_cells = info.screen_columns;
  return static_cast<uint32_t>(d.page_start.segment) << 16 | d.page_start.offset;
}

// Writes one cell straight into video memory, after the retrace wait when snow_check is on;
// a cell off the current screen is not stored.
void scr_put_cell(int16_t x, int16_t y, int16_t character, int16_t attribute) {
  const DirectVideo& d = scr_state.direct;
  if (d.snow_check != 0) scr_wait_retrace();
  if (x < 1 || x > scr_columns() || y < 1 || y > scr_rows()) return;
  const auto cell = static_cast<uint16_t>((y - 1) * d.row_cells + (x - 1));
  const auto offset = static_cast<uint16_t>(d.page_start.offset + cell * 2);
  pc_pokew(d.page_start.segment, offset,
           static_cast<uint16_t>((attribute & 0xFF) << 8 | (character & 0xFF)));
}

// Draws a single-line box on the active page in the current attribute: corners, then the
// horizontal sides, then the vertical sides.
void scr_draw_frame(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  scr_bind_video();
  const auto t = static_cast<int16_t>(scr_attribute() & 0xFF);
  scr_put_cell(left, top, SCR_FRAME_TOP_LEFT, t);
  scr_put_cell(left, bottom, SCR_FRAME_BOTTOM_LEFT, t);
  for (int16_t x = static_cast<int16_t>(left + 1); x < right; ++x) {
    scr_put_cell(x, top, SCR_FRAME_HORIZONTAL, t);
    scr_put_cell(x, bottom, SCR_FRAME_HORIZONTAL, t);
  }
  scr_put_cell(right, top, SCR_FRAME_TOP_RIGHT, t);
  scr_put_cell(right, bottom, SCR_FRAME_BOTTOM_RIGHT, t);
  for (int16_t y = static_cast<int16_t>(top + 1); y < bottom; ++y) {
    scr_put_cell(left, y, SCR_FRAME_VERTICAL, t);
    scr_put_cell(right, y, SCR_FRAME_VERTICAL, t);
  }
}

// Back to the program-start state: highlight off, cursor flagged visible, writer at B800:0000.
void scr_module_reset() {
  scr_state = ScrState{};
}
