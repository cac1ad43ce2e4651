// The data file on its own: locating along PATH, reading, and saving, each in a fresh
// temporary directory that is the current directory while the test runs. Messages are
// printed from row 2 on the scripted screen; the files are checked byte by byte.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pc/pc_cp865.h"
#include "support/fixture.h"
#include "support/long_path.h"
#include "support/scratch_dir.h"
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
    ASSERT_TRUE(scratch_.made());
    reset_modules();
  }

  void reset_modules() {
    reset_console_modules();
    reset_form_modules();
    reset_app_modules();
  }

  // Runs data-file steps on a blank screen with the cursor on row 2, column 1; a step that
  // fails is said and ends the program as in a run.
  ScriptedHost::Outcome run_steps(const std::function<void()>& steps) {
    return host_.run([steps] {
      con_clear_window();
      con_goto(1, 2);
      steps();
    });
  }

  // Runs one data-file step.
  ScriptedHost::Outcome run(AppDataResult (*step)()) {
    return run_steps([step] { app_end_if_failed(step()); });
  }

  // Locates and reads the file, as the program does at start.
  ScriptedHost::Outcome load() {
    return run_steps([] {
      app_end_if_failed(app_locate_data_file());
      app_end_if_failed(app_load_data_file());
    });
  }

  ScratchDir scratch_{"dirirude-data"};
  const fs::path& root_ = scratch_.path();
  ScriptedHost host_;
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
      EXPECT_EQ(std::string(app_data_file_path()), expand(c.expected));
    }
  }
}

TEST_F(DataFileTest, PathTooLongToHoldGetsOpenMessage) {
  LongPathTree tree(root_, 22, sample_bytes());  // about 4400 characters
  ASSERT_TRUE(tree.made());
  ASSERT_GT(tree.relative().size(), APP_DATA_PATH_SIZE);
  setenv("PATH", ("missing:" + tree.relative()).c_str(), 1);

  const auto out = load();
  EXPECT_TRUE(out.exited);
  EXPECT_EQ(out.exit_code, 255);
  EXPECT_EQ(trimmed(host_.row_text(2)), MSG_OPEN);

  // The search alone says so, with the bare name left in the path.
  char path[APP_DATA_PATH_SIZE];
  EXPECT_EQ(app_find_data_file(path), AppDataResult::OpenFailed);
  EXPECT_STREQ(path, "KVIL.DTA");
}

TEST_F(DataFileTest, GivenPathTooLongToHoldGetsOpenMessageWithoutASearch) {
  write_file("KVIL.DTA", sample_bytes());  // a search would find this one
  app_use_data_file(std::string(APP_DATA_PATH_SIZE + 10, 'a').c_str());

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
      {"symlink loop", [] { fs::create_symlink("KVIL.DTA", "KVIL.DTA"); }, MSG_OPEN},
      {"symlink loop found case-blind", [] { fs::create_symlink("kvil.dta", "kvil.dta"); },
       MSG_OPEN},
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

  const auto out = run_steps([] {
    scr_cursor_off();
    app_end_if_failed(app_save_data_file());
  });
  EXPECT_FALSE(out.exited);
  EXPECT_EQ(read_file("KVIL.DTA"), record_bytes(app_printer_data));
  const Bytes saved = read_file("KVIL.DTA");
  const Bytes sample = sample_bytes();
  EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 21), Bytes(sample.begin(), sample.begin() + 21));
  EXPECT_EQ(saved[1644], 0xFE);
  EXPECT_EQ(saved[1645], 0xFF);
  EXPECT_EQ(fs::status("KVIL.DTA").permissions(), fs::perms(0640));
  EXPECT_EQ(listing("."), std::set<std::string>{"KVIL.DTA"});
  EXPECT_FALSE(host_.cursor_visible());  // the save leaves the screen to the program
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
  ASSERT_EQ(std::string(app_data_file_path()), "d/KVIL.DTA");
  fs::rename("d", "moved");

  const auto out = run(app_save_data_file);
  EXPECT_TRUE(out.exited);
  EXPECT_EQ(out.exit_code, 255);
  EXPECT_EQ(trimmed(host_.row_text(2)), MSG_OPEN);
  EXPECT_EQ(read_file("moved/KVIL.DTA"), original);
  EXPECT_EQ(listing("."), std::set<std::string>{"moved"});
  EXPECT_EQ(listing("moved"), std::set<std::string>{"KVIL.DTA"});
}

