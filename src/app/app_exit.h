// The program's exit codes.
#pragma once

// Saved, abandoned with ESC, or an option answered.
inline constexpr int APP_EXIT_DONE = 0;
// A usage error, standard input or output not a terminal, a terminal that could not be
// started, or an answer that could not be written.
inline constexpr int APP_EXIT_USAGE = 2;
// The data file could not be found, opened, read or written.
inline constexpr int APP_EXIT_DATA_FILE = 255;
