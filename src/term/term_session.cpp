// The session: the terminal's modes, its size and the output description. See term_session.h.
#include "term/term_session.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// True when two file status records are of the same file: a pseudo-terminal's number is only
// unique within its own devpts, so the device number alone does not tell.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

// Opens standard output's terminal again by the path given, when that path is the same
// character device: our own description of it; -1 otherwise. The file is checked by path
// before it is opened and by descriptor after, so nothing else is ever opened or kept.
int open_same_terminal(const char* path, const struct stat& out) {
  struct stat named {};
  if (stat(path, &named) != 0 || !S_ISCHR(named.st_mode) || !same_file(named, out)) return -1;
  const int fd = ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  struct stat opened {};
  if (fd >= 0 && (fstat(fd, &opened) != 0 || !same_file(opened, out))) {
    close(fd);
    return -1;
  }
  return fd;
}

// Writes the path of a pseudo-terminal's slave from its device number (Unix98: majors 136 to
// 143, slave N at (major - 136) * 256 + minor under /dev/pts); false for any other device.
// ttyname finds the same path through /proc, which costs more than the rest of opening the
// session together.
bool pty_slave_path(dev_t device, char* path, std::size_t size) {
  constexpr unsigned PTY_SLAVE_MAJOR = 136;
  constexpr unsigned PTY_SLAVE_MAJORS = 8;
  const unsigned major_number = major(device);
  if (major_number < PTY_SLAVE_MAJOR || major_number >= PTY_SLAVE_MAJOR + PTY_SLAVE_MAJORS)
    return false;
  unsigned long number = (major_number - PTY_SLAVE_MAJOR) * 256UL + minor(device);
  constexpr char PREFIX[] = "/dev/pts/";
  char digits[24];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  if (sizeof PREFIX + count > size) return false;
  std::memcpy(path, PREFIX, sizeof PREFIX - 1);
  for (std::size_t i = 0; i < count; ++i) path[sizeof PREFIX - 1 + i] = digits[count - 1 - i];
  path[sizeof PREFIX - 1 + count] = '\0';
  return true;
}

// Opens a description of the terminal of our own for writing, so that making it non-blocking
// leaves the shell's description as it is; failing that, uses standard output itself and
// remembers its flags to put them back.
bool open_output() {
  struct stat out {};
  if (fstat(STDOUT_FILENO, &out) == 0 && S_ISCHR(out.st_mode)) {
    char path[32];
    if (pty_slave_path(out.st_rdev, path, sizeof path))
      session.out_fd = open_same_terminal(path, out);
    const char* name = session.out_fd < 0 ? ttyname(STDOUT_FILENO) : nullptr;
    if (name != nullptr) session.out_fd = open_same_terminal(name, out);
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