// A save that may not write the file it finds (a hard link to another file put in its place)
// keeps the record beside it and says where, below the write message. The path is shown as
// the screen can show it: a control byte of a directory's name as '?', a letter of the code
// page as itself, and a path too long for three rows by its end after "...".
TEST_F(DataFileTest, KeptRecordsPathIsShownSafely) {
  struct KeptCase {
    const char* name;
    std::string dir;
    std::string shown;  // what the shown path must hold
  };
  const KeptCase cases[] = {
      {"escape and a Norwegian letter", "d\x1b[2J\xc3\xb8", "/d?[2J\xc3\xb8/KVIL.DTA.endringer-"},
      {"a long path", std::string(230, 'x'), "...xxx"},
  };
  for (const KeptCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset_modules();
    fs::remove_all(c.dir);
    write_file(c.dir + "/KVIL.DTA", sample_bytes());
    write_file("other.dta", sample_bytes());
    setenv("PATH", c.dir.c_str(), 1);
    ASSERT_FALSE(load().exited);
    app_printer_data.top_margin.set(9);
    fs::remove(c.dir + "/KVIL.DTA");
    fs::create_hard_link("other.dta", c.dir + "/KVIL.DTA");

    const auto out = run(app_save_data_file);
    EXPECT_TRUE(out.exited);
    EXPECT_EQ(out.exit_code, 255);
    EXPECT_EQ(trimmed(host_.row_text(2)), MSG_WRITE);
    const std::string shown = app_data_kept_path();
    EXPECT_NE(shown.find(cp865_from_utf8(c.shown)), std::string::npos) << shown;
    EXPECT_LE(shown.size(), APP_KEPT_SHOWN);
    for (char byte : shown) EXPECT_GE(static_cast<unsigned char>(byte), 0x20) << shown;
    EXPECT_TRUE(host_.row_text(3).starts_with("Endringene er lagret i filen "))
        << host_.row_text(3);
    EXPECT_EQ(read_file("other.dta"), sample_bytes()) << "written into the linked file";
    std::set<std::string> names = listing(c.dir);
    ASSERT_EQ(names.size(), 2u);
    names.erase("KVIL.DTA");
    const std::string kept = c.dir + "/" + *names.begin();
    EXPECT_TRUE(shown.ends_with(*names.begin())) << shown;
    EXPECT_EQ(read_file(kept), record_bytes(app_printer_data));
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms(0600));
  }
}

// A text member set as the text editor leaves a field: the text, a NUL, blanks, a NUL last.
template <std::size_t N>
void set_text(char (&field)[N], const char* text) {
  std::memset(field, ' ', N);
  std::memcpy(field, text, std::strlen(text) + 1);
  field[N - 1] = '\0';
}

// One merge: what the user did to the loaded record, what someone else did to the file, and
// whether the user's change counts (it does not when it only pads a text with blanks).
struct MergeCase {
  const char* name;
  std::function<void(PrinterData&)> user;
  std::function<void(PrinterData&)> disk;
  bool user_counts;
};

