// The terminal host: curses session, presenting the emulated screen, the wait for input with
// its signals, and the end of the program. See term_host.h for the model.
#include "term/term_host.h"

#include <curses.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "pc/pc_keys.h"
#include "term/term_keys.h"

namespace {

// The longest wait of the idle call while a background procedure runs: one timer tick.
constexpr long TICK_NS = 55L * 1000 * 1000;

// The terminating signal that arrived, or 0; set by the handler, read by the wait loop.
volatile std::sig_atomic_t term_signal = 0;

// The signals the host handles; blocked except while the host waits in ppoll.
// SIGTSTP (a stop from outside; Ctrl-Z itself is an ordinary key) stops and resumes.
constexpr int TERM_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP};

// Signals of a crash: the terminal is put back before the default action ends the program.
constexpr int TERM_CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What the crash handler writes back: the terminal's own modes from before curses started,
// and the sequences that reset the attributes and show the cursor. Set once at start.
termios term_saved_modes{};
bool term_have_saved_modes = false;
const char* term_reset_sequence = nullptr;
const char* term_show_cursor_sequence = nullptr;
char term_last_row_sequence[64] = "";  // moves the cursor to the last row's first column

// Records a terminating signal; async-signal-safe (one store).
extern "C" void term_on_signal(int signo) {
  term_signal = signo;
}

// Writes a NUL-terminated text to the terminal with async-signal-safe calls only.
void term_write_raw(const char* text) {
  if (text == nullptr) return;
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  while (length > 0) {
    const ssize_t n = write(STDOUT_FILENO, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
}

// After a crash: puts the terminal back in its own modes, then lets the signal take its
// default course (a core dump where the system keeps one).
extern "C" void term_on_crash(int signo) {
  term_write_raw(term_reset_sequence);
  term_write_raw(term_show_cursor_sequence);
  term_write_raw(term_last_row_sequence);
  term_write_raw("\r\n");
  if (term_have_saved_modes) tcsetattr(STDIN_FILENO, TCSAFLUSH, &term_saved_modes);
  signal(signo, SIG_DFL);
  raise(signo);
}

// The signal mask in force outside the wait: the terminating signals and SIGWINCH blocked.
sigset_t blocked_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signo : TERM_SIGNALS) sigaddset(&set, signo);
  sigaddset(&set, SIGWINCH);
  return set;
}

// A terminfo string capability of the terminal, or null when it has none.
const char* capability(const char* name) {
  const char* value = tigetstr(name);
  return value == nullptr || value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

// Nanoseconds on the monotonic clock.
long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

// Leaves curses if the program did not end through exit_program.
TermHost::~TermHost() {
  if (open_) endwin();
}

// Starts curses in raw mode on the terminal, with or without colours, and installs the signal
// handlers.
bool TermHost::open(bool want_colour, const char** error) {
  // Our handlers go in first, so that curses leaves SIGINT and SIGTERM to us.
  struct sigaction action {};
  action.sa_handler = term_on_signal;
  sigemptyset(&action.sa_mask);
  for (int signo : TERM_SIGNALS) sigaction(signo, &action, nullptr);
  sigset_t set = blocked_set();
  sigprocmask(SIG_BLOCK, &set, nullptr);

  term_have_saved_modes = tcgetattr(STDIN_FILENO, &term_saved_modes) == 0;
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    *error = "cannot start the terminal (is TERM set to a known terminal type?)";
    return false;
  }
  open_ = true;
  // A crash must not leave the terminal raw; curses itself handles SIGTSTP and SIGCONT.
  term_reset_sequence = capability("sgr0");
  term_show_cursor_sequence = capability("cnorm");
  if (const char* move = capability("cup"))
    std::snprintf(term_last_row_sequence, sizeof term_last_row_sequence, "%s",
                  tiparm(move, LINES - 1, 0));
  struct sigaction crash {};
  crash.sa_handler = term_on_crash;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_RESETHAND;
  for (int signo : TERM_CRASH_SIGNALS) sigaction(signo, &crash, nullptr);

  raw();     // every key reaches us: Ctrl-C, Ctrl-S and Ctrl-Z are ordinary keys on a PC
  noecho();  // the program draws what it wants shown
  nonl();    // Enter arrives as CR, and output newlines are not translated
  keypad(stdscr, TRUE);  // escape sequences of function keys become KEY_* codes
  intrflush(stdscr, FALSE);
  set_escdelay(25);  // a lone ESC is an Esc key after 25 ms, short enough not to be felt
  for (int i = 0; i < term_keys_xterm_sequence_count(); ++i) {
    const TermKeySequence& seq = term_keys_xterm_sequences()[i];
    if (key_defined(seq.sequence) == 0) define_key(seq.sequence, seq.curses_key);
  }
  if (want_colour && has_colors()) {
    start_color();
    // Every cell is drawn in a pair of its own, so pair 0 may be the terminal's own colours:
    // the reset that curses sends after each update is then shorter.
    use_default_colors();
    colours_ = COLORS >= 8;
    colours16_ = COLORS >= 16;
  }
  leave_alternate_screen();
  return true;
}

