// The data file on its own: locating along PATH, reading, and saving, each in a fresh
// temporary directory that is the current directory while the test runs. Messages are
// printed from row 2 on the scripted screen; the files are checked byte by byte.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

const char* const MSG_NOT_FOUND = "Finner ikke skriverdatafilen KVIL.DTA.";
const char* const MSG_OPEN = "Feil under åpning av skriverdatafilen KVIL.DTA.";
const char* const MSG_READ = "Feil under lesing fra skriverdatafilen KVIL.DTA.";
const char* const MSG_WRITE = "Feil under skriving til skriverdatafilen KVIL.DTA.";

using Bytes = std::vector<uint8_t>;

// Offset and size of every text member of the record.
std::vector<std::pair<std::size_t, std::size_t>> text_members() {
  std::vector<std::pair<std::size_t, std::size_t>> out = {
      {offsetof(PrinterData, printer_name), 31},
      {offsetof(PrinterData, code_american), 61},
      {offsetof(PrinterData, code_norwegian), 61},
      {offsetof(PrinterData, code_reset), 61},
      {offsetof(PrinterData, code_flush), 61}};
  for (std::size_t k = 0; k < 6; ++k)
    out.push_back({offsetof(PrinterData, letter_codes) + 61 * k, 61});
  for (std::size_t i = 0; i < FONT_COUNT; ++i) {
    const std::size_t font = offsetof(PrinterData, fonts) + sizeof(FontEntry) * i;
    out.push_back({font + offsetof(FontEntry, name), 31});
    out.push_back({font + offsetof(FontEntry, code), 61});
  }
  return out;
}

// A record of varied bytes (head included) whose texts end in mid-buffer with bytes after
// the NUL; size beyond 1648 makes a longer file.
Bytes sample_bytes(std::size_t size = PRINTER_DATA_SIZE) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  bytes[0] = 0x00;
  bytes[1] = 0xFF;
  for (auto [offset, length] : text_members()) bytes[offset + length / 2] = 0;
  return bytes;
}

Bytes record_bytes(const PrinterData& record) {
  const auto* p = reinterpret_cast<const uint8_t*>(&record);
  return Bytes(p, p + sizeof record);
}

class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    if (const char* path = std::getenv("PATH")) saved_path_ = path, had_path_ = true;
    std::string pattern = (fs::temp_directory_path() / "dirirude-data-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::current_path(root_);
    setenv("PATH", (root_ / "no-such-dir").c_str(), 1);
    reset_modules();
  }

  void TearDown() override {
    fs::current_path(saved_cwd_);
    std::error_code ignored;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
    if (had_path_) setenv("PATH", saved_path_.c_str(), 1);
  }

  void reset_modules() {
    reset_console_modules();
    reset_form_modules();
    reset_app_modules();
  }

  // Runs one data-file operation on a blank screen with the cursor on row 2, column 1.
  ScriptedHost::Outcome run(void (*operation)()) {
    return host_.run([operation] {
      con_clear_window();
      con_goto(1, 2);
      operation();
    });
  }

  // Locates and reads the file, as the program does at start.
  ScriptedHost::Outcome load() {
    return run([] {
      app_locate_data_file();
      app_load_data_file();
    });
  }

  ScriptedHost host_;
  fs::path root_;
  fs::path saved_cwd_;
  std::string saved_path_;
  bool had_path_ = false;
};

TEST_F(DataFileTest, LocateSearchesCurrentDirectoryThenPath) {
  const std::string deep = [] {
    std::string d;
    for (int i = 0; i < 30; ++i) d += "directory" + std::to_string(i) + "/";
    return d.substr(0, d.size() - 1);  // about 320 characters
  }();
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string path_env;  // "$T" stands for the case's own directory
    std::string expected;  // empty: not found
  };
  const std::vector<Case> cases = {
      {"bare name wins over PATH", {"KVIL.DTA", "p/KVIL.DTA"}, "$T/p", "KVIL.DTA"},
      {"absolute entry", {"p/KVIL.DTA"}, "$T/q:$T/p", "$T/p/KVIL.DTA"},
      {"empty, missing and relative entries", {"r/s/KVIL.DTA"}, ":missing:r/s", "r/s/KVIL.DTA"},
      {"entry with trailing slash", {"p/KVIL.DTA"}, "$T/p/", "$T/p/KVIL.DTA"},
      {"lower-case name in current directory", {"kvil.dta"}, "$T/p", "kvil.dta"},
      {"case-blind along PATH", {"p/Kvil.Dta"}, "$T/p", "$T/p/Kvil.Dta"},
      {"exact name wins in a directory", {"p/kvil.dta", "p/KVIL.DTA"}, "$T/p", "$T/p/KVIL.DTA"},
      {"first directory wins", {"a/kvil.dta", "b/KVIL.DTA"}, "$T/a:$T/b", "$T/a/kvil.dta"},
      {"long entry", {deep + "/KVIL.DTA"}, "$T/" + deep, "$T/" + deep + "/KVIL.DTA"},
      {"nowhere", {"p/KVIL.DAT", "KVIL.DTA.bak"}, "$T/p::missing", ""},
      {"no PATH entries at all", {"p/KVIL.DTA"}, "", ""},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = root_ / ("case" + std::to_string(number++));
    fs::create_directories(dir);
    for (const auto& file : c.files) write_file(dir / file, sample_bytes());
    fs::current_path(dir);
    auto expand = [&](std::string s) {
      for (auto at = s.find("$T"); at != std::string::npos; at = s.find("$T"))
        s.replace(at, 2, dir.string());
      return s;
    };
    setenv("PATH", expand(c.path_env).c_str(), 1);
    reset_modules();

    const auto out = run(app_locate_data_file);
    if (c.expected.empty()) {
      EXPECT_TRUE(out.exited);
      EXPECT_EQ(out.exit_code, 255);
      EXPECT_EQ(trimmed(host_.row_text(2)), MSG_NOT_FOUND);
      EXPECT_EQ(con_cursor_y(), 4);  // the message ends with CR LF LF
    } else {
      EXPECT_FALSE(out.exited);
      EXPECT_EQ(std::string(app_data_path), expand(c.expected));
    }
  }
}