TEST(MergeTest, UserChangedFieldsGoOverTheFileAsItIsNow) {
  PrinterData loaded{};
  const Bytes sample = sample_bytes();
  std::memcpy(&loaded, sample.data(), PRINTER_DATA_SIZE);
  std::snprintf(loaded.printer_name, sizeof loaded.printer_name, "Epson  ");  // trailing blanks
  loaded.printer_name[20] = 'Q';  // a byte after the NUL
  loaded.page_numbers.set(5);     // yes, though not 1
  loaded.form_feed.set(0);
  const auto pad = [](PrinterData& d) {
    std::size_t n = std::strlen(d.printer_name);
    while (n > 0 && d.printer_name[n - 1] == ' ') --n;
    d.printer_name[n] = '\0';
    std::memset(d.printer_name + n + 1, ' ', sizeof d.printer_name - n - 2);
    d.printer_name[sizeof d.printer_name - 1] = '\0';
  };
  // clang-format off
  const std::vector<MergeCase> cases = {
      {"text by the user, text on disk", [](PrinterData& d) { set_text(d.printer_name, "NY"); },
       [](PrinterData& d) { set_text(d.code_flush, "<12>"); }, true},
      {"number by the user, numbers on disk", [](PrinterData& d) { d.top_margin.set(7); },
       [](PrinterData& d) { d.tab_size.set(4); d.form_feed.set(1); }, true},
      {"same number changed by both: the user wins", [](PrinterData& d) { d.top_margin.set(5); },
       [](PrinterData& d) { d.top_margin.set(9); }, true},
      {"same text changed by both: the user wins", [](PrinterData& d) { set_text(d.code_reset, "<27>@"); },
       [](PrinterData& d) { set_text(d.code_reset, "<27>E"); }, true},
      {"blanked by the user", [](PrinterData& d) { set_text(d.letter_codes[2], ""); },
       [](PrinterData& d) { set_text(d.letter_codes[3], "}"); }, true},
      {"font members on both sides", [](PrinterData& d) { d.fonts[3].lps.set(66); },
       [](PrinterData& d) { set_text(d.fonts[3].code, "<15>"); d.fonts[9].tpl.set(132); }, true},
      {"padding only: the disk's text stays", pad,
       [](PrinterData& d) { set_text(d.printer_name, "Star LC-10"); }, false},
      {"padding only, on a field the disk did not change", pad,
       [](PrinterData& d) { d.standard_font.set(2); }, false},
      {"a flag answered as it was (5 and 1 are both yes)", [](PrinterData& d) { d.page_numbers.set(1); },
       [](PrinterData& d) { d.page_numbers.set(0); }, false},
      {"a flag turned from no to yes", [](PrinterData& d) { d.form_feed.set(1); },
       [](PrinterData& d) { d.form_feed.set(0); d.line_numbers.set(1); }, true},
      {"the head comes from the disk", [](PrinterData& d) { d.right_margin.set(70); },
       [](PrinterData& d) { d.head[0] = 0x42; d.head[20] = 0x43; }, true},
  };
  // clang-format on
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    PrinterData edited = loaded;
    c.user(edited);
    PrinterData disk = loaded;
    c.disk(disk);
    PrinterData expected = disk;
    if (c.user_counts) c.user(expected);
    EXPECT_EQ(record_bytes(app_merge_record(loaded, edited, disk)), record_bytes(expected));
  }
}

// A text without a NUL that the user only passed through (the editor puts a NUL in its last
// byte) is unchanged; the file's new value stays.
TEST(MergeTest, PassingATextWithoutTerminatorIsNoChange) {
  PrinterData loaded{};
  std::memset(loaded.code_american, 'X', sizeof loaded.code_american);
  PrinterData edited = loaded;
  edited.code_american[60] = '\0';
  PrinterData disk = loaded;
  set_text(disk.code_american, "<27>R0");
  EXPECT_EQ(record_bytes(app_merge_record(loaded, edited, disk)), record_bytes(disk));
}

// A search along a long PATH of large directories ends at once when a signal comes: a child
// searches with SIGTERM at its default action and is sent SIGTERM as soon as it has started.
TEST_F(DataFileTest, SignalEndsALongSearchAtOnce) {
  fs::create_directory("big");
  for (int i = 0; i < 3000; ++i) write_file("big/f" + std::to_string(i), {});
  std::string path;
  for (int i = 0; i < 100000; ++i) path += "big:";
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGTERM, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setenv("PATH", path.c_str(), 1);
    const char started = 's';
    if (write(report[1], &started, 1) != 1) _exit(3);
    char found[APP_DATA_PATH_SIZE];
    const char done = app_find_data_file(found) == AppDataResult::Done ? 'f' : 'n';
    if (write(report[1], &done, 1) != 1) _exit(3);
    _exit(0);
  }
  close(report[1]);
  char first = 0;
  ASSERT_EQ(read(report[0], &first, 1), 1);
  const auto sent = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  int status = 0;
  const auto deadline = sent + std::chrono::seconds(60);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto took =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent);
  char rest = 0;
  const ssize_t more = read(report[0], &rest, 1);
  close(report[0]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "the search held SIGTERM";
  EXPECT_EQ(more, 0) << "the search ended before the signal";
  std::printf("search: 100000 PATH entries of a 3000-name directory, ended %.1f ms after SIGTERM\n",
              took.count());
}

}  // namespace
