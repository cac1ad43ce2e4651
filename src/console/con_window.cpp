// Console window and text output.
//
// Two coordinate systems meet here. Callers speak 1-based positions: columns and rows counted
// from the window's top-left cell, and window corners counted from the screen's top-left cell.
// ConsoleState keeps 0-based absolute screen columns and rows. The two conversions below,
// con_to_absolute and con_to_relative, are the only places where one becomes the other: a
// position is counted from an origin, the window's left column or top row for cursor
// positions and 0 for corners and screen rows. Both are taken modulo 256, as 8-bit registers
// would: an x of 0 in a window at screen column 1 becomes column 255.
//
// The window is a rectangle of the page that was active when the console was last
// initialised. Video memory holds one 16-bit cell per screen position (character in the low
// byte, attribute in the high byte), row after row, row_stride bytes per row, starting at the
// far pointer `video`; the cell of column c, row r sits at video + r * row_stride + 2 * c.
// Cells are stored directly; only scrolling, the bell and the hardware cursor go through the
// BIOS video service.
//
// The cursor may stand outside the window (the BIOS or a goto just left of the window can put
// it there); a character is written where it stands, wherever that offset lies inside the
// page's video memory (the data area's page size from `video` on), even beyond the screen's
// right edge, where it lands on the next row as the address says. Nothing is stored beyond the
// page, so output never reaches another display page or memory beyond the adapter's.

#include "console/con_window.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pc/pc.h"

namespace {

// The console: window, cursor, attributes and where the page lies in video memory.
struct ConsoleState {
  uint8_t initialised = 0;       // 0 until the first con_init
  uint8_t win_left = 0;          // window's left column, 0-based absolute, inclusive
  uint8_t win_top = 0;           // window's top row, 0-based absolute, inclusive
  uint8_t win_right = 0;         // window's right column, 0-based absolute, inclusive
  uint8_t win_bottom = 0;        // window's bottom row, 0-based absolute, inclusive
  uint16_t row_stride = 0;       // bytes per screen row: 2 * screen columns
  uint8_t cursor_col = 0;        // cursor column, 0-based absolute
  uint8_t cursor_row = 0;        // cursor row, 0-based absolute
  FarPtr video{};                // first cell of the page written to
  uint8_t attribute = 0;         // for every character written and every line blanked
  uint8_t normal_attribute = 0;  // found under the cursor at initialisation
  uint16_t page_bytes = 0;       // size of that page in video memory; no store goes beyond it
};

// Size of the local buffer of one formatted print, its terminating NUL included.
constexpr int CON_PRINT_BUFFER = CON_PRINT_MAX + 1;
// Longest text of a centred line: room is left in one formatted print for its "\r\n".
constexpr int CON_CENTRED_LINE_MAX = CON_PRINT_MAX - 2;

ConsoleState con_state{};

// The 0-based absolute column or row of a 1-based position counted from origin, 8-bit.
uint8_t con_to_absolute(uint8_t origin, int16_t position) {
  return static_cast<uint8_t>(origin + position - 1);
}

// The 1-based position, counted from origin, of a 0-based absolute column or row, 8-bit.
uint8_t con_to_relative(uint8_t origin, uint8_t absolute) {
  return static_cast<uint8_t>(absolute - origin + 1);
}

// Copies the active page's BIOS cursor position into the console's cursor.
void con_read_bios_cursor() {
  const uint8_t page = pc_peekb(BDA_SEG, BDA_ACTIVE_PAGE);
  const uint16_t pos = pc_peekw(BDA_SEG, static_cast<uint16_t>(BDA_CURSOR_POS + 2 * page));
  con_state.cursor_col = static_cast<uint8_t>(pos);
  con_state.cursor_row = static_cast<uint8_t>(pos >> 8);
}

// Places the active page's BIOS cursor at the console's cursor.
void con_write_bios_cursor() {
  Regs r;
  r.set_ah(0x02);
  r.set_bh(pc_peekb(BDA_SEG, BDA_ACTIVE_PAGE));
  r.set_dh(con_state.cursor_row);
  r.set_dl(con_state.cursor_col);
  pc_int(0x10, r);
}

// Puts the cursor on the window's top-left cell and places the BIOS cursor there.
void con_home() {
  con_state.cursor_col = con_state.win_left;
  con_state.cursor_row = con_state.win_top;
  con_write_bios_cursor();
}

// Scrolls a rectangle up (lines = 0 blanks it) through INT 10h function 06h.
void con_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                   uint8_t right) {
  Regs r;
  r.set_ah(0x06);
  r.set_al(lines);
  r.set_bh(attr);
  r.set_ch(top);
  r.set_cl(left);
  r.set_dh(bottom);
  r.set_dl(right);
  pc_int(0x10, r);
}

