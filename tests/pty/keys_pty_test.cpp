// The key decoder in the real program on a pseudo-terminal, with no terminal emulator between:
// every byte of every key written 100 ms after the one before (one key 250 ms), a lone Esc
// that abandons only after its pause, Esc Esc that abandons, a long bracketed paste that rings
// one bell and changes nothing, and a short one that stays in its field.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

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

  // Starts the program on an 80x25 terminal and passes the two fixed pages.
  void start_on_page1() {
    PtyOptions options;
    options.argv = {DIRIRUDE_BIN};
    options.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin",
                   "HOME=" + dir_.string()};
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

  // Reads the program's output for ms milliseconds into the screen model.
  void pump(int ms) { screen_.feed(session_->read_for(ms)); }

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
  pump(500);
  EXPECT_EQ(screen_.row_text(2), before);
  EXPECT_EQ(screen_.bells(), bells + 1);
  EXPECT_TRUE(wait_cursor(18, 2));
  session_->send("\033[200~Ny\r\033[201~");
  EXPECT_TRUE(wait_cursor(20, 2)) << "a short paste, its line break dropped";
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
  EXPECT_EQ(screen_.bells(), bells + 1);
  session_->send("\033[200~0000\033[201~");
  pump(300);
  EXPECT_EQ(screen_.bells(), bells + 2);
  EXPECT_EQ(screen_.row_text(4), margin);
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

}  // namespace
