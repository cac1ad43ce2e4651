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
// One edit runs in three steps: open the field (note the text and the console, narrow the
// window, draw), the key loop, and close it (put back what ESC abandons, redraw in the entry
// attribute, cut the blanks, restore the console). The key loop serves each key with one
// small action over the edit's working values (FldEdit); FLD_BINDINGS binds the keys that
// have a name to their actions, and every other key is typed (1 to 255) or extended.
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

// The console as a drawing found it: window, attribute, cursor and its visibility.
struct FldConsole {
  TextInfo info;        // window corners and attribute
  int16_t x, y;         // the cursor, relative to that window
  int16_t was_visible;  // whether the cursor was shown
};

// What an edit restores when it ends: the text and the console as they were at entry.
struct FldEntry {
  char saved_text[FLD_MAX_WIDTH + 1];  // the text at entry, NUL-terminated
  int16_t saved_length;                // its length
  FldConsole console;                  // its cursor stands on the field's first cell
};

// The working values of one edit, shared by the key actions below.
struct FldEdit {
  char* text;                // the caller's buffer: width cells and a NUL while editing
  int16_t width;             // cells of the field
  int16_t line_width;        // cells per row of the field
  int16_t edit_pos;          // the cell under the cursor
  int16_t text_length;       // characters up to the last one entered
  int16_t exit_on_extended;  // not 0: unused extended keys and blocked moves end editing
  int16_t fkey_count;        // F1 to F(fkey_count) end editing
  KeyCode result;            // the key that ends editing, once done
  bool done;                 // set by the action that ends editing
  uint8_t paste;             // the paste the key being served came with (0: typed)
  uint8_t paste_full;        // the paste that filled the field's last cell (0: none)
  uint8_t paste_belled;      // the paste whose dropped characters rang the bell (0: none)
};

// What one key does to an edit.
using FldAction = void (*)(FldEdit& e, KeyCode key);

// Number of characters of text before its NUL, at most limit.
int16_t fld_text_span(const char* text, int limit) {
  int n = 0;
  while (n < limit && text[n] != '\0') ++n;
  return static_cast<int16_t>(n);
}

// Notes the window, the attribute, the cursor and whether it is shown.
FldConsole fld_save_console() {
  FldConsole c;
  con_get_text_info(&c.info);
  c.x = con_cursor_x();
  c.y = con_cursor_y();
  c.was_visible = scr_cursor_visible();
  return c;
}

// Puts the window and the cursor back where they were, and shows the cursor if it was shown.
void fld_restore_console(const FldConsole& c) {
  con_set_window(c.info.left, c.info.top, c.info.right, c.info.bottom);
  con_goto(c.x, c.y);
  if (c.was_visible != 0) scr_cursor_on();
}

// Ends editing with result.
void fld_finish(FldEdit& e, KeyCode result) {
  e.result = result;
  e.done = true;
}

// Moves the cursor by step cells; false when the target lies outside the field.
bool fld_step(FldEdit& e, int step) {
  return fld_step_cursor(&e.edit_pos, static_cast<int16_t>(step), e.width, e.line_width) != 0;
}

// Moves the cursor by step cells; when it cannot go there and extended keys end editing,
// ends with leave_key.
void fld_step_or_leave(FldEdit& e, int step, KeyCode leave_key) {
  if (!fld_step(e, step) && e.exit_on_extended != 0) fld_finish(e, leave_key);
}

// Removes the character under the cursor, pulling the rest of the text one cell left.
void fld_delete_at_cursor(FldEdit& e) {
  if (e.edit_pos >= e.text_length) return;
  std::memmove(e.text + e.edit_pos, e.text + e.edit_pos + 1,
               static_cast<std::size_t>(e.text_length - 1 - e.edit_pos));
  --e.text_length;
  e.text[e.text_length] = ' ';
  fld_redraw_tail(e.text, e.width, e.line_width);
}

// Enter and ESC: end editing with the key itself.
void fld_act_leave(FldEdit& e, KeyCode key) {
  fld_finish(e, key);
}

// Backspace: one cell left, then delete there; nothing on the first cell.
void fld_act_backspace(FldEdit& e, KeyCode /*key*/) {
  if (fld_step(e, -1)) fld_delete_at_cursor(e);
}

// Del: delete the character under the cursor.
void fld_act_delete(FldEdit& e, KeyCode /*key*/) {
  fld_delete_at_cursor(e);
}

// Ctrl-Y: blank the whole text and go to the first cell.
void fld_act_clear(FldEdit& e, KeyCode /*key*/) {
  std::memset(e.text, ' ', static_cast<std::size_t>(e.text_length));
  e.text_length = 0;
  fld_step(e, -e.edit_pos);
  fld_redraw_tail(e.text, e.width, e.line_width);
}

