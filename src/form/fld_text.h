// Text field editor: edits one text field in place, in insert or replace mode, over one or
// several rows of the console window, and returns the key that ended editing.
#pragma once

#include <cstdint>

#include "console/kbd_input.h"

// Widest field the editor takes (its saved copy holds this many characters and a NUL).
inline constexpr int16_t FLD_MAX_WIDTH = 299;

// True when key is one of F1 to F(fkey_count): the scan codes 59 to 58 + fkey_count, so a
// count above 10 takes in the scan codes after F10.
bool fld_is_fkey(KeyCode key, int16_t fkey_count);
KeyCode fld_edit_text(char* text, int16_t width, int16_t colour, int16_t exit_on_extended,
                      int16_t fkey_count);
int16_t fld_step_cursor(int16_t* edit_pos, int16_t step, int16_t width, int16_t line_width);
void fld_redraw_tail(const char* text, int16_t width, int16_t line_width);
// Insert mode and its indicator: the library's, the pages leave both as they start.
int16_t fld_insert_mode();
void fld_set_insert_mode(int16_t value);
void fld_draw_mode_indicator();
void fld_show_mode_indicator(int16_t on);
void fld_set_mode_indicator_position(int16_t column, int16_t row);
void fld_set_mode_indicator_colour(int16_t attribute);

// Back to the program-start state (insert mode, no indicator), for tests.
void fld_text_module_reset();
