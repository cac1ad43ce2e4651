// The command line, read before the terminal is touched.
//
// The arguments are taken in the GNU way: options may stand anywhere, "--" ends them, a lone
// "-" is a FILE, and --help or --version answers at once wherever it stands. Every answer goes
// to standard output (help, version, the located path) or standard error (usage errors, no file
// found) and ends the program; --show prints the record as text without a terminal.
#include "app/app_cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/app_apply.h"
#include "app/app_data.h"
#include "app/app_exit.h"
#include "app/app_record.h"

#ifndef DIRIRUDE_VERSION
#error "the build defines DIRIRUDE_VERSION, the project's version"
#endif
#ifndef DIRIRUDE_DATADIR
#error "the build defines DIRIRUDE_DATADIR, where the example data file is installed"
#endif

namespace {

constexpr const char* APP_CLI_USAGE =
    "Usage: dirirude [FILE]\n"
    "       dirirude --show [FILE]\n"
    "       dirirude --apply TEXT [FILE]\n"
    "       dirirude --set LABEL=VALUE [--set LABEL=VALUE]... [FILE]\n"
    "       dirirude --help | --version | --locate\n";

constexpr const char* APP_CLI_HELP_BODY =
    "Full-screen editor for KVIL.DTA, the printer set-up file of KVIL.COM.\n"
    "\n"
    "With FILE, edits FILE. Without it, edits the first KVIL.DTA found: in the\n"
    "current directory, then in each directory of PATH in turn (an empty entry is\n"
    "the current directory). In each directory the exact name KVIL.DTA wins, else\n"
    "a name that differs only in case, such as kvil.dta. The file is written back\n"
    "where it was read, and only when page 2 is accepted.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this summary and exit\n"
    "      --version  show the version and exit\n"
    "      --locate   print the path of the file the search would open, and exit\n"
    "      --show     print every field of FILE (or of the file the search finds) as\n"
    "                 text, one \"label value\" a line, and exit; nothing is changed\n"
    "      --apply TEXT\n"
    "                 set the fields TEXT names (in --show's form; - reads standard\n"
    "                 input) in FILE (or the file the search finds) and save, as the\n"
    "                 editor saves; the others stay as they are\n"
    "      --set LABEL=VALUE\n"
    "                 set one field by its --show label without ':' (fonts' as\n"
    "                 \"3 TPL\"), and save; may be given more than once\n"
    "      --         end the options: a FILE after it may begin with '-'\n"
    "\n"
    "Keys:\n"
    "  PgDn                   accept the page and go on; after page 2, save\n"
    "  ESC                    abandon the whole run without saving\n"
    "  Up, Down, Enter        previous or next field\n"
    "  PgUp                   first field of the page\n"
    "  Left, Right, Home, End move within a text field\n"
    "  Del, Backspace         delete under or before the cursor\n"
    "  Ins                    switch between inserting and replacing\n"
    "  Ctrl-Y                 blank the whole text field\n"
    "  J, N                   answer a yes/no question (Ja, Nei)\n"
    "\n"
    "Environment:\n"
    "  LC_ALL, LC_CTYPE, LANG\n"
    "            the locale: its character set is the one texts are shown in\n"
    "  NO_COLOR  when set and not empty: the monochrome display instead of colours\n"
    "  PATH      where KVIL.DTA is looked for after the current directory\n"
    "  TERM      the terminal type; it needs at least 80 columns by 24 rows\n"
    "\n"
    "Exit status:\n"
    "  0      saved, abandoned with ESC, or an option answered\n"
    "  2      a usage error, standard input or output not a terminal, the terminal\n"
    "         could not be started, or this output could not be written; a fault\n"
    "         in --apply's TEXT or a --set (nothing is written)\n"
    "  255    the data file could not be found, opened, read or written\n"
    "         (--locate: no file found; --show: none found or it cannot be read)\n"
    "  128+n  ended by signal n (one during the save takes effect after it)\n"
    "\n"
    "An example to start from (see dirirude(1), EXAMPLES):\n"
    "  " DIRIRUDE_DATADIR "/KVIL.DTA\n";

// What the command line asks for.
enum class CliAction { Edit, Help, Version, Locate, Show };

// The most --set settings one command line takes: room for each field the record shows given
// twice, so that a field given again is told as such rather than as too many settings.
constexpr int APP_CLI_SETTINGS = static_cast<int>(2 * APP_SHOWN_FIELD_COUNT);

// The command line as read: the action, the FILE operands, and the first unknown option.
struct CliRequest {
  CliAction action = CliAction::Edit;
  const char* file = nullptr;  // the first FILE
  int file_count = 0;
  const char* unknown = nullptr;
  bool show = false;              // --show was given (with --locate too: a usage error)
  int changes = 0;                // how many of --apply and --set (one kind at most) were given
  const char* apply = nullptr;    // --apply's TEXT
  const char* missing = nullptr;  // an option given without its argument
  bool mixed = false;             // --apply given twice, or with --set
  const char* settings[APP_CLI_SETTINGS] = {};
  int setting_count = 0;
};

// Reads an option that takes an argument: "--name ARG" or "--name=ARG"; the argument, or
// nullptr when arg is not that option. Moves i past a separate argument.
const char* app_cli_argument(const char* name, int argc, char** argv, int& i, CliRequest& request) {
  const std::size_t n = std::strlen(name);
  const char* arg = argv[i];
  if (std::strncmp(arg, name, n) != 0) return nullptr;
  if (arg[n] == '=') return arg + n + 1;
  if (arg[n] != '\0') return nullptr;
  if (i + 1 < argc) return argv[++i];
  request.missing = name;
  return nullptr;
}

// Notes --apply's TEXT or one --set; false when arg is neither.
bool app_cli_change(int argc, char** argv, int& i, CliRequest& request) {
  if (const char* text = app_cli_argument("--apply", argc, argv, i, request)) {
    request.mixed = request.mixed || request.changes > 0;
    request.apply = text;
    ++request.changes;
    return true;
  }
  if (const char* setting = app_cli_argument("--set", argc, argv, i, request)) {
    request.mixed = request.mixed || request.apply != nullptr;
    if (request.setting_count < APP_CLI_SETTINGS) request.settings[request.setting_count] = setting;
    ++request.setting_count;
    ++request.changes;
    return true;
  }
  return request.missing != nullptr;
}

// True when arg is an option rather than a FILE: it starts with '-' and is more than "-".
bool app_cli_is_option(const char* arg) {
  return arg[0] == '-' && arg[1] != '\0';
}

// Reads the arguments; stops at --help, --version or an unknown option, which decide alone.
CliRequest app_cli_parse(int argc, char** argv) {
  CliRequest request;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options_end || !app_cli_is_option(arg)) {
      if (request.file_count++ == 0) request.file = arg;
    } else if (std::strcmp(arg, "--") == 0) {
      options_end = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      request.action = CliAction::Help;
      return request;
    } else if (std::strcmp(arg, "--version") == 0) {
      request.action = CliAction::Version;
      return request;
    } else if (std::strcmp(arg, "--locate") == 0) {
      request.action = CliAction::Locate;
    } else if (std::strcmp(arg, "--show") == 0) {
      request.show = true;
    } else if (app_cli_change(argc, argv, i, request)) {
      if (request.missing != nullptr) return request;
    } else {
      request.unknown = arg;
      return request;
    }
  }
  return request;
}

