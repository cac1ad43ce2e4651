// A program on a pseudo-terminal for tests. See pty_session.h.
#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

// Milliseconds on the monotonic clock.
long long now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The nanoseconds are cut to whole milliseconds: 12 s and 345678901 ns give 12345.
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Runs the program in the child: directory, environment, exec; never returns.
[[noreturn]] void exec_child(const PtyOptions& options) {
  if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  for (const std::string& word : options.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& entry : options.env) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);
  // The test may run with signals blocked or ignored; the program starts with the defaults.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signo = 1; signo < NSIG; ++signo) ::signal(signo, SIG_DFL);
  termios modes{};
  if (options.speed != 0 && tcgetattr(STDIN_FILENO, &modes) == 0) {
    cfsetispeed(&modes, options.speed);
    cfsetospeed(&modes, options.speed);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  }
  execve(argv[0], argv.data(), env.data());
  _exit(127);
}

}  // namespace

PtySession::PtySession(const PtyOptions& options) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.columns);
  size.ws_row = static_cast<unsigned short>(options.rows);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) exec_child(options);
  // pid_ and master_ keep their -1, which makes started() false.
  if (pid < 0) return;
  pid_ = pid;
  master_ = master;
  // Non-blocking, so that the read loop in read_some ends with EAGAIN once the terminal is
  // drained, and send can read between writes.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // A program started by a later session must not inherit this master, or closing it here would
  // not hang up the terminal.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
}

PtySession::~PtySession() {
  if (pid_ > 0 && !exited_) {
    // Once reaped, the pid may belong to another process, hence the check of exited_. The waitpid
    // below leaves no zombie.
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtySession::send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      // No room, or an interrupted write: wait at most 100 ms, then drain the output even if there
      // is still no room.
      pollfd fd{master_, POLLOUT, 0};
      poll(&fd, 1, 100);
      read_some(0);  // a program that writes back must not block our writing
    }
  }
}

// Waits up to timeout_ms for output and reads what there is; false when nothing came.
bool PtySession::read_some(int timeout_ms) {
  if (master_ < 0) return false;
  if (hung_up_) {
    // The program's side is closed: nothing more can come; wait as asked, without spinning.
    if (timeout_ms > 0) usleep(static_cast<useconds_t>(timeout_ms < 20 ? timeout_ms : 20) * 1000);
    return false;
  }
  pollfd fd{master_, POLLIN, 0};
  // poll reports a hang-up without being asked, so a closed terminal gets past this line and is
  // noticed by the read below.
  if (poll(&fd, 1, timeout_ms) <= 0) return false;
  bool any = false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0 || errno != EAGAIN) hung_up_ = true;  // EIO: no process holds the terminal
      break;
    }
    output_.append(buffer, static_cast<std::size_t>(n));
    any = true;
  }
  return any;
}

std::string PtySession::read_for(int ms) {
  const std::size_t from = output_.size();
  const long long deadline = now_ms() + ms;
  // read_some returns at the first output, so the time left is worked out anew until the deadline.
  for (long long left = ms; left > 0; left = deadline - now_ms()) {
    read_some(static_cast<int>(left));
  }
  return output_.substr(from);
}

bool PtySession::read_until(std::string_view text, int timeout_ms, std::size_t from) {
  const long long deadline = now_ms() + timeout_ms;
  for (;;) {
    // Looking before the deadline check finds text already read even with a timeout of 0.
    // Searching from the same offset each round also finds text split over two reads.
    if (from <= output_.size() && output_.find(text, from) != std::string::npos) return true;
    const long long left = deadline - now_ms();
    if (left <= 0) return false;
    read_some(static_cast<int>(left < 50 ? left : 50));
  }
}

std::string PtySession::read_quiet(int quiet_ms, int timeout_ms) {
  const std::size_t from = output_.size();
  const long long deadline = now_ms() + timeout_ms;
  while (now_ms() < deadline) {
    // Each piece of output starts a new quiet period; the deadline is looked at only between
    // waits.
    if (!read_some(quiet_ms)) break;
  }
  return output_.substr(from);
}

void PtySession::resize(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::hang_up() {
  if (master_ >= 0) close(master_);
  // With -1, send, read_some and the destructor leave the closed descriptor's number alone, which
  // may be reused; output_ stays readable.
  master_ = -1;
}

void PtySession::signal(int signo) {
  if (pid_ > 0 && !exited_) kill(pid_, signo);
}

// Records the program's end.
void PtySession::reap(int status) {
  exited_ = true;
  // An end by SIGKILL (9) gives 137.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<int> PtySession::wait_exit(int timeout_ms, bool reading) {
  const long long deadline = now_ms() + timeout_ms;
  while (!exited_) {
    int status = 0;
    const pid_t done = wait4(pid_, &status, WNOHANG, &usage_);
    if (done == pid_) {
      reap(status);
      break;
    }
    if (now_ms() >= deadline) return std::nullopt;
    if (reading) {
      read_some(5);
    } else {
      usleep(2000);
    }
  }
  // The kernel may still be passing the program's last bytes to this side when its end is
  // seen: read until its side of the terminal reports the hang-up, which comes after them.
  if (reading) {
    const long long drain_deadline = now_ms() + (timeout_ms > 2000 ? timeout_ms : 2000);
    while (!hung_up_ && master_ >= 0 && now_ms() < drain_deadline) read_some(50);
  }
  return status_;
}

bool PtySession::stopped() {
  if (exited_) return false;
  // /proc tells the state without consuming the stop report a shell would wait for.
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid_));
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  char text[512] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  const std::string stat(text, n);
  // The name in parentheses may itself hold spaces or parentheses, so the last one counts: in "12
  // (a) b) T 1" the state is the T two characters after it.
  const std::size_t close_paren = stat.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < stat.size() &&
         (stat[close_paren + 2] == 'T' || stat[close_paren + 2] == 't');
}

termios PtySession::modes() const {
  // If tcgetattr fails, as after hang_up, the caller gets all zeros.
  termios modes{};
  tcgetattr(master_, &modes);
  return modes;
}
