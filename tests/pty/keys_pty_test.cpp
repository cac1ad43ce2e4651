// The key decoder in the real program on a pseudo-terminal, with no terminal emulator between:
// every byte of every key written 100 ms after the one before (one key 250 ms), a lone Esc
// that abandons only after its pause, Esc Esc that abandons, a long bracketed paste that rings
// one bell and changes nothing, and a short one that stays in its field. And the terminal's
// modes the keys depend on: the keypad numeric, the cursor-key mode the entry's keys need and
// bracketed paste on while the program runs, all put back on every way out (the normal end,
// Esc, SIGTERM, SIGHUP, a message about the file, a stop with SIGTSTP).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/pty_session.h"
#include "support/terminal_model.h"

namespace {

namespace fs = std::filesystem;

// The whole of a file.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A text buffer of n + 1 bytes as a text field's editor leaves it: the text, a NUL, blanks up
// to byte n - 1, a NUL.
std::string text_field(const std::string& text, std::size_t n) {
  std::string out = text;
  if (text.size() < n) out += '\0' + std::string(n - text.size() - 1, ' ');
  return out + '\0';
}

class KeysPty : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path base = fs::temp_directory_path() / "dirirude-keys-pty.XXXXXX";
    std::string name = base.string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir_ = name;
    fs::copy_file(DIRIRUDE_EXAMPLE, dir_ / "KVIL.DTA");
    original_ = file_bytes(dir_ / "KVIL.DTA");
  }

  void TearDown() override {
    session_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Starts the program on an 80x25 terminal of a type and passes the two fixed pages; argv
  // runs it some other way (through a shell).
  void start_on_page1(const std::string& term = "xterm-256color",
                      std::vector<std::string> argv = {DIRIRUDE_BIN}) {
    PtyOptions options;
    options.argv = std::move(argv);
    options.env = {"TERM=" + term, "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + dir_.string()};
    options.dir = dir_.string();
    session_ = std::make_unique<PtySession>(options);
    ASSERT_TRUE(session_->started());
    ASSERT_TRUE(wait_row("Trykk en tast"));
    session_->send(" ");
    ASSERT_TRUE(wait_row("lgende taster"));
    session_->send(" ");
    ASSERT_TRUE(wait_row("Skrivernavn:"));
    ASSERT_TRUE(wait_cursor(18, 2));
  }

  // Reads the program's output for ms milliseconds into the screen model, with what a wait for
  // the end read.
  void pump(int ms) {
    session_->read_for(ms);
    screen_.feed(std::string_view(session_->output()).substr(fed_));
    fed_ = session_->output().size();
  }

  // Waits up to 10 s until a row of the screen holds the text.
  bool wait_row(const std::string& text) {
    for (int i = 0; i < 200 && screen_.find_row(text) < 0; ++i) pump(50);
    return screen_.find_row(text) >= 0;
  }

  // Waits up to 10 s until the cursor stands at a 0-based column and row.
  bool wait_cursor(int col, int row) {
    for (int i = 0; i < 200 && (screen_.col() != col || screen_.row() != row); ++i) {
      pump(50);
    }
    return screen_.col() == col && screen_.row() == row;
  }

  // Waits up to 10 s until the terminal has rung its bell n times in all.
  bool wait_bells(int n) {
    for (int i = 0; i < 200 && screen_.bells() < n; ++i) pump(50);
    return screen_.bells() >= n;
  }

  // Writes bytes one at a time, gap_ms apart.
  void slow(const std::string& bytes, int gap_ms = 100) {
    for (char c : bytes) {
      session_->send(std::string(1, c));
      pump(gap_ms);
    }
  }

  fs::path dir_;
  std::string original_;
  std::unique_ptr<PtySession> session_;
  TerminalModel screen_{80, 25};
  std::size_t fed_ = 0;  // bytes of the output fed into screen_
};

TEST_F(KeysPty, EditsOfBothPagesArriveWithEveryByteApart) {
  start_on_page1();
  slow("\033[F");  // End behind "Epson FX-80 kompatibel", 22 characters
  EXPECT_TRUE(wait_cursor(40, 2));
  slow("!");
  slow("\033OH");  // Home
  EXPECT_TRUE(wait_cursor(18, 2));
  slow("\xc3\xb8");  // ø
  slow("\033[C\033[C\033[D");
  EXPECT_TRUE(wait_cursor(20, 2));
  slow("#");
  EXPECT_TRUE(wait_row("Skrivernavn:   øE#pson FX-80 kompatibel!"));
  slow("\033[B", 250);  // Down, 250 ms between its bytes
  EXPECT_TRUE(wait_cursor(18, 4));
  slow("\033[A");
  EXPECT_TRUE(wait_cursor(18, 2));
  slow("\033[6~");
  ASSERT_TRUE(wait_row("Standard font, nr:"));
  ASSERT_TRUE(wait_cursor(10, 2));
  slow("\033[4~+\033[1~");  // End, '+', Home on font 1's name
  EXPECT_TRUE(wait_cursor(10, 2));
  slow("\033[6~");
  EXPECT_EQ(session_->wait_exit(10000), 0);

  std::string expected = original_;
  expected.replace(21, 31,
                   text_field("\x9b"
                              "E#pson FX-80 kompatibel!",
                              30));
  expected.replace(60, 31, text_field("Pica 10 tegn/tomme+", 30));
  EXPECT_EQ(file_bytes(dir_ / "KVIL.DTA"), expected);
}

TEST_F(KeysPty, ALoneEscAbandonsOnlyAfterItsPause) {
  start_on_page1();
  slow("x");
  session_->send("\033");
  pump(200);
  EXPECT_LT(screen_.find_row("Avbrutt av bruker."), 0) << "Esc before its pause";
  EXPECT_TRUE(wait_row("Avbrutt av bruker."));
  EXPECT_EQ(session_->wait_exit(5000), 0);
  EXPECT_EQ(file_bytes(dir_ / "KVIL.DTA"), original_);
}

TEST_F(KeysPty, ALongPasteRingsOneBellAndChangesNothing) {
  start_on_page1();
  ASSERT_TRUE(screen_.bracketed_paste()) << "bracketed paste not turned on";
  pump(300);
  const std::string before = screen_.row_text(2);
  const int bells = screen_.bells();
  session_->send("\033[200~" + std::string(61, 'q') + "\r\n\033[201~");
  EXPECT_TRUE(wait_bells(bells + 1)) << "no bell without a further key";
  session_->send("\033[F");  // End: once it shows, a second bell would have been sent
  EXPECT_TRUE(wait_cursor(40, 2)) << "End behind the name as it was";
  EXPECT_EQ(screen_.row_text(2), before);
  EXPECT_EQ(screen_.bells(), bells + 1);
  session_->send("\033OH");  // Home
  EXPECT_TRUE(wait_cursor(18, 2));
  session_->send("\033[200~Ny\r\033[201~");
  EXPECT_TRUE(wait_cursor(20, 2)) << "a short paste, its line break dropped";
  session_->send("\033[F");
  EXPECT_TRUE(wait_cursor(42, 2)) << "End behind \"Ny\" and the name";
  EXPECT_EQ(screen_.bells(), bells + 1);
  session_->send("\033");
  EXPECT_EQ(session_->wait_exit(5000), 0);
  EXPECT_EQ(file_bytes(dir_ / "KVIL.DTA"), original_);
}

// Behind "Epson FX-80 kompatibel" (8 places left) "Hei på deg" fills the name and rings once;
// the rest is dropped, and neither that paste nor a second one reaches the top margin.
TEST_F(KeysPty, AShortPasteStaysInItsFieldWithOneBell) {
  start_on_page1();
  ASSERT_TRUE(screen_.bracketed_paste()) << "bracketed paste not turned on";
  slow("\033[F");
  ASSERT_TRUE(wait_cursor(40, 2));
  const std::string margin = screen_.row_text(4);
  const int bells = screen_.bells();
  session_->send("\033[200~Hei p\xc3\xa5 deg\033[201~");
  EXPECT_TRUE(wait_row("Skrivernavn:   Epson FX-80 kompatibelHei p\xc3\xa5 d"));
  EXPECT_TRUE(wait_cursor(47, 2));
  EXPECT_TRUE(wait_bells(bells + 1)) << "no bell without a further key";
  session_->send("\033[D");  // Left, then Right: once they show, a second bell would have rung
  EXPECT_TRUE(wait_cursor(46, 2));
  EXPECT_EQ(screen_.bells(), bells + 1);
  session_->send("\033[C");
  EXPECT_TRUE(wait_cursor(47, 2));
  session_->send("\033[200~0000\033[201~");
  EXPECT_TRUE(wait_bells(bells + 2)) << "no bell without a further key";
  session_->send("\033[D");
  EXPECT_TRUE(wait_cursor(46, 2));
  EXPECT_EQ(screen_.bells(), bells + 2);
  EXPECT_EQ(screen_.row_text(4), margin);
  session_->send("\033[C");
  EXPECT_TRUE(wait_cursor(47, 2));
  slow("\033[6~");  // PgDn twice: the name as pasted is saved, the margins as they were
  ASSERT_TRUE(wait_row("Standard font, nr:"));
  slow("\033[6~");
  EXPECT_EQ(session_->wait_exit(10000), 0);
  std::string expected = original_;
  expected.replace(21, 31, text_field("Epson FX-80 kompatibelHei p\x86 d", 30));
  expected.replace(60, 31, text_field("Pica 10 tegn/tomme", 30));
  EXPECT_EQ(file_bytes(dir_ / "KVIL.DTA"), expected);
}

// Esc Esc in one read is two Esc keys: the first abandons the run.
TEST_F(KeysPty, EscEscAbandonsTheRun) {
  start_on_page1();
  session_->send("\033\033");
  EXPECT_TRUE(wait_row("Avbrutt av bruker."));
  EXPECT_EQ(session_->wait_exit(5000), 0);
  EXPECT_EQ(file_bytes(dir_ / "KVIL.DTA"), original_);
}

// ---- The terminal's modes ----

// True when the terminfo database on this machine holds an entry.
bool entry_installed(const std::string& name) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
  for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    for (const std::string& letter : {std::string(1, name[0]), std::string(hex)}) {
      if (fs::exists(fs::path(dir) / letter / name)) return true;
    }
  }
  return false;
}

