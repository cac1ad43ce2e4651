// The program's main routine and the fixed screens around the editing.
#pragma once

#include <cstdint>

extern int16_t app_normal_attr;
extern int16_t app_highlight_attr;

int app_main();
void app_setup_screen();
void app_show_intro();

// Back to the program-start state, for tests.
void app_main_module_reset();
