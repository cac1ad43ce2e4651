// Text field editor.
//
// A field is `width` cells of the caller's buffer, shown from the console cursor to the right
// edge of the window and continued in the following rows at the same first column: cell p lies
// in row p / line_width + 1 and column p % line_width + 1 of the field. While a field is being
// edited the console window is narrowed to the field's area (from its first cell to the old
// window's right and bottom edges), so those rows and columns are window-relative positions.
//
// During an edit the buffer always holds exactly `width` cells and a NUL at index `width`:
// the characters entered so far (text_length of them) followed by blanks. On exit the trailing
// blanks are cut by a NUL behind the last non-blank character; the blanks behind it stay.
//
// The insert/replace mode and the mode indicator are program-wide settings shared by every
// field; they live in the one module record below.

#include "form/fld_text.h"

#include <cstring>

#include "console/con_window.h"
#include "console/scr_video.h"

namespace {

// The mode shared by every text field, and where and how its indicator is drawn.
struct FldTextState {
  int16_t insert_mode = 1;           // not 0 = insert, 0 = replace
  int16_t indicator_suppressed = 0;  // not 0 = the indicator is never drawn
  int16_t indicator_column = 0;      // 1-based screen column; 0 or less = no position
  int16_t indicator_row = 0;         // 1-based screen row; 0 or less = no position
  int16_t indicator_attribute = -1;  // negative = the attribute in force when drawn
};

FldTextState fld_text_state{};

int16_t fld_text_span(const char* text, int limit);
bool fld_is_fkey(KeyCode key, int16_t fkey_count);
void fld_delete_at(char* text, int16_t edit_pos, int16_t* text_length, int16_t width,
                   int16_t line_width);

// Number of characters of text before its NUL, at most limit.
int16_t fld_text_span(const char* text, int limit) {
  int n = 0;
  while (n < limit && text[n] != '\0') ++n;
  return static_cast<int16_t>(n);
}

// True when key is one of F1 to F(fkey_count), counted on the scan-code range from 59.
bool fld_is_fkey(KeyCode key, int16_t fkey_count) {
  const int scan = -static_cast<int>(key);
  return scan >= 59 && scan <= 58 + fkey_count;
}

// Removes the character under the cursor, pulling the rest of the text one cell left.
void fld_delete_at(char* text, int16_t edit_pos, int16_t* text_length, int16_t width,
                   int16_t line_width) {
  if (edit_pos >= *text_length) return;
  std::memmove(text + edit_pos, text + edit_pos + 1,
               static_cast<std::size_t>(*text_length - 1 - edit_pos));
  --*text_length;
  text[*text_length] = ' ';
  fld_redraw_tail(text, width, line_width);
}

}  // namespace

