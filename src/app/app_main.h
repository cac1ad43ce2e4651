// The program's main routine, the fixed screens around the editing, and the one place where a
// failed step with the data file is said and ends the program.
#pragma once

#include "app/app_data.h"
#include "app/app_exit.h"

// Runs the whole program once and returns its exit code.
int app_main();

// What the program says after a step with the data file and how it ends: the message at the
// cursor as the screen shows it (code page 865, with its line ends; nullptr when the step went
// well), whether the line with the kept file's path follows it, and the exit code.
struct AppDataSaying {
  const char* text;
  bool kept_line;
  int exit_code;
};
AppDataSaying app_data_saying(AppDataResult result);

// Prints the message of a failed step at the cursor and ends the program with its exit code
// (255); returns at once when the step went well.
void app_end_if_failed(AppDataResult result);

// The line below the message of a save that kept the record in another file: these two
// around that file's path (app_data_kept_path).
inline constexpr const char* APP_KEPT_LEAD = "Endringene er lagret i filen ";
inline constexpr const char* APP_KEPT_END = ".\r\n\n";

// Back to the program-start state, for tests.
void app_main_module_reset();
