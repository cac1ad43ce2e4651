// The terminal host: curses session, presenting the emulated screen, the wait for input with
// its signals, and the end of the program. See term_host.h for the model.
#include "term/term_host.h"

#include <curses.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// The terminfo strings the host's own output uses; null where the terminal has none.
struct TermCaps {
  const char* cup = nullptr;    // cursor to row, column
  const char* cr = nullptr;     // to the row's first column
  const char* cuf1 = nullptr;   // one column right
  const char* cub1 = nullptr;   // one column left
  const char* cuf = nullptr;    // n columns right
  const char* cub = nullptr;    // n columns left
  const char* hpa = nullptr;    // to a column
  const char* vpa = nullptr;    // to a row
  const char* cud1 = nullptr;   // one row down
  const char* cud = nullptr;    // n rows down
  const char* cuu = nullptr;    // n rows up
  const char* clear = nullptr;  // clear the screen, cursor home
  const char* sgr0 = nullptr;
  const char* setaf = nullptr;
  const char* setab = nullptr;
  const char* bold = nullptr;
  const char* blink = nullptr;
  const char* smul = nullptr;
  const char* rev = nullptr;
  const char* civis = nullptr;
  const char* cnorm = nullptr;
  const char* bel = nullptr;
  const char* ech = nullptr;  // erase n cells from the cursor on
  const char* el = nullptr;   // erase to the end of the row
  bool bce = false;           // erasing fills with the current background colour
  bool am = false;            // writing the last column wraps
  bool xenl = false;          // ... only at the next character, so the bottom-right cell is safe
};
TermCaps caps;

// Storage of the capabilities as the host's output uses them.
char cap_texts[32][128] = {};
int cap_count = 0;

// A capability's text without its padding delays ($<n>, which tputs would turn into waits or
// pad bytes that no terminal of today needs), kept for the session; null when it has none or
// its text is too long to keep.
const char* unpadded(const char* name) {
  const char* text = capability(name);
  if (text == nullptr || cap_count >= 32) return nullptr;
  char* out = cap_texts[cap_count];
  std::size_t length = 0;
  for (std::size_t i = 0; text[i] != '\0';) {
    if (text[i] == '$' && text[i + 1] == '<') {
      std::size_t k = i + 2;
      while ((text[k] >= '0' && text[k] <= '9') || text[k] == '.' || text[k] == '*' ||
             text[k] == '/') {
        ++k;
      }
      if (text[k] == '>') {
        i = k + 1;
        continue;
      }
    }
    if (length + 1 >= sizeof cap_texts[0]) return nullptr;
    out[length++] = text[i++];
  }
  out[length] = '\0';
  ++cap_count;
  return out;
}

// Reads the capabilities of the terminal curses has started on.
void load_caps() {
  cap_count = 0;
  caps.cup = unpadded("cup");
  caps.cr = unpadded("cr");
  caps.cuf1 = unpadded("cuf1");
  caps.cub1 = unpadded("cub1");
  caps.cuf = unpadded("cuf");
  caps.cub = unpadded("cub");
  caps.hpa = unpadded("hpa");
  caps.vpa = unpadded("vpa");
  caps.cud1 = unpadded("cud1");
  caps.cud = unpadded("cud");
  caps.cuu = unpadded("cuu");
  caps.clear = unpadded("clear");
  caps.sgr0 = unpadded("sgr0");
  caps.setaf = unpadded("setaf");
  caps.setab = unpadded("setab");
  caps.bold = unpadded("bold");
  caps.blink = unpadded("blink");
  caps.smul = unpadded("smul");
  caps.rev = unpadded("rev");
  caps.civis = unpadded("civis");
  caps.cnorm = unpadded("cnorm");
  caps.bel = unpadded("bel");
  caps.ech = unpadded("ech");
  caps.el = unpadded("el");
  caps.bce = tigetflag("bce") > 0;
  caps.am = tigetflag("am") > 0;
  caps.xenl = tigetflag("xenl") > 0;
}

// True when a text is one ANSI rendition sequence: ESC [ digits and semicolons m.
bool is_ansi_sgr(const char* text) {
  if (text == nullptr || text[0] != '\x1b' || text[1] != '[') return false;
  int i = 2;
  while ((text[i] >= '0' && text[i] <= '9') || text[i] == ';') ++i;
  return text[i] == 'm' && text[i + 1] == '\0';
}