// Curses has entered the terminal's alternate screen; goes back to the normal one so that the
// program's last screen stays after it ends. The leaving sequence that endwin sends again later
// only restores the cursor there, which exit_program then places itself.
void TermHost::leave_alternate_screen() {
  wnoutrefresh(stdscr);
  doupdate();
  if (const char* leave = capability("rmcup")) {
    putp(leave);
    std::fflush(stdout);
  }
  clearok(curscr, TRUE);
}

// Stops the program as SIGTSTP asks, with the terminal in its own modes and the shell's prompt
// on the last row; on SIGCONT takes the terminal back and redraws everything.
void TermHost::stop_and_resume() {
  endwin();
  if (const char* move = capability("cup")) putp(tiparm(move, LINES - 1, 0));
  std::fputs("\r\n", stdout);
  std::fflush(stdout);
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // the program stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  struct sigaction action {};
  action.sa_handler = term_on_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  leave_alternate_screen();
  term_shadow_invalidate(shadow_);
  redraw_ = true;
}

// Presents the screen if the program is about to block, then waits as asked, feeding keys.
void TermHost::idle(PcWait wait) {
  read_input();
  feed_ring();
  end_on_signal();
  if (pc_kbd_count() > 0) return;
  present();
  const long long deadline = now_ns() + TICK_NS;
  const sigset_t unblocked = [] {
    sigset_t set;
    sigprocmask(SIG_SETMASK, nullptr, &set);
    for (int signo : TERM_SIGNALS) sigdelset(&set, signo);
    sigdelset(&set, SIGWINCH);
    return set;
  }();
  for (;;) {
    timespec timeout{};
    timespec* limit = nullptr;
    if (wait == PcWait::OneTick) {
      const long long left = deadline - now_ns();
      if (left <= 0) return;
      timeout.tv_sec = static_cast<time_t>(left / 1000000000LL);
      timeout.tv_nsec = static_cast<long>(left % 1000000000LL);
      limit = &timeout;
    }
    pollfd fds[1] = {{STDIN_FILENO, POLLIN, 0}};
    const int ready = ppoll(fds, 1, limit, &unblocked);
    end_on_signal();
    if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      term_signal = SIGHUP;  // the terminal is gone: end as on a hang-up
      end_on_signal();
    }
    read_input();
    feed_ring();
    if (pc_kbd_count() > 0) return;
    if (redraw_) present();  // a resize: redraw, or show the size notice
  }
}

// Sounds the terminal's bell.
void TermHost::bell() {
  if (open_) beep();
}

// Presents the final screen, leaves curses with the prompt's row below the last text, exits.
void TermHost::exit_program(int code) {
  if (open_) {
    present();
    const PcScreen screen = pc_screen();
    int row = term_rows_used(screen);
    if (screen.cursor_row > row) row = screen.cursor_row;
    const bool fits = screen_fits(screen);
    endwin();
    open_ = false;
    if (fits) {
      // endwin leaves the cursor in the bottom-left corner; the shell's prompt belongs below
      // the program's last message, as after a DOS program. Text on the last row scrolls up.
      const bool scroll = row > LINES - 1;
      if (scroll) row = LINES - 1;
      if (const char* move = capability("cup")) putp(tiparm(move, row, 0));
      if (scroll) std::fputs("\n", stdout);
    }
    std::fflush(stdout);
  }
  std::exit(code);
}

// Sends the changed cells and the cursor to the terminal in one update.
void TermHost::present() {
  const PcScreen screen = pc_screen();
  if (!screen_fits(screen)) {
    if (!too_small_ || redraw_) show_size_notice(screen);
    return;
  }
  if (too_small_ || redraw_) {
    too_small_ = false;
    redraw_ = false;
    clearok(curscr, TRUE);
    term_shadow_invalidate(shadow_);
  }
  term_shadow_diff(shadow_, screen, draw_cell_sink, this);
  const bool cursor_changed = term_shadow_cursor(shadow_, screen);
  if (screen.cursor_row >= 0 && screen.cursor_row < LINES && screen.cursor_col >= 0 &&
      screen.cursor_col < COLS) {
    wmove(stdscr, screen.cursor_row, screen.cursor_col);
  }
  wnoutrefresh(stdscr);
  doupdate();
  if (cursor_changed) curs_set(screen.cursor_visible ? 1 : 0);
}