// The modes a run leaves in force: the keypad, the cursor keys, bracketed paste.
struct Modes {
  bool app_keypad, app_cursor_keys, paste;
  bool operator==(const Modes&) const = default;
};
Modes modes_of(const TerminalModel& screen) {
  return {screen.app_keypad(), screen.app_cursor_keys(), screen.bracketed_paste()};
}
std::ostream& operator<<(std::ostream& out, const Modes& m) {
  return out << "keypad " << (m.app_keypad ? "application" : "numeric") << ", cursor keys "
             << (m.app_cursor_keys ? "application" : "normal") << ", paste "
             << (m.paste ? "on" : "off");
}
constexpr Modes AS_BEFORE{false, false, false};  // a terminal no program changed

enum class WayOut { Save, Esc, Sigterm, Sighup };

// Every way out, under entries that differ in what their keys need: the modes in force while
// the program runs (the keypad never in application mode, the cursor-key mode only where the
// cursor keys are SS3 forms, bracketed paste also where the entry names no BE), and the
// terminal's modes as they were after the end, with no byte the terminal does not know.
TEST_F(KeysPty, EveryWayOutPutsTheKeypadCursorKeyAndPasteModesBack) {
  struct Case {
    const char* term;
    WayOut way;
    Modes running;
    int status;
  };
  const Case cases[] = {
      {"xterm-256color", WayOut::Save, {false, true, true}, 0},
      {"xterm-256color", WayOut::Esc, {false, true, true}, 0},
      {"xterm-256color", WayOut::Sigterm, {false, true, true}, 128 + SIGTERM},
      {"xterm-256color", WayOut::Sighup, {false, true, true}, 128 + SIGHUP},
      {"putty-256color", WayOut::Esc, {false, true, true}, 0},
      {"screen", WayOut::Sigterm, {false, true, true}, 128 + SIGTERM},
      {"rxvt-unicode-256color", WayOut::Sighup, {false, false, true}, 128 + SIGHUP},
      {"vt100", WayOut::Save, {false, true, true}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    if (!entry_installed(c.term)) {
      std::printf("keys_pty: %s: skipped: its terminfo entry is not installed\n", c.term);
      continue;
    }
    screen_ = TerminalModel(80, 25);
    fed_ = 0;
    fs::copy_file(DIRIRUDE_EXAMPLE, dir_ / "KVIL.DTA", fs::copy_options::overwrite_existing);
    start_on_page1(c.term);
    EXPECT_EQ(modes_of(screen_), c.running);
    EXPECT_EQ(screen_.app_keypad_sets(), 0);
    switch (c.way) {
      case WayOut::Save:
        session_->send("\033[6~");
        ASSERT_TRUE(wait_row("Standard font, nr:"));
        session_->send("\033[6~");
        break;
      case WayOut::Esc:
        session_->send("\033");
        break;
      case WayOut::Sigterm:
        session_->signal(SIGTERM);
        break;
      case WayOut::Sighup:
        session_->signal(SIGHUP);
        break;
    }
    EXPECT_EQ(session_->wait_exit(10000), c.status);
    pump(0);
    EXPECT_EQ(modes_of(screen_), AS_BEFORE);
    EXPECT_TRUE(screen_.cursor_visible());
    EXPECT_EQ(screen_.errors(), "");
  }
}

// The end with a message about the file (none found): the modes the start set are put back.
TEST_F(KeysPty, AFatalMessagePutsTheModesBack) {
  fs::remove(dir_ / "KVIL.DTA");
  PtyOptions options;
  options.argv = {DIRIRUDE_BIN};
  options.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "PATH=" + dir_.string(),
                 "HOME=" + dir_.string()};
  options.dir = dir_.string();
  session_ = std::make_unique<PtySession>(options);
  ASSERT_TRUE(session_->started());
  EXPECT_EQ(session_->wait_exit(10000), 255);
  pump(0);
  EXPECT_NE(session_->output().find("\x1b[?2004h"), std::string::npos) << "no paste mode set";
  EXPECT_NE(screen_.find_row("Finner ikke skriverdatafilen KVIL.DTA."), -1);
  EXPECT_EQ(modes_of(screen_), AS_BEFORE);
  EXPECT_EQ(screen_.app_keypad_sets(), 0);
  EXPECT_EQ(screen_.errors(), "");
}