// Ins: switch between insert and replace and show the new mode.
void fld_act_switch_mode(FldEdit& /*e*/, KeyCode /*key*/) {
  fld_text_state.insert_mode = fld_text_state.insert_mode != 0 ? 0 : 1;
  fld_draw_mode_indicator();
}

// Home: to the first cell.
void fld_act_home(FldEdit& e, KeyCode /*key*/) {
  fld_step(e, -e.edit_pos);
}

// End: to the cell behind the last character; a text that fills the field has none, and End
// then goes to the last cell.
void fld_act_end(FldEdit& e, KeyCode /*key*/) {
  if (!fld_step(e, e.text_length - e.edit_pos)) fld_step(e, e.width - 1 - e.edit_pos);
}

// Left: one cell back, else leave upwards.
void fld_act_left(FldEdit& e, KeyCode /*key*/) {
  fld_step_or_leave(e, -1, KEY_UP);
}

// Right: one cell on, else leave downwards.
void fld_act_right(FldEdit& e, KeyCode /*key*/) {
  fld_step_or_leave(e, 1, KEY_DOWN);
}

// Up: one row of the field up, else leave upwards.
void fld_act_up(FldEdit& e, KeyCode /*key*/) {
  fld_step_or_leave(e, -e.line_width, KEY_UP);
}

// Down: one row of the field down, else leave downwards.
void fld_act_down(FldEdit& e, KeyCode /*key*/) {
  fld_step_or_leave(e, e.line_width, KEY_DOWN);
}

// Key code 0 (a zero key word, Ctrl-Break) is no character: storing it would cut the field.
void fld_act_ignore(FldEdit& /*e*/, KeyCode /*key*/) {}

// Any other extended key: ends editing when extended keys do or it is a function key of the
// range, else it is ignored.
void fld_act_extended(FldEdit& e, KeyCode key) {
  if (e.exit_on_extended != 0 || fld_is_fkey(key, e.fkey_count)) fld_finish(e, key);
}

// True when a pasted character finds no room: the paste already filled the last cell, or in
// insert mode the text fills the field, so that pushing it right would lose its last character.
// The first character so dropped of each paste rings the bell.
bool fld_paste_has_no_room(FldEdit& e) {
  const bool full =
      e.paste_full == e.paste || (fld_text_state.insert_mode != 0 && e.text_length >= e.width);
  if (full && e.paste_belled != e.paste) {
    e.paste_belled = e.paste;
    con_print("%s", "\a");
  }
  return full;
}

// Any other code from 1 to 255: store it at the cursor (pushing the rest right in insert
// mode) and step on; a character typed into the last cell ends editing with Enter. A pasted
// one stays in the field: what does not fit is dropped, and the last cell ends nothing.
void fld_act_type(FldEdit& e, KeyCode key) {
  if (e.paste != 0 && fld_paste_has_no_room(e)) return;
  if (fld_text_state.insert_mode != 0) {
    std::memmove(e.text + e.edit_pos + 1, e.text + e.edit_pos,
                 static_cast<std::size_t>(e.width - 1 - e.edit_pos));
    if (e.text_length < e.width) ++e.text_length;
  }
  e.text[e.edit_pos] = static_cast<char>(key);
  if (e.edit_pos >= e.text_length) e.text_length = static_cast<int16_t>(e.edit_pos + 1);
  fld_redraw_tail(e.text, e.width, e.line_width);
  if (fld_step(e, 1)) return;
  if (e.paste != 0) {
    e.paste_full = e.paste;
  } else {
    fld_finish(e, KEY_ENTER);
  }
}

// One key and its action.
struct FldBinding {
  KeyCode key;
  FldAction action;
};

// The keys the editor acts on by name; every other key is typed (1 to 255) or extended.
// clang-format off
constexpr FldBinding FLD_BINDINGS[] = {
    {KEY_ENTER,  fld_act_leave},
    {KEY_ESC,    fld_act_leave},
    {KEY_BS,     fld_act_backspace},
    {KEY_DEL,    fld_act_delete},
    {KEY_CTRL_Y, fld_act_clear},
    {KEY_INS,    fld_act_switch_mode},
    {KEY_HOME,   fld_act_home},
    {KEY_END,    fld_act_end},
    {KEY_LEFT,   fld_act_left},
    {KEY_RIGHT,  fld_act_right},
    {KEY_UP,     fld_act_up},
    {KEY_DOWN,   fld_act_down},
    {0,          fld_act_ignore},
};
// clang-format on

// The action bound to key.
FldAction fld_action_for(KeyCode key) {
  for (const FldBinding& b : FLD_BINDINGS) {
    if (b.key == key) return b.action;
  }
  return key < 0 ? fld_act_extended : fld_act_type;
}

