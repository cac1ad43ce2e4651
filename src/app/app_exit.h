// How the program and its steps with the data file end: the exit codes, and the one type that
// says how finding, reading or saving the data file went.
#pragma once

// Saved, abandoned with ESC, or an option answered.
inline constexpr int APP_EXIT_DONE = 0;
// A usage error, standard input or output not a terminal, a terminal that could not be
// started, or an answer that could not be written.
inline constexpr int APP_EXIT_USAGE = 2;
// The data file could not be found, opened, read or written.
inline constexpr int APP_EXIT_DATA_FILE = 255;

// How a step with the data file ended: the search, the load or the save. Each failure has its
// own message and ends the program with APP_EXIT_DATA_FILE (app_main.h says them).
enum class AppDataResult {
  Done,
  NotFound,     // no file has the name
  OpenFailed,   // a file that cannot be opened, or a path to it too long to hold
  ReadFailed,   // a file shorter than one record
  WriteFailed,  // the record could not be written, or the way to the file changed
  Kept,         // not saved: the record is kept in another file (app_data_kept_path)
};
