// Form field table and driver.
//
// The table is a fixed array of FRM_MAX_FIELDS slots. It runs from slot 0 up to the first slot
// whose type is 0 or negative (the terminator), so one slot is always spent on the terminator
// and at most FRM_MAX_FIELDS - 1 entries fit between two resets. Slots behind the terminator
// may still hold entries of an earlier form; nothing reads them. Columns and rows are 1-based
// and relative to the console window that is current when an entry is drawn or edited.
//
// frm_run draws every entry, then loops: redraw the inputs (when switched on), search forward
// for the next input, edit it, and move by the key that ended the editor; a key that names no
// move edits the same field again. A field that no editor can take (a type above 8, a custom
// field without hooks, or a field that does not fit the window, whose editor returns 0 at
// once) is passed over in the direction of travel, so the loop always reaches an editable
// field or the end of the table. A custom hook is an editor like the others: whatever it
// answers, 0 included, is acted on as its result.

#include "form/frm_driver.h"

#include <array>
#include <cstddef>

#include "console/con_window.h"
#include "console/scr_video.h"
#include "form/fld_text.h"
#include "form/fld_typed.h"

namespace {

// The one form table and the driver's settings.
struct FrmState {
  FieldDef fields[FRM_MAX_FIELDS] = {};  // the table; zero at program start
  int16_t field_count = 0;               // entries added since the last reset
  int16_t redraw_inputs = 1;             // not 0 = redraw every input before each edit
  FieldEditHook edit_hook = nullptr;     // editor of FT_CUSTOM fields
  FieldDrawHook draw_hook = nullptr;     // drawing of FT_CUSTOM fields
};

FrmState frm_state{};

// True when slot index belongs to the table (its type is above 0).
bool frm_is_entry(int16_t index) {
  return frm_state.fields[index].type > 0;
}

// The backward move: one slot up, then up over labels; slot 0 is the floor.
int16_t frm_step_back(int16_t current) {
  if (current > 0) {
    --current;
    while (current > 0 && frm_state.fields[current].kind == FK_LABEL) --current;
  }
  return current;
}

// The nearest input slot above current, or -1 when there is none.
int16_t frm_input_above(int16_t current) {
  for (int16_t i = static_cast<int16_t>(current - 1); i >= 0; --i) {
    if (frm_state.fields[i].kind == FK_INPUT) return i;
  }
  return -1;
}

// An editor of one field type, the cursor on the field's first cell: stores the key that
// ended it in *key; false when it cannot take the field.
using FrmEdit = bool (*)(const FieldDef& field, int16_t attribute, KeyCode* key);
// The value of one field type, printed at the cursor.
using FrmDraw = void (*)(const FieldDef& field);

// The answer of an editor that returns 0 at once for a field that does not fit.
bool frm_taken(KeyCode answer, KeyCode* key) {
  *key = answer;
  return answer != 0;
}

// Edits a text field in place.
bool frm_edit_text(const FieldDef& field, int16_t attribute, KeyCode* key) {
  return frm_taken(fld_edit_text(static_cast<char*>(field.data), field.width, attribute, 1, 0),
                   key);
}

// Edits a 16-bit integer field.
bool frm_edit_int(const FieldDef& field, int16_t attribute, KeyCode* key) {
  return frm_taken(fld_edit_int(field.data, field.width, attribute, 1, 0), key);
}

// Edits a 32-bit integer field.
bool frm_edit_long(const FieldDef& field, int16_t attribute, KeyCode* key) {
  return frm_taken(fld_edit_long(field.data, field.width, attribute, 1, 0), key);
}

// Edits a 32-bit real field.
bool frm_edit_float(const FieldDef& field, int16_t attribute, KeyCode* key) {
  return frm_taken(fld_edit_float(field.data, field.width, attribute, 1, 0), key);
}

// Edits a 64-bit real field.
bool frm_edit_double(const FieldDef& field, int16_t attribute, KeyCode* key) {
  return frm_taken(fld_edit_double(field.data, field.width, attribute, 1, 0), key);
}

// Edits a male/female flag; a flag editor needs no width, so it always takes its field.
bool frm_edit_male_female(const FieldDef& field, int16_t attribute, KeyCode* key) {
  *key = fld_edit_male_female(field.data, attribute, 1, 0);
  return true;
}

// Edits a yes/no flag; it always takes its field.
bool frm_edit_yes_no(const FieldDef& field, int16_t attribute, KeyCode* key) {
  *key = fld_edit_yes_no(field.data, attribute, 1, 0);
  return true;
}

// A custom hook's answer is always taken, 0 included; without a hook the field is passed over.
bool frm_edit_custom(const FieldDef& field, int16_t attribute, KeyCode* key) {
  if (frm_state.edit_hook == nullptr) return false;
  *key = frm_state.edit_hook(field.data, field.width, attribute, 1, 0);
  return true;
}

// Prints a text. An input's buffer holds width characters and a NUL; one read from a file may
// lack the NUL, so an input shows at most its width. Labels (width 0) are printed whole.
void frm_draw_text(const FieldDef& field) {
  if (field.kind == FK_INPUT && field.width > 0)
    con_print("%.*s", field.width, static_cast<const char*>(field.data));
  else
    con_print("%s", static_cast<const char*>(field.data));
}

// Prints a 16-bit integer as its editor shows it.
void frm_draw_int(const FieldDef& field) {
  fld_print_number(field.data, field.width, FldNumber::Int);
}

// Prints a 32-bit integer as its editor shows it.
void frm_draw_long(const FieldDef& field) {
  fld_print_number(field.data, field.width, FldNumber::Long);
}

// Prints a 32-bit real as its editor shows it.
void frm_draw_float(const FieldDef& field) {
  fld_print_float(field.data, field.width);
}

// Prints a 64-bit real as its editor shows it.
void frm_draw_double(const FieldDef& field) {
  fld_print_double(field.data, field.width);
}

// Prints a male/female flag's word.
void frm_draw_male_female(const FieldDef& field) {
  fld_print_male_female(field.data);
}

// Prints a yes/no flag's word.
void frm_draw_yes_no(const FieldDef& field) {
  fld_print_yes_no(field.data);
}

// Hands a custom field to its drawing hook, when there is one.
void frm_draw_custom(const FieldDef& field) {
  if (frm_state.draw_hook != nullptr) {
    static_cast<void>(frm_state.draw_hook(field.data, field.width));
  }
}

// What each field type does, indexed by its FieldType.
struct FrmTypeRow {
  FrmEdit edit;
  FrmDraw draw;
};

constexpr int16_t FRM_TYPE_COUNT = FT_DOUBLE + 1;  // slot 0 stays empty: no type is 0

// The row of every field type, each set at its FieldType.
constexpr std::array<FrmTypeRow, FRM_TYPE_COUNT> frm_type_table() {
  std::array<FrmTypeRow, FRM_TYPE_COUNT> rows{};
  rows[FT_TEXT] = {frm_edit_text, frm_draw_text};
  rows[FT_INT] = {frm_edit_int, frm_draw_int};
  rows[FT_FLOAT] = {frm_edit_float, frm_draw_float};
  rows[FT_MALE_FEMALE] = {frm_edit_male_female, frm_draw_male_female};
  rows[FT_YES_NO] = {frm_edit_yes_no, frm_draw_yes_no};
  rows[FT_LONG] = {frm_edit_long, frm_draw_long};
  rows[FT_CUSTOM] = {frm_edit_custom, frm_draw_custom};
  rows[FT_DOUBLE] = {frm_edit_double, frm_draw_double};
  return rows;
}

constexpr std::array<FrmTypeRow, FRM_TYPE_COUNT> FRM_TYPES = frm_type_table();

// True when every field type has its editor and its drawing.
constexpr bool frm_types_complete() {
  for (std::size_t type = 1; type < FRM_TYPES.size(); ++type) {
    if (FRM_TYPES[type].edit == nullptr || FRM_TYPES[type].draw == nullptr) return false;
  }
  return true;
}
static_assert(frm_types_complete());

// The row of a field's type, or nullptr for a type no row names (0, negative or above 8).
const FrmTypeRow* frm_type_row(int16_t type) {
  return type > 0 && type < FRM_TYPE_COUNT ? &FRM_TYPES[static_cast<std::size_t>(type)] : nullptr;
}

// Calls the editor of field's type with the cursor on its first cell and stores the key that
// ended it in *key; false when no editor can take the field (a type above 8, a custom field
// without hooks, or a text or number that does not fit, whose editor answers 0 at once).
bool frm_edit_field(const FieldDef& field, int16_t attribute, KeyCode* key) {
  const FrmTypeRow* row = frm_type_row(field.type);
  return row != nullptr && row->edit(field, attribute, key);
}

// Where frm_run stands in the table.
struct FrmPosition {
  int16_t current = 0;    // the slot the next forward search starts from
  bool backward = false;  // the last move was Up: a field no editor takes is passed upwards
  bool done = false;      // the form has ended
};

// Passes over a field no editor takes: upwards to the nearest input above while moving up,
// else downwards. Each step leaves the field, so the loop always ends.
void frm_pass_over(FrmPosition& at) {
  const int16_t above = at.backward ? frm_input_above(at.current) : -1;
  if (above >= 0) {
    at.current = above;
  } else {
    at.backward = false;
    ++at.current;
  }
}

// Moves by the key that ended an editor; any key not named here edits the same field again.
void frm_move(FrmPosition& at, KeyCode key) {
  at.backward = false;
  switch (key) {
    case KEY_PGUP:
      at.current = 0;
      break;
    case KEY_PGDN:
    case KEY_ESC:
      at.done = true;
      break;
    case KEY_DOWN:
    case KEY_ENTER:
      ++at.current;
      break;
    case KEY_UP:
      at.current = frm_step_back(at.current);
      at.backward = true;
      break;
    default:
      break;
  }
}

// Draws every entry in table order, or only the entries above label kind.
void frm_draw_entries(bool inputs_only) {
  for (int16_t i = 0; frm_is_entry(i); ++i) {
    if (!inputs_only || frm_state.fields[i].kind > FK_LABEL) frm_draw_field(i);
  }
}

}  // namespace