// Notes the text and the console at entry, and the field's cells per row; false when the
// field's rows do not fit between the cursor and the bottom of the window.
bool fld_begin(FldEntry& entry, FldEdit& e) {
  entry.saved_length = fld_text_span(e.text, e.width);
  std::memcpy(entry.saved_text, e.text, static_cast<std::size_t>(entry.saved_length));
  entry.saved_text[entry.saved_length] = '\0';
  entry.console = fld_save_console();

  const FldConsole& c = entry.console;
  const TextInfo& info = c.info;
  e.text_length = entry.saved_length;
  e.line_width = static_cast<int16_t>((info.right - info.left + 1) - (c.x - 1));
  // A cursor outside the window leaves no cell for the field.
  if (e.line_width < 1) return false;
  const int rows_needed = (e.width + e.line_width - 1) / e.line_width;
  const int rows_available = (info.bottom - info.top + 1) - (c.y - 1);
  return rows_available >= rows_needed;
}

// Pads the text with blanks to the field's width, narrows the window to the field and draws
// it in colour, the cursor hidden on the first cell.
void fld_open_field(const FldEntry& entry, FldEdit& e, int16_t colour) {
  std::memset(e.text + e.text_length, ' ', static_cast<std::size_t>(e.width - e.text_length));
  e.text[e.width] = '\0';
  const FldConsole& c = entry.console;
  con_set_window(static_cast<int16_t>(c.info.left + c.x - 1),
                 static_cast<int16_t>(c.info.top + c.y - 1), c.info.right, c.info.bottom);
  con_set_attribute(colour);
  scr_cursor_off();
  fld_redraw_tail(e.text, e.width, e.line_width);
  e.edit_pos = 0;
  fld_draw_mode_indicator();
}

// Puts the text back after ESC, draws the field in the entry attribute, cuts the trailing
// blanks and restores the window, the cursor and its visibility.
void fld_close_field(const FldEntry& entry, FldEdit& e) {
  if (e.result == KEY_ESC) {
    std::memcpy(e.text, entry.saved_text, static_cast<std::size_t>(entry.saved_length) + 1);
  }
  const int16_t final_length = fld_text_span(e.text, e.width);
  std::memset(e.text + final_length, ' ', static_cast<std::size_t>(e.width - final_length));
  e.text[e.width] = '\0';

  con_goto(1, 1);
  con_set_attribute(entry.console.info.attribute);
  fld_redraw_tail(e.text, e.width, e.line_width);

  int16_t end = e.width;
  while (end > 0 && e.text[end - 1] == ' ') --end;
  e.text[end] = '\0';

  fld_restore_console(entry.console);
}

}  // namespace

// True when key is one of F1 to F(fkey_count), counted on the scan-code range from 59.
bool fld_is_fkey(KeyCode key, int16_t fkey_count) {
  const int scan = -static_cast<int>(key);
  return scan >= 59 && scan <= 58 + fkey_count;
}

// Edits text in place in a field of width cells starting at the cursor; returns the ending
// key, or 0 when the field does not fit in the window below the cursor.
KeyCode fld_edit_text(char* text, int16_t width, int16_t colour, int16_t exit_on_extended,
                      int16_t fkey_count) {
  // A width outside 1 to FLD_MAX_WIDTH has no cells to edit or would not fit the saved copy.
  if (width < 1 || width > FLD_MAX_WIDTH) return 0;
  FldEntry entry;
  FldEdit e{text, width, 0, 0, 0, exit_on_extended, fkey_count, 0, false, 0, 0, 0};
  if (!fld_begin(entry, e)) return 0;

  fld_open_field(entry, e, colour);
  while (!e.done) {
    scr_cursor_on();
    const KeyCode key = kbd_get_key();
    scr_cursor_off();
    e.paste = kbd_key_paste();
    if (e.paste != e.paste_full) e.paste_full = 0;  // any other key makes room count again
    fld_action_for(key)(e, key);
  }
  fld_close_field(entry, e);
  return e.result;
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
    con_put_text(text + p, static_cast<int16_t>(n - 1));
    scr_bind_video();
    scr_put_cell(info.right, info.bottom, static_cast<uint8_t>(text[p + n - 1]), info.attribute);
  } else {
    con_put_text(text + p, n);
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

  const FldConsole saved = fld_save_console();
  if (s.indicator_attribute >= 0) con_set_attribute(s.indicator_attribute);
  scr_cursor_off();
  con_set_window(1, 1, scr_columns(), 25);
  con_goto(s.indicator_column, s.indicator_row);
  con_print("%s", s.insert_mode != 0 ? "Innsett" : "Erstatt");

  con_set_attribute(saved.info.attribute);
  fld_restore_console(saved);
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
