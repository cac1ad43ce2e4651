// The session: the terminal's modes, its size and the output description. See term_session.h.
#include "term/term_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "term/term_caps.h"

namespace {

// Everything the session holds, in one record.
struct SessionState {
  int in_fd = STDIN_FILENO;  // keys are read here
  int out_fd = -1;           // our own non-blocking description of the terminal
  int out_flags = -1;        // >= 0: out_fd shares the caller's description; its old flags
  termios saved{};           // the terminal's own modes
  termios raw{};             // the session's modes
  bool have_saved = false;
  bool input_dead = false;  // standard input cannot be read
  int columns = 0;          // the terminal's size
  int rows = 0;
};
SessionState session;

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

// Opens a description of the terminal of our own for writing, so that making it non-blocking
// leaves the shell's description as it is; failing that, uses standard output itself and
// remembers its flags to put them back.
bool open_output() {
  const char* name = ttyname(STDOUT_FILENO);
  if (name != nullptr) {
    session.out_fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  if (session.out_fd < 0) {
    session.out_fd = STDOUT_FILENO;
    session.out_flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (session.out_flags < 0) return false;
    fcntl(STDOUT_FILENO, F_SETFL, session.out_flags | O_NONBLOCK);
  }
  return true;
}

// Waits in ppoll with mask until the terminal takes bytes or the deadline; false when the
// terminal is gone or the deadline passed.
bool wait_writable(long long deadline_ms, const sigset_t* mask) {
  timespec timeout{};
  if (deadline_ms >= 0) {
    const long long left = deadline_ms - term_now_ms();
    if (left <= 0) return false;
    timeout.tv_sec = static_cast<time_t>(left / 1000);
    timeout.tv_nsec = static_cast<long>(left % 1000) * 1000000L;
  }
  pollfd fd{session.out_fd, POLLOUT, 0};
  const int ready = ppoll(&fd, 1, deadline_ms >= 0 ? &timeout : nullptr, mask);
  return !(ready > 0 && (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0);
}

}  // namespace

long long term_now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool term_session_open() {
  if (!open_output()) return false;
  const int in_flags = fcntl(session.in_fd, F_GETFL);
  session.input_dead = in_flags < 0 || (in_flags & O_ACCMODE) == O_WRONLY;
  session.have_saved = tcgetattr(session.in_fd, &session.saved) == 0;
  session.raw = raw_modes(session.saved);
  session.columns = 0;
  term_session_read_size();
  return true;
}

void term_session_enter_raw() {
  if (session.have_saved) tcsetattr(session.in_fd, TCSANOW, &session.raw);
}

void term_session_leave_raw() {
  if (session.have_saved) tcsetattr(session.in_fd, TCSANOW, &session.saved);
  if (session.out_flags >= 0) fcntl(session.out_fd, F_SETFL, session.out_flags);
}

bool term_session_read_size() {
  winsize size{};
  int columns = 0;
  int rows = 0;
  if (ioctl(session.out_fd, TIOCGWINSZ, &size) == 0 ||
      ioctl(session.in_fd, TIOCGWINSZ, &size) == 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  // A terminal that does not know its size: the entry's, else the usual 80x24.
  if (columns <= 0)
    columns = term_caps_number(TermCap::Cols) > 0 ? term_caps_number(TermCap::Cols) : 80;
  if (rows <= 0)
    rows = term_caps_number(TermCap::Lines) > 0 ? term_caps_number(TermCap::Lines) : 24;
  const bool changed = columns != session.columns || rows != session.rows;
  session.columns = columns;
  session.rows = rows;
  return changed;
}

int term_session_columns() {
  return session.columns;
}

int term_session_rows() {
  return session.rows;
}

int term_session_input() {
  return session.in_fd;
}

bool term_session_input_dead() {
  return session.input_dead;
}

void term_session_flush_input() {
  tcflush(session.in_fd, TCIFLUSH);
}

TermWriteEnd term_session_write(const char* bytes, std::size_t length, long long deadline_ms,
                                const sigset_t* mask, const volatile sig_atomic_t* stop,
                                std::size_t* written) {
  std::size_t done = 0;
  TermWriteEnd end = TermWriteEnd::Done;
  while (done < length) {
    const ssize_t n = write(session.out_fd, bytes + done, length - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {  // EIO: the terminal is gone
      end = TermWriteEnd::Gone;
      break;
    }
    if (!wait_writable(deadline_ms, mask)) {
      end = TermWriteEnd::Gone;
      break;
    }
    if (stop != nullptr && *stop != 0) {
      end = TermWriteEnd::Stopped;
      break;
    }
  }
  if (written != nullptr) *written = done;
  return end;
}

void term_session_module_reset() {
  session = SessionState{};
}
