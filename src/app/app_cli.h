// The command line: options in the usual GNU forms, at most one FILE, and the answers that
// end the program before anything is drawn (usage summary, version, the located file, errors).
#pragma once

#include "app/app_apply.h"

// What the command line decided: the editor is to run, or the program ends with exit_code.
struct AppCliResult {
  bool edit;
  int exit_code;
};

// Reads the command line. Asks for the editor (with FILE, when one is given, made the data file
// in place of the search); otherwise prints its answer and gives the exit code to end with: 0
// after --help, --version or a --locate that finds a file; 2 after a usage error or a failed
// write to standard output, or a fault in --apply's text or a --set; 255 when --locate finds
// no file, --show cannot read one, or --apply or --set cannot load or save it (app_apply.h).
// Text goes out and comes in through io, in the caller's character set.
AppCliResult app_cli(int argc, char** argv, const AppTextIo& io);