// A directory whose path is longer than the system takes in one call, made and removed one
// component at a time.
class LongPathTree {
 public:
  LongPathTree(const fs::path& base, int depth) : depth_(depth) {
    int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth_ && fd >= 0; ++i) {
      mkdirat(fd, component().c_str(), 0755);
      const int next = openat(fd, component().c_str(), O_RDONLY | O_DIRECTORY);
      close(fd);
      fd = next;
      relative_ += (i ? "/" : "") + component();
    }
    if (fd >= 0) {
      const int file = openat(fd, "KVIL.DTA", O_WRONLY | O_CREAT, 0644);
      const Bytes bytes = sample_bytes();
      if (file >= 0 && write(file, bytes.data(), bytes.size()) > 0) made_ = true;
      if (file >= 0) close(file);
      close(fd);
    }
    base_ = base;
  }
  ~LongPathTree() {
    std::vector<int> fds{open(base_.c_str(), O_RDONLY | O_DIRECTORY)};
    for (int i = 0; i < depth_ && fds.back() >= 0; ++i)
      fds.push_back(openat(fds.back(), component().c_str(), O_RDONLY | O_DIRECTORY));
    if (fds.back() >= 0) unlinkat(fds.back(), "KVIL.DTA", 0);
    for (int i = depth_; i > 0; --i) {
      if (fds[i - 1] >= 0) unlinkat(fds[i - 1], component().c_str(), AT_REMOVEDIR);
    }
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  bool made() const { return made_; }
  const std::string& relative() const { return relative_; }

 private:
  static std::string component() { return std::string(200, 'd'); }
  fs::path base_;
  int depth_;
  std::string relative_;
  bool made_ = false;
};

TEST_F(DataFileTest, PathTooLongToHoldGetsOpenMessage) {
  LongPathTree tree(root_, 22);  // about 4400 characters
  ASSERT_TRUE(tree.made());
  ASSERT_GT(tree.relative().size(), APP_DATA_PATH_SIZE);
  setenv("PATH", ("missing:" + tree.relative()).c_str(), 1);

  const auto out = load();
  EXPECT_TRUE(out.exited);
  EXPECT_EQ(out.exit_code, 255);
  EXPECT_EQ(trimmed(host_.row_text(2)), MSG_OPEN);
}

TEST_F(DataFileTest, LoadTakesExactlyOneRecordFromRegularFilesOnly) {
  struct Case {
    const char* name;
    std::function<void()> make;  // creates KVIL.DTA in the current directory
    const char* message;         // nullptr: loaded
  };
  const std::vector<Case> cases = {
      {"exactly 1648 bytes", [] { write_file("KVIL.DTA", sample_bytes()); }, nullptr},
      {"longer file", [] { write_file("KVIL.DTA", sample_bytes(2000)); }, nullptr},
      {"one byte short", [] { write_file("KVIL.DTA", sample_bytes(1647)); }, MSG_READ},
      {"empty file", [] { write_file("KVIL.DTA", {}); }, MSG_READ},
      {"directory", [] { fs::create_directory("KVIL.DTA"); }, MSG_OPEN},
      {"FIFO without a writer", [] { mkfifo("KVIL.DTA", 0644); }, MSG_OPEN},
      {"character device", [] { fs::create_symlink("/dev/zero", "KVIL.DTA"); }, MSG_OPEN},
      {"dangling link found case-blind", [] { fs::create_symlink("gone", "kvil.dta"); },
       MSG_NOT_FOUND},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = root_ / ("case" + std::to_string(number++));
    fs::create_directories(dir);
    fs::current_path(dir);
    c.make();
    reset_modules();

    const auto out = load();
    if (c.message == nullptr) {
      EXPECT_FALSE(out.exited);
      const Bytes file = read_file("KVIL.DTA");
      EXPECT_EQ(record_bytes(app_printer_data), Bytes(file.begin(), file.begin() + 1648));
    } else {
      EXPECT_TRUE(out.exited);
      EXPECT_EQ(out.exit_code, 255);
      EXPECT_EQ(trimmed(host_.row_text(2)), c.message);
      EXPECT_EQ(record_bytes(app_printer_data), Bytes(PRINTER_DATA_SIZE, 0));
    }
  }
}