// Writes one cell into the curses screen in its glyph and look.
void TermHost::draw_cell(int col, int row, uint16_t cell) {
  const uint8_t byte = static_cast<uint8_t>(cell);
  const TermStyle style =
      term_style(static_cast<uint8_t>(cell >> 8), mono_ || !colours_, colours16_);
  attr_t attrs = A_NORMAL;
  if (style.bold) attrs |= A_BOLD;
  if (style.blink) attrs |= A_BLINK;
  if (style.underline) attrs |= A_UNDERLINE;
  if (style.reverse) attrs |= A_REVERSE;
  const short pair = style.colour && colours_ && !mono_ ? colour_pair(style.fg, style.bg) : 0;
  wchar_t text[2] = {static_cast<wchar_t>(style.invisible ? U' ' : term_glyph(byte)), 0};
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  mvwadd_wch(stdscr, row, col, &cc);  // the bottom-right cell reports ERR but is drawn
}

// Shadow-diff callback: draws one changed cell.
void TermHost::draw_cell_sink(void* context, int col, int row, uint16_t cell) {
  static_cast<TermHost*>(context)->draw_cell(col, row, cell);
}

// The colour pair of an ANSI foreground and background, made on first use; 0 when the
// terminal has no pair left.
short TermHost::colour_pair(int fg, int bg) {
  short& pair = pairs_[fg & 15][bg & 7];
  if (pair == 0 && next_pair_ < COLOR_PAIRS && next_pair_ < 32767) {
    if (init_pair(next_pair_, static_cast<short>(fg), static_cast<short>(bg)) == OK) {
      pair = next_pair_++;
    }
  }
  return pair;
}

// True when the terminal has room for the whole emulated screen.
bool TermHost::screen_fits(const PcScreen& screen) const {
  return COLS >= screen.columns && LINES >= screen.rows;
}

// Replaces the picture by a notice saying how large the terminal has to be.
void TermHost::show_size_notice(const PcScreen& screen) {
  too_small_ = true;
  redraw_ = false;
  term_shadow_invalidate(shadow_);
  werase(stdscr);
  wattrset(stdscr, A_NORMAL);
  char line[80];
  std::snprintf(line, sizeof line, "The terminal is too small: %dx%d.", COLS, LINES);
  mvwaddnstr(stdscr, 0, 0, line, COLS);
  std::snprintf(line, sizeof line, "Please make it at least %dx%d.", screen.columns, screen.rows);
  if (LINES > 1) mvwaddnstr(stdscr, 1, 0, line, COLS);
  wmove(stdscr, 0, 0);
  wnoutrefresh(stdscr);
  doupdate();
  curs_set(0);
  shadow_.cursor_visible = false;
}

// Reads everything the terminal has sent so far, without waiting, into the key queue.
void TermHost::read_input() {
  wtimeout(stdscr, 0);
  bool escape = false;  // an ESC was read; the input right behind it may make it Alt
  for (;;) {
    wint_t ch = 0;
    const int kind = wget_wch(stdscr, &ch);
    if (kind == ERR) break;
    if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
      redraw_ = true;
      continue;
    }
    const bool function_key = kind == KEY_CODE_YES;
    if (escape) {
      escape = false;
      const uint16_t alt = function_key ? term_key_from_curses(static_cast<int>(ch), true)
                                        : term_key_from_char(static_cast<char32_t>(ch), true);
      if (alt != 0) {
        queue_key(alt);
        continue;
      }
      queue_key(KW_ESC);  // a plain Esc, then this input on its own
    }
    if (!function_key && ch == 0x1B) {
      escape = true;
      continue;
    }
    queue_key(function_key ? term_key_from_curses(static_cast<int>(ch), false)
                           : term_key_from_char(static_cast<char32_t>(ch), false));
  }
  if (escape) queue_key(KW_ESC);
}

// Keeps a key for the ring; drops "no key" and keys typed while the size notice shows.
void TermHost::queue_key(uint16_t key_word) {
  if (key_word == 0 || too_small_) return;
  queue_.push_back(key_word);
}

// Moves waiting keys into the ring while it has room; a paste thus arrives whole.
void TermHost::feed_ring() {
  if (too_small_) return;
  while (!queue_.empty() && pc_kbd_room()) {
    pc_kbd_push(queue_.front());
    queue_.pop_front();
  }
}

// After a terminating signal: restores the terminal and ends with 128 + the signal's number.
void TermHost::end_on_signal() {
  const int signo = term_signal;
  if (signo == 0) return;
  if (signo == SIGTSTP) {
    term_signal = 0;
    if (open_) stop_and_resume();
    return;
  }
  if (open_) {
    endwin();
    open_ = false;
  }
  std::fflush(stdout);
  _exit(128 + signo);
}
