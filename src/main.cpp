// dirirude: the printer set-up editor on the terminal. The program runs on the emulated PC; the
// terminal host shows its screen and feeds it keys.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "app/app_cli.h"
#include "app/app_main.h"
#include "pc/pc.h"
#include "term/term_host.h"

namespace {

// True when the user asked for no colours (NO_COLOR set to anything but the empty text).
bool no_colour_wanted() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && value[0] != '\0';
}

}  // namespace

// Checks the terminal, picks the display adapter, installs the host and runs the program.
int main(int argc, char** argv) {
  const int cli = app_cli(argc, argv);
  if (cli >= 0) return cli;
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    std::fputs("dirirude: standard input and standard output must be a terminal\n", stderr);
    return 2;
  }
  std::setlocale(LC_ALL, "");
  // Numbers are read and shown with a decimal point whatever the user's locale says.
  std::setlocale(LC_NUMERIC, "C");
  static TermHost host;
  const char* error = nullptr;
  if (!host.open(!no_colour_wanted(), &error)) {
    std::fprintf(stderr, "dirirude: %s\n", error);
    return 2;
  }
  const bool mono = !host.has_colours();
  host.set_mono(mono);
  if (mono) {
    pc_reset(Adapter::MDA, 7);
  } else {
    pc_reset(Adapter::VGA, 3);
  }
  pc_set_host(&host);
  pc_terminate(app_main());
}