// Empties the table: no entries counted and a terminator in slot 0.
void frm_reset() {
  frm_state.field_count = 0;
  frm_state.fields[0].type = -1;
}

// Registers one entry behind the last and moves the terminator behind it; an entry that would
// leave no slot for the terminator is dropped.
void frm_add_field(int16_t column, int16_t row, int16_t kind, void* data, int16_t type,
                   int16_t width) {
  if (frm_state.field_count >= FRM_MAX_FIELDS - 1) return;
  frm_state.fields[frm_state.field_count] = FieldDef{column, row, kind, type, width, data};
  ++frm_state.field_count;
  frm_state.fields[frm_state.field_count].type = 0;
}

// Switches the redraw of every input before each edit on (not 0) or off (0).
void frm_set_redraw(int16_t on) {
  frm_state.redraw_inputs = on;
}

// Sets the editor and the drawing of FT_CUSTOM fields.
void frm_set_custom_hooks(FieldEditHook edit_hook, FieldDrawHook draw_hook) {
  frm_state.edit_hook = edit_hook;
  frm_state.draw_hook = draw_hook;
}

// Draws entry index at its position: width blanks, then its value by type; numbers and labels
// are never cut, an input's text stops at its buffer's end.
void frm_draw_field(int16_t index) {
  const FieldDef& field = frm_state.fields[index];
  con_goto(field.column, field.row);
  con_print("%-*s", field.width, "");
  con_goto(field.column, field.row);
  const FrmTypeRow* row = frm_type_row(field.type);
  if (row != nullptr) row->draw(field);
}

