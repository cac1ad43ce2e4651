// The terminal host on a real pseudo-terminal: the program itself started on one, its output
// read into a model of the screen. Size changes, signals (with the terminal read and with a
// terminal that stops reading), stop and continue, the final screen, input that cannot be
// read, and the bell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/pty_session.h"
#include "support/terminal_model.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int STEP_MS = 10000;  // the longest any one step may take

// Milliseconds on the monotonic clock.
long long now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The modes a new terminal starts with, as a shell would have them.
termios default_modes() {
  int master = -1;
  int slave = -1;
  termios modes{};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &modes);
    close(master);
    close(slave);
  }
  return modes;
}

// True when two sets of modes agree on every flag.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag;
}

// The voluntary context switches of a process so far: how often it woke to wait again.
long long wake_ups(pid_t pid) {
  FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (file == nullptr) return -1;
  long long count = -1;
  char line[256];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::sscanf(line, "voluntary_ctxt_switches: %lld", &count) == 1) break;
  }
  std::fclose(file);
  return count;
}

// True when the process has a file descriptor open on the path.
bool holds_open(pid_t pid, const fs::path& path) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    if (fs::read_symlink(entry.path(), error) == path) return true;
  }
  return false;
}

// The flags of a process's open file description behind descriptor fd (O_NONBLOCK, ...);
// -1 when it cannot be read.
long open_flags(pid_t pid, int fd) {
  const std::string path = "/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd);
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return -1;
  unsigned long flags = 0;
  bool found = false;
  char line[256];
  while (!found && std::fgets(line, sizeof line, file) != nullptr)
    found = std::sscanf(line, "flags: %lo", &flags) == 1;
  std::fclose(file);
  return found ? static_cast<long>(flags) : -1;
}

class PtyHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("dirirude-pty-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
    fs::create_directories(dir_);
    fs::copy_file(DIRIRUDE_EXAMPLE, dir_ / "KVIL.DTA");
    original_ = read_file(dir_ / "KVIL.DTA");
  }
  void TearDown() override {
    session_.reset();
    fs::remove_all(dir_);
  }

  // Starts the program on a terminal of that size.
  void start(int columns = 80, int rows = 25, const char* term = "xterm-256color",
             std::vector<std::string> argv = {}, const std::string& path = "/usr/bin:/bin") {
    PtyOptions options;
    options.argv = argv.empty() ? std::vector<std::string>{DIRIRUDE_BIN} : argv;
    options.env = {std::string("TERM=") + term, "LC_ALL=C.UTF-8", "PATH=" + path,
                   "HOME=" + dir_.string()};
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name))
        options.env.push_back(std::string(name) + "=" + value);
    }
    options.dir = dir_.string();
    options.columns = columns;
    options.rows = rows;
    options.speed = speed_;
    session_ = std::make_unique<PtySession>(options);
    screen_ = std::make_unique<TerminalModel>(columns, rows);
    ASSERT_TRUE(session_->started());
  }

  // Reads until the output since `from` holds text; feeds the model.
  void expect_text(const std::string& text, std::size_t from = 0) {
    const bool found = session_->read_until(text, STEP_MS, from);
    sync();
    ASSERT_TRUE(found) << "no \"" << text << "\" on the screen";
  }

  // Reads until a row of the model shows text.
  void expect_screen(const std::string& text) {
    const long long deadline = now_ms() + STEP_MS;
    while (screen_->find_row(text) < 0 && now_ms() < deadline) {
      session_->read_for(20);
      sync();
    }
    ASSERT_GE(screen_->find_row(text), 0) << "no \"" << text << "\" on the screen";
  }

  // Reads until the model shows what done() looks for (or STEP_MS passed); true when it does.
  template <class Done>
  bool read_until_screen(Done done) {
    const long long deadline = now_ms() + STEP_MS;
    sync();
    while (!done() && now_ms() < deadline) {
      session_->read_for(20);
      sync();
    }
    return done();
  }

  // Resizes the terminal and its model, then reads until the program's redraw for the new size
  // has begun (a clear of the screen) and the model shows what done() looks for.
  template <class Done>
  bool resize_and_wait(int columns, int rows, Done done) {
    const int clears = screen_->clears();
    session_->resize(columns, rows);
    screen_->resize(columns, rows);
    return read_until_screen([&] { return screen_->clears() > clears && done(); });
  }

  // Makes the program redraw (resizes between 81 and 80 columns) while nothing is read, until
  // the terminal's output buffer is full and the program waits to write; returns the bytes
  // left unread there.
  int stall_output() {
    int unread = 0;
    int last = -1;
    const long long deadline = now_ms() + STEP_MS;
    for (int i = 0; now_ms() < deadline; ++i) {
      session_->resize(i % 2 == 0 ? 81 : 80, 25);
      usleep(3000);
      ioctl(session_->master(), FIONREAD, &unread);
      // Full: the bytes waiting have stopped growing over 20 more redraws asked for.
      if (i % 20 == 19) {
        if (unread >= 4000 && unread == last) break;
        last = unread;
      }
    }
    return unread;
  }

  // Reads until quiet and brings the model up to date.
  void settle() {
    session_->read_quiet(200, STEP_MS);
    sync();
  }

  // Feeds the model what it has not seen yet.
  void sync() {
    const std::string& out = session_->output();
    screen_->feed(std::string_view(out).substr(fed_));
    fed_ = out.size();
  }

  // The program ends with 0, the file as it was and the terminal's modes back.
  void expect_left_without_saving() {
    const auto status = session_->wait_exit(STEP_MS);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(read_file(dir_ / "KVIL.DTA"), original_);
    sync();
    EXPECT_TRUE(same_modes(session_->modes(), default_modes()));
  }

  // From the start to edit page 1.
  void to_page1() {
    expect_text("Trykk en tast");
    std::size_t mark = session_->output().size();
    session_->send(" ");
    expect_text("Følgende taster", mark);
    mark = session_->output().size();
    session_->send(" ");
    expect_text("Skrivernavn", mark);
    settle();
  }

  // Every cell in the terminal's own colours and rendition.
  void expect_default_colours() {
    for (int row = 0; row < screen_->rows(); ++row) {
      for (int col = 0; col < screen_->columns(); ++col) {
        const Rendition& look = screen_->at(col, row).look;
        ASSERT_EQ(look, Rendition{})
            << "cell " << col << "," << row << " keeps fg " << look.fg << " bg " << look.bg;
      }
    }
  }

  // The modes the program found: a new terminal's, at the line speed of the start.
  termios start_modes() const {
    termios modes = default_modes();
    if (speed_ != 0) {
      cfsetispeed(&modes, speed_);
      cfsetospeed(&modes, speed_);
    }
    return modes;
  }

  // What a signal's way out leaves: the file as it was, the terminal's own modes and colours,
  // the cursor shown and the keypad, cursor-key and paste modes off.
  void expect_left_by_signal() {
    sync();
    EXPECT_EQ(read_file(dir_ / "KVIL.DTA"), original_);
    EXPECT_TRUE(same_modes(session_->modes(), start_modes()));
    expect_default_colours();
    EXPECT_TRUE(screen_->cursor_visible());
    EXPECT_FALSE(screen_->bracketed_paste());
    EXPECT_FALSE(screen_->app_cursor_keys());
    EXPECT_FALSE(screen_->app_keypad());
  }

  fs::path dir_;
  std::vector<uint8_t> original_;
  std::unique_ptr<PtySession> session_;
  std::unique_ptr<TerminalModel> screen_;
  std::size_t fed_ = 0;
  speed_t speed_ = 0;  // the line speed of the next start; 0: the pty's own
  static inline int counter_ = 0;
};

// ---- the terminal's description ----------------------------------------------------------