TEST_F(DataFileTest, TextWithoutTerminatorIsKeptAsRead) {
  Bytes file = sample_bytes();
  const auto members = text_members();
  const auto name = members[0];      // printer_name
  const auto flush = members[4];     // code_flush
  const auto font = members.back();  // code of font 10
  for (auto [offset, length] : {name, flush, font})
    std::fill(file.begin() + offset, file.begin() + offset + length, 'X');
  write_file("KVIL.DTA", file);

  ASSERT_FALSE(load().exited);
  EXPECT_EQ(record_bytes(app_printer_data), file);
}

TEST_F(DataFileTest, SaveRewritesExactlyOneRecordAndKeepsMode) {
  write_file("KVIL.DTA", sample_bytes(2000));
  fs::permissions("KVIL.DTA", fs::perms(0640));
  ASSERT_FALSE(load().exited);
  app_printer_data.tab_size.set(-2);
  std::strcpy(app_printer_data.code_reset, "<27>@");

  const auto out = run(app_save_data_file);
  EXPECT_FALSE(out.exited);
  EXPECT_EQ(read_file("KVIL.DTA"), record_bytes(app_printer_data));
  const Bytes saved = read_file("KVIL.DTA");
  const Bytes sample = sample_bytes();
  EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 21), Bytes(sample.begin(), sample.begin() + 21));
  EXPECT_EQ(saved[1644], 0xFE);
  EXPECT_EQ(saved[1645], 0xFF);
  EXPECT_EQ(fs::status("KVIL.DTA").permissions(), fs::perms(0640));
  EXPECT_EQ(listing("."), std::set<std::string>{"KVIL.DTA"});
  EXPECT_TRUE(host_.cursor_visible());
}

TEST_F(DataFileTest, SaveWritesThroughSymlinkAndKeepsTheLink) {
  write_file("real/printer.dat", sample_bytes());
  fs::create_symlink("real/printer.dat", "KVIL.DTA");
  ASSERT_FALSE(load().exited);
  app_printer_data.standard_font.set(4);

  EXPECT_FALSE(run(app_save_data_file).exited);
  EXPECT_TRUE(fs::is_symlink("KVIL.DTA"));
  EXPECT_EQ(fs::read_symlink("KVIL.DTA"), "real/printer.dat");
  EXPECT_EQ(read_file("real/printer.dat"), record_bytes(app_printer_data));
  EXPECT_EQ(listing("real"), std::set<std::string>{"printer.dat"});
  EXPECT_EQ(listing("."), (std::set<std::string>{"KVIL.DTA", "real"}));
}

TEST_F(DataFileTest, ShortWriteLeavesOldFileAndNoStrayFile) {
  const Bytes original = sample_bytes(1700);
  write_file("KVIL.DTA", original);
  ASSERT_FALSE(load().exited);
  app_printer_data.top_margin.set(9);

  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 1000;
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto out = run(app_save_data_file);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_TRUE(out.exited);
  EXPECT_EQ(out.exit_code, 255);
  EXPECT_EQ(trimmed(host_.row_text(2)), MSG_WRITE);
  EXPECT_EQ(read_file("KVIL.DTA"), original);
  EXPECT_EQ(listing("."), std::set<std::string>{"KVIL.DTA"});
}

TEST_F(DataFileTest, SaveIntoVanishedDirectoryGetsOpenMessage) {
  const Bytes original = sample_bytes();
  write_file("d/KVIL.DTA", original);
  setenv("PATH", "d", 1);
  ASSERT_FALSE(load().exited);
  ASSERT_EQ(std::string(app_data_path), "d/KVIL.DTA");
  fs::rename("d", "moved");

  const auto out = run(app_save_data_file);
  EXPECT_TRUE(out.exited);
  EXPECT_EQ(out.exit_code, 255);
  EXPECT_EQ(trimmed(host_.row_text(2)), MSG_OPEN);
  EXPECT_EQ(read_file("moved/KVIL.DTA"), original);
  EXPECT_EQ(listing("."), std::set<std::string>{"moved"});
  EXPECT_EQ(listing("moved"), std::set<std::string>{"KVIL.DTA"});
}

TEST_F(DataFileTest, DirectoryRefusingNewFilesIsWrittenInPlace) {
  if (geteuid() == 0) GTEST_SKIP() << "directory permissions do not bind root";
  write_file("d/KVIL.DTA", sample_bytes());
  setenv("PATH", "d", 1);
  ASSERT_FALSE(load().exited);
  app_printer_data.right_margin.set(70);
  fs::permissions("d", fs::perms(0555));

  const auto out = run(app_save_data_file);
  fs::permissions("d", fs::perms(0755));
  EXPECT_FALSE(out.exited);
  EXPECT_EQ(read_file("d/KVIL.DTA"), record_bytes(app_printer_data));
  EXPECT_EQ(listing("d"), std::set<std::string>{"KVIL.DTA"});
}

}  // namespace
