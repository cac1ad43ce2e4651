// The session: the terminal's modes, its size and the output description. See term_session.h.
#include "term/term_session.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "term/term_caps.h"

namespace {

// A line below this speed is a slow link on a pseudo-terminal too (38400, a pty's default, is
// no real link).
constexpr int SLOW_LINE_BPS = 38400;
// How far behind the terminal may be and still count as caught up: the next frame goes out
// just before the line runs dry, so the link stays busy without a gap.
constexpr long long CAUGHT_UP_US = 10000;
// The least wait before a serial line whose queue did not drain is asked again.
constexpr long long RECHECK_US = 50000;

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
  // The line, for telling when the terminal is behind: bytes a second of a slow line (0: fast,
  // never behind); on a serial line the kernel's output queue tells, elsewhere an estimate.
  long long line_rate = 0;
  bool line_queue = false;   // a serial line: TIOCOUTQ counts the bytes not yet sent
  long long line_free = 0;   // estimate: when the terminal has taken every byte written (us)
  long long line_check = 0;  // serial line: not asked again before this time (us)
  int line_queued = 0;       // serial line: the bytes its queue held when last asked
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

// Microseconds on the monotonic clock. Async-signal-safe.
long long now_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Bits a second of a termios speed; 0 for B0 and speeds not known here.
int speed_bps(speed_t speed) {
  static constexpr struct {
    speed_t speed;
    int bps;
  } SPEEDS[] = {{B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},
                {B150, 150},       {B200, 200},       {B300, 300},       {B600, 600},
                {B1200, 1200},     {B1800, 1800},     {B2400, 2400},     {B4800, 4800},
                {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
                {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
  for (const auto& entry : SPEEDS) {
    if (entry.speed == speed) return entry.bps;
  }
  return 0;
}

// Learns how the host can tell that the terminal is behind. A serial line counts its unsent
// bytes (TIOCOUTQ) at any speed. Elsewhere the kernel hands every byte on at once (a pty's
// TIOCOUTQ is always 0), so only a line speed set below SLOW_LINE_BPS says the link is slow:
// the bytes written then take their time at that speed. Ten bits carry a byte.
void learn_line() {
  const int bps = session.have_saved ? speed_bps(cfgetospeed(&session.saved)) : 0;
  serial_struct serial{};
  session.line_queue = bps > 0 && ioctl(session.out_fd, TIOCGSERIAL, &serial) == 0;
  session.line_rate = session.line_queue || (bps > 0 && bps < SLOW_LINE_BPS) ? bps / 10 : 0;
}

// Counts bytes written into the estimate of when a slow line has carried them all.
// Async-signal-safe.
void line_sent(std::size_t bytes) {
  if (session.line_rate == 0 || session.line_queue || bytes == 0) return;
  const long long now = now_us();
  if (session.line_free < now) session.line_free = now;
  session.line_free += static_cast<long long>(bytes) * 1000000 / session.line_rate;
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
  learn_line();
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
  line_sent(done);
  if (written != nullptr) *written = done;
  return end;
}

long long term_session_behind_ms() {
  if (session.line_rate == 0) return 0;
  const long long now = now_us();
  if (session.line_queue) {
    if (now < session.line_check) return (session.line_check - now + 999) / 1000;
    int queued = 0;
    if (ioctl(session.out_fd, TIOCOUTQ, &queued) != 0) queued = 0;
    const long long left = static_cast<long long>(queued) * 1000000 / session.line_rate;
    const bool drained = queued < session.line_queued;
    session.line_queued = queued;
    if (left <= CAUGHT_UP_US) return 0;
    // A queue that did not shrink (flow control holds the line) is asked again at a bounded
    // rate; one that drains, when its bytes should be out.
    long long wait = left - CAUGHT_UP_US;
    if (!drained && wait < RECHECK_US) wait = RECHECK_US;
    session.line_check = now + wait;
    return (wait + 999) / 1000;
  }
  const long long left = session.line_free - CAUGHT_UP_US - now;
  return left > 0 ? (left + 999) / 1000 : 0;
}

void term_session_module_reset() {
  session = SessionState{};
}