// The program writes without blocking through a description of the terminal of its own: the
// one it shares with the shell stays blocking, as the shell needs it.
TEST_F(PtyHostTest, WritesThroughItsOwnDescriptionAndLeavesTheSharedOneBlocking) {
  start();
  expect_text("Trykk en tast");
  const pid_t pid = session_->pid();
  const long shared = open_flags(pid, STDOUT_FILENO);
  ASSERT_GE(shared, 0);
  EXPECT_EQ(shared & O_NONBLOCK, 0);
  std::error_code error;
  const fs::path terminal = fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/1", error);
  ASSERT_FALSE(error);
  int own = -1;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    if (fd > STDERR_FILENO && fs::read_symlink(entry.path(), error) == terminal) own = fd;
  }
  ASSERT_GE(own, 0) << "no description of its own on " << terminal;
  EXPECT_NE(open_flags(pid, own) & O_NONBLOCK, 0);
}

// ---- size ------------------------------------------------------------------------------------

TEST_F(PtyHostTest, SigwinchWithoutAChangeOfSizeSendsNothing) {
  start();
  expect_text("Trykk en tast");
  settle();
  for (int i = 0; i < 200; ++i) session_->signal(SIGWINCH);
  session_->resize(80, 25);  // the same size again
  EXPECT_EQ(session_->read_for(300), "");
}

TEST_F(PtyHostTest, ResizeRedrawsExactlyAndViewsAndNotices) {
  start();
  expect_text("Trykk en tast");
  settle();
  std::vector<std::string> intro;
  for (int row = 0; row < 25; ++row) intro.push_back(screen_->row_text(row));

  // Each redraw begins with a clear; once the last row it draws shows, the rest is checked.
  // Larger: the same screen in the top-left corner, nothing else.
  ASSERT_TRUE(resize_and_wait(100, 30, [&] { return screen_->row_text(24) == intro[24]; }));
  settle();
  for (int row = 0; row < 25; ++row) EXPECT_EQ(screen_->row_text(row), intro[row]) << row;
  for (int row = 25; row < 30; ++row) EXPECT_EQ(screen_->row_text(row), "") << row;

  // 80x24: a 24-row view that keeps the lowest text (the prompt on row 25) in sight.
  ASSERT_TRUE(resize_and_wait(80, 24, [&] { return screen_->row_text(23) == intro[24]; }));
  settle();
  for (int row = 0; row < 24; ++row) EXPECT_EQ(screen_->row_text(row), intro[row + 1]) << row;

  // Smaller: the notice, naming the size needed and the key that leaves.
  ASSERT_TRUE(resize_and_wait(60, 20, [&] { return screen_->find_row("Esc avslutter") >= 0; }));
  settle();
  EXPECT_EQ(screen_->row_text(0), "Vinduet er for lite: 60x20.");
  EXPECT_EQ(screen_->row_text(1), "DIRIRUDE trenger minst 80x24.");
  EXPECT_EQ(screen_->row_text(2), "Esc avslutter uten å lagre.");

  // Back: the whole screen again, exactly.
  ASSERT_TRUE(resize_and_wait(80, 25, [&] { return screen_->row_text(24) == intro[24]; }));
  settle();
  for (int row = 0; row < 25; ++row) EXPECT_EQ(screen_->row_text(row), intro[row]) << row;
  EXPECT_EQ(screen_->errors(), "");
}

TEST_F(PtyHostTest, NoticeFitsANarrowTerminalAndEscLeavesWithoutSaving) {
  start(20, 10);
  expect_text("Esc");
  settle();
  std::string text;
  for (int row = 0; row < 10; ++row) {
    EXPECT_LE(screen_->row_text(row).size(), 22u) << row;  // 20 cells (å takes two bytes)
    text += screen_->row_text(row) + " ";
  }
  EXPECT_NE(text.find("80x24"), std::string::npos) << text;
  EXPECT_NE(text.find("Esc avslutter uten å lagre."), std::string::npos) << text;
  session_->send(" x\r");  // other keys do nothing while nothing can be seen
  // A size still too small: once its notice shows, the keys before it were read under the
  // notice. Grown, the introduction shows still, not the key-help page a key would bring.
  session_->resize(21, 10);
  screen_->resize(21, 10);
  expect_screen("21x10");
  session_->resize(80, 25);
  screen_->resize(80, 25);
  expect_screen("Trykk en tast");
  settle();
  EXPECT_LT(screen_->find_row("lgende taster"), 0) << "a key typed under the notice was taken";
  EXPECT_FALSE(session_->wait_exit(0).has_value()) << "a key other than Esc ended the program";
  session_->resize(20, 10);
  screen_->resize(20, 10);
  expect_screen("20x10");
  session_->send("\x1b");
  expect_left_without_saving();
}