// Scrolls the whole window (lines = 0 blanks it) in the current attribute.
void con_scroll_window(uint8_t lines) {
  con_scroll_up(lines, con_state.attribute, con_state.win_top, con_state.win_left,
                con_state.win_bottom, con_state.win_right);
}

// Moves the cursor one row down, scrolling the window when it is on the bottom row.
void con_next_line() {
  if (con_state.cursor_row + 1 <= con_state.win_bottom) {
    ++con_state.cursor_row;
    return;
  }
  con_scroll_window(1);
  con_state.cursor_row = con_state.win_bottom;
}

// Stores character c in the current attribute at the cursor's cell, when that cell's offset
// lies inside the page's video memory.
void con_store_at_cursor(uint8_t c) {
  const int offset = con_state.cursor_row * con_state.row_stride + 2 * con_state.cursor_col;
  if (offset + 2 > con_state.page_bytes) return;
  pc_pokew(con_state.video.segment, static_cast<uint16_t>(con_state.video.offset + offset),
           static_cast<uint16_t>(con_state.attribute << 8 | c));
}

// Writes one character at the cursor: LF, CR, bell and backspace act, all others are stored.
void con_emit(uint8_t c) {
  switch (c) {
    case '\n':
      con_next_line();
      return;
    case '\r':
      con_state.cursor_col = con_state.win_left;
      return;
    case '\a': {
      Regs r;
      r.set_ah(0x0E);
      r.set_al(0x07);
      pc_int(0x10, r);
      return;
    }
    case '\b':
      if (con_state.cursor_col > con_state.win_left) --con_state.cursor_col;
      return;
    default:
      break;
  }
  con_store_at_cursor(c);
  if (con_state.cursor_col + 1 <= con_state.win_right) {
    ++con_state.cursor_col;
    return;
  }
  con_state.cursor_col = con_state.win_left;
  con_next_line();
}

// The bytes that end a run of stored text, one bit each: the NUL, and the characters
// con_emit acts on instead of storing them (LF, CR, bell, backspace).
constexpr uint32_t CON_RUN_ENDS = 1u << '\0' | 1u << '\n' | 1u << '\r' | 1u << '\a' | 1u << '\b';

// True for a byte that ends a run of stored text.
bool con_ends_run(char c) {
  const auto b = static_cast<uint8_t>(c);
  return b < 32 && ((CON_RUN_ENDS >> b) & 1) != 0;
}

// Stores the leading characters of s (at most count) that neither act nor reach the window's
// right edge in one run at the cursor, moving the cursor behind them; returns how many.
int con_store_run(const char* s, int count) {
  const int room = con_state.win_right - con_state.cursor_col;
  const int limit = count < room ? count : room;
  int run = 0;
  while (run < limit && !con_ends_run(s[run])) ++run;
  // Cells past the page's video memory are not stored, as in con_store_at_cursor.
  const int offset = con_state.cursor_row * con_state.row_stride + 2 * con_state.cursor_col;
  const int fits = (con_state.page_bytes - offset) / 2;
  const int stored = offset + 2 > con_state.page_bytes ? 0 : run < fits ? run : fits;
  pc_store_cells(con_state.video.segment, static_cast<uint16_t>(con_state.video.offset + offset), s,
                 static_cast<uint32_t>(stored), con_state.attribute);
  con_state.cursor_col = static_cast<uint8_t>(con_state.cursor_col + run);
  return run;
}

// Writes the characters of s up to its NUL, at most count: runs of ordinary ones stored at
// once, the rest one by one.
void con_write_text(const char* s, int count) {
  int i = 0;
  while (i < count && s[i] != '\0') {
    const int run = con_store_run(s + i, count - i);
    if (run > 0) {
      i += run;
      continue;
    }
    con_emit(static_cast<uint8_t>(s[i]));
    ++i;
  }
}

// Formats into a buffer of CON_PRINT_BUFFER bytes; returns the length of the text kept there.
int con_format(char* buffer, const char* format, va_list args) {
  const int n = std::vsnprintf(buffer, CON_PRINT_BUFFER, format, args);
  if (n < 0) {
    buffer[0] = '\0';
    return 0;
  }
  return n < CON_PRINT_MAX ? n : CON_PRINT_MAX;
}

