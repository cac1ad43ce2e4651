// The two edit pages: form tables whose data pointers point straight into the printer record.
#pragma once

#include "console/kbd_input.h"

KeyCode app_edit_pages();
void app_build_page1();
void app_build_page2();
