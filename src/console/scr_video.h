// Video services beside the console: text modes with the EGA/VGA many-line variant, display
// pages, colour setters that respect monochrome modes, highlight mode, cursor on/off,
// rectangle scroll and clear, and direct cell writes with frames. Positions are 1-based
// absolute screen positions.
#pragma once

#include <cstdint>

// Mode argument bit: 43 rows on an EGA, 50 on a VGA.
inline constexpr int16_t SCR_MANY_LINES = 0x100;

void scr_set_mode(int16_t mode);
int16_t scr_video_mode();
int16_t scr_active_page();
void scr_set_active_page(int16_t page);
int16_t scr_columns();
int16_t scr_rows();
int16_t scr_is_ega_43_lines();
int16_t scr_attribute();
int16_t scr_foreground();
int16_t scr_background();
void scr_set_foreground(int16_t colour);
void scr_set_background(int16_t colour);
void scr_set_blink(int16_t on);
int16_t scr_highlight_mode();
void scr_set_highlight(int16_t on);
int16_t scr_highlight_attribute();
int16_t scr_field_attribute();
void scr_cursor_on();
void scr_cursor_off();
int16_t scr_cursor_visible();
void scr_scroll_up(int16_t left, int16_t top, int16_t right, int16_t bottom);
void scr_scroll_down(int16_t left, int16_t top, int16_t right, int16_t bottom);
void scr_clear_rect(int16_t left, int16_t top, int16_t right, int16_t bottom);
// A CGA's snow: waits for the vertical retrace before each direct cell write while on.
void scr_set_snow_check(int16_t on);
// Points the direct writer at the active page; returns page_start, segment in the high word.
uint32_t scr_bind_video();
void scr_put_cell(int16_t x, int16_t y, int16_t character, int16_t attribute);
// A single-line box of direct cells: the library's, no page of the editor draws one.
void scr_draw_frame(int16_t left, int16_t top, int16_t right, int16_t bottom);

// Back to the program-start state, for tests.
void scr_module_reset();
