// Faults and bad input around the data file, each produced for real on the file system.
//
// Every row runs one session of the whole program on the scripted host in a child process, so
// that limits, user ids and injected system-call errors stay there: the child goes into a
// scratch directory, runs the program with a fixed script (pass both fixed pages, blank the
// printer name, type "NY", accept both edit pages) and leaves a report (how the program ended,
// rows 2 to 4, the record it held) in a file outside that directory. Rows that need a failing
// fsync or rename run the child under strace, which makes the call fail; for those the test
// binary starts itself again, and main() below runs the session when the environment says so.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/app_data.h"
#include "pc/pc_keys.h"
#include "support/fixture.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t REL_NOBODY = 65534;
constexpr const char* REL_ENV_DIR = "DIRIRUDE_REL_CHILD_DIR";
constexpr const char* REL_ENV_REPORT = "DIRIRUDE_REL_CHILD_FD";
constexpr const char* REL_MSG_NOT_FOUND = "Finner ikke skriverdatafilen KVIL.DTA.";
constexpr const char* REL_MSG_OPEN = "Feil under åpning av skriverdatafilen KVIL.DTA.";
constexpr const char* REL_MSG_READ = "Feil under lesing fra skriverdatafilen KVIL.DTA.";
constexpr const char* REL_MSG_WRITE = "Feil under skriving til skriverdatafilen KVIL.DTA.";
constexpr int REL_CHILD_SECONDS = 30;

// What a child session leaves behind.
struct RelReport {
  int32_t exited;
  int32_t exit_code;
  int32_t stalled;
  char rows[3][512];  // rows 2, 3 and 4 as UTF-8, NUL-terminated
  uint8_t record[PRINTER_DATA_SIZE];
};