// Ctrl-C at the notice leaves too, through the program: from an edit page with a change
// typed, nothing saved, and the program's own last screen, cut to the terminal, stays.
TEST_F(PtyHostTest, CtrlCAtTheNoticeLeavesAnEditPageWithoutSaving) {
  start();
  to_page1();
  session_->send("Endret");
  expect_screen("EndretEpson");
  session_->resize(40, 10);
  screen_->resize(40, 10);
  expect_screen("40x10");
  session_->send("\x03");
  expect_left_without_saving();
  const int row = screen_->find_row("Avbrutt av bruker.");
  ASSERT_GE(row, 0) << screen_->row_text(0);
  EXPECT_LT(screen_->find_row("40x10"), 0) << "the notice stayed";
  EXPECT_GT(screen_->row(), row);
  EXPECT_EQ(screen_->col(), 0);
  expect_default_colours();
}

TEST_F(PtyHostTest, OnATerminalTooSmallTheLastMessageStillShows) {
  fs::remove(dir_ / "KVIL.DTA");  // the program ends at once with its message
  start(60, 20);
  const auto status = session_->wait_exit(STEP_MS);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 255);
  sync();
  const int row = screen_->find_row("Finner ikke skriverdatafilen KVIL.DTA.");
  ASSERT_GE(row, 0) << screen_->row_text(0);
  EXPECT_GT(screen_->row(), row);
  EXPECT_EQ(screen_->col(), 0);
  expect_default_colours();
  EXPECT_TRUE(same_modes(session_->modes(), default_modes()));
}

// ---- signals ---------------------------------------------------------------------------------

// Every signal whose default ends the process leaves the final screen and ends with 128 + n.
TEST_F(PtyHostTest, EveryTerminatingSignalLeavesTheFinalScreen) {
  const int signals[] = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                         SIGXCPU, SIGVTALRM, SIGPROF, SIGPIPE, SIGPWR,  SIGSEGV, SIGRTMIN + 1};
  for (int signo : signals) {
    SCOPED_TRACE(strsignal(signo));
    fed_ = 0;
    start();
    to_page1();
    session_->send("Endret");
    expect_screen("EndretEpson");
    settle();
    session_->signal(signo);
    const auto status = session_->wait_exit(STEP_MS);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 128 + signo);
    expect_left_by_signal();
    // The page stays, the cursor below its last text.
    EXPECT_EQ(screen_->find_row("Skrivernavn:   EndretEpson"), 2);
    EXPECT_EQ(screen_->row(), 23);  // page 1's last text is on row 23
    EXPECT_EQ(screen_->col(), 0);
  }
}

TEST_F(PtyHostTest, SigtermEndsPromptlyWhileTheTerminalIsNotRead) {
  start();
  to_page1();
  // Redraws the terminal cannot take: it is not read from here on, until its buffer is full.
  const int unread = stall_output();
  ASSERT_GE(unread, 4000) << "the output did not stall";
  ASSERT_FALSE(session_->wait_exit(0, false).has_value()) << "ended too early";
  const long long sent = now_ms();
  session_->signal(SIGTERM);
  const auto status = session_->wait_exit(5000, false);
  const long long took = now_ms() - sent;
  std::printf("SIGTERM with %d bytes unread: ended after %lld ms\n", unread, took);
  ASSERT_TRUE(status.has_value()) << "still running after 5 s with output stalled";
  EXPECT_EQ(*status, 128 + SIGTERM);
  EXPECT_TRUE(same_modes(session_->modes(), default_modes()));
  EXPECT_EQ(read_file(dir_ / "KVIL.DTA"), original_);
}

