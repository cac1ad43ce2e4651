// A program run on a pseudo-terminal, for tests that need a real terminal: the test holds the
// master side, writes keys into it, reads everything the program writes, resizes it (the
// program gets SIGWINCH), sends signals and waits for the end.
//
// The program is the session leader of the terminal, so it is also its foreground process
// group. The terminal's modes (termios) are shared by both sides, so a test reads the modes the
// program left through the master.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PtyOptions {
  std::vector<std::string> argv;  // the program and its arguments
  std::vector<std::string> env;   // the program's whole environment, "NAME=value"
  std::string dir;                // working directory; empty keeps the test's own
  int columns = 80;
  int rows = 25;
  speed_t speed = 0;  // the line speed the program finds (B9600, ...); 0 keeps the pty's own
};

class PtySession {
 public:
  // Starts the program on a new pseudo-terminal of the given size; started() tells whether it
  // could.
  explicit PtySession(const PtyOptions& options);
  // Kills the program if it still runs and closes the terminal.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool started() const { return pid_ > 0 && master_ >= 0; }
  pid_t pid() const { return pid_; }
  int master() const { return master_; }

  // Writes bytes as typed keys (all of them, waiting for room).
  void send(std::string_view bytes);
  // Reads what the program writes for ms milliseconds; returns the new bytes.
  std::string read_for(int ms);
  // Reads until everything read since `from` (an offset into output()) contains text, or until
  // timeout_ms passed; true when found.
  bool read_until(std::string_view text, int timeout_ms, std::size_t from = 0);
  // Reads until the program has been quiet for quiet_ms (or timeout_ms passed); returns the
  // new bytes.
  std::string read_quiet(int quiet_ms, int timeout_ms);
  // Sets the terminal's size; the program gets SIGWINCH when it changed.
  void resize(int columns, int rows);
  // Closes the master side, as a terminal window that goes away: the program's side hangs up.
  void hang_up();
  // Sends a signal to the program.
  void signal(int signo);
  // Waits for the end while still reading the output (unless reading is false, which leaves
  // the terminal unread, as a stalled terminal); returns the status as a shell shows it (the
  // exit code, or 128 + the signal that ended it), or nothing when timeout_ms passed. When
  // reading, everything the program wrote has been read on return.
  std::optional<int> wait_exit(int timeout_ms, bool reading = true);
  // The CPU time the program used, once it has ended.
  const rusage& usage() const { return usage_; }
  // True while the program is stopped (by SIGSTOP or a stop of its own).
  bool stopped();
  // The terminal's modes as they are now.
  termios modes() const;
  // Everything the program wrote so far.
  const std::string& output() const { return output_; }

 private:
  bool read_some(int timeout_ms);
  void reap(int status);

  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
  bool hung_up_ = false;  // the program's side of the terminal is closed
  int status_ = 0;
  rusage usage_{};
  std::string output_;
};
