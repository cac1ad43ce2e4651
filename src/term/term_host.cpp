// The terminal host: session, presenting, input, the wait and its signals, the ways out. See
// term_host.h for the model.
#include "term/term_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "pc/pc_cp865.h"
#include "pc/pc_keys.h"
#include "term/term_caps.h"
#include "term/term_charset.h"
#include "term/term_keys.h"
#include "term/term_output.h"

namespace {

// ---- state ---------------------------------------------------------------------------------

// The longest wait of the idle call while a background procedure runs: one timer tick.
constexpr long long TICK_MS = 55;
// How long the last write on the way out after a signal or hang-up may wait for a terminal
// that does not read: long enough for a live terminal to take a whole screen, short enough
// that the signal still takes effect at once as a user feels it.
constexpr long long FINAL_WRITE_MS = 500;
// The largest emulated screen the host keeps a copy of.
constexpr int MAX_CELLS = 132 * 60;
constexpr int MAX_ROWS = 60;
// Room reserved for the bytes of a present and of the way out.
constexpr std::size_t FINISH_RESERVE = 64 * 1024;

// Signals whose default is a core dump because the processor raised them: raised by a fault
// they mean the program is broken, so only the modes are put back before the default action.
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// Everything the session needs, in one record. Signal handlers read it only while the host's
// own code is not running (or, for the crash path, only the fixed texts).
struct HostState {
  bool open = false;         // the session is on: raw mode, handlers installed
  bool started = false;      // the writer's start bytes went out (again after a stop)
  bool drawn = false;        // anything was sent to the terminal
  bool finishing = false;    // the normal end is writing the final screen
  bool left_notice = false;  // the user left from the size notice
  bool colour = false;       // colours are in use
  bool mono = false;         // monochrome rules
  int in_fd = STDIN_FILENO;  // keys are read here
  int out_fd = -1;           // our own non-blocking description of the terminal
  int out_flags = -1;        // >= 0: out_fd shares the caller's description; its old flags
  termios saved{};           // the terminal's own modes
  termios raw{};             // the session's modes
  bool have_saved = false;
  sigset_t normal_mask{};  // the mask while the program runs (and inside ppoll)
  sigset_t host_mask{};    // the signals blocked during the host's own work
  int columns = 80;        // the terminal's size
  int rows = 24;
  bool input_dead = false;         // standard input cannot be read: end at the next wait
  bool drop_input = false;         // keys typed from now on are dropped at the end
  bool bell = false;               // the program rang the bell since the last present
  bool notice = false;             // the size notice is showing
  int notice_lines = 0;            // rows the notice uses
  bool frame_valid = false;        // last_frame shows what the terminal shows
  TermFrame last_frame;            // the last frame presented (cells in last_cells)
  int below_row = 0;               // terminal row below the last text of last_frame
  uint16_t last_cells[MAX_CELLS];  // read only while frame_valid
  std::vector<uint16_t> cells;     // the frame being presented
  std::string out;                 // bytes of the present being built
  std::string finish;              // bytes of the way out (reserved at open)
  std::deque<TermKeyEvent> queue;  // keys waiting for room in the ring, with their paste marks
  std::vector<TermKeyEvent> events;
  // Fixed texts for the signal handlers, which may neither allocate nor call terminfo.
  char crash_text[256] = {};  // what a crash writes: rendition, cursor, modes, last row
  int crash_length = 0;
  char modes_back[128] = {};               // plain rendition, keypad and paste normal, cursor
  char clear_text[64] = {};                // the terminal's clear
  char row_move[MAX_ROWS + 1][24] = {};    // to column 0 of each terminal row
  char handler_out[MAX_CELLS * 4 + 4096];  // the handlers' way out is built here
};
HostState host;

// Set by the handlers, read by the host between its steps.
volatile std::sig_atomic_t in_host = 0;         // the host's own code runs (signals blocked)
volatile std::sig_atomic_t pending_signal = 0;  // a terminating signal seen inside ppoll
volatile std::sig_atomic_t pending_stop = 0;    // SIGTSTP seen inside ppoll
volatile std::sig_atomic_t pending_resume = 0;  // continued after a stop: raw mode, redraw
volatile std::sig_atomic_t pending_resize = 0;  // SIGWINCH

// Milliseconds on the monotonic clock.
long long now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// True for a signal whose default action ends the process (with or without a core dump).
bool ends_by_default(int signo) {
  switch (signo) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
      return false;
    default:
      return true;
  }
}

// ---- the terminal's modes and size ---------------------------------------------------------