// Keys that are already waiting are handed over without the host's masked step; a signal in
// the middle of such a stream still ends the program, with the final screen and the modes back.
TEST_F(PtyHostTest, ASignalDuringAStreamOfKeysEndsWithTheFinalScreen) {
  start();
  to_page1();
  std::string stream;
  for (int i = 0; i < 100000 / 8; ++i) stream += "abcd\x7f\x7f\x7f\x7f";  // leaves the name
  const int master = session_->master();
  const int flags = fcntl(master, F_GETFL);
  fcntl(master, F_SETFL, flags | O_NONBLOCK);
  // Half the stream as fast as the terminal takes it, then the signal with keys still waiting
  // in the terminal's buffer; no more keys after it, since the terminal echoes those once the
  // program has put its modes back.
  std::size_t sent = 0;
  long long signalled = -1;
  const long long deadline = now_ms() + STEP_MS;
  while (sent < stream.size() / 2 && now_ms() < deadline) {
    const ssize_t n =
        write(master, stream.data() + sent, std::min<std::size_t>(4096, stream.size() - sent));
    if (n > 0) sent += static_cast<std::size_t>(n);
    if (n < 0 && errno != EAGAIN) break;
    session_->read_for(1);
  }
  if (sent >= stream.size() / 2) {
    session_->signal(SIGTERM);
    signalled = now_ms();
  }
  fcntl(master, F_SETFL, flags);
  ASSERT_GE(signalled, 0) << "the stream stalled after " << sent << " bytes";
  const auto status = session_->wait_exit(STEP_MS);
  std::printf("SIGTERM after %zu keys: ended after %lld ms\n", sent, now_ms() - signalled);
  ASSERT_TRUE(status.has_value()) << "still running after the signal";
  EXPECT_EQ(*status, 128 + SIGTERM);
  expect_left_by_signal();
  EXPECT_EQ(screen_->find_row("Skrivernavn:"), 2);
  EXPECT_GE(screen_->find_row("sideskift?"), 0);
  EXPECT_EQ(screen_->row(), 23);  // below page 1's last text
  EXPECT_EQ(screen_->col(), 0);
}

// Outside the host's own work (here the long search along PATH) a signal takes effect at once
// from its handler; nothing was drawn yet, so nothing is written.
TEST_F(PtyHostTest, SignalDuringTheSearchAlongPathEndsAtOnce) {
  fs::remove(dir_ / "KVIL.DTA");
  fs::create_directories(dir_ / "big");
  for (int i = 0; i < 20000; ++i) {
    std::FILE* file = std::fopen((dir_ / "big" / ("f" + std::to_string(i))).c_str(), "w");
    if (file != nullptr) std::fclose(file);
  }
  std::string path;
  for (int i = 0; i < 3000; ++i) path += "big:";
  path += "/usr/bin";
  start(80, 25, "xterm-256color", {}, path);
  // In the search: the program holds a directory of the long PATH open.
  const long long deadline = now_ms() + STEP_MS;
  while (!holds_open(session_->pid(), dir_ / "big") && now_ms() < deadline) usleep(1000);
  ASSERT_FALSE(session_->wait_exit(0).has_value()) << "the search ended before it was seen";
  ASSERT_TRUE(holds_open(session_->pid(), dir_ / "big")) << "the search along PATH never began";
  const long long sent = now_ms();
  session_->signal(SIGINT);
  const auto status = session_->wait_exit(STEP_MS);
  const long long took = now_ms() - sent;
  std::printf("SIGINT during the search: ended after %lld ms\n", took);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 128 + SIGINT);
  EXPECT_EQ(session_->output(), "");
  EXPECT_TRUE(same_modes(session_->modes(), default_modes()));
}

TEST_F(PtyHostTest, AResizeWhileTheTerminalIsNotReadIsDrawnOnceItReadsAgain) {
  start();
  expect_text("Trykk en tast");
  settle();
  ASSERT_GE(stall_output(), 4000) << "the output did not stall";
  session_->resize(60, 20);  // the last size, while the program waits to write
  screen_ = std::make_unique<TerminalModel>(81, 25);  // wide enough for every redraw on the way
  fed_ = 0;
  ASSERT_TRUE(read_until_screen([&] { return screen_->find_row("60x20") >= 0; }))
      << "the notice for the last size never came";
  settle();
  EXPECT_EQ(screen_->row_text(0), "Vinduet er for lite: 60x20.");
  EXPECT_EQ(screen_->row_text(2), "Esc avslutter uten å lagre.");
}

