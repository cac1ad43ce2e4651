// dirirude: the printer set-up editor on the terminal. The program runs on the emulated PC; the
// terminal host shows its screen and feeds it keys.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/app_cli.h"
#include "app/app_exit.h"
#include "app/app_main.h"
#include "pc/pc.h"
#include "term/term_charset.h"
#include "term/term_host.h"

namespace {

// True when the user asked for no colours (NO_COLOR set to anything but the empty text).
bool no_colour_wanted() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && value[0] != '\0';
}

// The locale's character set, read once.
const TermCharset& locale_charset() {
  static const TermCharset charset = term_charset_for_locale();
  return charset;
}

// Writes one line of code page 865 text to stream in the locale's character set: each byte
// as its glyph there, so no byte of the file reaches the output as a control.
bool line_in_locale(std::FILE* stream, const char* line, std::size_t length) {
  const TermCharset& charset = locale_charset();
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (std::fwrite(charset.glyph[byte], 1, charset.glyph_length[byte], stream) !=
        charset.glyph_length[byte])
      return false;
  }
  return std::fputc('\n', stream) != EOF;
}

bool out_line_in_locale(const char* line, std::size_t length) {
  return line_in_locale(stdout, line, length);
}

bool err_line_in_locale(const char* line, std::size_t length) {
  return line_in_locale(stderr, line, length);
}

// Reads text in the character set as code page 865 bytes, the outcome as the program's own.
AppTextRead read_in(const TermCharset& charset, const char* text, std::size_t length, char* out) {
  const TermTextRead read = term_charset_read(charset, text, length, out);
  AppTextRead result;
  result.length = read.length;
  result.what = read.what;
  result.what_is_byte = read.what_is_byte;
  switch (read.error) {
    case TermTextError::None:
      break;
    case TermTextError::Malformed:
      result.error = AppTextError::Malformed;
      break;
    case TermTextError::Control:
      result.error = AppTextError::Control;
      break;
    case TermTextError::NotInCodePage:
      result.error = AppTextError::NotInCodePage;
      break;
  }
  return result;
}

AppTextRead read_in_locale(const char* text, std::size_t length, char* out) {
  return read_in(locale_charset(), text, length, out);
}

AppTextRead read_in_utf8(const char* text, std::size_t length, char* out) {
  static const TermCharset utf8 = term_charset_for("UTF-8");
  return read_in(utf8, text, length, out);
}

// Which code page 865 bytes the locale's character set shows as themselves, so that --show
// quotes the others and --apply reads them back; worked out once, when first asked for.
const bool* exact_in_locale() {
  static bool exact[256];
  static bool known = false;
  for (int b = 0; b < 256 && !known; ++b)
    exact[b] = term_charset_exact(locale_charset(), static_cast<uint8_t>(b));
  known = true;
  return exact;
}

// The command line's text in the locale's character set.
AppTextIo text_in_locale() {
  return AppTextIo{out_line_in_locale, err_line_in_locale, read_in_locale, read_in_utf8,
                   exact_in_locale};
}

// Memory the program needs beyond what it has at start: the terminfo entry, the host's
// buffers and screen copies, the save's records, with a wide margin.
constexpr std::size_t MEMORY_NEEDED = std::size_t{4} << 20;
// Descriptors the program needs open at once besides the standard three: the terminal's own
// description and the terminfo entry at start; the directories on the way, the file, the new
// file and its directory during the save.
constexpr int DESCRIPTORS_NEEDED = 8;

// True when the memory the program needs can still be mapped under the limits it runs with.
bool memory_available() {
  void* room = mmap(nullptr, MEMORY_NEEDED, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  munmap(room, MEMORY_NEEDED);
  return true;
}

// True when DESCRIPTORS_NEEDED more descriptors can be open at once.
bool descriptors_available() {
  int fds[DESCRIPTORS_NEEDED];
  int n = 0;
  while (n < DESCRIPTORS_NEEDED && (fds[n] = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)) >= 0) ++n;
  for (int i = 0; i < n; ++i) close(fds[i]);
  return n == DESCRIPTORS_NEEDED;
}

}  // namespace

// Checks the terminal, picks the display adapter, installs the host and runs the program.
int main(int argc, char** argv) {
  const AppCliResult cli = app_cli(argc, argv, text_in_locale());
  if (!cli.edit) return cli.exit_code;
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    std::fputs("dirirude: standard input and standard output must be a terminal\n", stderr);
    return APP_EXIT_USAGE;
  }
  // Checked before anything is loaded, so that no library runs out of either half-way.
  if (!descriptors_available()) {
    std::fputs("dirirude: too few file descriptors (see ulimit -n)\n", stderr);
    return APP_EXIT_USAGE;
  }
  if (!memory_available()) {
    std::fputs("dirirude: not enough memory to start (see ulimit -v)\n", stderr);
    return APP_EXIT_USAGE;
  }
  // The C library's locale stays "C" in every category: the user's locale gives only the
  // terminal's character set, which the host reads for itself. So numbers are read and shown
  // with a decimal point, and the data file's name is matched without regard to case in
  // ASCII alone, whatever the locale says (in a Turkish one, "i" is not the small "I").
  static TermHost host;
  const char* error = nullptr;
  if (!host.open(!no_colour_wanted(), &error)) {
    std::fprintf(stderr, "dirirude: %s\n", error);
    return APP_EXIT_USAGE;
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
