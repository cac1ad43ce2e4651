// Form field table and driver: a static table of labels and typed input fields, drawn and
// then edited one field after another, moving by the key that ended each field's editor.
#pragma once

#include <cstdint>

#include "console/kbd_input.h"

enum FieldKind : int16_t {
  FK_LABEL = 1,  // drawn, never edited
  FK_INPUT = 2,  // drawn and edited
};

enum FieldType : int16_t {
  FT_TEXT = 1,
  FT_INT = 2,
  FT_FLOAT = 3,
  FT_MALE_FEMALE = 4,
  FT_YES_NO = 5,
  FT_LONG = 6,
  FT_CUSTOM = 7,
  FT_DOUBLE = 8,
};

// One entry of the form table.
struct FieldDef {
  int16_t column;  // 1-based, relative to the console window when the form runs
  int16_t row;     // 1-based, relative to the same window
  int16_t kind;    // a FieldKind
  int16_t type;    // a FieldType; 0 or negative marks the end of the table
  int16_t width;   // characters
  void* data;      // label text, or the value shown and edited; not owned
};

inline constexpr int FRM_MAX_FIELDS = 100;

using FieldEditHook = KeyCode (*)(void* data, int16_t width, int16_t colour,
                                  int16_t exit_on_extended, int16_t fkey_count);
using FieldDrawHook = int16_t (*)(void* data, int16_t width);

void frm_reset();
// The library's own argument order: data comes before type and width, unlike in FieldDef.
void frm_add_field(int16_t column, int16_t row, int16_t kind, void* data, int16_t type,
                   int16_t width);
void frm_set_redraw(int16_t on);
// FT_CUSTOM fields for the library's users: no page of the editor has one.
void frm_set_custom_hooks(FieldEditHook edit_hook, FieldDrawHook draw_hook);
void frm_draw_field(int16_t index);
KeyCode frm_run(int16_t start);

// Number of entries registered since the last reset, and one slot of the table (tests).
int16_t frm_count();
const FieldDef& frm_slot(int index);
// Back to the program-start state (empty table, redraw on, no hooks), for tests.
void frm_module_reset();