// Writes text to standard output and flushes it; 0, or 2 with a message when it fails.
int app_cli_write(const char* text) {
  errno = 0;
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return APP_EXIT_DONE;
  const int error = errno;
  std::fprintf(stderr, "dirirude: write error: %s\n",
               error != 0 ? std::strerror(error) : "standard output");
  return APP_EXIT_USAGE;
}

// Prints a usage error (what is wrong, the usage lines, where to read more); returns 2.
int app_cli_usage_error(const char* what, const char* arg) {
  if (arg != nullptr) {
    std::fprintf(stderr, "dirirude: %s '%s'\n", what, arg);
  } else {
    std::fprintf(stderr, "dirirude: %s\n", what);
  }
  std::fprintf(stderr, "%sTry 'dirirude --help' for more information.\n", APP_CLI_USAGE);
  return APP_EXIT_USAGE;
}

// Prints the path the search finds (0), or says on standard error that there is none (255).
int app_cli_locate() {
  char path[APP_DATA_PATH_SIZE];
  if (app_find_data_file(path) != AppDataResult::Done) {
    std::fputs("dirirude: no KVIL.DTA in the current directory or along PATH\n", stderr);
    return APP_EXIT_DATA_FILE;
  }
  char line[APP_DATA_PATH_SIZE + 1];
  std::snprintf(line, sizeof line, "%s\n", path);
  return app_cli_write(line);
}

