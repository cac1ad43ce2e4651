// The signals and the one way out. See term_signals.h for the model.
#include "term/term_signals.h"

#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "term/term_limits.h"
#include "term/term_session.h"

namespace {

// How long the last write on the way out after a signal or hang-up may wait for a terminal
// that does not read: long enough for a live terminal to take a whole screen, short enough
// that the signal still takes effect at once as a user feels it.
constexpr long long FINAL_WRITE_MS = 500;

// Signals whose default is a core dump because the processor raised them: raised by a fault
// they mean the program is broken, so only the modes are put back before the default action.
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// A set of the classic signals (1-31) as bits, decided at compile time.
constexpr uint32_t signal_bits(std::initializer_list<int> signos) {
  uint32_t bits = 0;
  for (int signo : signos) bits |= uint32_t{1} << signo;
  return bits;
}
// The classic signals the host leaves alone: SIGKILL and SIGSTOP cannot be caught; the
// others' default action does not end the process.
constexpr uint32_t UNHANDLED = signal_bits({SIGKILL, SIGSTOP, SIGTTIN, SIGTTOU, SIGCHLD, SIGURG});
// The signals of a fault, which the host never blocks: the crashes and its own abort.
constexpr uint32_t FAULTS = [] {
  uint32_t bits = signal_bits({SIGABRT});
  for (int crash : CRASH_SIGNALS) bits |= signal_bits({crash});
  return bits;
}();
static_assert(SIGSYS < 32 && SIGURG < 32, "the classic signals fit in 32 bits");

// Everything the signals and the way out need, in one record. The handlers read it only while
// the host's own code is not running (or, for a crash, only the fixed texts).
struct SignalState {
  bool active = false;      // handlers installed, raw mode on
  bool drawn = false;       // anything was sent to the terminal
  bool finishing = false;   // the normal end is writing the final screen
  bool drop_input = false;  // keys typed from now on are dropped at the end
  sigset_t normal_mask{};   // the mask while the program runs (and inside ppoll)
  sigset_t host_mask{};     // the signals blocked during the host's own work
  // Set by the handlers, read by the host between its steps.
  volatile std::sig_atomic_t in_host = 0;         // the host's own code runs (signals blocked)
  volatile std::sig_atomic_t pending_signal = 0;  // a terminating signal seen inside ppoll
  volatile std::sig_atomic_t pending_stop = 0;    // SIGTSTP seen inside ppoll
  volatile std::sig_atomic_t pending_resume = 0;  // continued after a stop: raw mode, redraw
  volatile std::sig_atomic_t pending_resize = 0;  // SIGWINCH
  // What the final screen shows.
  bool frame_valid = false;  // last_frame shows what the terminal shows
  TermFrame last_frame;      // the last frame presented (cells in last_cells)
  int below_row = 0;         // terminal row below the last text of last_frame
  int notice_rows = 0;       // rows the size notice uses while it shows
  // Fixed texts and buffers, written before they are read (so left out of the reset).
  char crash_text[256] = {};  // what a crash writes: modes back, the cursor on the last row
  std::size_t crash_length = 0;
  uint16_t last_cells[TERM_MAX_CELLS];
  char final_screen[TERM_MAX_CELLS * 4 + 4096];
};
SignalState signals;

// True for a signal the host handles (rtmin: SIGRTMIN): every one whose default action ends
// the process (with or without a core dump), and SIGTSTP, SIGCONT and SIGWINCH, which it takes
// itself. Not SIGKILL and SIGSTOP, which cannot be caught, nor the C library's own (between 31
// and SIGRTMIN).
bool handled(int signo, int rtmin) {
  if (signo > 31) return signo >= rtmin;
  return (UNHANDLED >> signo & 1) == 0;
}

// The way out's last write: nothing can interrupt it, and it gives up at the deadline
// (by default FINAL_WRITE_MS from now). Async-signal-safe.
void write_final(const char* bytes, std::size_t length, long long deadline_ms = -1) {
  sigset_t all;
  sigfillset(&all);
  term_session_write(bytes, length, deadline_ms >= 0 ? deadline_ms : term_now_ms() + FINAL_WRITE_MS,
                     &all, nullptr, nullptr);
}

// The final screen into its buffer, at the terminal's size as last read; its length.
// Async-signal-safe.
std::size_t build_final() {
  if (!signals.drawn) return 0;  // nothing drawn yet: the terminal's contents stay as they are
  TermFrame frame;
  frame.cells = nullptr;
  int below = signals.notice_rows;
  if (signals.frame_valid) {
    frame = signals.last_frame;
    below = signals.below_row;
  }
  frame.terminal_columns = term_session_columns();
  frame.terminal_rows = term_session_rows();
  return term_output_finish(frame, below, signals.final_screen, sizeof signals.final_screen);
}

// Ends the session and the program after a signal or a hang-up: unsent bytes of the present
// and the final screen in one bounded write, the modes back, exit 128 + signo.
// Async-signal-safe.
[[noreturn]] void end_program_on(int signo, const char* unsent, std::size_t unsent_length) {
  if (signals.active) {
    term_session_read_size();  // a resize just before the signal: the final screen fits it
    const long long deadline = term_now_ms() + FINAL_WRITE_MS;  // for both writes together
    // While the normal end writes the final screen, its unsent rest is the way out; else the
    // final screen redraws everything.
    if (signals.finishing) {
      if (unsent_length > 0) write_final(unsent, unsent_length, deadline);
    } else {
      write_final(signals.final_screen, build_final(), deadline);
    }
    if (signals.drop_input) term_session_flush_input();  // keys typed during the save
    term_session_leave_raw();
  }
  _exit(128 + signo);
}

// After a crash: the fixed texts (modes back, the cursor on the last row), the modes back.
// Async-signal-safe.
void crash_restore() {
  if (!signals.active) return;
  write_final(signals.crash_text, signals.crash_length);
  term_session_leave_raw();
}

// Stops the program as SIGTSTP asks, with the terminal restored, and takes the terminal back
// when it continues. Called by the host, or by the handler outside the host's own code.
void stop_and_resume() {
  write_final(signals.final_screen, build_final());
  term_session_leave_raw();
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
  term_session_enter_raw();
  signals.pending_resume = 1;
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
  return signo > 0 && signo < 32 && (FAULTS >> signo & 1) != 0;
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
    signals.pending_resize = 1;
  } else if (signo == SIGCONT) {
    if (signals.active)
      term_session_enter_raw();  // so that keys typed before the redraw do not echo
    signals.pending_resume = 1;
  } else if (is_crash(signo, info)) {
    crash_restore();
    signal(signo, SIG_DFL);
    raise(signo);  // taken as soon as this handler returns
  } else if (is_size_limit(signo, info)) {
    // Nothing to do: the write that went beyond the limit fails.
  } else if (signals.in_host == 0 && is_fault_signal(signo) && held_by_program(context)) {
    hold_signal(signo, context);
  } else if (signals.in_host != 0) {
    // Inside the host's wait: it acts as soon as ppoll returns.
    if (signo == SIGTSTP) {
      signals.pending_stop = 1;
    } else {
      signals.pending_signal = signo;
    }
  } else if (signo == SIGTSTP) {
    stop_and_resume();
  } else {
    end_program_on(signo, nullptr, 0);
  }
  errno = saved_errno;
}

