// The two edit pages: form tables whose data pointers point straight into the printer record.
#pragma once

#include "console/kbd_input.h"

// Runs page 1 and, unless it ended with ESC, page 2; returns the key that ended the last page.
KeyCode app_edit_pages();