// Edits text in place in a field of width cells starting at the cursor; returns the ending
// key, or 0 when the field does not fit in the window below the cursor.
KeyCode fld_edit_text(char* text, int16_t width, int16_t colour, int16_t exit_on_extended,
                      int16_t fkey_count) {
  // A width outside 1 to FLD_MAX_WIDTH has no cells to edit or would not fit the saved copy.
  if (width < 1 || width > FLD_MAX_WIDTH) return 0;

  char saved_text[FLD_MAX_WIDTH + 1];
  const int16_t saved_length = fld_text_span(text, width);
  std::memcpy(saved_text, text, static_cast<std::size_t>(saved_length));
  saved_text[saved_length] = '\0';

  TextInfo info;
  con_get_text_info(&info);
  const int16_t x = con_cursor_x();
  const int16_t y = con_cursor_y();
  const int16_t was_visible = scr_cursor_visible();

  int16_t text_length = fld_text_span(text, width);
  const int16_t line_width = static_cast<int16_t>((info.right - info.left + 1) - (x - 1));
  // A cursor outside the window leaves no cell for the field.
  if (line_width < 1) return 0;
  const int rows_needed = (width + line_width - 1) / line_width;
  const int rows_available = (info.bottom - info.top + 1) - (y - 1);
  if (rows_available < rows_needed) return 0;

  std::memset(text + text_length, ' ', static_cast<std::size_t>(width - text_length));
  text[width] = '\0';

  con_set_window(static_cast<int16_t>(info.left + x - 1), static_cast<int16_t>(info.top + y - 1),
                 info.right, info.bottom);
  con_set_attribute(colour);
  scr_cursor_off();
  fld_redraw_tail(text, width, line_width);
  int16_t edit_pos = 0;
  fld_draw_mode_indicator();

  KeyCode result = 0;
  bool done = false;
  while (!done) {
    scr_cursor_on();
    const KeyCode key = kbd_get_key();
    scr_cursor_off();

    switch (key) {
      case KEY_ENTER:
      case KEY_ESC:
        result = key;
        done = true;
        break;
      case KEY_BS:
        if (fld_step_cursor(&edit_pos, -1, width, line_width)) {
          fld_delete_at(text, edit_pos, &text_length, width, line_width);
        }
        break;
      case KEY_DEL:
        fld_delete_at(text, edit_pos, &text_length, width, line_width);
        break;
      case KEY_CTRL_Y:
        std::memset(text, ' ', static_cast<std::size_t>(text_length));
        text_length = 0;
        fld_step_cursor(&edit_pos, static_cast<int16_t>(-edit_pos), width, line_width);
        fld_redraw_tail(text, width, line_width);
        break;
      case KEY_INS:
        fld_text_state.insert_mode = fld_text_state.insert_mode != 0 ? 0 : 1;
        fld_draw_mode_indicator();
        break;
      case KEY_HOME:
        fld_step_cursor(&edit_pos, static_cast<int16_t>(-edit_pos), width, line_width);
        break;
      case KEY_END:
        // A text that fills the field has no cell behind it: End then goes to the last cell.
        if (!fld_step_cursor(&edit_pos, static_cast<int16_t>(text_length - edit_pos), width,
                             line_width)) {
          fld_step_cursor(&edit_pos, static_cast<int16_t>(width - 1 - edit_pos), width, line_width);
        }
        break;
      case KEY_LEFT:
        if (!fld_step_cursor(&edit_pos, -1, width, line_width) && exit_on_extended != 0) {
          result = KEY_UP;
          done = true;
        }
        break;
      case KEY_RIGHT:
        if (!fld_step_cursor(&edit_pos, 1, width, line_width) && exit_on_extended != 0) {
          result = KEY_DOWN;
          done = true;
        }
        break;
      case KEY_UP:
        if (!fld_step_cursor(&edit_pos, static_cast<int16_t>(-line_width), width, line_width) &&
            exit_on_extended != 0) {
          result = KEY_UP;
          done = true;
        }
        break;
      case KEY_DOWN:
        if (!fld_step_cursor(&edit_pos, line_width, width, line_width) && exit_on_extended != 0) {
          result = KEY_DOWN;
          done = true;
        }
        break;
      case 0:
        // A zero key word (Ctrl-Break) is no character: storing it would cut the field.
        break;
      default:
        if (key < 0) {
          if (exit_on_extended != 0 || fld_is_fkey(key, fkey_count)) {
            result = key;
            done = true;
          }
          break;
        }
        if (fld_text_state.insert_mode != 0) {
          std::memmove(text + edit_pos + 1, text + edit_pos,
                       static_cast<std::size_t>(width - 1 - edit_pos));
          if (text_length < width) ++text_length;
        }
        text[edit_pos] = static_cast<char>(key);
        if (edit_pos >= text_length) text_length = static_cast<int16_t>(edit_pos + 1);
        fld_redraw_tail(text, width, line_width);
        if (!fld_step_cursor(&edit_pos, 1, width, line_width)) {
          result = KEY_ENTER;
          done = true;
        }
        break;
    }
  }

  if (result == KEY_ESC) {
    std::memcpy(text, saved_text, static_cast<std::size_t>(saved_length) + 1);
  }
  const int16_t final_length = fld_text_span(text, width);
  std::memset(text + final_length, ' ', static_cast<std::size_t>(width - final_length));
  text[width] = '\0';

  con_goto(1, 1);
  con_set_attribute(info.attribute);
  fld_redraw_tail(text, width, line_width);

  int16_t end = width;
  while (end > 0 && text[end - 1] == ' ') --end;
  text[end] = '\0';

  con_set_window(info.left, info.top, info.right, info.bottom);
  con_goto(x, y);
  if (was_visible != 0) scr_cursor_on();
  return result;
}

