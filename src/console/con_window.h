// Console window and text output: one text window on the active page, a cursor inside it, a
// current attribute, and character, string and formatted output stored straight into video
// memory. Positions at this interface are 1-based and window-relative; window corners are
// 1-based absolute screen positions.
#pragma once

#include <cstdint>

// The eleven-byte snapshot of the console that callers save and restore.
struct TextInfo {
  uint8_t left;              // window left column, 1-based absolute
  uint8_t top;               // window top row, 1-based absolute
  uint8_t right;             // window right column, 1-based absolute
  uint8_t bottom;            // window bottom row, 1-based absolute
  uint8_t attribute;         // current attribute
  uint8_t normal_attribute;  // attribute found under the cursor at initialisation
  uint8_t screen_mode;       // BIOS video mode (0040:0049)
  uint8_t screen_rows;       // con_screen_rows, low byte
  uint8_t screen_columns;    // con_screen_columns, low byte
  uint8_t cursor_x;          // cursor column, window-relative, 1-based
  uint8_t cursor_y;          // cursor row, window-relative, 1-based
};
static_assert(sizeof(TextInfo) == 11);

// Longest text that one formatted print produces; longer output is cut to this length.
inline constexpr int CON_PRINT_MAX = 399;

// Initialises the console unless it already is; every operation below starts with it.
void con_ensure_init();
void con_set_window(int16_t left, int16_t top, int16_t right, int16_t bottom);
void con_clear_window();
void con_goto(int16_t x, int16_t y);
int16_t con_cursor_x();
int16_t con_cursor_y();
void con_set_attribute(int16_t attr);
void con_set_foreground(int16_t colour);
void con_set_background(int16_t colour);
int16_t con_put_char(int16_t c);
void con_put_string(const char* s);
void con_put_text(const char* s, int16_t n);
int16_t con_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
int16_t con_print_centred(const char* format, ...) __attribute__((format(printf, 1, 2)));
int16_t con_print_centred_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void con_clear_row(int16_t row, int16_t attr);
void con_get_text_info(TextInfo* info);
uint16_t con_screen_columns();
uint16_t con_screen_rows();
// The first cell of the active page: segment in the high word, offset in the low word.
uint32_t con_video_pointer();
void con_init();

// Back to the program-start state (uninitialised), for tests.
void con_module_reset();