// Installs the handler for every signal the host handles, leaving ignored ones ignored; fills
// the host's mask, and takes its signals out of the mask the program started with, the mask
// while the program runs. Each action is set once, with one call that brings the old one back;
// only the rare ignored signal gets its old action back with a second. The signals stay
// blocked on return (the caller unblocks them once the session is active), so that one sent
// before nohup's ignoring is restored is never taken by our handler (and, pending while
// ignored, is discarded). The sets are filled by deleting from a full one, with the handled
// signals decided here, so that no set is searched.
void install_handlers() {
  const int rtmin = SIGRTMIN;
  sigset_t ours;
  sigfillset(&ours);
  for (int signo = 1; signo < NSIG; ++signo) {
    if (!handled(signo, rtmin)) sigdelset(&ours, signo);
  }
  // Faults cannot wait; the others are blocked during the host's own work and while one
  // handler runs, so that the way out is written once.
  signals.host_mask = ours;
  sigdelset(&signals.host_mask, SIGABRT);
  for (int crash : CRASH_SIGNALS) sigdelset(&signals.host_mask, crash);
  sigprocmask(SIG_BLOCK, &ours, &signals.normal_mask);
  struct sigaction action {};
  action.sa_sigaction = on_signal;
  action.sa_flags = SA_SIGINFO;
  action.sa_mask = signals.host_mask;
  for (int signo = 1; signo < NSIG; ++signo) {
    if (!handled(signo, rtmin)) continue;
    struct sigaction old;  // filled in by sigaction, and read only when it succeeded
    if (sigaction(signo, &action, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 &&
        old.sa_handler == SIG_IGN) {
      sigaction(signo, &old, nullptr);  // nohup and kin: stays ignored
      sigdelset(&signals.host_mask, signo);
    } else if (!is_fault_signal(signo)) {
      sigdelset(&signals.normal_mask, signo);  // blocked only during the host's own work
    }
  }
}

// Takes the SIGCONT that continued us after a stop the host made: it waits, blocked, and is
// handled here and now.
void take_continue() {
  sigset_t cont;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  const timespec zero{};
  sigtimedwait(&cont, nullptr, &zero);
}

}  // namespace

