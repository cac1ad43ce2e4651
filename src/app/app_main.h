// The program's main routine, the fixed screens around the editing, and the one place where a
// failed step with the data file is said and ends the program.
#pragma once

#include "app/app_data.h"

// Runs the whole program once and returns its exit code.
int app_main();

// Prints the message of a failed step at the cursor and ends the program with exit code 255;
// returns at once when the step went well.
void app_end_if_failed(AppDataResult result);

// Back to the program-start state, for tests.
void app_main_module_reset();