// Moves the position and the cursor by step cells; returns 1 when the target lies inside the
// field, else 0 with nothing changed.
int16_t fld_step_cursor(int16_t* edit_pos, int16_t step, int16_t width, int16_t line_width) {
  const int target = *edit_pos + step;
  if (target >= width || target < 0 || line_width < 1) return 0;
  *edit_pos = static_cast<int16_t>(target);
  const int row = target / line_width + 1;
  const int column = target - (row - 1) * line_width + 1;
  con_goto(static_cast<int16_t>(column), static_cast<int16_t>(row));
  return 1;
}

// Draws the field from the cursor's cell to its end and puts the cursor back; a last
// character in the window's bottom-right cell is stored there directly, so that the window
// does not scroll.
void fld_redraw_tail(const char* text, int16_t width, int16_t line_width) {
  const int16_t x = con_cursor_x();
  const int16_t y = con_cursor_y();
  const int p = (y - 1) * line_width + x - 1;
  if (p < 0 || p >= width) return;
  const int16_t n = fld_text_span(text + p, width - p);

  TextInfo info;
  con_get_text_info(&info);
  const int window_width = info.right - info.left + 1;
  const int window_height = info.bottom - info.top + 1;
  const int last_cell = (y - 1) * window_width + (x - 1) + n - 1;
  if (n > 0 && last_cell == window_width * window_height - 1) {
    con_print("%.*s", n - 1, text + p);
    scr_bind_video();
    scr_put_cell(info.right, info.bottom, static_cast<uint8_t>(text[p + n - 1]), info.attribute);
  } else {
    con_print("%.*s", n, text + p);
  }
  con_goto(x, y);
}

// The program-wide mode: not 0 = insert, 0 = replace.
int16_t fld_insert_mode() {
  return fld_text_state.insert_mode;
}

// Sets the program-wide insert (not 0) or replace (0) mode.
void fld_set_insert_mode(int16_t value) {
  fld_text_state.insert_mode = value;
}

// Draws "Innsett" or "Erstatt" at the indicator's screen position, leaving window, cursor,
// attribute and cursor visibility as they were.
void fld_draw_mode_indicator() {
  const FldTextState& s = fld_text_state;
  if (s.indicator_suppressed != 0 || s.indicator_column <= 0 || s.indicator_row <= 0) return;

  TextInfo info;
  con_get_text_info(&info);
  const int16_t x = con_cursor_x();
  const int16_t y = con_cursor_y();
  const int16_t was_visible = scr_cursor_visible();

  if (s.indicator_attribute >= 0) con_set_attribute(s.indicator_attribute);
  scr_cursor_off();
  con_set_window(1, 1, scr_columns(), 25);
  con_goto(s.indicator_column, s.indicator_row);
  con_print("%s", s.insert_mode != 0 ? "Innsett" : "Erstatt");

  con_set_window(info.left, info.top, info.right, info.bottom);
  con_goto(x, y);
  con_set_attribute(info.attribute);
  if (was_visible != 0) scr_cursor_on();
}

// Switches the indicator off (on = 0) or allows it again (on not 0).
void fld_show_mode_indicator(int16_t on) {
  fld_text_state.indicator_suppressed = on == 0 ? 1 : 0;
}

// Places the indicator at a 1-based screen column and row; 0 or less means nowhere.
void fld_set_mode_indicator_position(int16_t column, int16_t row) {
  fld_text_state.indicator_column = column;
  fld_text_state.indicator_row = row;
}

// Sets the indicator's attribute; negative means the attribute in force when it is drawn.
void fld_set_mode_indicator_colour(int16_t attribute) {
  fld_text_state.indicator_attribute = attribute;
}

// Back to the program-start state (insert mode, no indicator), for tests.
void fld_text_module_reset() {
  fld_text_state = FldTextState{};
}
