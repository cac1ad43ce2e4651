// The program's main routine and the fixed screens around the editing.
#pragma once

#include <cstdint>

extern int16_t app_normal_attr;
extern int16_t app_highlight_attr;

int app_main();
void app_setup_screen();
// Shows the introduction and key-help pages; false when the user left at one of them instead
// (the host's request to leave, from a screen that could not be seen).
bool app_show_intro();

// Back to the program-start state, for tests.
void app_main_module_reset();