// Runs one session in the current directory and writes the report into a pipe (which no file
// size limit or permission stops).
void rel_session(int report_fd) {
  RelReport report{};
  {
    ScriptedHost host;
    reset_console_modules();
    reset_form_modules();
    reset_app_modules();
    host.keys({KW_SPACE, KW_SPACE, KW_CTRL_Y, kw_char('N'), kw_char('Y'), KW_PGDN, KW_PGDN});
    const ScriptedHost::Outcome out = host.run([] { pc_terminate(app_main()); });
    report.exited = out.exited;
    report.exit_code = out.exit_code;
    report.stalled = out.stalled;
    for (int i = 0; i < 3; ++i)
      std::snprintf(report.rows[i], sizeof report.rows[i], "%s", host.row_text(i + 2).c_str());
    std::memcpy(report.record, &app_printer_data, PRINTER_DATA_SIZE);
  }
  const auto* bytes = reinterpret_cast<const char*>(&report);
  std::size_t done = 0;
  while (done < sizeof report) {
    const ssize_t n = write(report_fd, bytes + done, sizeof report - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(report_fd);
}

// How a row's child ran and what it reported.
struct RelResult {
  bool finished = false;  // the child ended within its time and left a report
  RelReport report{};
  std::string row(int r) const { return report.rows[r - 2]; }
};

// A record with a printer name, texts, numbers and a recognisable head.
std::vector<uint8_t> rel_record() {
  PrinterData d{};
  for (int i = 0; i < 21; ++i) d.head[i] = static_cast<uint8_t>(0xE0 + i);
  std::snprintf(d.printer_name, sizeof d.printer_name, "Epson FX-80");
  d.top_margin.set(3);
  d.tab_size.set(8);
  std::snprintf(d.code_reset, sizeof d.code_reset, "<27>@");
  for (int i = 0; i < FONT_COUNT; ++i)
    std::snprintf(d.fonts[i].name, sizeof d.fonts[i].name, "Font %d", i + 1);
  std::vector<uint8_t> bytes(PRINTER_DATA_SIZE);
  std::memcpy(bytes.data(), &d, PRINTER_DATA_SIZE);
  return bytes;
}

// Drops to the unprivileged user in a child.
bool rel_become_nobody() {
  return setgroups(0, nullptr) == 0 && setgid(REL_NOBODY) == 0 && setuid(REL_NOBODY) == 0;
}

// Waits for a child within the time limit; kills it when it hangs. The report is smaller
// than a pipe's buffer, so the child never waits for the reader.
bool rel_wait(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(REL_CHILD_SECONDS);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class FaultTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    root_ = rel_temp_dir();
    dir_ = root_ / "data";
    fs::create_directory(dir_);
    chmod(root_.c_str(), 0755);
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }

  static fs::path rel_temp_dir() {
    const std::string base = (fs::temp_directory_path() / "dirirude-fault-XXXXXX").string();
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) return {};
    return name.data();
  }

  // Runs a session in a forked child after setup (limits, user, PATH) has run there.
  RelResult run_child(const std::function<bool()>& setup, const fs::path& where) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      if (chdir(where.c_str()) != 0 || !setup()) _exit(3);
      rel_session(fds[1]);
      _exit(0);
    }
    close(fds[1]);
    return collect(pid, fds[0]);
  }

  // Runs a session in a child of this binary started under strace with these arguments.
  RelResult run_traced(const std::vector<std::string>& strace_args) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    self[n] = '\0';
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      setenv(REL_ENV_DIR, dir_.c_str(), 1);
      setenv(REL_ENV_REPORT, std::to_string(fds[1]).c_str(), 1);
      std::vector<std::string> words = {"strace", "-f", "-qq", "-o", "/dev/null"};
      words.insert(words.end(), strace_args.begin(), strace_args.end());
      words.push_back(self);
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, STDOUT_FILENO);
      execvp("strace", argv.data());
      _exit(127);
    }
    close(fds[1]);
    return collect(pid, fds[0]);
  }

  // Waits for the child and reads its whole report from the pipe.
  static RelResult collect(pid_t pid, int report_fd) {
    RelResult result;
    const bool ended = rel_wait(pid);
    std::vector<char> bytes;
    char chunk[4096];
    ssize_t n = 0;
    while (ended && (n = read(report_fd, chunk, sizeof chunk)) > 0)
      bytes.insert(bytes.end(), chunk, chunk + n);
    close(report_fd);
    if (!ended || bytes.size() != sizeof(RelReport)) return result;
    std::memcpy(&result.report, bytes.data(), sizeof(RelReport));
    result.finished = true;
    return result;
  }

  // Prints what the user saw in this row: the message row, the exit code, the file's fate.
  void print_row(const RelResult& r, int row, const char* file) const {
    std::string text = r.finished ? r.row(row) : "(no report)";
    while (!text.empty() && text.back() == ' ') text.pop_back();
    const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::printf("fault table: %s%s%s: row %d \"%s\", exit %d, %s\n", test,
                label_.empty() ? "" : " / ", label_.c_str(), row, text.c_str(),
                static_cast<int>(r.report.exit_code), file);
  }

  // The row ended with a failure of the save: the message on row 4, exit code 255, the old
  // file byte for byte, nothing else in the directory.
  void expect_save_failed(const RelResult& r, const char* message,
                          const std::vector<uint8_t>& old) {
    ASSERT_TRUE(r.finished) << "the session hung or crashed";
    EXPECT_TRUE(r.report.exited);
    EXPECT_EQ(r.report.exit_code, 255);
    EXPECT_TRUE(r.row(3).starts_with("Lagrer endringer.")) << r.row(3);
    EXPECT_TRUE(r.row(4).starts_with(message)) << r.row(4);
    const bool kept = read_file(dir_ / "KVIL.DTA") == old;
    const bool alone = listing(dir_) == std::set<std::string>{"KVIL.DTA"};
    EXPECT_TRUE(kept) << "the old file was changed";
    EXPECT_TRUE(alone) << "a stray file";
    print_row(r, 4,
              kept && alone ? "old file byte for byte, no stray file"
                            : "OLD FILE CHANGED OR A STRAY FILE");
  }

  // The row ended with a good save: "OK" on row 4, exit code 0, the record in the file.
  void expect_saved(const RelResult& r, const fs::path& file) {
    ASSERT_TRUE(r.finished) << "the session hung or crashed";
    EXPECT_TRUE(r.report.exited);
    EXPECT_EQ(r.report.exit_code, 0);
    EXPECT_TRUE(r.row(4).starts_with("OK ")) << r.row(4);
    const std::vector<uint8_t> now = read_file(file);
    ASSERT_EQ(now.size(), PRINTER_DATA_SIZE);
    EXPECT_EQ(0, std::memcmp(now.data(), r.report.record, PRINTER_DATA_SIZE));
    EXPECT_EQ(0, std::memcmp(now.data() + offsetof(PrinterData, printer_name), "NY", 3));
    print_row(r, 4, "the new record, 1648 bytes");
  }

  // The row ended at start with a load failure: the message on row 2, exit code 255.
  void expect_load_failed(const RelResult& r, const char* message) {
    ASSERT_TRUE(r.finished) << "the session hung or crashed";
    EXPECT_TRUE(r.report.exited);
    EXPECT_EQ(r.report.exit_code, 255);
    EXPECT_TRUE(r.row(2).starts_with(message)) << r.row(2);
    print_row(r, 2, "nothing written");
  }

  fs::path old_cwd_;
  fs::path root_;
  fs::path dir_;
  bool mounted_ = false;
  std::string label_;  // the table row being run, for the printed figures
};