// Formats the text and writes it centred in the window on the cursor's row, then "\r\n" when
// line is set (the text is then cut to CON_CENTRED_LINE_MAX); returns the characters written.
int16_t con_write_centred(bool line, const char* format, va_list args) {
  char buffer[CON_PRINT_BUFFER];
  con_format(buffer, format, args);
  if (line) buffer[CON_CENTRED_LINE_MAX] = '\0';
  const auto len = static_cast<int>(std::strlen(buffer));
  TextInfo info;
  con_get_text_info(&info);
  const int16_t y = con_cursor_y();
  const int w = info.right - info.left + 1;
  const int x = w / 2 - len / 2 + 1;
  con_goto(static_cast<int16_t>(x), y);
  if (line) return con_print("%s\r\n", buffer);
  con_put_string(buffer);
  return static_cast<int16_t>(len);
}

}  // namespace

// Runs con_init unless the console is already initialised.
void con_ensure_init() {
  if (!con_state.initialised) con_init();
}

// Sets the window from 1-based absolute corners, stored unchecked, and homes the cursor in it.
void con_set_window(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  con_ensure_init();
  con_state.win_left = con_to_absolute(0, left);
  con_state.win_top = con_to_absolute(0, top);
  con_state.win_right = con_to_absolute(0, right);
  con_state.win_bottom = con_to_absolute(0, bottom);
  con_home();
}

// Blanks the window in the current attribute and homes the cursor in it.
void con_clear_window() {
  con_ensure_init();
  con_scroll_window(0);
  con_home();
}

// Moves the cursor to window-relative (x, y) unless that lies right of or below the window.
void con_goto(int16_t x, int16_t y) {
  con_ensure_init();
  const uint8_t col = con_to_absolute(con_state.win_left, x);
  if (col > con_state.win_right) return;
  const uint8_t row = con_to_absolute(con_state.win_top, y);
  if (row > con_state.win_bottom) return;
  con_state.cursor_col = col;
  con_state.cursor_row = row;
  con_write_bios_cursor();
}

// The console cursor's window-relative column, 1-based, 8-bit.
int16_t con_cursor_x() {
  con_ensure_init();
  return con_to_relative(con_state.win_left, con_state.cursor_col);
}

// The console cursor's window-relative row, 1-based, 8-bit.
int16_t con_cursor_y() {
  con_ensure_init();
  return con_to_relative(con_state.win_top, con_state.cursor_row);
}

// Sets the attribute of later output to the low byte of attr.
void con_set_attribute(int16_t attr) {
  con_ensure_init();
  con_state.attribute = static_cast<uint8_t>(attr);
}

// Replaces the foreground colour (bits 0-3) of the current attribute.
void con_set_foreground(int16_t colour) {
  con_ensure_init();
  con_state.attribute = static_cast<uint8_t>((con_state.attribute & 0xF0) | (colour & 0x0F));
}

// Replaces bits 4-7 of the current attribute; colours 8-15 thus set the blink bit.
void con_set_background(int16_t colour) {
  con_ensure_init();
  con_state.attribute = static_cast<uint8_t>((con_state.attribute & 0x0F) | ((colour & 0x0F) << 4));
}

// Writes one character at the cursor and returns it unchanged.
int16_t con_put_char(int16_t c) {
  con_ensure_init();
  con_read_bios_cursor();
  con_emit(static_cast<uint8_t>(c));
  con_write_bios_cursor();
  return c;
}

// Writes every byte of s up to its NUL, adopting and placing the BIOS cursor once each.
void con_put_string(const char* s) {
  con_ensure_init();
  con_read_bios_cursor();
  con_write_text(s, INT_MAX);
  con_write_bios_cursor();
}

// Writes the first n bytes of s (fewer at a NUL, at most CON_PRINT_MAX), as con_print's
// "%.*s" would, without formatting them.
void con_put_text(const char* s, int16_t n) {
  con_ensure_init();
  con_read_bios_cursor();
  con_write_text(s, n < CON_PRINT_MAX ? n : CON_PRINT_MAX);
  con_write_bios_cursor();
}

// Formats and writes the text; returns its length, at most CON_PRINT_MAX. A lone "%s" and a
// format without a '%' give their text unchanged, written without the formatter.
int16_t con_print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool lone_string = format[0] == '%' && format[1] == 's' && format[2] == '\0';
  const char* plain = lone_string                           ? va_arg(args, const char*)
                      : std::strchr(format, '%') == nullptr ? format
                                                            : nullptr;
  va_end(args);
  if (plain != nullptr) {
    const auto len = static_cast<int16_t>(strnlen(plain, CON_PRINT_MAX));
    con_put_text(plain, len);
    return len;
  }
  char buffer[CON_PRINT_BUFFER];
  va_start(args, format);
  const int len = con_format(buffer, format, args);
  va_end(args);
  con_put_string(buffer);
  return static_cast<int16_t>(len);
}