void term_signals_start() {
  // Afresh in place: the large buffers are written before they are read, so they are left as
  // they are rather than cleared (which would bring in pages no start needs).
  signals.~SignalState();
  new (&signals) SignalState;
  term_signals_prepare();
  install_handlers();
  // Active before raw, and the signals blocked until both: one sent meanwhile is taken once the
  // session is whole, and puts the terminal's modes back.
  signals.active = true;
  term_session_enter_raw();
  sigprocmask(SIG_SETMASK, &signals.normal_mask, nullptr);
}

bool term_signals_active() {
  return signals.active;
}

void term_signals_prepare() {
  TermFrame none;
  none.cells = nullptr;
  none.terminal_columns = term_session_columns();
  none.terminal_rows = term_session_rows();
  signals.crash_length =
      term_output_finish(none, none.terminal_rows, signals.crash_text, sizeof signals.crash_text);
}

void term_signals_enter_host() {
  sigprocmask(SIG_BLOCK, &signals.host_mask, nullptr);
  signals.in_host = 1;
}

void term_signals_leave_host() {
  if (signals.pending_signal != 0) end_program_on(signals.pending_signal, nullptr, 0);
  signals.in_host = 0;
  sigprocmask(SIG_SETMASK, &signals.normal_mask, nullptr);
}

const sigset_t* term_signals_wait_mask() {
  return &signals.normal_mask;
}

bool term_signals_pending() {
  return signals.pending_signal != 0 || signals.pending_stop != 0 || signals.pending_resume != 0 ||
         signals.pending_resize != 0;
}

TermRedraw term_signals_handle() {
  if (signals.pending_signal != 0) end_program_on(signals.pending_signal, nullptr, 0);
  if (signals.pending_stop != 0) {
    signals.pending_stop = 0;
    stop_and_resume();
    take_continue();
  }
  if (signals.pending_resume != 0) {
    signals.pending_resume = 0;
    signals.pending_resize = 0;
    term_session_enter_raw();
    if (term_session_read_size()) term_signals_prepare();
    return TermRedraw::Resumed;
  }
  if (signals.pending_resize != 0) {
    signals.pending_resize = 0;
    if (term_session_read_size()) {
      term_signals_prepare();
      return TermRedraw::Resized;
    }
  }
  return TermRedraw::None;
}

void term_signals_drawn() {
  signals.drawn = true;
}

// Keeps a copy of the frame just presented: what the terminal shows, for the way out.
void term_signals_keep_frame(const TermFrame& frame) {
  const std::size_t count = static_cast<std::size_t>(frame.columns * frame.rows);
  std::memcpy(signals.last_cells, frame.cells, count * sizeof(uint16_t));
  signals.last_frame = frame;
  signals.last_frame.cells = signals.last_cells;
  signals.last_frame.bell = false;
  int below = term_output_rows_used(signals.last_frame);
  const int cursor = frame.cursor_row - frame.first_row + 1;
  // The prompt goes below the last text, and below the cursor where the program left it
  // lower (after a message that ended with a line break).
  if (frame.cursor_visible && cursor - 1 > below) below = cursor - 1;
  signals.below_row = below;
  signals.frame_valid = true;
}

void term_signals_keep_notice(int rows) {
  signals.notice_rows = rows;
  signals.frame_valid = false;
}

void term_signals_drop_input() {
  signals.drop_input = true;
}

void term_signals_write(const char* bytes, std::size_t length) {
  std::size_t written = 0;
  const TermWriteEnd end = term_session_write(bytes, length, -1, &signals.normal_mask,
                                              &signals.pending_signal, &written);
  if (end == TermWriteEnd::Gone) end_program_on(SIGHUP, nullptr, 0);  // the terminal went away
  if (end == TermWriteEnd::Stopped) {
    end_program_on(signals.pending_signal, bytes + written, length - written);
  }
}

void term_signals_end(int signo) {
  end_program_on(signo, nullptr, 0);
}

void term_signals_exit(int code) {
  if (signals.active) {
    // Keys typed while the program read none (the save) are its own, not the shell's.
    if (signals.drop_input) term_session_flush_input();
    const std::size_t length = build_final();
    signals.finishing = true;
    term_signals_write(signals.final_screen, length);
    term_session_leave_raw();
    signals.active = false;
    term_signals_leave_host();
  }
  std::exit(code);
}