// ---- faults while saving ----

// A file size limit stops the new file short: the write message, the old file kept.
TEST_F(FaultTableTest, ShortWriteKeepsOldFile) {
  const auto old = rel_record();
  write_file(dir_ / "KVIL.DTA", old);
  const RelResult r = run_child(
      [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
      },
      dir_);
  expect_save_failed(r, REL_MSG_WRITE, old);
}

// A full file system (a one-page tmpfs that the old file fills): the write message.
TEST_F(FaultTableTest, NoSpaceKeepsOldFile) {
  if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=4k,mode=0755") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  mounted_ = true;
  const auto old = rel_record();
  write_file(dir_ / "KVIL.DTA", old);
  ASSERT_EQ(read_file(dir_ / "KVIL.DTA"), old);
  const RelResult r = run_child([] { return true; }, dir_);
  expect_save_failed(r, REL_MSG_WRITE, old);
}

// fsync of the new file and the rename over the old one fail: the write message each time.
TEST_F(FaultTableTest, FsyncAndRenameFailuresKeepOldFile) {
  if (system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const auto old = rel_record();
  const std::vector<std::vector<std::string>> injections = {
      {"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=1"},
      {"-e", "trace=rename,renameat,renameat2", "-e", "inject=rename,renameat,renameat2:error=EIO"},
  };
  for (const auto& injection : injections) {
    SCOPED_TRACE(injection[3]);
    label_ = injection[3];
    write_file(dir_ / "KVIL.DTA", old);
    expect_save_failed(run_traced(injection), REL_MSG_WRITE, old);
  }
}

// A directory that takes no new file (unprivileged user): the file is written in place.
TEST_F(FaultTableTest, DirectoryRefusingNewFilesSavesInPlace) {
  write_file(dir_ / "KVIL.DTA", rel_record());
  ASSERT_EQ(chown((dir_ / "KVIL.DTA").c_str(), REL_NOBODY, REL_NOBODY), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  struct stat before {};
  stat((dir_ / "KVIL.DTA").c_str(), &before);
  const RelResult r = run_child(rel_become_nobody, dir_);
  expect_saved(r, dir_ / "KVIL.DTA");
  struct stat after {};
  stat((dir_ / "KVIL.DTA").c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(listing(dir_), std::set<std::string>{"KVIL.DTA"}) << "a stray file";
}

// Writing in place stopped short by a file size limit: the write message, and the old file
// still byte for byte as it was.
TEST_F(FaultTableTest, ShortWriteInPlaceKeepsOldFile) {
  const auto old = rel_record();
  write_file(dir_ / "KVIL.DTA", old);
  ASSERT_EQ(chown((dir_ / "KVIL.DTA").c_str(), REL_NOBODY, REL_NOBODY), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  const RelResult r = run_child(
      [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0 && rel_become_nobody();
      },
      dir_);
  expect_save_failed(r, REL_MSG_WRITE, old);
}

// A read-only KVIL.DTA (unprivileged user, writable directory) cannot be opened for writing:
// the open message, the file as it was, still read-only.
TEST_F(FaultTableTest, ReadOnlyFileIsNotReplaced) {
  const auto old = rel_record();
  write_file(dir_ / "KVIL.DTA", old);
  ASSERT_EQ(chown(dir_.c_str(), REL_NOBODY, REL_NOBODY), 0);
  ASSERT_EQ(chown((dir_ / "KVIL.DTA").c_str(), REL_NOBODY, REL_NOBODY), 0);
  ASSERT_EQ(chmod((dir_ / "KVIL.DTA").c_str(), 0444), 0);
  const RelResult r = run_child(rel_become_nobody, dir_);
  expect_save_failed(r, REL_MSG_OPEN, old);
  struct stat after {};
  stat((dir_ / "KVIL.DTA").c_str(), &after);
  EXPECT_EQ(after.st_mode & 07777, 0444u);
}

// KVIL.DTA as a symlink: the target gets the record, the link stays a link.
TEST_F(FaultTableTest, SymlinkIsFollowed) {
  fs::create_directory(root_ / "real");
  write_file(root_ / "real" / "printer.dta", rel_record());
  fs::create_symlink(root_ / "real" / "printer.dta", dir_ / "KVIL.DTA");
  const RelResult r = run_child([] { return true; }, dir_);
  expect_saved(r, root_ / "real" / "printer.dta");
  EXPECT_TRUE(fs::is_symlink(dir_ / "KVIL.DTA"));
  EXPECT_EQ(listing(dir_), std::set<std::string>{"KVIL.DTA"});
  EXPECT_EQ(listing(root_ / "real"), std::set<std::string>{"printer.dta"});
}

// A hard-linked KVIL.DTA stays one file: both names show the saved record.
TEST_F(FaultTableTest, HardLinkIsKept) {
  write_file(dir_ / "KVIL.DTA", rel_record());
  fs::create_hard_link(dir_ / "KVIL.DTA", dir_ / "other.dta");
  const RelResult r = run_child([] { return true; }, dir_);
  expect_saved(r, dir_ / "KVIL.DTA");
  EXPECT_EQ(read_file(dir_ / "other.dta"), read_file(dir_ / "KVIL.DTA")) << "the link was broken";
  EXPECT_EQ(fs::hard_link_count(dir_ / "KVIL.DTA"), 2u);
}

// The saved file keeps the old file's mode and owner.
TEST_F(FaultTableTest, ModeAndOwnerAreKept) {
  write_file(dir_ / "KVIL.DTA", rel_record());
  ASSERT_EQ(chown((dir_ / "KVIL.DTA").c_str(), 1234, 4321), 0);
  ASSERT_EQ(chmod((dir_ / "KVIL.DTA").c_str(), 0640), 0);
  const RelResult r = run_child([] { return true; }, dir_);
  expect_saved(r, dir_ / "KVIL.DTA");
  struct stat after {};
  ASSERT_EQ(stat((dir_ / "KVIL.DTA").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, 1234u);
  EXPECT_EQ(after.st_gid, 4321u);
}

// ---- bad input at start ----

// What stands at KVIL.DTA, and the message the program gives for it.
struct RelBadFile {
  const char* name;
  std::function<void(const fs::path&)> make;
  const char* message;
  bool unprivileged;
};

// Files that cannot serve as the record: each gives its message on row 2 and exit code 255,
// without hanging, and stays as it was.
TEST_F(FaultTableTest, BadDataFilesAreRefused) {
  const auto bytes = [](std::size_t n) {
    return [n](const fs::path& p) {
      auto b = rel_record();
      b.resize(n, 0x5A);
      write_file(p, b);
    };
  };
  const RelBadFile rows[] = {
      {"empty", bytes(0), REL_MSG_READ, false},
      {"one byte short", bytes(PRINTER_DATA_SIZE - 1), REL_MSG_READ, false},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); }, REL_MSG_OPEN, false},
      {"a FIFO", [](const fs::path& p) { mkfifo(p.c_str(), 0666); }, REL_MSG_OPEN, false},
      {"/dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, REL_MSG_OPEN,
       false},
      {"/dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, REL_MSG_OPEN,
       false},
      {"unreadable",
       [&](const fs::path& p) {
         bytes(PRINTER_DATA_SIZE)(p);
         chmod(p.c_str(), 0);
       },
       REL_MSG_OPEN, true},
  };
  for (const RelBadFile& row : rows) {
    SCOPED_TRACE(row.name);
    label_ = row.name;
    const fs::path file = dir_ / "KVIL.DTA";
    std::error_code ec;
    fs::remove_all(file, ec);
    row.make(file);
    const auto type_before = fs::symlink_status(file).type();
    const auto content_before =
        fs::is_regular_file(fs::symlink_status(file)) ? read_file(file) : std::vector<uint8_t>{};
    const RelResult r = run_child(row.unprivileged ? std::function<bool()>(rel_become_nobody)
                                                   : std::function<bool()>([] { return true; }),
                                  dir_);
    expect_load_failed(r, row.message);
    EXPECT_EQ(fs::symlink_status(file).type(), type_before);
    if (fs::is_regular_file(fs::symlink_status(file))) {
      chmod(file.c_str(), 0644);
      EXPECT_EQ(read_file(file), content_before);
    }
  }
}

// A file longer than the record: its first 1648 bytes are used, the save leaves exactly 1648.
TEST_F(FaultTableTest, LongerFileIsCutToTheRecord) {
  auto old = rel_record();
  old.resize(PRINTER_DATA_SIZE + 700, 0x77);
  write_file(dir_ / "KVIL.DTA", old);
  const RelResult r = run_child([] { return true; }, dir_);
  expect_saved(r, dir_ / "KVIL.DTA");
  EXPECT_EQ(0, std::memcmp(r.report.record, old.data(), offsetof(PrinterData, printer_name)));
}

// One PATH setting and where the program should find KVIL.DTA with it ("" for nowhere).
struct RelPathCase {
  const char* name;
  std::string path;   // PATH; "<unset>" removes it
  std::string where;  // directory holding the file, relative to the scratch root
};

// PATH with empty, relative, missing and very long entries, unset or empty, and a file whose
// path is longer than 79 characters: found and saved where it lies, or the not-found message.
TEST_F(FaultTableTest, PathSearch) {
  const std::string deep =
      "a-directory-with-a-long-name/" + std::string(60, 'b') + "/" + std::string(60, 'c');
  const std::string huge(5000, 'x');
  const std::string root = root_.string();
  const RelPathCase cases[] = {
      {"relative after empty and missing entries", ":/nonexistent-dirirude::lib/rel", "lib/rel"},
      {"absolute after a very long entry", "/nonexistent:" + huge + ":" + root + "/abs", "abs"},
      {"path longer than 79 characters", root + "/" + deep, deep},
      {"PATH unset", "<unset>", ""},
      {"PATH empty", "", ""},
      {"only missing entries", "/nonexistent-a:relative-missing:" + huge, ""},
  };
  for (const RelPathCase& c : cases) {
    SCOPED_TRACE(c.name);
    label_ = c.name;
    const fs::path run_dir = root_ / "cwd";
    std::error_code ec;
    for (const char* sub : {"cwd", "lib", "abs", "a-directory-with-a-long-name"})
      fs::remove_all(root_ / sub, ec);
    fs::create_directories(run_dir / "lib" / "rel");
    fs::path file;
    if (!c.where.empty()) {
      const fs::path holder = (c.where.starts_with("lib") ? run_dir : root_) / c.where;
      fs::create_directories(holder);
      file = holder / "KVIL.DTA";
      write_file(file, rel_record());
    }
    const std::string path = c.path;
    const RelResult r = run_child(
        [path] {
          if (path == "<unset>") return unsetenv("PATH") == 0;
          return setenv("PATH", path.c_str(), 1) == 0;
        },
        run_dir);
    if (c.where.empty()) {
      expect_load_failed(r, REL_MSG_NOT_FOUND);
    } else {
      expect_saved(r, file);
      EXPECT_EQ(listing(file.parent_path()), std::set<std::string>{"KVIL.DTA"});
      EXPECT_FALSE(fs::exists(run_dir / "KVIL.DTA")) << "saved into the wrong directory";
    }
  }
}

}  // namespace

// Runs the tests, or, when started as a traced child, one session in the directory named.
int main(int argc, char** argv) {
  const char* dir = std::getenv(REL_ENV_DIR);
  const char* report = std::getenv(REL_ENV_REPORT);
  if (dir != nullptr && report != nullptr) {
    if (chdir(dir) != 0) return 3;
    rel_session(std::atoi(report));
    _exit(0);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