// The pid of the one child of a process.
pid_t only_child(pid_t parent) {
  std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                   "/children");
  pid_t child = -1;
  in >> child;
  return child;
}

// SIGTSTP stops the program with the modes put back, and after fg it takes them again. The
// program runs under a shell with job control, so that its process group may stop (an orphaned
// one ignores the stop); the shell says when it stopped and continues it after a line.
TEST_F(KeysPty, AStopPutsTheModesBackAndTheContinueTakesThemAgain) {
  start_on_page1(
      "xterm-256color",
      {"/bin/bash", "-c", "set -m; \"$0\"; echo \"stopped $?\"; read -r; fg", DIRIRUDE_BIN});
  const Modes running{false, true, true};
  ASSERT_EQ(modes_of(screen_), running);
  const pid_t program = only_child(session_->pid());
  ASSERT_GT(program, 0);
  const std::size_t mark = session_->output().size();
  ASSERT_EQ(kill(program, SIGTSTP), 0);
  ASSERT_TRUE(session_->read_until("stopped 148", 10000, mark)) << "the program did not stop";
  pump(0);
  EXPECT_EQ(modes_of(screen_), AS_BEFORE);
  EXPECT_TRUE(screen_.cursor_visible());
  // A line for the shell, whose fg continues it: page 1 again, the modes taken again.
  session_->send("\r");
  for (int i = 0; i < 200 && !screen_.bracketed_paste(); ++i) pump(50);
  EXPECT_EQ(modes_of(screen_), running);
  EXPECT_TRUE(wait_row("Skrivernavn:"));
  EXPECT_TRUE(wait_cursor(18, 2));
  session_->send("\033");
  EXPECT_EQ(session_->wait_exit(10000), 0);
  pump(0);
  EXPECT_EQ(modes_of(screen_), AS_BEFORE);
  EXPECT_EQ(screen_.app_keypad_sets(), 0);
  EXPECT_EQ(screen_.errors(), "");
  EXPECT_EQ(file_bytes(dir_ / "KVIL.DTA"), original_);
}

}  // namespace
