// The command line: options in the usual GNU forms, at most one FILE, and the answers that
// end the program before anything is drawn (usage summary, version, the located file, errors).
#pragma once

// Reads the command line. Returns -1 when the editor is to run (with FILE, when one is given,
// made the data file in place of the search); otherwise prints its answer and returns the exit
// code to end with: 0 after --help, --version or a --locate that finds a file; 2 after a usage
// error or a failed write to standard output; 255 when --locate finds no file.
int app_cli(int argc, char** argv);