// Formats and writes the text centred in the window on the cursor's row; returns its length.
int16_t con_print_centred(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int16_t written = con_write_centred(false, format, args);
  va_end(args);
  return written;
}

// As con_print_centred, then "\r\n"; returns the text's length + 2.
int16_t con_print_centred_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int16_t written = con_write_centred(true, format, args);
  va_end(args);
  return written;
}

// Blanks one whole screen row (1-based absolute) with attr, ignoring the window, and places
// the BIOS cursor back at the console's cursor.
void con_clear_row(int16_t row, int16_t attr) {
  const uint16_t columns = pc_peekw(BDA_SEG, BDA_COLUMNS);
  const int16_t x = con_cursor_x();
  const int16_t y = con_cursor_y();
  const uint8_t r = con_to_absolute(0, row);
  con_scroll_up(0, static_cast<uint8_t>(attr), r, 0, r,
                con_to_absolute(0, static_cast<int16_t>(columns)));
  con_goto(x, y);
}

// Adopts the BIOS cursor and fills the snapshot.
void con_get_text_info(TextInfo* info) {
  con_ensure_init();
  con_read_bios_cursor();
  info->left = con_to_relative(0, con_state.win_left);
  info->top = con_to_relative(0, con_state.win_top);
  info->right = con_to_relative(0, con_state.win_right);
  info->bottom = con_to_relative(0, con_state.win_bottom);
  info->attribute = con_state.attribute;
  info->normal_attribute = con_state.normal_attribute;
  info->screen_mode = pc_peekb(BDA_SEG, BDA_VIDEO_MODE);
  info->screen_rows = static_cast<uint8_t>(con_screen_rows());
  info->screen_columns = static_cast<uint8_t>(con_screen_columns());
  info->cursor_x = static_cast<uint8_t>(con_cursor_x());
  info->cursor_y = static_cast<uint8_t>(con_cursor_y());
}

// The BIOS's number of screen columns.
uint16_t con_screen_columns() {
  con_ensure_init();
  return pc_peekw(BDA_SEG, BDA_COLUMNS);
}

// Rows on screen: 25 without an EGA or VGA, else the data area's rows - 1, plus one.
uint16_t con_screen_rows() {
  con_ensure_init();
  Regs r;
  r.set_ah(0x12);
  r.set_bl(0x10);
  pc_int(0x10, r);
  if (r.bl() == 0x10) return 25;
  return static_cast<uint8_t>(pc_peekb(BDA_SEG, BDA_ROWS) + 1);
}

// The first cell of the page the console writes to: segment high, offset low.
uint32_t con_video_pointer() {
  con_ensure_init();
  return static_cast<uint32_t>(con_state.video.segment) << 16 | con_state.video.offset;
}

// (Re)initialises the console from the BIOS: page, attribute under the cursor, whole-screen
// window, cursor where the BIOS has it.
void con_init() {
  con_state.initialised = 1;
  const uint16_t base = pc_peekb(BDA_SEG, BDA_VIDEO_MODE) == 7 ? VIDEO_SEG_MONO : VIDEO_SEG_COLOUR;
  const uint16_t page_offset = pc_peekw(BDA_SEG, BDA_PAGE_OFFSET);
  con_state.video.segment = static_cast<uint16_t>(base + (page_offset >> 4));
  con_state.video.offset = static_cast<uint16_t>(page_offset & 0x0F);

  Regs r;
  r.set_ah(0x08);
  r.set_bh(pc_peekb(BDA_SEG, BDA_ACTIVE_PAGE));
  pc_int(0x10, r);
  con_state.normal_attribute = r.ah();
  con_state.attribute = r.ah();

  con_state.win_left = 0;
  con_state.win_top = 0;
  const uint16_t columns = con_screen_columns();
  con_state.win_right = con_to_absolute(0, static_cast<int16_t>(columns));
  con_state.row_stride = static_cast<uint16_t>(2 * columns);
  con_state.win_bottom = con_to_absolute(0, static_cast<int16_t>(con_screen_rows()));
  con_state.page_bytes = pc_peekw(BDA_SEG, BDA_PAGE_SIZE);
  con_read_bios_cursor();
}

// Back to the program-start state: uninitialised, every field zero.
void con_module_reset() {
  con_state = ConsoleState{};
}