// Draws the form, edits its inputs from slot start on and empties the table; returns the key
// that ended the form (PgDn, ESC, or Enter/Down past the last input), or 0 when no editor ran.
KeyCode frm_run(int16_t start) {
  const FieldDef* const fields = frm_state.fields;
  KeyCode result = 0;
  frm_draw_entries(false);

  FrmPosition at;
  at.current = start;
  while (frm_is_entry(at.current) && !at.done) {
    if (frm_state.redraw_inputs != 0) frm_draw_entries(true);
    while (frm_is_entry(at.current) && fields[at.current].kind != FK_INPUT) ++at.current;
    if (!frm_is_entry(at.current)) break;

    const FieldDef& field = fields[at.current];
    con_goto(field.column, field.row);
    KeyCode key = 0;
    if (frm_edit_field(field, scr_field_attribute(), &key)) {
      result = key;
      frm_move(at, key);
    } else {
      frm_pass_over(at);
    }
  }

  frm_reset();
  return result;
}

// Number of entries registered since the last reset.
int16_t frm_count() {
  return frm_state.field_count;
}

// Slot index of the table, whatever it holds.
const FieldDef& frm_slot(int index) {
  return frm_state.fields[index];
}

// Back to the program-start state: an all-zero table, redraw on, no hooks.
void frm_module_reset() {
  frm_state = FrmState{};
}