// Prints the record's fields through the caller's output and flushes standard output.
int app_cli_show(const char* file, const AppTextIo& io) {
  const int status = app_show(file, io.out, io.exact != nullptr ? io.exact() : nullptr);
  if (status != 0) return status;
  errno = 0;
  return app_cli_write("");
}

// Prints the usage lines and the summary on standard output.
int app_cli_help() {
  const int status = app_cli_write(APP_CLI_USAGE);
  return status != APP_EXIT_DONE ? status : app_cli_write(APP_CLI_HELP_BODY);
}

// The answer to --apply or --set; its exit code.
int app_cli_change_file(const CliRequest& request, const AppTextIo& io) {
  if (request.mixed) return app_cli_usage_error("give either one --apply or --set", nullptr);
  if (request.show || request.action == CliAction::Locate)
    return app_cli_usage_error("--apply and --set exclude --show and --locate", nullptr);
  if (request.setting_count > APP_CLI_SETTINGS)
    return app_cli_usage_error("more --set than the record has fields", nullptr);
  const char* file = request.file_count == 1 ? request.file : nullptr;
  if (request.apply != nullptr) return app_apply_text(request.apply, file, io);
  return app_apply_settings(request.settings, request.setting_count, file, io);
}

// The answer to a request that is not a run of the editor; its exit code.
int app_cli_answer(const CliRequest& request, const AppTextIo& io) {
  if (request.unknown != nullptr) return app_cli_usage_error("unknown option", request.unknown);
  if (request.action == CliAction::Help) return app_cli_help();
  if (request.action == CliAction::Version) return app_cli_write("dirirude " DIRIRUDE_VERSION "\n");
  if (request.missing != nullptr)
    return app_cli_usage_error("an argument is missing after", request.missing);
  if (request.file_count > 1) return app_cli_usage_error("more than one FILE given", nullptr);
  if (request.changes > 0) return app_cli_change_file(request, io);
  if (request.action == CliAction::Locate) {
    if (request.show) return app_cli_usage_error("--locate and --show exclude each other", nullptr);
    if (request.file_count > 0) return app_cli_usage_error("--locate takes no FILE", nullptr);
    return app_cli_locate();
  }
  return app_cli_show(request.file_count == 1 ? request.file : nullptr, io);
}

}  // namespace

// Reads the command line: the editor with its FILE, or an answer and its exit code.
AppCliResult app_cli(int argc, char** argv, const AppTextIo& io) {
  const CliRequest request = app_cli_parse(argc, argv);
  const bool edit = request.unknown == nullptr && request.action == CliAction::Edit &&
                    request.file_count <= 1 && !request.show && request.changes == 0 &&
                    request.missing == nullptr;
  if (!edit) return AppCliResult{false, app_cli_answer(request, io)};
  if (request.file_count == 1) app_use_data_file(request.file);
  return AppCliResult{true, APP_EXIT_DONE};
}