// The raw mode of the session, from the terminal's own modes.
termios raw_modes(const termios& saved) {
  termios raw = saved;
  // BRKINT: a break is input, not SIGINT. ICRNL, INLCR, IGNCR: CR and LF arrive as sent.
  // INPCK, ISTRIP: all eight bits of each byte (UTF-8, Latin-1), no parity check.
  // IXON, IXOFF: Ctrl-S and Ctrl-Q are keys on a PC, not flow control.
  raw.c_iflag &=
      ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
  // OPOST: the writer's bytes go out as they are (a line feed only moves down).
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // CS8: eight-bit characters, no parity.
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // ECHO: the program draws what it wants shown. ICANON: bytes come as typed, not by lines.
  // ISIG: Ctrl-C, Ctrl-Z and Ctrl-\ are keys on a PC. IEXTEN: Ctrl-V and Ctrl-O are keys too.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  // A read after poll reported input returns what is there, at least one byte.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Puts the session's raw mode on; TCSANOW, since draining first would wait on a stalled
// terminal. Async-signal-safe.
void enter_raw() {
  if (host.have_saved) tcsetattr(host.in_fd, TCSANOW, &host.raw);
}

// Puts the terminal's own modes back, and the description's flags where we changed them.
// Async-signal-safe.
void leave_raw() {
  if (host.have_saved) tcsetattr(host.in_fd, TCSANOW, &host.saved);
  if (host.out_flags >= 0) fcntl(host.out_fd, F_SETFL, host.out_flags);
}

// Reads the terminal's size into columns and rows; true when it changed.
bool read_size() {
  winsize size{};
  int columns = 0;
  int rows = 0;
  if (ioctl(host.out_fd, TIOCGWINSZ, &size) == 0 || ioctl(host.in_fd, TIOCGWINSZ, &size) == 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  // A terminal that does not know its size: the entry's, else the usual 80x24.
  if (columns <= 0)
    columns = term_caps_number(TermCap::Cols) > 0 ? term_caps_number(TermCap::Cols) : 80;
  if (rows <= 0)
    rows = term_caps_number(TermCap::Lines) > 0 ? term_caps_number(TermCap::Lines) : 24;
  const bool changed = columns != host.columns || rows != host.rows;
  host.columns = columns;
  host.rows = rows;
  return changed;
}

// Opens a description of the terminal of our own for writing, so that making it non-blocking
// leaves the shell's description as it is; failing that, uses standard output itself and
// remembers its flags to put them back.
bool open_output() {
  const char* name = ttyname(STDOUT_FILENO);
  if (name != nullptr) {
    host.out_fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  if (host.out_fd < 0) {
    host.out_fd = STDOUT_FILENO;
    host.out_flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (host.out_flags < 0) return false;
    fcntl(STDOUT_FILENO, F_SETFL, host.out_flags | O_NONBLOCK);
  }
  return true;
}

// ---- writing ------------------------------------------------------------------------------

// Writes bytes to the terminal without blocking with signals held: while the terminal takes
// nothing, waits in ppoll with mask until the deadline. Returns false when the terminal is
// gone or the deadline passed. Async-signal-safe.
bool write_all(const char* bytes, std::size_t length, long long deadline_ms, const sigset_t* mask) {
  while (length > 0) {
    const ssize_t n = write(host.out_fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;  // EIO: the terminal is gone
    timespec timeout{};
    const long long left = deadline_ms - now_ms();
    if (left <= 0) return false;
    timeout.tv_sec = static_cast<time_t>(left / 1000);
    timeout.tv_nsec = static_cast<long>(left % 1000) * 1000000L;
    pollfd fd{host.out_fd, POLLOUT, 0};
    const int ready = ppoll(&fd, 1, &timeout, mask);
    if (ready > 0 && (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
  }
  return true;
}

// The way out's last write: nothing can interrupt it, and it gives up at the deadline
// (by default FINAL_WRITE_MS from now). Async-signal-safe.
void write_final(const char* bytes, std::size_t length, long long deadline_ms = -1) {
  sigset_t all;
  sigfillset(&all);
  write_all(bytes, length, deadline_ms >= 0 ? deadline_ms : now_ms() + FINAL_WRITE_MS, &all);
}

// Writes the bytes of a present; a terminating signal while the terminal does not read ends
// the program from here, with the rest of these bytes and the way out as its last write.
void write_out(std::string& bytes);

// ---- the size notice -------------------------------------------------------------------------

// Appends the notice's texts to the terminal as its charset draws them, in the terminal's own
// rendition, and records how many rows it used.
void draw_notice(const TermCharset& charset);

}  // namespace

// ---- the notice's text (public for tests) ----------------------------------------------------

TermNeeded term_host_needed(int screen_columns, int screen_rows) {
  TermNeeded needed;
  needed.columns = screen_columns;
  needed.rows = screen_rows > 24 ? screen_rows - 1 : screen_rows;
  return needed;
}

// Word-wraps one sentence to the width into lines (a word longer than the width is cut);
// returns the number of lines added, at most room.
int wrap_sentence(const char* sentence, int width, char (*lines)[96], int room) {
  int count = 0;
  const char* p = sentence;
  while (*p != '\0' && count < room) {
    int length = static_cast<int>(std::strlen(p));
    if (length > width) {
      // Break at the last blank that fits; cut the word when none does.
      int cut = width;
      while (cut > 0 && p[cut] != ' ') --cut;
      length = cut > 0 ? cut : width;
    }
    std::memcpy(lines[count], p, static_cast<std::size_t>(length));
    lines[count][length] = '\0';
    ++count;
    p += length;
    while (*p == ' ') ++p;
  }
  return count;
}

// The notice's three sentences word-wrapped to the width. When the terminal has too few rows
// for them all, the one naming the key that leaves comes first.
int term_host_notice(int columns, int rows, TermNeeded needed, char lines[][96], int max_lines) {
  char text[3][96];
  std::snprintf(text[0], sizeof text[0], "%s %dx%d.", "Vinduet er for lite:"_cp, columns, rows);
  std::snprintf(text[1], sizeof text[1], "%s %dx%d.", "DIRIRUDE trenger minst"_cp, needed.columns,
                needed.rows);
  std::snprintf(text[2], sizeof text[2], "%s", "Esc avslutter uten å lagre."_cp);
  const int width = columns < 1 ? 1 : columns > 95 ? 95 : columns;
  const int limit = rows < max_lines ? rows : max_lines;
  char all[24][96];
  int total = 0;
  for (const char* sentence : text)
    total += wrap_sentence(sentence, width, all + total, 24 - total);
  const int order[2][3] = {{0, 1, 2}, {2, 0, 1}};
  const int* chosen = total > limit ? order[1] : order[0];
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    count += wrap_sentence(text[chosen[i]], width, lines + count, limit - count);
  }
  return count;
}

namespace {

TermCharset host_charset;  // the terminal's character set, for the notice and the handlers

void draw_notice(const TermCharset& charset) {
  const PcScreen screen = pc_screen();
  char lines[8][96];
  const int count = term_host_notice(host.columns, host.rows,
                                     term_host_needed(screen.columns, screen.rows), lines, 8);
  std::string& out = host.out;
  if (const char* sgr0 = term_caps_string(TermCap::Sgr0)) out += sgr0;
  if (const char* clear = term_caps_string(TermCap::Clear)) out += clear;
  if (const char* civis = term_caps_string(TermCap::Civis)) out += civis;
  for (int i = 0; i < count; ++i) {
    if (const char* cup = term_caps_format(TermCap::Cup, i, 0)) out += cup;
    for (const char* p = lines[i]; *p != '\0'; ++p) {
      const auto byte = static_cast<uint8_t>(*p);
      out.append(charset.glyph[byte], charset.glyph_length[byte]);
    }
  }
  host.notice_lines = count;
}

// ---- presenting ------------------------------------------------------------------------------

// True when the terminal is large enough for the screen.
bool screen_fits(const PcScreen& screen) {
  const TermNeeded needed = term_host_needed(screen.columns, screen.rows);
  return host.columns >= needed.columns && host.rows >= needed.rows;
}

// The frame of the emulated screen as it is now, for the terminal as it is now.
TermFrame make_frame(const PcScreen& screen) {
  const int columns = screen.columns > 0 ? screen.columns : 1;
  int rows = screen.rows;
  if (columns * rows > MAX_CELLS) rows = MAX_CELLS / columns;
  host.cells.resize(static_cast<std::size_t>(columns * rows));
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < screen.columns; ++col) {
      host.cells[static_cast<std::size_t>(row * screen.columns + col)] =
          pc_screen_cell(screen, col, row);
    }
  }
  TermFrame frame;
  frame.cells = host.cells.data();
  frame.columns = screen.columns;
  frame.rows = rows;
  frame.terminal_columns = host.columns;
  frame.terminal_rows = host.rows;
  frame.shown_rows = host.rows < rows ? host.rows : rows;
  frame.first_row = term_output_view_first_row(frame.cells, frame.columns, frame.rows,
                                               screen.cursor_row, frame.shown_rows);
  frame.cursor_col = screen.cursor_col;
  frame.cursor_row = screen.cursor_row;
  frame.cursor_visible = screen.cursor_visible;
  return frame;
}

// Keeps a copy of the frame just presented: what the terminal shows, for the way out.
void keep_frame(const TermFrame& frame) {
  const std::size_t count = static_cast<std::size_t>(frame.columns * frame.rows);
  std::memcpy(host.last_cells, frame.cells, count * sizeof(uint16_t));
  host.last_frame = frame;
  host.last_frame.cells = host.last_cells;
  host.last_frame.bell = false;
  int below = term_output_rows_used(host.last_frame);
  const int cursor = frame.cursor_row - frame.first_row + 1;
  // The prompt goes below the last text, and below the cursor where the program left it
  // lower (after a message that ended with a line break).
  if (frame.cursor_visible && cursor - 1 > below) below = cursor - 1;
  host.below_row = below;
  host.frame_valid = true;
}

// Sends what changed since the last present, or the size notice (final: the screen anyway, cut
// to the terminal, as the last thing the program shows).
void present(bool final = false) {
  host.out.clear();
  if (!host.started) {
    term_output_start(host.out);
    host.started = true;
    host.drawn = true;
  }
  const PcScreen screen = pc_screen();
  if (!screen_fits(screen) && !final) {
    if (!host.notice) {
      draw_notice(host_charset);
      host.notice = true;
      host.frame_valid = false;
    }
    if (host.bell) {
      if (const char* bel = term_caps_string(TermCap::Bel)) host.out += bel;
      host.bell = false;
    }
    write_out(host.out);
    return;
  }
  if (host.notice) {
    host.notice = false;
    term_output_invalidate();
  }
  TermFrame frame = make_frame(screen);
  frame.bell = host.bell;
  host.bell = false;
  term_output_present(frame, host.out);
  keep_frame(frame);
  write_out(host.out);
}

// ---- ways out --------------------------------------------------------------------------------

// The bytes that leave the final screen: the last frame in the terminal's own colours with the
// cursor below its text, or below the notice; at the terminal's size as last read. Does not
// allocate (the buffer is reserved).
void build_finish(std::string& out) {
  if (!host.drawn) return;  // nothing drawn yet: the terminal's contents stay as they are
  if (host.frame_valid) {
    TermFrame frame = host.last_frame;
    frame.terminal_columns = host.columns;
    frame.terminal_rows = host.rows;
    term_output_finish(frame, host.below_row, out);
    return;
  }
  if (const char* sgr0 = term_caps_string(TermCap::Sgr0)) out += sgr0;
  if (const char* bd = term_caps_string(TermCap::Bd)) out += bd;
  if (const char* rmkx = term_caps_string(TermCap::Rmkx)) out += rmkx;
  if (const char* cnorm = term_caps_string(TermCap::Cnorm)) out += cnorm;
  const int row = host.notice_lines < host.rows ? host.notice_lines : host.rows - 1;
  if (const char* cup = term_caps_format(TermCap::Cup, row, 0)) out += cup;
  if (host.notice_lines >= host.rows) out += "\r\n";
}

// Appends a NUL-terminated text to a fixed buffer; async-signal-safe.
void add_text(char* buffer, std::size_t size, std::size_t& length, const char* text) {
  for (; *text != '\0' && length < size; ++text) buffer[length++] = *text;
}

// The final screen as a handler builds it, from the fixed texts only: the modes back first (a
// write cut short still leaves them right), then a clear and the last frame's text row by row,
// the cursor below the text; with the size notice showing, the notice stays as it is.
// Async-signal-safe; returns the length in handler_out.
std::size_t build_handler_finish() {
  if (!host.drawn) return 0;  // nothing drawn yet: the terminal's contents stay as they are
  char* out = host.handler_out;
  const std::size_t size = sizeof host.handler_out;
  std::size_t length = 0;
  add_text(out, size, length, host.modes_back);
  const TermFrame& frame = host.last_frame;
  int below = host.notice_lines;
  if (host.frame_valid) {
    add_text(out, size, length, host.clear_text);
    const int columns = frame.columns < host.columns ? frame.columns : host.columns;
    for (int row = 0; row < frame.shown_rows && row < host.rows && row < MAX_ROWS; ++row) {
      const uint16_t* cells = host.last_cells + (frame.first_row + row) * frame.columns;
      int end = columns;
      while (end > 0 && (static_cast<uint8_t>(cells[end - 1]) == ' ' ||
                         static_cast<uint8_t>(cells[end - 1]) == 0)) {
        --end;
      }
      if (end == 0) continue;
      add_text(out, size, length, host.row_move[row]);
      for (int col = 0; col < end && length + 8 < size; ++col) {
        const auto byte = static_cast<uint8_t>(cells[col]);
        // A cell the monochrome rules leave blank stays blank.
        const bool hidden = host.mono && ((cells[col] >> 8) & 0x77) == 0;
        const uint8_t shown = hidden ? static_cast<uint8_t>(' ') : byte;
        for (int k = 0; k < host_charset.glyph_length[shown]; ++k) {
          out[length++] = host_charset.glyph[shown][k];
        }
      }
    }
    below = host.below_row;
  }
  const int last = host.rows - 1 < MAX_ROWS ? host.rows - 1 : MAX_ROWS;
  add_text(out, size, length, host.row_move[below < last ? below : last]);
  if (below > last) add_text(out, size, length, "\n");
  return length;
}

// Ends the session and the program after a signal or a hang-up: unsent bytes of the present
// and the final screen in one bounded write, the modes back, exit 128 + signo. From a handler
// (in_handler) only fixed texts are used.
[[noreturn]] void end_program_on(int signo, bool in_handler, const char* unsent,
                                 std::size_t unsent_length) {
  if (host.open) {
    read_size();  // a resize just before the signal: the final screen fits the new size
    const long long deadline = now_ms() + FINAL_WRITE_MS;  // for both writes together
    // The final screen redraws everything; only while the normal end writes it is the
    // unsent rest (its own) still needed.
    if (unsent_length > 0 && host.finishing) write_final(unsent, unsent_length, deadline);
    // While the normal end writes the final screen, its rest (above) is the way out.
    if (!host.finishing && in_handler) {
      write_final(host.handler_out, build_handler_finish(), deadline);
    } else if (!host.finishing) {
      host.finish.clear();
      build_finish(host.finish);
      write_final(host.finish.data(), host.finish.size(), deadline);
    }
    if (host.drop_input) tcflush(host.in_fd, TCIFLUSH);  // keys typed during the save
    leave_raw();
  }
  _exit(128 + signo);
}

// The host's own end after a signal or a hang-up.
[[noreturn]] void end_on_signal(int signo, const char* unsent, std::size_t unsent_length) {
  end_program_on(signo, false, unsent, unsent_length);
}

void write_out(std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(host.out_fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      end_on_signal(SIGHUP, nullptr, 0);  // EIO: the terminal went away
    }
    pollfd fd{host.out_fd, POLLOUT, 0};
    const int ready = ppoll(&fd, 1, nullptr, &host.normal_mask);
    if (ready > 0 && (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      end_on_signal(SIGHUP, nullptr, 0);
    }
    if (pending_signal != 0) {
      end_on_signal(pending_signal, bytes.data() + done, bytes.size() - done);
    }
  }
  bytes.clear();
}

// After a crash: the fixed texts (plain rendition, cursor shown, keypad and paste normal, the
// last row), the modes back. Async-signal-safe.
void crash_restore() {
  if (!host.open) return;
  write_final(host.crash_text, static_cast<std::size_t>(host.crash_length));
  leave_raw();
}

// Copies a text into a fixed buffer, or leaves it empty when it does not fit.
template <std::size_t N>
void keep_text(char (&buffer)[N], const std::string& text) {
  const std::size_t length = text.size() < N ? text.size() : 0;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

// Prepares the handlers' fixed texts for the current size.
void prepare_fixed_texts() {
  std::string text;
  for (TermCap cap : {TermCap::Sgr0, TermCap::Bd, TermCap::Rmkx, TermCap::Cnorm}) {
    if (const char* s = term_caps_string(cap)) text += s;
  }
  if (const char* cup = term_caps_format(TermCap::Cup, host.rows - 1, 0)) text += cup;
  text += "\r\n";
  keep_text(host.crash_text, text);
  host.crash_length = static_cast<int>(std::strlen(host.crash_text));
  text.clear();
  for (TermCap cap : {TermCap::Sgr0, TermCap::Rmkx, TermCap::Bd, TermCap::Cnorm}) {
    if (const char* s = term_caps_string(cap)) text += s;
  }
  keep_text(host.modes_back, text);
  const char* clear = term_caps_string(TermCap::Clear);
  keep_text(host.clear_text, clear != nullptr ? std::string(clear) : std::string());
  for (int row = 0; row <= MAX_ROWS; ++row) {
    const char* cup = term_output_cup(row, 0);
    keep_text(host.row_move[row], cup != nullptr ? std::string(cup) : std::string());
  }
}

// Stops the program as SIGTSTP asks, with the terminal restored, and takes the terminal back
// when it continues. Called by the host, or by the handler outside the host's own code.
void stop_and_resume(bool in_handler) {
  if (in_handler) {
    write_final(host.handler_out, build_handler_finish());
  } else {
    host.finish.clear();
    build_finish(host.finish);
    write_final(host.finish.data(), host.finish.size());
  }
  leave_raw();
  // The default action stops us; a process group without a shell to continue it ignores it.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction old {};
  sigaction(SIGTSTP, &dfl, &old);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // the stop happens here
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &old, nullptr);
  enter_raw();
  pending_resume = 1;
}

// True when a signal means the program itself is broken: its own abort, or a fault the
// processor raised (a kill from outside, with si_code 0 or below, or an abort another process
// sent, counts as any other signal).
bool is_crash(int signo, const siginfo_t* info) {
  if (signo == SIGABRT) return info != nullptr && info->si_pid == getpid();
  for (int crash : CRASH_SIGNALS) {
    if (crash == signo) return info != nullptr && info->si_code > 0;
  }
  return false;
}

// True for the signals of a fault, which the host never blocks.
bool is_fault_signal(int signo) {
  if (signo == SIGABRT) return true;
  for (int crash : CRASH_SIGNALS) {
    if (crash == signo) return true;
  }
  return false;
}

// True for the SIGXFSZ of the program's own write beyond a file-size limit, which the
// system sends as from the program itself: the write fails instead, and nothing ends.
bool is_size_limit(int signo, const siginfo_t* info) {
  return signo == SIGXFSZ && info != nullptr &&
         ((info->si_code == SI_USER && info->si_pid == getpid()) || info->si_code == SI_KERNEL);
}

// True when the code a signal interrupted holds the signals from outside (the program's
// save, which must not be cut off): SIGTERM and SIGHUP are blocked there.
bool held_by_program(const void* context) {
  const auto* interrupted = static_cast<const ucontext_t*>(context);
  return interrupted != nullptr && sigismember(&interrupted->uc_sigmask, SIGTERM) == 1 &&
         sigismember(&interrupted->uc_sigmask, SIGHUP) == 1;
}

// Holds a fault signal sent from outside while the program holds the others: it is sent
// again, blocked in the interrupted code's mask, and takes effect when that code lets the
// signals through.
void hold_signal(int signo, void* context) {
  sigaddset(&static_cast<ucontext_t*>(context)->uc_sigmask, signo);
  kill(getpid(), signo);
}

// The handler of every signal the host handles.
extern "C" void on_signal(int signo, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  if (signo == SIGWINCH) {
    pending_resize = 1;
  } else if (signo == SIGCONT) {
    if (host.open) enter_raw();  // so that keys typed before the redraw do not echo
    pending_resume = 1;
  } else if (is_crash(signo, info)) {
    crash_restore();
    signal(signo, SIG_DFL);
    raise(signo);  // taken as soon as this handler returns
  } else if (is_size_limit(signo, info)) {
    // Nothing to do: the write that went beyond the limit fails.
  } else if (in_host == 0 && is_fault_signal(signo) && held_by_program(context)) {
    hold_signal(signo, context);
  } else if (in_host != 0) {
    // Inside the host's wait: it acts as soon as ppoll returns.
    if (signo == SIGTSTP) {
      pending_stop = 1;
    } else {
      pending_signal = signo;
    }
  } else if (signo == SIGTSTP) {
    stop_and_resume(true);
  } else {
    end_program_on(signo, true, nullptr, 0);
  }
  errno = saved_errno;
}

// Installs the handler for every signal the host handles, leaving ignored ones ignored; fills
// the host's mask. Each action is set at once, the old one coming back with it; the rare
// ignored signal gets its old action back. The signals are blocked meanwhile, so that one
// sent before nohup's ignoring is restored is never taken by our handler (and, pending while
// ignored, is discarded).
void install_handlers() {
  sigset_t ours;
  sigemptyset(&ours);
  for (int signo = 1; signo < NSIG; ++signo) {
    if (signo == SIGKILL || signo == SIGSTOP) continue;
    if (signo > 31 && signo < SIGRTMIN) continue;  // the C library's own
    if (ends_by_default(signo) || signo == SIGTSTP || signo == SIGCONT || signo == SIGWINCH) {
      sigaddset(&ours, signo);
    }
  }
  // Faults cannot wait; the others are blocked during the host's own work and while one
  // handler runs, so that the way out is written once.
  host.host_mask = ours;
  for (int signo = 1; signo < NSIG; ++signo) {
    if (sigismember(&ours, signo) == 1 && is_fault_signal(signo)) sigdelset(&host.host_mask, signo);
  }
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ours, &before);
  struct sigaction action {};
  action.sa_sigaction = on_signal;
  action.sa_flags = SA_SIGINFO;
  action.sa_mask = host.host_mask;
  for (int signo = 1; signo < NSIG; ++signo) {
    if (sigismember(&ours, signo) != 1) continue;
    struct sigaction old {};
    if (sigaction(signo, &action, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN) {
      sigaction(signo, &old, nullptr);  // nohup and kin: stays ignored
      sigdelset(&host.host_mask, signo);
    }
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// ---- the host's critical sections ----------------------------------------------------------

// Blocks the handled signals while the host's own code runs.
void enter_host() {
  sigprocmask(SIG_BLOCK, &host.host_mask, nullptr);
  in_host = 1;
}

// Lets the signals through again; one that waited takes effect at once.
void leave_host() {
  if (pending_signal != 0) end_on_signal(pending_signal, nullptr, 0);
  in_host = 0;
  sigprocmask(SIG_SETMASK, &host.normal_mask, nullptr);
}

// True when a handler left something for the host to act on.
bool signals_pending() {
  return pending_signal != 0 || pending_stop != 0 || pending_resume != 0 || pending_resize != 0;
}

// Acts on what the handlers saw inside ppoll; true when the screen must be presented again.
bool handle_signals() {
  if (pending_signal != 0) end_on_signal(pending_signal, nullptr, 0);
  bool redraw = false;
  if (pending_stop != 0) {
    pending_stop = 0;
    stop_and_resume(false);
    // The SIGCONT that continued us waits, blocked: take it, it is handled here and now.
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    const timespec zero{};
    sigtimedwait(&cont, nullptr, &zero);
  }
  if (pending_resume != 0) {
    pending_resume = 0;
    enter_raw();
    host.started = false;  // keypad and paste modes again, the shell may have changed them
    host.notice = false;
    term_output_invalidate();
    if (read_size()) prepare_fixed_texts();
    pending_resize = 0;
    redraw = true;
  }
  if (pending_resize != 0) {
    pending_resize = 0;
    if (read_size()) {
      prepare_fixed_texts();
      host.notice = false;
      term_output_invalidate();
      redraw = true;
    }
  }
  return redraw;
}

// ---- input -----------------------------------------------------------------------------------

// Takes the decoder's events: bells for the next present, keys for the queue (or, while the
// notice shows, Esc or Ctrl-C to leave; other keys are dropped, since nothing can be seen).
void take_events() {
  for (const TermKeyEvent& event : host.events) {
    if (event.bell) host.bell = true;
    if (event.key_word == 0) continue;
    if (host.notice) {
      if (event.key_word == KW_ESC || event.key_word == KW_CTRL_C) {
        host.events.clear();
        host.out.clear();
        const char* text = "Avbrutt av bruker."_cp;
        const int row = host.notice_lines < host.rows ? host.notice_lines : host.rows - 1;
        if (const char* cup = term_caps_format(TermCap::Cup, row, 0)) host.out += cup;
        for (const char* p = text; *p != '\0'; ++p) {
          const auto byte = static_cast<uint8_t>(*p);
          host.out.append(host_charset.glyph[byte], host_charset.glyph_length[byte]);
        }
        host.notice_lines = row + 1;
        host.left_notice = true;
        write_out(host.out);
        pc_host()->exit_program(0);
      }
      continue;
    }
    host.queue.push_back(event);
  }
  host.events.clear();
}

// Reads what the terminal sent, if anything, into the decoder. Input that cannot be read
// ends the program as a hang-up.
void read_input() {
  uint8_t buffer[4096];
  const ssize_t n = read(host.in_fd, buffer, sizeof buffer);
  if (n > 0) {
    term_keys_feed(buffer, static_cast<std::size_t>(n), now_ms(), host.events);
    take_events();
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  end_on_signal(SIGHUP, nullptr, 0);  // end of input, EIO, EBADF: the terminal is gone
}

// Moves waiting keys into the ring while it has room; a paste thus arrives whole.
void feed_ring() {
  while (!host.queue.empty() && pc_kbd_room()) {
    pc_kbd_push(host.queue.front().key_word, host.queue.front().paste);
    host.queue.pop_front();
  }
}

// Waits for input, a signal, the decoder's pause or the deadline (deadline_ms < 0: none);
// reads what came. Returns after one event.
void wait_once(long long deadline_ms) {
  // A signal seen while a write waited (a resize, a stop) is acted on before waiting again.
  if (signals_pending()) {
    if (handle_signals()) present();
    return;
  }
  long long timeout = -1;
  const long long now = now_ms();
  if (deadline_ms >= 0) timeout = deadline_ms > now ? deadline_ms - now : 0;
  const int keys = term_keys_timeout_ms(now);
  if (keys >= 0 && (timeout < 0 || keys < timeout)) timeout = keys;
  timespec limit{};
  if (timeout >= 0) {
    limit.tv_sec = static_cast<time_t>(timeout / 1000);
    limit.tv_nsec = static_cast<long>(timeout % 1000) * 1000000L;
  }
  pollfd fd{host.in_fd, POLLIN, 0};
  const int ready = ppoll(&fd, 1, timeout >= 0 ? &limit : nullptr, &host.normal_mask);
  if (handle_signals()) present();
  if (ready > 0) {
    if ((fd.revents & POLLIN) != 0) {
      read_input();
    } else if ((fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      end_on_signal(SIGHUP, nullptr, 0);
    }
  }
  // Only a wait that ran out with nothing to read ends the decoder's pause: bytes read late
  // (the program was busy) still belong to the sequence before them.
  if (ready == 0 && term_keys_timeout_ms(now_ms()) == 0) {
    term_keys_expire(now_ms(), host.events);
    take_events();
  }
}

// Reads input that is already there without waiting.
void read_ready_input() {
  pollfd fd{host.in_fd, POLLIN, 0};
  if (poll(&fd, 1, 0) > 0) {
    if ((fd.revents & POLLIN) != 0) {
      read_input();
    } else {
      end_on_signal(SIGHUP, nullptr, 0);
    }
  }
}

}  // namespace

// ---- TermHost --------------------------------------------------------------------------------

// Puts the terminal back if the program did not end through exit_program.
TermHost::~TermHost() {
  if (host.open) leave_raw();
}

bool TermHost::open(bool want_colour, const char** error) {
  // Afresh in place: the two large buffers are written before they are read, so they are left
  // as they are rather than cleared (which would bring in pages no start needs).
  host.~HostState();
  new (&host) HostState;
  static char message[256];
  const char* caps_error = nullptr;
  if (!term_caps_load(nullptr, &caps_error)) {
    std::snprintf(message, sizeof message, "%s",
                  caps_error != nullptr ? caps_error : "unknown terminal type");
    *error = message;
    return false;
  }
  if (!term_caps_can_address()) {
    const char* term = std::getenv("TERM");
    std::snprintf(message, sizeof message,
                  "the terminal type %s cannot place the cursor; set TERM to your terminal's "
                  "type (for example xterm-256color)",
                  term != nullptr && term[0] != '\0' ? term : "(unset)");
    *error = message;
    return false;
  }
  if (!open_output()) {
    *error = "cannot write to the terminal";
    return false;
  }
  host_charset = term_charset_for_locale();
  host.colour = want_colour && term_caps_number(TermCap::Colors) >= 8 &&
                ((term_caps_has(TermCap::Setaf) && term_caps_has(TermCap::Setab)) ||
                 (term_caps_has(TermCap::Setf) && term_caps_has(TermCap::Setb)));
  // Standard input open for writing only can never give a key.
  const int in_flags = fcntl(host.in_fd, F_GETFL);
  host.input_dead = in_flags < 0 || (in_flags & O_ACCMODE) == O_WRONLY;
  host.have_saved = tcgetattr(host.in_fd, &host.saved) == 0;
  host.raw = raw_modes(host.saved);
  host.finish.reserve(FINISH_RESERVE);
  host.out.reserve(FINISH_RESERVE);
  host.columns = 0;
  read_size();
  term_output_init(host_charset, false, host.colour);
  prepare_fixed_texts();  // after the writer knows the terminal: its cursor addresses

  TermKeysConfig keys;
  keys.utf8 = host_charset.utf8;
  std::memcpy(keys.to_cp865, host_charset.to_cp865, sizeof keys.to_cp865);
  keys.lookup = term_caps_lookup;
  term_keys_configure(keys);

  sigprocmask(SIG_SETMASK, nullptr, &host.normal_mask);
  install_handlers();
  for (int signo = 1; signo < NSIG; ++signo) {
    if (sigismember(&host.host_mask, signo) == 1) sigdelset(&host.normal_mask, signo);
  }
  // Open before raw: a signal between the two still puts the terminal's modes back.
  host.open = true;
  enter_raw();
  sigprocmask(SIG_SETMASK, &host.normal_mask, nullptr);
  return true;
}

bool TermHost::has_colours() const {
  return host.colour;
}

void TermHost::set_mono(bool mono) {
  host.mono = mono;
  term_output_init(host_charset, mono, host.colour && !mono);
}

void TermHost::idle(PcWait wait) {
  // Keys already decoded and nothing for the handlers' flags: hand them over at once, with no
  // mask, poll or read. Signals stay unblocked meanwhile and act as they do while the program
  // runs; what they leave for the host is taken at the next full step.
  if (!signals_pending()) {
    feed_ring();
    if (pc_kbd_count() > 0) return;
  }
  enter_host();
  handle_signals();
  read_ready_input();
  feed_ring();
  if (pc_kbd_count() > 0) {
    leave_host();
    return;
  }
  present();
  if (host.input_dead) end_on_signal(SIGHUP, nullptr, 0);
  const long long deadline = wait == PcWait::OneTick ? now_ms() + TICK_MS : -1;
  for (;;) {
    wait_once(deadline);
    if (host.bell) present();  // a dropped paste rings at once, not with the next key
    feed_ring();
    if (pc_kbd_count() > 0) break;
    if (deadline >= 0 && now_ms() >= deadline) break;
  }
  leave_host();
}

void TermHost::bell() {
  host.bell = true;
}

void TermHost::present_now() {
  enter_host();
  handle_signals();
  present();
  host.drop_input = true;
  leave_host();
}

void TermHost::exit_program(int code) {
  if (host.open) {
    enter_host();
    // Keys typed while the program read none (the save) are its own, not the shell's.
    if (host.drop_input) tcflush(host.in_fd, TCIFLUSH);
    // The last screen, even on a terminal too small for it (the part with the message), but
    // the notice where the user left it.
    if (!host.left_notice) present(true);
    host.finish.clear();
    build_finish(host.finish);
    host.finishing = true;
    write_out(host.finish);
    leave_raw();
    host.open = false;
    leave_host();
  }
  std::exit(code);
}