TEST_F(PtyHostTest, ContinueAfterSigstopTakesRawModeBackAndRedraws) {
  start();
  to_page1();
  session_->signal(SIGSTOP);
  const long long deadline = now_ms() + STEP_MS;
  while (!session_->stopped() && now_ms() < deadline) usleep(5000);
  ASSERT_TRUE(session_->stopped());
  // The shell puts its own modes back while the program is stopped.
  const termios cooked = default_modes();
  tcsetattr(session_->master(), TCSANOW, &cooked);
  const std::size_t mark = session_->output().size();
  session_->signal(SIGCONT);
  session_->read_until("Skrivernavn", STEP_MS, mark);
  settle();
  const termios modes = session_->modes();
  EXPECT_EQ(modes.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(modes.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_GE(screen_->clears(), 2);  // the first screen, and the redraw
  EXPECT_EQ(screen_->find_row("Skrivernavn:   Epson"), 2);
  session_->send("Y");
  expect_screen("YEpson");
  EXPECT_EQ(screen_->find_row("Skrivernavn:   YEpson"), 2);
}

// ---- the ways out ----------------------------------------------------------------------------

TEST_F(PtyHostTest, NormalEndLeavesThePromptBelowTheMessage) {
  start();
  to_page1();
  session_->send("\x1b");
  const auto status = session_->wait_exit(STEP_MS);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  sync();
  const int row = screen_->find_row("Avbrutt av bruker.");
  ASSERT_GT(row, 0);
  // The program ends its message with a blank line; the prompt comes where it left the cursor.
  EXPECT_EQ(screen_->row(), row + 2);
  EXPECT_EQ(screen_->col(), 0);
  expect_default_colours();
  EXPECT_TRUE(screen_->cursor_visible());
  EXPECT_TRUE(same_modes(session_->modes(), default_modes()));
  EXPECT_EQ(read_file(dir_ / "KVIL.DTA"), original_);
}

TEST_F(PtyHostTest, InputOpenForWritingOnlyEndsAsAHangupWithoutSpinning) {
  start(80, 25, "xterm-256color", {"/bin/sh", "-c", "exec \"$0\" 0>/dev/tty", DIRIRUDE_BIN});
  session_->send(" ");  // a key waits: the input still cannot be read
  const auto status = session_->wait_exit(STEP_MS);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 128 + SIGHUP);
  const rusage& used = session_->usage();
  const double cpu = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                     static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
  std::printf("write-only input: CPU %.3f s\n", cpu);
  EXPECT_LT(cpu, 0.5);
  sync();
  EXPECT_TRUE(same_modes(session_->modes(), default_modes()));
  EXPECT_EQ(read_file(dir_ / "KVIL.DTA"), original_);
}

TEST_F(PtyHostTest, ATerminalThatGoesAwayEndsAsAHangup) {
  // SIGHUP ignored, as under nohup: the read's EIO must end it all the same.
  start(80, 25, "xterm-256color", {"/bin/sh", "-c", "trap '' HUP; exec \"$0\"", DIRIRUDE_BIN});
  expect_text("Trykk en tast");
  session_->hang_up();
  const auto status = session_->wait_exit(STEP_MS, false);
  ASSERT_TRUE(status.has_value()) << "still running after the hang-up";
  EXPECT_EQ(*status, 128 + SIGHUP);
  EXPECT_LT(session_->usage().ru_utime.tv_sec + session_->usage().ru_stime.tv_sec, 1);
  EXPECT_EQ(read_file(dir_ / "KVIL.DTA"), original_);
}

// ---- the bell --------------------------------------------------------------------------------

TEST_F(PtyHostTest, AtMostOneBellPerPresent) {
  // The printer name and the reset code full of BEL bytes.
  std::vector<uint8_t> data = original_;
  for (int i = 0; i < 30; ++i) data[21 + i] = 0x07;
  data[51] = 0;
  write_file(dir_ / "KVIL.DTA", data);
  start();
  expect_text("Trykk en tast");
  session_->send(" ");
  expect_text("Følgende taster");
  settle();
  const int before = screen_->bells();
  session_->send(" ");
  session_->read_until("Skrivernavn", STEP_MS);
  settle();
  EXPECT_EQ(screen_->bells() - before, 1);
}

// ---- a slow link ----------------------------------------------------------------------------

// What a burst of keys 20 ms apart leaves: the bytes written until the output was quiet, the
// screen's rows and the cursor.
struct Burst {
  std::size_t bytes = 0;
  std::vector<std::string> rows;
  int col = -1;
  int row = -1;
};

// On edit page 1, PgDn and then 20 Down, gap_ms apart.
Burst page_down_and_twenty_downs(PtySession& session, TerminalModel& screen, std::size_t& fed,
                                 int gap_ms) {
  const std::size_t from = session.output().size();
  for (int i = 0; i <= 20; ++i) {
    session.send(i == 0 ? "\x1b[6~" : "\x1bOB");
    session.read_for(gap_ms);
  }
  session.read_quiet(1500, STEP_MS);  // a frame left out comes within 1.5 s at 9600 baud
  screen.feed(std::string_view(session.output()).substr(fed));
  fed = session.output().size();
  Burst burst;
  burst.bytes = session.output().size() - from;
  for (int row = 0; row < screen.rows(); ++row) burst.rows.push_back(screen.row_text(row));
  burst.col = screen.col();
  burst.row = screen.row();
  return burst;
}

// At 9600 baud the page change alone takes the line about a second; the frames of the keys
// that follow within it (50 a second) are left out, and once the terminal has caught up the
// latest frame comes by itself, the same screen a fast terminal shows. Then the program waits
// with no timer. At the pty's own speed every key's frame still goes out (the keys 50 ms apart,
// so that none waits for the one before).
TEST_F(PtyHostTest, ASlowLinkLeavesOutFramesItWouldShowLateAndCatchesUp) {
  start();
  to_page1();
  const Burst fast = page_down_and_twenty_downs(*session_, *screen_, fed_, 50);
  speed_ = B9600;
  fed_ = 0;
  start();
  to_page1();
  session_->read_for(2500);  // the line carries page 1 (about 2 kB)
  sync();
  const Burst slow = page_down_and_twenty_downs(*session_, *screen_, fed_, 20);
  std::printf("PgDn and 20 Down: %zu bytes at the pty's speed, %zu at 9600 baud\n", fast.bytes,
              slow.bytes);
  ASSERT_GE(screen_->find_row("Standard font, nr:"), 0);
  EXPECT_EQ(slow.rows, fast.rows);
  EXPECT_EQ(slow.col, fast.col);
  EXPECT_EQ(slow.row, fast.row);
  // Every frame is about 1,900 bytes; the page change and the last frame about 1,000.
  EXPECT_GT(fast.bytes, 1600u);
  EXPECT_LT(slow.bytes, 1400u);
  const long long before = wake_ups(session_->pid());
  EXPECT_EQ(session_->read_for(500), "");
  EXPECT_EQ(wake_ups(session_->pid()), before) << "woke while idle";
}

// A signal while frames wait for the terminal: the final screen is the latest screen.
TEST_F(PtyHostTest, ASignalOnASlowLinkLeavesTheLatestScreen) {
  speed_ = B9600;
  start();
  to_page1();
  session_->read_for(2500);
  session_->send("\x1b[6~");  // about a second of the line's time
  session_->read_for(50);
  session_->send("Endret");
  session_->read_for(100);
  session_->signal(SIGTERM);
  const auto status = session_->wait_exit(STEP_MS);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 128 + SIGTERM);
  expect_left_by_signal();
  EXPECT_GE(screen_->find_row("Navn: EndretPica 10 tegn/tomme"), 0);
}

}  // namespace