// The length of a NUL-terminated text.
int text_length(const char* text) {
  int length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// A short text built into a fixed buffer.
struct Piece {
  char text[48] = {};
  int length = 0;
  // Appends a text, or marks the piece unusable (length -1) when it does not fit.
  void add(const char* more) {
    if (more == nullptr || length < 0) {
      length = -1;
      return;
    }
    const int n = text_length(more);
    if (length + n >= static_cast<int>(sizeof text)) {
      length = -1;
      return;
    }
    for (int i = 0; i < n; ++i) text[length + i] = more[i];
    length += n;
    text[length] = '\0';
  }
  // Appends a capability with one parameter.
  void add1(const char* cap, int value) { add(cap == nullptr ? nullptr : tiparm(cap, value)); }
  // Appends the same text count times.
  void repeat(const char* more, int count) {
    for (int i = 0; i < count && length >= 0; ++i) add(more);
  }
  // True when usable and shorter than the best so far (-1: none yet).
  bool beats(const Piece& best) const {
    return length >= 0 && (best.length < 0 || length < best.length);
  }
};

// The cheapest horizontal move from column from to column to within one row, appended to
// start; the row's cells cannot be rewritten here (the caller weighs that itself).
Piece horizontal_move(const Piece& start, int from, int to) {
  Piece best;
  best.length = -1;
  if (from == to) return start;
  const bool right = to > from;
  const int n = right ? to - from : from - to;
  const char* by_count = right ? caps.cuf : caps.cub;
  const char* by_one = right ? caps.cuf1 : caps.cub1;
  if (by_count != nullptr) {
    Piece p = start;
    p.add1(by_count, n);
    if (p.beats(best)) best = p;
  }
  if (by_one != nullptr && n <= 4) {
    Piece p = start;
    p.repeat(by_one, n);
    if (p.beats(best)) best = p;
  }
  if (caps.hpa != nullptr) {
    Piece p = start;
    p.add1(caps.hpa, to);
    if (p.beats(best)) best = p;
  }
  if (caps.cr != nullptr) {
    Piece p = start;
    p.add(caps.cr);
    if (to > 0) {
      if (caps.cuf != nullptr) {
        p.add1(caps.cuf, to);
      } else {
        p.length = -1;
      }
    }
    if (p.beats(best)) best = p;
  }
  return best;
}

// The UTF-8 bytes of a code point into out (room for 4); returns their number.
int utf8_encode(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// The rendition a cell needs from the pen: its style, without colours when they are not used.
TermStyle cell_look(uint16_t cell, bool mono, bool colours16) {
  TermStyle look = term_style(static_cast<uint8_t>(cell >> 8), mono, colours16);
  if (mono) {
    look.colour = false;
    look.fg = 7;
    look.bg = 0;
  }
  return look;
}

// True when two renditions draw alike (the blank of an invisible cell aside).
bool same_look(const TermStyle& a, const TermStyle& b) {
  return a.colour == b.colour && (!a.colour || (a.fg == b.fg && a.bg == b.bg)) &&
         a.bold == b.bold && a.blink == b.blink && a.underline == b.underline &&
         a.reverse == b.reverse;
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
  load_caps();
  // Our own output needs cursor addressing, and colour setting when colours are in use.
  direct_ = caps.cup != nullptr && (!colours_ || (caps.setaf != nullptr && caps.setab != nullptr));
  ansi_sgr_ = direct_ && is_ansi_sgr(caps.setaf == nullptr ? nullptr : tiparm(caps.setaf, 1));
  if (ansi_sgr_) ansi_sgr_ = caps.setab != nullptr && is_ansi_sgr(tiparm(caps.setab, 1));
  // Joining writes a reset as ESC [ 0, which must be what sgr0 does to the rendition.
  if (ansi_sgr_) {
    ansi_sgr_ = caps.sgr0 != nullptr && (std::strstr(caps.sgr0, "\x1b[m") != nullptr ||
                                         std::strstr(caps.sgr0, "\x1b[0m") != nullptr);
  }
  if (direct_) {
    WINDOW* input = newwin(1, 1, 0, 0);
    if (input == nullptr) {
      direct_ = false;
    } else {
      keypad(input, TRUE);
      intrflush(input, FALSE);
      input_ = input;
    }
  }
  leave_alternate_screen();
  return true;
}

// Curses has entered the terminal's alternate screen; goes back to the normal one so that the
// program's last screen stays after it ends. The leaving sequence that endwin sends again later
// only restores the cursor there, which exit_program then places itself.
void TermHost::leave_alternate_screen() {
  wnoutrefresh(stdscr);
  // The input window is left untouched, so that reading keys from it never redraws.
  if (input_ != nullptr) wnoutrefresh(static_cast<WINDOW*>(input_));
  doupdate();
  std::fflush(stdout);
  // Written directly: curses' own buffer would hold it back until its next update.
  term_write_raw(capability("rmcup"));
  clearok(curscr, TRUE);
  pen_ = Pen{};
}

// Stops the program as SIGTSTP asks, with the terminal in its own modes and the shell's prompt
// on the last row; on SIGCONT takes the terminal back and redraws everything.
void TermHost::stop_and_resume() {
  release_pen();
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
  if (!open_) return;
  if (direct_ && caps.bel != nullptr) {
    std::fflush(stdout);
    term_write_raw(caps.bel);
  } else {
    beep();
  }
}

// Presents the final screen, leaves curses with the prompt's row below the last text, exits.
void TermHost::exit_program(int code) {
  if (open_) {
    present();
    const PcScreen screen = pc_screen();
    int row = term_rows_used(screen);
    if (screen.cursor_row > row) row = screen.cursor_row;
    const bool fits = screen_fits(screen);
    release_pen();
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
  if (direct_) {
    present_direct(screen);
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

// Our own update: the changed cells with the fewest moves and rendition changes, then the
// cursor, written at once; the rendition stays as the last cell left it.
void TermHost::present_direct(const PcScreen& screen) {
  out_length_ = 0;
  if (too_small_ || redraw_) {
    too_small_ = false;
    redraw_ = false;
    term_shadow_invalidate(shadow_);
    pen_.look_known = false;
    pen_.col = -1;
    pen_.row = -1;
    // The clear takes the current rendition's background on some terminals: plain first.
    put(caps.sgr0);
    pen_.look_known = caps.sgr0 != nullptr;
    pen_.look = TermStyle{};
    pen_.look.colour = false;
    if (caps.clear != nullptr) {
      put(caps.clear);
      pen_.col = 0;
      pen_.row = 0;
    }
  }
  const bool hide = !screen.cursor_visible && pen_.visible != 0;
  if (hide) {
    put(caps.civis);  // hidden before the cells change, so it is not seen wandering
    pen_.visible = 0;
  }
  screen_ = &screen;
  erased_row_ = -1;
  term_shadow_diff(shadow_, screen, draw_cell_sink, this);
  screen_ = nullptr;
  term_shadow_cursor(shadow_, screen);
  if (screen.cursor_row >= 0 && screen.cursor_row < LINES && screen.cursor_col >= 0 &&
      screen.cursor_col < COLS) {
    move_pen(screen.cursor_col, screen.cursor_row);
  }
  if (screen.cursor_visible && pen_.visible != 1) {
    put(caps.cnorm);
    pen_.visible = 1;
  }
  flush_out();
}

// Moves the terminal's cursor to a cell by the shortest sequence the terminal offers, or by
// rewriting the unchanged cells before it on its row when they share the pen's rendition.
void TermHost::move_pen(int col, int row) {
  if (pen_.col == col && pen_.row == row) return;
  Piece best;
  best.length = -1;
  Piece absolute;
  absolute.add(tiparm(caps.cup, row, col));
  if (absolute.beats(best)) best = absolute;
  if (pen_.col >= 0 && pen_.row >= 0) {
    const Piece none;
    if (row == pen_.row) {
      const Piece p = horizontal_move(none, pen_.col, col);
      if (p.beats(best)) best = p;
    } else {
      if (row == pen_.row + 1 && caps.cr != nullptr && caps.cud1 != nullptr) {
        Piece p;
        p.add(caps.cr);
        p.add(caps.cud1);
        p = horizontal_move(p, 0, col);
        if (p.beats(best)) best = p;
      }
      Piece v;
      if (row > pen_.row && caps.cud != nullptr) {
        v.add1(caps.cud, row - pen_.row);
      } else if (row < pen_.row && caps.cuu != nullptr) {
        v.add1(caps.cuu, pen_.row - row);
      } else if (caps.vpa != nullptr) {
        v.add1(caps.vpa, row);
      } else {
        v.length = -1;
      }
      if (v.length >= 0) {
        const Piece p = horizontal_move(v, pen_.col, col);
        if (p.beats(best)) best = p;
      }
    }
    // Rewriting the unchanged cells in between, where they look as the pen draws.
    if (row == pen_.row && col > pen_.col && col - pen_.col <= 8 && pen_.look_known &&
        best.length > 0) {
      Piece p;
      for (int c = pen_.col; c < col && p.length >= 0 && p.length < best.length; ++c) {
        const uint16_t cell = shadow_.cells[row][c];
        const TermStyle look = cell_look(cell, mono_ || !colours_, colours16_);
        if (!same_look(look, pen_.look)) {
          p.length = -1;
          break;
        }
        const char32_t glyph = look.invisible ? U' ' : term_glyph(static_cast<uint8_t>(cell));
        char utf8[5] = {};
        const int n = utf8_encode(glyph, utf8);
        utf8[n] = '\0';
        p.add(utf8);
      }
      if (p.beats(best)) best = p;
    }
  }
  put_bytes(best.text, best.length);
  pen_.col = col;
  pen_.row = row;
}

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

// Shadow-diff callback: draws one changed cell, by our own output or through curses.
void TermHost::draw_cell_sink(void* context, int col, int row, uint16_t cell) {
  TermHost* host = static_cast<TermHost*>(context);
  if (host->direct_) {
    host->send_cell(col, row, cell);
  } else {
    host->draw_cell(col, row, cell);
  }
}

// Writes one cell at its place in its rendition and glyph.
void TermHost::send_cell(int col, int row, uint16_t cell) {
  if (row >= LINES || col >= COLS) return;
  if (row == erased_row_ && col < erased_end_) return;  // blanked by an erase already
  const bool last_column = col == COLS - 1;
  // Without the delayed wrap, the bottom-right cell would scroll the screen: it stays as is.
  if (last_column && row == LINES - 1 && caps.am && !caps.xenl) return;
  move_pen(col, row);
  const TermStyle look = cell_look(cell, mono_ || !colours_, colours16_);
  if (!pen_.look_known || !same_look(look, pen_.look)) set_look(look);
  const char32_t glyph = look.invisible ? U' ' : term_glyph(static_cast<uint8_t>(cell));
  if (glyph == U' ' && erase_blanks(col, row, look)) return;
  char utf8[5] = {};
  const int n = utf8_encode(glyph, utf8);
  put_bytes(utf8, n);
  if (last_column) {
    pen_.col = -1;  // at the margin terminals differ on where the cursor is
    pen_.row = -1;
  } else {
    ++pen_.col;
  }
}

// Where a run of blanks of one look starts at a cell, erases it in place when that is shorter
// than writing its changed cells; the cursor stays. True when it erased.
bool TermHost::erase_blanks(int col, int row, const TermStyle& look) {
  // An erase fills with the background only: no underline or inverse, and the colour only
  // where the terminal erases with it.
  if (screen_ == nullptr || look.underline || look.reverse || (look.colour && !caps.bce)) {
    return false;
  }
  const PcScreen& screen = *screen_;
  const int columns = screen.columns < TERM_MAX_COLUMNS ? screen.columns : TERM_MAX_COLUMNS;
  const int rows = screen.rows < TERM_MAX_ROWS ? screen.rows : TERM_MAX_ROWS;
  // The shadow still holds the old cells from here on; when it was invalid all are new.
  const bool all = !shadow_.valid || shadow_.columns != columns || shadow_.rows != rows;
  const bool mono = mono_ || !colours_;
  int end = col + 1;
  int last_changed = col;
  while (end < columns && end < COLS) {
    const uint16_t cell = pc_screen_cell(screen, end, row);
    const TermStyle next = cell_look(cell, mono, colours16_);
    const bool blank = next.invisible || term_glyph(static_cast<uint8_t>(cell)) == U' ';
    if (!blank || !same_look(next, look)) break;
    if (all || shadow_.cells[row][end] != cell) last_changed = end;
    ++end;
  }
  const int span = last_changed - col + 1;  // at least a byte each to write them
  if (end == COLS && caps.el != nullptr && text_length(caps.el) < span) {
    put(caps.el);
    erased_row_ = row;
    erased_end_ = COLS;
    return true;
  }
  if (caps.ech != nullptr) {
    const char* erase = tiparm(caps.ech, span);
    if (erase != nullptr && text_length(erase) < span) {
      put(erase);
      erased_row_ = row;
      erased_end_ = col + span;
      return true;
    }
  }
  return false;
}

// Changes the terminal's rendition to a look: a reset first when something must be turned
// off, then each attribute and colour that differs; on an ANSI terminal as one sequence.
void TermHost::set_look(const TermStyle& look) {
  const TermStyle& pen = pen_.look;
  const bool reset = !pen_.look_known || (pen.bold && !look.bold) || (pen.blink && !look.blink) ||
                     (pen.underline && !look.underline) || (pen.reverse && !look.reverse) ||
                     (pen.colour && !look.colour);
  TermStyle from = pen;
  if (reset) {
    from = TermStyle{};
    from.colour = false;
  }
  // The parts, each a terminfo string; joined when every one is an ANSI rendition sequence.
  const char* parts[8] = {};
  char texts[8][32] = {};
  int count = 0;
  auto add = [&](const char* text) {
    if (text == nullptr) return;
    std::snprintf(texts[count], sizeof texts[count], "%s", text);
    parts[count] = texts[count];
    ++count;
  };
  if (look.bold && !from.bold) add(caps.bold);
  if (look.blink && !from.blink) add(caps.blink);
  if (look.underline && !from.underline) add(caps.smul);
  if (look.reverse && !from.reverse) add(caps.rev);
  if (look.colour && (!from.colour || from.fg != look.fg)) add(tiparm(caps.setaf, look.fg));
  if (look.colour && (!from.colour || from.bg != look.bg)) add(tiparm(caps.setab, look.bg));
  bool join = ansi_sgr_;
  for (int i = 0; i < count && join; ++i) join = is_ansi_sgr(parts[i]);
  if (!join) {
    if (reset) put(caps.sgr0);
    for (int i = 0; i < count; ++i) put(parts[i]);
  } else {
    // ESC [ 0 resets as sgr0 does; the character set that sgr0 may also select is never
    // changed by this program.
    char joined[96] = "\x1b[";
    int length = 2;
    if (reset) joined[length++] = count > 0 ? '0' : 'm';
    for (int i = 0; i < count; ++i) {
      if (length > 2) joined[length++] = ';';
      const int n = text_length(parts[i]) - 3;  // the parameters between ESC [ and m
      for (int k = 0; k < n; ++k) joined[length++] = parts[i][2 + k];
    }
    if (length > 2 && joined[length - 1] != 'm') joined[length++] = 'm';
    joined[length] = '\0';
    if (length > 2) put(joined);
  }
  pen_.look = look;
  pen_.look.invisible = false;
  pen_.look_known = true;
}

// Adds a NUL-terminated text to the output; nothing for null.
void TermHost::put(const char* text) {
  if (text != nullptr) put_bytes(text, text_length(text));
}

// Adds bytes to the output, writing it out first when it would overflow.
void TermHost::put_bytes(const char* text, int length) {
  if (length <= 0) return;
  if (out_length_ + length > static_cast<int>(sizeof out_)) flush_out();
  for (int i = 0; i < length; ++i) out_[out_length_ + i] = text[i];
  out_length_ += length;
}

// Writes the output in one call, after whatever curses or stdio still hold.
void TermHost::flush_out() {
  if (out_length_ == 0) return;
  std::fflush(stdout);
  const char* text = out_;
  std::size_t left = static_cast<std::size_t>(out_length_);
  while (left > 0) {
    const ssize_t n = write(STDOUT_FILENO, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
  out_length_ = 0;
}

// Before curses takes the terminal back: the plain rendition and a visible cursor, which
// curses does not know our output changed.
void TermHost::release_pen() {
  if (!direct_) return;
  out_length_ = 0;
  put(caps.sgr0);
  if (pen_.visible != 1) put(caps.cnorm);
  flush_out();
  pen_ = Pen{};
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
  if (direct_) {
    // Curses draws the notice over whatever our own output left: plain rendition, and a
    // full repaint, since curses does not know what the terminal shows.
    release_pen();
    clearok(curscr, TRUE);
  }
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
  if (direct_) {
    std::fflush(stdout);
    term_write_raw(caps.civis);
    pen_ = Pen{};
    pen_.visible = 0;
  } else {
    curs_set(0);
  }
  shadow_.cursor_visible = false;
}

// Reads everything the terminal has sent so far, without waiting, into the key queue.
void TermHost::read_input() {
  WINDOW* from = input_ != nullptr ? static_cast<WINDOW*>(input_) : stdscr;
  wtimeout(from, 0);
  bool escape = false;  // an ESC was read; the input right behind it may make it Alt
  for (;;) {
    wint_t ch = 0;
    const int kind = wget_wch(from, &ch);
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
    release_pen();
    endwin();
    open_ = false;
  }
  std::fflush(stdout);
  _exit(128 + signo);
}
