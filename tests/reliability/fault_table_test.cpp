// Faults and bad input around the data file, each produced for real on the file system.
//
// Every row runs one session of the whole program on the scripted host in a child process, so
// that limits, user ids and injected system-call errors stay there: the child goes into a
// scratch directory, runs the program with a fixed script (pass both fixed pages, blank the
// printer name, type "NY", accept both edit pages) and leaves a report (how the program ended,
// rows 2 to 4, the record it held) in a pipe. Rows that need a failing system call run the
// child under strace, which makes the call fail, and rows for another user run it under
// setpriv; for those the test binary starts itself again, and main() below runs the session
// when the environment says so. Small file systems are tmpfs mounts in a mount namespace of
// this test process's own. Each row compares the file's bytes, owner, group, mode and every
// extended attribute (the access ACL among them) before and after. Rows that need root skip
// themselves, with the reason, for any other user.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app_data.h"
#include "pc/pc_keys.h"
#include "support/fixture.h"
#include "support/long_path.h"
#include "support/scratch_dir.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uid_t REL_NOBODY = 65534;
constexpr uid_t REL_OWNER = 1234;  // another user, who owns the file in some rows
constexpr gid_t REL_GROUP = 4321;  // a group that owner and saver share
constexpr const char* REL_ENV_DIR = "DIRIRUDE_REL_CHILD_DIR";
constexpr const char* REL_ENV_REPORT = "DIRIRUDE_REL_CHILD_FD";
constexpr const char* REL_MSG_NOT_FOUND = "Finner ikke skriverdatafilen KVIL.DTA.";
constexpr const char* REL_MSG_OPEN = "Feil under åpning av skriverdatafilen KVIL.DTA.";
constexpr const char* REL_MSG_READ = "Feil under lesing fra skriverdatafilen KVIL.DTA.";
constexpr const char* REL_MSG_WRITE = "Feil under skriving til skriverdatafilen KVIL.DTA.";
constexpr const char* REL_MSG_KEPT = "Endringene er lagret i filen ";
constexpr const char* REL_KEPT_PREFIX = "KVIL.DTA.endringer-";
constexpr int REL_CHILD_SECONDS = 30;
constexpr int REL_ROWS = 6;  // the rows a report holds, from row 2

// What a child session leaves behind.
struct RelReport {
  int32_t exited;
  int32_t exit_code;
  int32_t stalled;
  char rows[REL_ROWS][512];  // rows 2 to 7 as UTF-8, NUL-terminated
  uint8_t record[PRINTER_DATA_SIZE];
};

// The keys of one session, and an optional meeting with the test once the file is loaded.
struct RelScript {
  std::vector<uint16_t> keys = {KW_SPACE,     KW_SPACE, KW_CTRL_Y, kw_char('N'),
                                kw_char('Y'), KW_PGDN,  KW_PGDN};
  int ready_fd = -1;  // at the first wait one byte is written here,
  int go_fd = -1;     // and one byte read from here before the keys go in
  std::string file;   // the data file named on the command line; empty: the search
};

// Runs one session in the current directory and writes the report into a pipe (which no file
// size limit or permission stops).
void rel_session(int report_fd, const RelScript& script = {}) {
  RelReport report{};
  {
    ScriptedHost host;
    reset_console_modules();
    reset_form_modules();
    reset_app_modules();
    if (!script.file.empty()) app_use_data_file(script.file.c_str());
    for (uint16_t key : script.keys) host.key(key);
    bool met = false;
    host.on_wait([&] {
      if (met || script.ready_fd < 0) return;
      met = true;
      char byte = 'r';
      if (write(script.ready_fd, &byte, 1) == 1 && script.go_fd >= 0) {
        [[maybe_unused]] const ssize_t got = read(script.go_fd, &byte, 1);
      }
    });
    const ScriptedHost::Outcome out = host.run([] { pc_terminate(app_main()); });
    report.exited = out.exited;
    report.exit_code = out.exit_code;
    report.stalled = out.stalled;
    for (int i = 0; i < REL_ROWS; ++i)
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

// A child session on its way: its process and the reading end of its report.
struct RelChild {
  pid_t pid = -1;
  int report_fd = -1;
};

// A record with a printer name, texts, numbers and a recognisable head.
Bytes rel_record() {
  PrinterData d{};
  for (int i = 0; i < 21; ++i) d.head[i] = static_cast<uint8_t>(0xE0 + i);
  std::snprintf(d.printer_name, sizeof d.printer_name, "Epson FX-80");
  d.top_margin.set(3);
  d.tab_size.set(8);
  std::snprintf(d.code_reset, sizeof d.code_reset, "<27>@");
  std::snprintf(d.code_flush, sizeof d.code_flush, "<24>");
  for (int i = 0; i < FONT_COUNT; ++i)
    std::snprintf(d.fonts[i].name, sizeof d.fonts[i].name, "Font %d", i + 1);
  Bytes bytes(PRINTER_DATA_SIZE);
  std::memcpy(bytes.data(), &d, PRINTER_DATA_SIZE);
  return bytes;
}

// Drops to the unprivileged user in a child.
bool rel_become_nobody() {
  return setgroups(0, nullptr) == 0 && setgid(REL_NOBODY) == 0 && setuid(REL_NOBODY) == 0;
}

// Leaves the child unprivileged: as root it becomes nobody; any other user already is.
bool rel_unprivileged() {
  return geteuid() != 0 || rel_become_nobody();
}

// Gives a file to the user that rel_unprivileged leaves (nobody when the test runs as root).
bool rel_give_to_saver(const fs::path& file) {
  return geteuid() != 0 || chown(file.c_str(), REL_NOBODY, REL_NOBODY) == 0;
}

// Waits for a child within the time limit, killing it when it hangs; its wait status, or -1
// when it had to be killed.
int rel_wait_status(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(REL_CHILD_SECONDS);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status;
}

// Waits for one byte on fd within the time limit; false when none came.
bool rel_wait_byte(int fd) {
  pollfd p{fd, POLLIN, 0};
  char byte = 0;
  return poll(&p, 1, REL_CHILD_SECONDS * 1000) == 1 && read(fd, &byte, 1) == 1;
}

// The pipes of a session that stops at its first wait, its file loaded, until it is resumed:
// what a test changes meanwhile happens while the user edits.
class RelPause {
 public:
  RelPause() { ok_ = pipe(ready_) == 0 && pipe(go_) == 0; }
  ~RelPause() {
    for (int fd : {ready_[0], ready_[1], go_[0], go_[1]})
      if (fd >= 0) close(fd);
  }
  RelPause(const RelPause&) = delete;
  RelPause& operator=(const RelPause&) = delete;
  // The script that stops at the first wait.
  RelScript script() const {
    RelScript script;
    script.ready_fd = ready_[1];
    script.go_fd = go_[0];
    return script;
  }
  // True once the session has loaded its file and waits.
  bool loaded() const { return ok_ && rel_wait_byte(ready_[0]); }
  // Lets the session's keys in.
  bool resume() const { return write(go_[1], "g", 1) == 1; }

 private:
  bool ok_ = false;
  int ready_[2] = {-1, -1};
  int go_[2] = {-1, -1};
};

// A line of the process's status file ("State:", "SigBlk:"), without its name; empty when the
// process is gone.
std::string rel_status_field(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return line.substr(field.size());
  }
  return "";
}

// True once the process is inside the save, within the time limit: it holds SIGTERM blocked
// while SIGSEGV goes through, a mask only the save has (a child fresh from fork may show every
// signal blocked until it first runs).
bool rel_wait_in_save(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(REL_CHILD_SECONDS);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string blocked = rel_status_field(pid, "SigBlk:");
    if (!blocked.empty()) {
      const unsigned long long mask = std::stoull(blocked, nullptr, 16);
      const auto held = [mask](int signal) { return ((mask >> (signal - 1)) & 1u) != 0; };
      if (held(SIGTERM) && !held(SIGSEGV)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// True once the process stands stopped by a signal, within the time limit.
bool rel_wait_stopped(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(REL_CHILD_SECONDS);
  while (std::chrono::steady_clock::now() < deadline) {
    if (rel_status_field(pid, "State:").find("T (stopped)") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// True once a new file (a name other than KVIL.DTA) stands in dir, within the time limit.
bool rel_wait_new_file(const fs::path& dir) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(REL_CHILD_SECONDS);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& name : listing(dir)) {
      if (name != "KVIL.DTA") return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// True once a process that strace (tracer) started stands in one of these system calls,
// within the time limit. The tracer's children are read afresh each time: strace starts
// short-lived ones of its own before the traced program.
bool rel_wait_traced_in(pid_t tracer, const std::vector<long>& calls) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(REL_CHILD_SECONDS);
  const std::string children =
      "/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children";
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream list(children);
    for (pid_t pid = 0; list >> pid;) {
      std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
      long call = -1;
      if (in >> call && std::find(calls.begin(), calls.end(), call) != calls.end()) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The names in dir of files that keep a record the save could not write.
std::set<std::string> rel_kept_files(const fs::path& dir) {
  std::set<std::string> kept;
  for (const std::string& name : listing(dir)) {
    if (name.starts_with(REL_KEPT_PREFIX)) kept.insert(name);
  }
  return kept;
}

// What a file is: its bytes, owner, group, mode, inode and every extended attribute that can
// be read (the access ACL is the attribute system.posix_acl_access).
struct RelFacts {
  bool exists = false;
  Bytes bytes;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  ino_t inode = 0;
  std::map<std::string, Bytes> attributes;
};

// The facts of the file at path (symlinks followed).
RelFacts rel_facts(const fs::path& path) {
  RelFacts facts;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return facts;
  // Only a regular file is read: a FIFO would wait for a writer.
  facts = {true,
           S_ISREG(info.st_mode) ? read_file(path) : Bytes{},
           info.st_uid,
           info.st_gid,
           info.st_mode & 07777,
           info.st_ino,
           {}};
  std::vector<char> names(65536);
  const ssize_t size = listxattr(path.c_str(), names.data(), names.size());
  std::vector<char> value(65536);
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(&names[at])) + 1) {
    const ssize_t length = getxattr(path.c_str(), &names[at], value.data(), value.size());
    if (length >= 0) facts.attributes[&names[at]] = Bytes(value.begin(), value.begin() + length);
  }
  return facts;
}

// Gives a file an extended attribute and an ACL entry for another user, so that a row shows
// whether the save keeps them; false when the file system takes neither.
bool rel_decorate(const fs::path& file, const char* acl = "u:1234:r") {
  const char value[] = "kept by the save";
  const bool attribute = setxattr(file.c_str(), "user.dirirude", value, sizeof value - 1, 0) == 0;
  const std::string command = std::string("setfacl -m ") + acl + " -- '" + file.string() + "'";
  const bool access_list = std::system((command + " 2>/dev/null").c_str()) == 0;
  return attribute || access_list;
}

// True when setfacl is there to give a file an ACL.
bool rel_have_setfacl() {
  return std::system("setfacl --version >/dev/null 2>&1") == 0;
}

// True when user uid may open file for reading and writing (tested in a child as that user).
bool rel_user_can_write(const fs::path& file, uid_t uid) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(3);
    const int fd = open(file.c_str(), O_RDWR);
    _exit(fd >= 0 ? 0 : 1);
  }
  const int status = rel_wait_status(pid);
  return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// How the saved file must have come about.
enum class RelWay { InPlace, NewFile };

class FaultTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.made());
    chmod(root_.c_str(), 0755);
    fs::create_directory(dir_);
    chmod(dir_.c_str(), 0755);
  }
  void TearDown() override {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }

  // Mounts a tmpfs with these options on the data directory, seen only by this process and
  // its children; the reason when that cannot be done here, else an empty string.
  std::string mount_tmpfs(const std::string& options) {
    if (geteuid() != 0) return "needs root to mount a tmpfs";
    static const std::string private_mounts = [] {
      if (unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + strerror(errno);
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mounts not private: ") + strerror(errno);
      return std::string();
    }();
    if (!private_mounts.empty()) return private_mounts;
    if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) != 0)
      return "cannot mount a tmpfs with " + options + ": " + strerror(errno);
    mounted_ = true;
    return "";
  }

  // Starts a session in a forked child in where, after setup (limits, user, PATH) ran there.
  RelChild start_child(const std::function<bool()>& setup, const fs::path& where,
                       const RelScript& script = {}) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      if (chdir(where.c_str()) != 0 || !setup()) _exit(3);
      rel_session(fds[1], script);
      _exit(0);
    }
    close(fds[1]);
    return {pid, fds[0]};
  }

  // Runs a session in a forked child; see start_child.
  RelResult run_child(const std::function<bool()>& setup, const fs::path& where,
                      const RelScript& script = {}) {
    return collect(start_child(setup, where, script));
  }

  // Runs a session in the data directory in this binary started again under a command (strace
  // with its injections, setpriv with its user); setup runs in the child before the start.
  RelResult run_under(std::vector<std::string> words, const std::function<bool()>& setup = {}) {
    return collect(start_under(std::move(words), setup));
  }

  // Starts what run_under runs, without waiting for it.
  RelChild start_under(std::vector<std::string> words, const std::function<bool()>& setup = {}) {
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
      if (setup && !setup()) _exit(3);
      setenv(REL_ENV_DIR, dir_.c_str(), 1);
      setenv(REL_ENV_REPORT, std::to_string(fds[1]).c_str(), 1);
      words.push_back(self);
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, STDOUT_FILENO);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    return {pid, fds[0]};
  }

  // Runs a session under strace with these arguments (injections).
  RelResult run_traced(const std::vector<std::string>& strace_args) {
    std::vector<std::string> words = {"strace", "-f", "-qq", "-o", "/dev/null"};
    words.insert(words.end(), strace_args.begin(), strace_args.end());
    return run_under(words);
  }

  // Waits for the child and reads its whole report from the pipe.
  static RelResult collect(RelChild child) {
    RelResult result;
    if (child.pid < 0) return result;
    const int status = rel_wait_status(child.pid);
    const bool ended = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::vector<char> bytes;
    char chunk[4096];
    ssize_t n = 0;
    while (ended && (n = read(child.report_fd, chunk, sizeof chunk)) > 0)
      bytes.insert(bytes.end(), chunk, chunk + n);
    close(child.report_fd);
    if (!ended || bytes.size() != sizeof(RelReport)) return result;
    std::memcpy(&result.report, bytes.data(), sizeof(RelReport));
    result.finished = true;
    return result;
  }

  // Prints what the user saw in this row: the message row, the exit code, the file's fate.
  void print_row(const RelResult& r, int row, const std::string& file) const {
    std::string text = r.finished ? r.row(row) : "(no report)";
    while (!text.empty() && text.back() == ' ') text.pop_back();
    const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::printf("fault table: %s%s%s: row %d \"%s\", exit %d, %s\n", test,
                label_.empty() ? "" : " / ", label_.c_str(), row, text.c_str(),
                static_cast<int>(r.report.exit_code), file.c_str());
  }

  // The owner, group, mode and attributes are those of before; says which were kept.
  static std::string expect_kept(const RelFacts& before, const RelFacts& after) {
    EXPECT_TRUE(after.exists);
    EXPECT_EQ(after.uid, before.uid) << "owner";
    EXPECT_EQ(after.gid, before.gid) << "group";
    EXPECT_EQ(after.mode, before.mode) << "mode";
    EXPECT_EQ(after.attributes, before.attributes) << "extended attributes or ACL";
    const bool kept = after.uid == before.uid && after.gid == before.gid &&
                      after.mode == before.mode && after.attributes == before.attributes;
    const bool acl = before.attributes.contains("system.posix_acl_access");
    const std::string what =
        std::to_string(before.attributes.size()) + " attribute(s)" + (acl ? " with an ACL" : "");
    return kept ? "owner, mode, " + what + " kept" : "OWNER, MODE OR ATTRIBUTES LOST";
  }

  // The row ended with a failure of the save: the message on row 4, exit code 255, the old
  // file as it was in every respect, nothing else in the directory (names: what it held).
  void expect_save_failed(const RelResult& r, const char* message, const RelFacts& before,
                          const std::set<std::string>& names = {"KVIL.DTA"}) {
    ASSERT_TRUE(r.finished) << "the session hung or crashed";
    EXPECT_TRUE(r.report.exited);
    EXPECT_EQ(r.report.exit_code, 255);
    EXPECT_TRUE(r.row(3).starts_with("Lagrer endringer.")) << r.row(3);
    EXPECT_TRUE(r.row(4).starts_with(message)) << r.row(4);
    const RelFacts after = rel_facts(file_);
    const bool kept = after.bytes == before.bytes;
    const bool alone = listing(dir_) == names;
    EXPECT_TRUE(kept) << "the old file was changed";
    EXPECT_TRUE(alone) << "a stray file";
    const std::string rest = expect_kept(before, after);
    print_row(r, 4,
              (kept && alone ? "old file byte for byte, no stray file, "
                             : "OLD FILE CHANGED OR A STRAY FILE, ") +
                  rest);
  }

  // The row ended with a good save: "OK" on row 4, exit code 0, the record in the file, which
  // came about in that way and kept everything else of before.
  void expect_saved(const RelResult& r, const fs::path& file, const RelFacts& before, RelWay way) {
    ASSERT_TRUE(r.finished) << "the session hung or crashed";
    EXPECT_TRUE(r.report.exited);
    EXPECT_EQ(r.report.exit_code, 0);
    EXPECT_TRUE(r.row(4).starts_with("OK ")) << r.row(4);
    const RelFacts after = rel_facts(file);
    ASSERT_EQ(after.bytes.size(), PRINTER_DATA_SIZE);
    const bool record =
        std::memcmp(after.bytes.data(), r.report.record, PRINTER_DATA_SIZE) == 0 &&
        std::memcmp(after.bytes.data() + offsetof(PrinterData, printer_name), "NY", 3) == 0;
    EXPECT_TRUE(record) << "the file does not hold the saved record";
    const bool in_place = after.inode == before.inode;
    EXPECT_EQ(in_place, way == RelWay::InPlace) << (in_place ? "not a new file" : "not in place");
    const std::string how = in_place ? "written in place" : "a new file renamed over";
    print_row(r, 4,
              (record ? "the new record, 1648 bytes, " : "NOT THE SAVED RECORD, ") + how + ", " +
                  expect_kept(before, after));
  }

  // A save that found a hard link to another file at the name: that file unchanged and still
  // linked there, the user's own record (not merged with it) kept beside, nothing else left.
  void expect_link_left_and_record_kept(const RelResult& r, const fs::path& other,
                                        const Bytes& other_bytes) {
    const fs::path kept = expect_kept_beside(r, dir_);
    EXPECT_TRUE(read_file(other) == other_bytes) << "written into the linked file";
    EXPECT_EQ(rel_facts(file_).inode, rel_facts(other).inode) << "the link was cut";
    if (!kept.empty()) {
      const Bytes record = read_file(kept);
      EXPECT_EQ(record[offsetof(PrinterData, tab_size)], 8) << "merged with the other file";
      EXPECT_EQ(record[offsetof(PrinterData, printer_name)], 'N') << "not the user's record";
    }
    EXPECT_EQ(listing(dir_).size(), 2u) << "a stray file";
  }

  // The row ended with the record not saved but kept: the write message on row 4, from row 5
  // on the path of the one new file in dir that keeps it, exit code 255. That file is the
  // saver's (uid) alone, mode 0600, and holds the record the session had. Returns the file's
  // path, or an empty one when there is none.
  fs::path expect_kept_beside(const RelResult& r, const fs::path& dir, uid_t uid = geteuid()) {
    EXPECT_TRUE(r.finished) << "the session hung or crashed";
    if (!r.finished) return {};
    EXPECT_TRUE(r.report.exited);
    EXPECT_EQ(r.report.exit_code, 255);
    EXPECT_TRUE(r.row(4).starts_with(REL_MSG_WRITE)) << r.row(4);
    const std::set<std::string> kept = rel_kept_files(dir);
    EXPECT_EQ(kept.size(), 1u) << "not one file keeps the record";
    if (kept.size() != 1) return {};
    const fs::path path = dir / *kept.begin();
    std::string message;  // the message goes on over the rows it needs
    for (int row = 5; row < 2 + REL_ROWS; ++row) message += r.row(row);
    EXPECT_TRUE(message.starts_with(REL_MSG_KEPT + path.string() + ".")) << message;
    const RelFacts facts = rel_facts(path);
    EXPECT_EQ(facts.mode, 0600u) << "the kept file is not the user's alone";
    EXPECT_EQ(facts.uid, uid) << "the kept file is not the saver's";
    EXPECT_EQ(facts.attributes.count("system.posix_acl_access"), 0u) << "the kept file has an ACL";
    const bool record = facts.bytes.size() == PRINTER_DATA_SIZE &&
                        std::memcmp(facts.bytes.data(), r.report.record, PRINTER_DATA_SIZE) == 0;
    EXPECT_TRUE(record) << "the kept file does not hold the user's record";
    print_row(r, 4,
              record ? "not saved, the record kept in " + path.filename().string() + " (0600)"
                     : "THE RECORD WAS NOT KEPT");
    return path;
  }

  // The row ended at start with a load failure: the message on row 2, exit code 255, the file
  // as it was and nothing made beside it.
  void expect_load_failed(const RelResult& r, const char* message) {
    ASSERT_TRUE(r.finished) << "the session hung or crashed";
    EXPECT_TRUE(r.report.exited);
    EXPECT_EQ(r.report.exit_code, 255);
    EXPECT_TRUE(r.row(2).starts_with(message)) << r.row(2);
    print_row(r, 2, "refused before editing, nothing written");
  }

  // A file's bytes, read with its owner's read right added for the moment.
  static Bytes readable_content(const fs::path& file, mode_t mode) {
    chmod(file.c_str(), mode | 0400);
    const Bytes bytes = read_file(file);
    chmod(file.c_str(), mode);
    return bytes;
  }

  ScratchDir scratch_{"dirirude-fault", true};  // PATH kept: strace, setpriv, setfacl
  const fs::path& root_ = scratch_.path();
  const fs::path dir_ = root_ / "data";
  const fs::path file_ = dir_ / "KVIL.DTA";
  bool mounted_ = false;
  std::string label_;  // the table row being run, for the printed figures
};

// ---- faults while saving ----

// A file size limit stops the new file short: the write message, the old file kept.
TEST_F(FaultTableTest, ShortWriteKeepsOldFile) {
  write_file(file_, rel_record());
  rel_decorate(file_);
  const RelFacts before = rel_facts(file_);
  const RelResult r = run_child(
      [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
      },
      dir_);
  expect_save_failed(r, REL_MSG_WRITE, before);
}

// One full file system: its mount options and what it holds besides KVIL.DTA.
struct RelFullCase {
  const char* name;
  const char* options;
  bool sparse_old_file;  // KVIL.DTA holds no block of its own, so even in place needs room
  bool fill_inodes;      // further files take every free inode
  const char* message;   // nullptr: saved in place
};

// Full tmpfs mounts: no room for a second copy, or no free inode, and the record goes in
// place; with no room even for the old file's own block, the old file stays as it was.
TEST_F(FaultTableTest, FullFileSystemsAreWrittenInPlace) {
  // clang-format off
  const RelFullCase cases[] = {
      {"no space (size=4k)",                  "size=4k,mode=0755",       false, false, nullptr},
      {"no free inode (nr_inodes=16)",        "nr_inodes=16,mode=0755",  false, true,  nullptr},
      {"no space for a sparse old file",      "size=4k,mode=0755",       true,  false, REL_MSG_WRITE},
  };
  // clang-format on
  for (const RelFullCase& c : cases) {
    SCOPED_TRACE(c.name);
    label_ = c.name;
    const std::string reason = mount_tmpfs(c.options);
    if (!reason.empty()) GTEST_SKIP() << reason;
    if (c.sparse_old_file) {
      write_file(file_, {});
      fs::resize_file(file_, PRINTER_DATA_SIZE);
      write_file(dir_ / "filler", Bytes(4096, 0x55));
    } else {
      write_file(file_, rel_record());
    }
    rel_decorate(file_);
    for (int i = 0; c.fill_inodes; ++i) {
      const int fd =
          open((dir_ / ("filler" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd < 0) break;
      close(fd);
    }
    const std::set<std::string> names = listing(dir_);
    const RelFacts before = rel_facts(file_);
    const RelResult r = run_child([] { return true; }, dir_);
    if (c.message != nullptr) {
      expect_save_failed(r, c.message, before, names);
    } else {
      expect_saved(r, file_, before, RelWay::InPlace);
      EXPECT_EQ(listing(dir_), names) << "a stray file";
    }
    umount2(dir_.c_str(), MNT_DETACH);
    mounted_ = false;
  }
}

// A user quota on a tmpfs that the old file fills: the record goes in place.
TEST_F(FaultTableTest, QuotaIsWrittenInPlace) {
  const std::string reason = mount_tmpfs("usrquota,usrquota_block_hardlimit=4k,mode=0755");
  if (!reason.empty()) GTEST_SKIP() << reason << (geteuid() == 0 ? " (no tmpfs quotas here)" : "");
  write_file(file_, rel_record());
  rel_decorate(file_);
  ASSERT_EQ(chown(file_.c_str(), REL_NOBODY, REL_NOBODY), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  const RelFacts before = rel_facts(file_);
  expect_saved(run_child(rel_become_nobody, dir_), file_, before, RelWay::InPlace);
}

// One system call made to fail by strace, and how the save must end.
struct RelInjection {
  const char* name;
  std::vector<std::string> strace;
  const char* message;           // nullptr: saved
  RelWay way = RelWay::InPlace;  // how, when saved
};

// Failing fsync, rename and attribute calls: a failure that says nothing about room or
// rights gives the write message with the old file kept; a full quota, a refused rename or an
// attribute that cannot be set makes the save write in place (EBUSY: a bind-mounted file).
TEST_F(FaultTableTest, InjectedFailuresKeepOldFileOrWriteInPlace) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const std::string renames = "rename,renameat,renameat2";
  // clang-format off
  const RelInjection injections[] = {
      {"fsync EIO",             {"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=1"},         REL_MSG_WRITE},
      {"rename EIO",            {"-e", "trace=" + renames, "-e", "inject=" + renames + ":error=EIO"}, REL_MSG_WRITE},
      {"fsync EDQUOT",          {"-e", "trace=fsync", "-e", "inject=fsync:error=EDQUOT:when=1"},      nullptr},
      {"rename EPERM",          {"-e", "trace=" + renames, "-e", "inject=" + renames + ":error=EPERM"}, nullptr},
      {"rename EBUSY",          {"-e", "trace=" + renames, "-e", "inject=" + renames + ":error=EBUSY"}, nullptr},
      {"fsetxattr EOPNOTSUPP",  {"-e", "trace=fsetxattr", "-e", "inject=fsetxattr:error=EOPNOTSUPP"}, nullptr},
      {"no exchange (EINVAL)",  {"-e", "trace=renameat2", "-e", "inject=renameat2:error=EINVAL:when=1"}, nullptr, RelWay::NewFile},
  };
  // clang-format on
  for (const RelInjection& injection : injections) {
    SCOPED_TRACE(injection.name);
    label_ = injection.name;
    fs::remove(file_);
    write_file(file_, rel_record());
    ASSERT_TRUE(rel_decorate(file_)) << "the file system takes no attribute";
    const RelFacts before = rel_facts(file_);
    const RelResult r = run_traced(injection.strace);
    if (injection.message != nullptr) {
      expect_save_failed(r, injection.message, before);
    } else {
      expect_saved(r, file_, before, injection.way);
    }
  }
}

// A file system that cannot exchange two names (EINVAL, injected) and a save that waited for
// another's lock in vain: without the lock it may not replace the file by a plain rename,
// which could not show it what it replaced, so the file stays as it was and the record is
// kept beside it.
TEST_F(FaultTableTest, NoExchangeWithoutTheLockKeepsTheRecord) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  write_file(file_, rel_record());
  rel_decorate(file_);
  const RelFacts before = rel_facts(file_);
  const int lock = open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  label_ = "no exchange, the lock held elsewhere";
  const RelResult r = run_traced({"-e", "trace=renameat2", "-e", "inject=renameat2:error=EINVAL"});
  close(lock);
  expect_kept_beside(r, dir_);
  const RelFacts after = rel_facts(file_);
  EXPECT_EQ(after.bytes, before.bytes) << "the file was replaced without the lock";
  EXPECT_EQ(after.inode, before.inode) << "the file was replaced without the lock";
}

// A directory that takes no new file (an unprivileged user): the file is written in place.
TEST_F(FaultTableTest, DirectoryRefusingNewFilesSavesInPlace) {
  write_file(file_, rel_record());
  rel_decorate(file_);
  ASSERT_TRUE(rel_give_to_saver(file_));
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  const RelFacts before = rel_facts(file_);
  const RelResult r = run_child(rel_unprivileged, dir_);
  expect_saved(r, file_, before, RelWay::InPlace);
  EXPECT_EQ(listing(dir_), std::set<std::string>{"KVIL.DTA"}) << "a stray file";
}

// Writing in place stopped short by a file size limit: the write message, and the old file
// still byte for byte as it was.
TEST_F(FaultTableTest, ShortWriteInPlaceKeepsOldFile) {
  write_file(file_, rel_record());
  rel_decorate(file_);
  ASSERT_TRUE(rel_give_to_saver(file_));
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  const RelFacts before = rel_facts(file_);
  const RelResult r = run_child(
      [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0 && rel_unprivileged();
      },
      dir_);
  expect_save_failed(r, REL_MSG_WRITE, before);
}

// Another user's save (uid 65534 in the file's group 4321, group-writable directory) may not
// give the new file the owner 1234: the file is written in place and stays 1234's.
TEST_F(FaultTableTest, AnotherUsersSaveKeepsTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  write_file(file_, rel_record());
  ASSERT_EQ(chown(dir_.c_str(), 0, REL_GROUP), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0775), 0);
  ASSERT_EQ(chown(file_.c_str(), REL_OWNER, REL_GROUP), 0);
  ASSERT_EQ(chmod(file_.c_str(), 0660), 0);
  rel_decorate(file_);  // after the mode, so the ACL's group entry is read-write too
  const RelFacts before = rel_facts(file_);
  const RelResult r = run_under({"setpriv", "--reuid=65534", "--regid=65534", "--groups=4321"});
  expect_saved(r, file_, before, RelWay::InPlace);
  EXPECT_TRUE(rel_user_can_write(file_, REL_OWNER)) << "the owner lost the file";
}

// An access ACL (user 1234 read-write) and a user attribute: the new file has them both, and
// the mode with its group bits as they were.
TEST_F(FaultTableTest, AclAndAttributesAreKept) {
  if (!rel_have_setfacl()) GTEST_SKIP() << "setfacl is not installed (Debian package acl)";
  write_file(file_, rel_record());
  ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
  ASSERT_TRUE(rel_decorate(file_, "u:1234:rw"));
  const RelFacts before = rel_facts(file_);
  ASSERT_TRUE(before.attributes.contains("system.posix_acl_access")) << "no ACL on this system";
  ASSERT_TRUE(before.attributes.contains("user.dirirude")) << "no user attributes here";
  const RelResult r = run_child([] { return true; }, dir_);
  expect_saved(r, file_, before, RelWay::NewFile);
  const std::string acl =
      "getfacl -c -- '" + file_.string() + "' 2>/dev/null | grep -qx user:1234:rw-";
  EXPECT_EQ(std::system(acl.c_str()), 0) << "getfacl shows no entry for user 1234";
  if (geteuid() == 0) {
    EXPECT_TRUE(rel_user_can_write(file_, REL_OWNER)) << "the ACL lost its entry";
  }
}

// A directory whose default ACL a new file would inherit, and a file without an ACL: the
// saved file gets no ACL the old one did not have.
TEST_F(FaultTableTest, DefaultAclOfTheDirectoryIsNotAdded) {
  if (!rel_have_setfacl()) GTEST_SKIP() << "setfacl is not installed (Debian package acl)";
  write_file(file_, rel_record());
  const char value[] = "kept by the save";
  ASSERT_EQ(setxattr(file_.c_str(), "user.dirirude", value, sizeof value - 1, 0), 0);
  const std::string acl = "setfacl -d -m u:1234:rwx -- '" + dir_.string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(acl.c_str()), 0);
  const RelFacts before = rel_facts(file_);
  ASSERT_FALSE(before.attributes.contains("system.posix_acl_access"));
  const RelResult r = run_child([] { return true; }, dir_);
  expect_saved(r, file_, before, RelWay::NewFile);
}

// A sticky directory (as the shared temporary directory is) and another user's 0666 file:
// the save as nobody may neither give a new file that owner nor rename over the file, so it
// writes in place.
TEST_F(FaultTableTest, StickyDirectorySavesInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  write_file(file_, rel_record());
  rel_decorate(file_);
  ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
  ASSERT_EQ(chown(file_.c_str(), REL_OWNER, REL_OWNER), 0);
  ASSERT_EQ(chmod(file_.c_str(), 0666), 0);
  const RelFacts before = rel_facts(file_);
  const RelResult r = run_under({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  expect_saved(r, file_, before, RelWay::InPlace);
  EXPECT_EQ(listing(dir_), std::set<std::string>{"KVIL.DTA"}) << "a stray file";
}

// Two instances open the same file and an outside script changes it while they edit: A
// changes the printer name and saves, B then changes only the top margin and saves. Nobody's
// change is undone.
TEST_F(FaultTableTest, TwoInstancesAndAnOutsideWriterLoseNothing) {
  const Bytes old = rel_record();
  write_file(file_, old);
  rel_decorate(file_);
  const RelFacts before = rel_facts(file_);
  int ready[2], go_a[2], go_b[2];
  ASSERT_EQ(pipe(ready) | pipe(go_a) | pipe(go_b), 0);
  RelScript a;
  a.ready_fd = ready[1];
  a.go_fd = go_a[0];
  RelScript b = a;
  b.keys = {KW_SPACE, KW_SPACE, KW_DOWN, KW_CTRL_Y, kw_char('7'), KW_PGDN, KW_PGDN};
  b.go_fd = go_b[0];
  const RelChild child_a = start_child([] { return true; }, dir_, a);
  ASSERT_TRUE(rel_wait_byte(ready[0])) << "A did not load";
  const RelChild child_b = start_child([] { return true; }, dir_, b);
  ASSERT_TRUE(rel_wait_byte(ready[0])) << "B did not load";

  // The outside writer: the tab size and the flush code, written over the file in place.
  Bytes outside = old;
  outside[offsetof(PrinterData, tab_size)] = 4;
  std::memcpy(&outside[offsetof(PrinterData, code_flush)], "<12>", 5);
  write_file(file_, outside);

  label_ = "A saves a new name";
  ASSERT_EQ(write(go_a[1], "g", 1), 1);
  const RelResult ra = collect(child_a);
  expect_saved(ra, file_, before, RelWay::NewFile);
  Bytes expected = outside;
  const std::size_t name = offsetof(PrinterData, printer_name);
  std::memcpy(&expected[name], ra.report.record + name, sizeof(PrinterData::printer_name));
  EXPECT_EQ(read_file(file_), expected) << "A undid the outside change";

  label_ = "B saves a new top margin";
  RelFacts before_b = before;
  before_b.inode = rel_facts(file_).inode;  // A's new file
  ASSERT_EQ(write(go_b[1], "g", 1), 1);
  const RelResult rb = collect(child_b);
  expect_saved(rb, file_, before_b, RelWay::NewFile);
  expected[offsetof(PrinterData, top_margin)] = 7;
  EXPECT_EQ(read_file(file_), expected) << "B undid A's name or the outside change";
  for (int fd : {ready[0], ready[1], go_a[0], go_a[1], go_b[0], go_b[1]}) close(fd);
}

// A save waits for the lock another save holds, with signals from outside held: SIGTERM
// sent while it waits ends the program only after the save is complete. Meanwhile the other
// save renames a new file (tab size 4) over the name: the waiting save locks that one and
// keeps its change.
TEST_F(FaultTableTest, SaveWaitsForTheLockWithSignalsHeld) {
  const Bytes old = rel_record();
  write_file(file_, old);
  const int lock = open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  const RelChild child = start_child(
      [lock] {
        close(lock);
        return signal(SIGTERM, SIG_DFL) != SIG_ERR;
      },
      dir_);
  ASSERT_TRUE(rel_wait_in_save(child.pid)) << "the save does not hold SIGTERM";
  EXPECT_EQ(read_file(file_), old) << "written while another save held the lock";
  kill(child.pid, SIGTERM);
  Bytes other = old;
  other[offsetof(PrinterData, tab_size)] = 4;
  write_file(dir_ / "other-save", other);
  rel_decorate(dir_ / "other-save");
  fs::rename(dir_ / "other-save", file_);
  const RelFacts before = rel_facts(file_);
  EXPECT_EQ(before.bytes, other) << "written while another save held the lock";
  close(lock);
  const int status = rel_wait_status(child.pid);
  close(child.report_fd);
  EXPECT_TRUE(status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);

  Bytes expected = other;  // the other save's file with the printer name as the editor leaves it
  const std::size_t name = offsetof(PrinterData, printer_name);
  std::fill(&expected[name], &expected[name] + sizeof(PrinterData::printer_name), ' ');
  std::memcpy(&expected[name], "NY", 3);
  expected[name + sizeof(PrinterData::printer_name) - 1] = 0;
  const RelFacts after = rel_facts(file_);
  EXPECT_EQ(after.bytes, expected) << "not the merged record";
  EXPECT_NE(after.inode, before.inode) << "not a new file";
  EXPECT_EQ(listing(dir_), std::set<std::string>{"KVIL.DTA"}) << "a stray file";
  RelResult shown;
  shown.report.exit_code = 128 + SIGTERM;
  std::snprintf(shown.report.rows[2], sizeof shown.report.rows[2], "(ended by SIGTERM)");
  shown.finished = true;
  const bool merged = after.bytes == expected;
  print_row(shown, 4,
            std::string(merged ? "waited for the lock, then the other save's file with the new "
                                 "name, "
                               : "NOT THE MERGED RECORD, ") +
                expect_kept(before, after));
}

// Keys that change only the top margin to 7 and save.
const std::vector<uint16_t> REL_MARGIN_KEYS = {KW_SPACE,     KW_SPACE, KW_DOWN, KW_CTRL_Y,
                                               kw_char('7'), KW_PGDN,  KW_PGDN};

// One way the first of two saves stalls between its merge and its rename.
struct RelStall {
  const char* name;
  const char* injection;  // for strace: the hold of A's first fsync (its new file's)
  bool stopped;           // the test stops A there (its tracer, SIGSTOP) until B has saved
};

// Two saves and a stalled first one: A (the printer name) takes the lock and stalls between
// its merge and its rename, stopped or in a held fsync; B (the top margin) waits for the lock,
// gives up waiting and saves. A then goes on, finds B's file in place of the one it merged
// with, and merges again: both changes are in the file, whichever save ends last.
TEST_F(FaultTableTest, StalledSaveUndoesNoLaterSave) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const RelStall stalls[] = {
      {"A stopped before its rename", "inject=fsync:delay_enter=15000000:when=1", true},
      {"A's fsync held 20 s", "inject=fsync:delay_enter=20000000:when=1", false},
  };
  for (const RelStall& stall : stalls) {
    SCOPED_TRACE(stall.name);
    label_ = stall.name;
    for (const std::string& name : listing(dir_)) fs::remove(dir_ / name);
    const Bytes old = rel_record();
    write_file(file_, old);
    rel_decorate(file_);
    const RelFacts before = rel_facts(file_);
    const RelChild a =
        start_under({"strace", "-f", "-qq", "-o", "/dev/null", "-e", stall.injection});
    ASSERT_GE(a.pid, 0);
    ASSERT_TRUE(rel_wait_new_file(dir_)) << "A did not reach its new file";
    // Its new file is there and its fsync held: A has merged and not yet renamed. Stopping
    // its tracer stops A at its next system call, there, for as long as the tracer stands.
    if (stall.stopped) {
      kill(a.pid, SIGSTOP);
      ASSERT_TRUE(rel_wait_stopped(a.pid)) << "A's tracer did not stop";
    }

    RelScript b;
    b.keys = REL_MARGIN_KEYS;
    const RelResult rb = run_child([] { return true; }, dir_, b);
    ASSERT_TRUE(rb.finished) << "B hung or crashed";
    EXPECT_EQ(rb.report.exit_code, 0);
    EXPECT_TRUE(rb.row(4).starts_with("OK ")) << rb.row(4);
    print_row(rb, 4, "B saved without the lock while A stalled");
    const Bytes saved_by_b = read_file(file_);
    EXPECT_EQ(saved_by_b[offsetof(PrinterData, top_margin)], 7) << "B's change is not in the file";
    if (stall.stopped) {
      EXPECT_NE(saved_by_b[offsetof(PrinterData, printer_name)], 'N') << "A was not stalled";
    }
    if (stall.stopped) kill(a.pid, SIGCONT);

    const RelResult ra = collect(a);
    RelFacts before_a = before;
    before_a.inode = 0;  // the old file's inode is free again since B's save, and may come back
    expect_saved(ra, file_, before_a, RelWay::NewFile);
    Bytes expected = saved_by_b;  // with A's name over it
    const std::size_t name = offsetof(PrinterData, printer_name);
    std::memcpy(&expected[name], ra.report.record + name, sizeof(PrinterData::printer_name));
    EXPECT_EQ(read_file(file_), expected) << "A undid B's save";
    EXPECT_EQ(listing(dir_), std::set<std::string>{"KVIL.DTA"}) << "a stray file";
  }
}

// One system call at which the first of two saves stalls after its last check.
struct RelLateStall {
  const char* name;
  std::string calls;          // strace's names for it, held 15 s at the first entry
  std::vector<long> numbers;  // the same calls' numbers, to see A stand in one
  bool stopped;               // A also stopped there (its tracer, SIGSTOP) until B has saved
  bool hard_linked;           // the file has a second name, so both saves write in place
};

// Two saves, and the first (A, the printer name) stalls after its last check, in the call
// that replaces the file or writes it in place, for longer than B (the top margin) waits for
// the lock, so B goes on without it. No save that says "OK" has lost its change, whichever
// ends last: after an exchange, A finds B's file in what it replaced and merges again; in
// place, B, which may not write in place without the lock, keeps its record beside the file.
TEST_F(FaultTableTest, SaveStalledAfterItsLastCheckUndoesNoLaterSave) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const std::string renames = "rename,renameat,renameat2";
  const std::vector<long> rename_calls = {SYS_rename, SYS_renameat, SYS_renameat2};
  const RelLateStall stalls[] = {
      {"A held 15 s at its rename", renames, rename_calls, false, false},
      {"A stopped at its rename", renames, rename_calls, true, false},
      {"A held 15 s at its write in place", "pwrite64", {SYS_pwrite64}, false, true},
  };
  const std::size_t name = offsetof(PrinterData, printer_name);
  for (const RelLateStall& stall : stalls) {
    SCOPED_TRACE(stall.name);
    label_ = stall.name;
    for (const std::string& entry : listing(dir_)) fs::remove(dir_ / entry);
    fs::remove(root_ / "second-name");
    write_file(file_, rel_record());
    rel_decorate(file_);
    if (stall.hard_linked) fs::create_hard_link(file_, root_ / "second-name");
    const RelFacts before = rel_facts(file_);
    const std::string inject = "inject=" + stall.calls + ":delay_enter=15000000:when=1";
    const RelChild a = start_under(
        {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + stall.calls, "-e", inject});
    ASSERT_GE(a.pid, 0);
    ASSERT_TRUE(rel_wait_traced_in(a.pid, stall.numbers)) << "A is not held there";
    if (stall.stopped) {
      kill(a.pid, SIGSTOP);
      ASSERT_TRUE(rel_wait_stopped(a.pid)) << "A's tracer did not stop";
    }

    RelScript b;
    b.keys = REL_MARGIN_KEYS;
    const RelResult rb = run_child([] { return true; }, dir_, b);
    const Bytes after_b = read_file(file_);
    ASSERT_EQ(after_b.size(), PRINTER_DATA_SIZE);
    EXPECT_NE(after_b[name], 'N') << "A was not stalled";
    if (stall.hard_linked) {
      const fs::path kept = expect_kept_beside(rb, dir_);
      if (!kept.empty()) {
        EXPECT_EQ(read_file(kept)[offsetof(PrinterData, top_margin)], 7) << "B's change is lost";
      }
    } else {
      ASSERT_TRUE(rb.finished) << "B hung or crashed";
      EXPECT_EQ(rb.report.exit_code, 0);
      EXPECT_TRUE(rb.row(4).starts_with("OK ")) << rb.row(4);
      EXPECT_EQ(after_b[offsetof(PrinterData, top_margin)], 7) << "B's change is not in the file";
      print_row(rb, 4, "B saved without the lock while A stalled");
    }
    if (stall.stopped) kill(a.pid, SIGCONT);

    const RelResult ra = collect(a);
    RelFacts before_a = before;
    if (!stall.hard_linked) before_a.inode = 0;  // the old file's inode is free again
    expect_saved(ra, file_, before_a, stall.hard_linked ? RelWay::InPlace : RelWay::NewFile);
    if (stall.hard_linked) {
      // B saved nothing into the file (its record is kept), so the file is A's record.
      EXPECT_EQ(read_file(root_ / "second-name"), read_file(file_)) << "the link was cut";
    } else {
      Bytes expected = after_b;  // with A's name over it
      std::memcpy(&expected[name], ra.report.record + name, sizeof(PrinterData::printer_name));
      EXPECT_EQ(read_file(file_), expected) << "A undid B's save";
    }
    std::set<std::string> names = rel_kept_files(dir_);
    EXPECT_EQ(names.size(), stall.hard_linked ? 1u : 0u);
    names.insert("KVIL.DTA");
    EXPECT_EQ(listing(dir_), names) << "a stray file";
  }
}

// Two saves, A (the printer name) held 15 s at its exchange and B (the top margin) saving
// without the lock meanwhile, as above; then A's second new file, the one that would carry B's
// change with A's over it, fails (its fsync, EIO). A's first file is at the name by then and
// B's came out of it: B's file goes back, so B's "OK" stays true, and A keeps its record
// beside the file.
TEST_F(FaultTableTest, FailedMergeAfterTheExchangeUndoesNoLaterSave) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  write_file(file_, rel_record());
  rel_decorate(file_);
  label_ = "A held at its exchange, its second new file failing";
  const RelChild a = start_under(
      {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat2,fsync", "-e",
       "inject=renameat2:delay_enter=15000000:when=1", "-e", "inject=fsync:error=EIO:when=2"});
  ASSERT_GE(a.pid, 0);
  ASSERT_TRUE(rel_wait_traced_in(a.pid, {SYS_renameat2})) << "A is not held there";
  RelScript b;
  b.keys = REL_MARGIN_KEYS;
  const RelResult rb = run_child([] { return true; }, dir_, b);
  ASSERT_TRUE(rb.finished) << "B hung or crashed";
  EXPECT_TRUE(rb.row(4).starts_with("OK ")) << rb.row(4);
  const RelFacts saved_by_b = rel_facts(file_);
  ASSERT_EQ(saved_by_b.bytes.size(), PRINTER_DATA_SIZE);

  const RelResult ra = collect(a);
  const fs::path kept = expect_kept_beside(ra, dir_);
  const RelFacts after = rel_facts(file_);
  const bool b_stays = after.bytes == saved_by_b.bytes && after.inode == saved_by_b.inode;
  EXPECT_TRUE(b_stays) << "A undid B's save";
  if (!kept.empty()) {
    const Bytes record = read_file(kept);
    EXPECT_EQ(record[offsetof(PrinterData, printer_name)], 'N') << "not A's record";
    EXPECT_EQ(record[offsetof(PrinterData, top_margin)], 7) << "B's change not merged in";
  }
  EXPECT_EQ(listing(dir_).size(), 2u) << "a stray file";
  print_row(rb, 4, b_stays ? "B's file stays at the name" : "B'S SAVE UNDONE");
}

// A writer that rewrites the file in place as fast as it can for the seconds given, each time
// reading it, counting up (in the flush code, and the tab size as its low byte) and writing it
// back, without a lock; it ends with the last tab size it wrote as its exit code, or aborts
// when a write fails.
pid_t rel_start_busy_writer(const fs::path& file, int seconds) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  PrinterData record{};
  for (unsigned count = 1; std::chrono::steady_clock::now() < end; ++count) {
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    if (pread(fd, &record, sizeof record, 0) == static_cast<ssize_t>(sizeof record)) {
      std::snprintf(record.code_flush, sizeof record.code_flush, "<%u>", count);
      record.tab_size.set(static_cast<int16_t>(count & 0xFF));
      if (pwrite(fd, &record, sizeof record, 0) != static_cast<ssize_t>(sizeof record)) abort();
    }
    close(fd);
  }
  _exit(record.tab_size.get());
}

// One busy writer: how long it writes, and whether each round of the save is made slow (its
// flushes held by strace), so that the writer surely changes the file within every one.
struct RelBusy {
  const char* name;
  int seconds;
  bool slow_rounds;
};

// A writer rewrites the file in a tight loop while the user saves. The save tries again, with
// a growing pause, for as long as it would wait for a lock: once the writer has stopped, the
// record is saved and the writer's last change stays in it; when the writer is still busy
// after that, the record is kept beside the file and the message says where.
TEST_F(FaultTableTest, BusyWriterNeverCostsTheEdits) {
  const RelBusy rows[] = {
      {"busy for 2 s, then still", 2, false},
      {"busy for 14 s, each round of the save 0.2 s", 14, true},
  };
  const std::size_t tab = offsetof(PrinterData, tab_size);
  const std::size_t name = offsetof(PrinterData, printer_name);
  for (const RelBusy& row : rows) {
    SCOPED_TRACE(row.name);
    label_ = row.name;
    if (row.slow_rounds && std::system("strace -V >/dev/null 2>&1") != 0) {
      std::printf("fault table: %s: skipped: strace is not installed\n", row.name);
      continue;
    }
    for (const std::string& entry : listing(dir_)) fs::remove(dir_ / entry);
    write_file(file_, rel_record());
    rel_decorate(file_);
    const pid_t writer = rel_start_busy_writer(file_, row.seconds);
    ASSERT_GT(writer, 0);
    const RelResult r =
        row.slow_rounds ? run_traced({"-e", "trace=fsync", "-e", "inject=fsync:delay_enter=200000"})
                        : run_child([] { return true; }, dir_);
    const int status = rel_wait_status(writer);
    ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << "the writer could not write";
    const Bytes now = read_file(file_);
    ASSERT_EQ(now.size(), PRINTER_DATA_SIZE);
    EXPECT_EQ(now[tab], WEXITSTATUS(status)) << "the writer's last change was undone";
    if (row.slow_rounds) {
      const fs::path kept = expect_kept_beside(r, dir_);
      if (!kept.empty()) {
        EXPECT_EQ(read_file(kept)[name], 'N') << "not the user's record";
      }
      EXPECT_EQ(listing(dir_).size(), 2u) << "a stray file";
      continue;
    }
    // The writer may have gone on after the save: the user's name must be in the file.
    ASSERT_TRUE(r.finished) << "the session hung or crashed";
    EXPECT_EQ(r.report.exit_code, 0);
    EXPECT_TRUE(r.row(4).starts_with("OK ")) << r.row(4);
    const bool saved = std::memcmp(&now[name], r.report.record + name, 31) == 0 && now[name] == 'N';
    EXPECT_TRUE(saved) << "the user's name is not in the file";
    EXPECT_EQ(listing(dir_), std::set<std::string>{"KVIL.DTA"}) << "a stray file";
    print_row(r, 4,
              saved ? "saved, the user's name and the writer's last change in the file"
                    : "THE USER'S NAME IS NOT IN THE FILE");
  }
}

// What is put in the file's place while the user edits, by the user who saves.
struct RelPlanted {
  const char* name;
  bool link_at_load;  // KVIL.DTA is a link to first.dta at load; else the file itself
};

// A link put in the file's place while the user edits (the file replaced by a link to another
// file, or the link retargeted): the save follows no link it did not follow at load, so it
// gives the write message and the other file and the link stay as they were.
TEST_F(FaultTableTest, LinkPutInPlaceWhileEditingIsNotFollowed) {
  const RelPlanted rows[] = {{"the file replaced by a link", false}, {"the link retargeted", true}};
  const fs::path other = root_ / "other.dta";
  for (const RelPlanted& row : rows) {
    SCOPED_TRACE(row.name);
    label_ = row.name;
    for (const std::string& name : listing(dir_)) fs::remove(dir_ / name);
    write_file(row.link_at_load ? dir_ / "first.dta" : file_, rel_record());
    if (row.link_at_load) fs::create_symlink("first.dta", file_);
    Bytes other_bytes = rel_record();
    other_bytes.resize(PRINTER_DATA_SIZE + 700, 0x42);
    write_file(other, other_bytes);
    const std::set<std::string> names = listing(dir_);
    const RelPause paused;
    const RelChild child = start_child([] { return true; }, dir_, paused.script());
    ASSERT_TRUE(paused.loaded()) << "the session did not load";
    const Bytes loaded = read_file(file_);
    fs::remove(file_);
    fs::create_symlink(other, file_);
    ASSERT_TRUE(paused.resume());
    const RelResult r = collect(child);
    ASSERT_TRUE(r.finished) << "the session hung or crashed";
    EXPECT_EQ(r.report.exit_code, 255);
    EXPECT_TRUE(r.row(4).starts_with(REL_MSG_WRITE)) << r.row(4);
    const bool kept = read_file(other) == other_bytes;
    EXPECT_TRUE(kept) << "written through the link";
    EXPECT_EQ(fs::read_symlink(file_), other);
    if (row.link_at_load) {
      EXPECT_EQ(read_file(dir_ / "first.dta"), loaded);
    }
    EXPECT_EQ(listing(dir_), names) << "a stray file";
    print_row(r, 4,
              kept ? "link not followed, its target byte for byte, nothing written"
                   : "WRITTEN THROUGH THE LINK");
  }
}

// While the user edits, KVIL.DTA is replaced by a hard link to another, longer file (any user
// may link a file of their own, root any file). That file is not the one loaded: the save
// neither writes into it nor cuts it off from its other name. The write message, the other
// file byte for byte and still linked, and the user's record, not merged with that file, kept
// beside it in a new file whose path the message gives.
TEST_F(FaultTableTest, PlantedHardLinkIsNeverWrittenInto) {
  write_file(file_, rel_record());
  const fs::path other = root_ / "other.dta";
  Bytes other_bytes = rel_record();
  other_bytes[offsetof(PrinterData, tab_size)] = 2;
  other_bytes.resize(PRINTER_DATA_SIZE + 700, 0x42);
  write_file(other, other_bytes);
  const RelPause paused;
  const RelChild child = start_child([] { return true; }, dir_, paused.script());
  ASSERT_TRUE(paused.loaded()) << "the session did not load";
  fs::remove(file_);
  fs::create_hard_link(other, file_);
  ASSERT_TRUE(paused.resume());
  label_ = "a hard link to another file";
  expect_link_left_and_record_kept(collect(child), other, other_bytes);
}

// As above, but the hard link goes in while the save is held at its exchange, after its last
// check: what the exchange brings out is that other file. It is neither read into the record
// nor cut off from its other name: it goes back to the name, and the record is kept beside.
TEST_F(FaultTableTest, HardLinkPlantedDuringTheExchangeIsPutBack) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  write_file(file_, rel_record());
  const fs::path other = root_ / "other.dta";
  Bytes other_bytes = rel_record();
  other_bytes[offsetof(PrinterData, tab_size)] = 2;
  other_bytes.resize(PRINTER_DATA_SIZE + 700, 0x42);
  write_file(other, other_bytes);
  const RelChild a = start_under({"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat2",
                                  "-e", "inject=renameat2:delay_enter=3000000:when=1"});
  ASSERT_GE(a.pid, 0);
  ASSERT_TRUE(rel_wait_traced_in(a.pid, {SYS_renameat2})) << "the save is not held there";
  fs::remove(file_);
  fs::create_hard_link(other, file_);
  label_ = "a hard link to another file put in place at the exchange";
  expect_link_left_and_record_kept(collect(a), other, other_bytes);
}

// A writer that copies over the file in place without the lock (as cp does: cut, then write)
// has cut it to 100 bytes while the save is held at its exchange, after its last check: the
// file that comes out is that writer's, half written. It goes back to the name, so what the
// writer writes next lands in the data file, and the record is kept beside it.
TEST_F(FaultTableTest, FileCutWhileTheExchangeWaitsIsPutBack) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  write_file(file_, rel_record());
  const RelFacts before = rel_facts(file_);
  const RelChild a = start_under({"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat2",
                                  "-e", "inject=renameat2:delay_enter=3000000:when=1"});
  ASSERT_GE(a.pid, 0);
  ASSERT_TRUE(rel_wait_traced_in(a.pid, {SYS_renameat2})) << "the save is not held there";
  ASSERT_EQ(truncate(file_.c_str(), 100), 0);
  label_ = "the file cut by a writer at the exchange";
  expect_kept_beside(collect(a), dir_);
  const RelFacts after = rel_facts(file_);
  EXPECT_EQ(after.inode, before.inode) << "the writer's file is no longer the data file";
  EXPECT_EQ(after.bytes.size(), 100u) << "the writer's file was replaced";
  EXPECT_EQ(listing(dir_).size(), 2u) << "a stray file";
}

// As above, in a directory that takes no new file from the user who saves (an ordinary user
// with the file its own but not the directory): the record cannot be kept either, and the
// write message says the save failed, with no claim that the edits are anywhere.
TEST_F(FaultTableTest, PlantedHardLinkWhereNoRecordCanBeKept) {
  write_file(file_, rel_record());
  ASSERT_TRUE(rel_give_to_saver(file_));
  const fs::path other = root_ / "other.dta";
  write_file(other, rel_record());
  ASSERT_TRUE(rel_give_to_saver(other));
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);  // as the ordinary user's own, shut
  const RelPause paused;
  const RelChild child = start_child(rel_unprivileged, dir_, paused.script());
  ASSERT_TRUE(paused.loaded()) << "the session did not load";
  chmod(dir_.c_str(), 0755);
  fs::remove(file_);
  fs::create_hard_link(other, file_);
  chmod(dir_.c_str(), 0555);
  ASSERT_TRUE(paused.resume());
  label_ = "a hard link, the directory shut";
  const RelResult r = collect(child);
  chmod(dir_.c_str(), 0755);
  ASSERT_TRUE(r.finished) << "the session hung or crashed";
  EXPECT_EQ(r.report.exit_code, 255);
  EXPECT_TRUE(r.row(4).starts_with(REL_MSG_WRITE)) << r.row(4);
  const bool no_claim = r.row(5).find_first_not_of(' ') == std::string::npos;
  EXPECT_TRUE(no_claim) << r.row(5);
  EXPECT_EQ(read_file(other), rel_record()) << "written into the linked file";
  EXPECT_EQ(listing(dir_), std::set<std::string>{"KVIL.DTA"}) << "a stray file";
  print_row(r, 4, no_claim ? "not saved, and nothing says it was" : "A FALSE CLAIM");
}

// The record kept beside a file whose directory has a path longer than the system names (a
// hard link put in the file's place while the user edits, so the save keeps the record): the
// message gives that path's end behind "...", not a bare name that would point elsewhere.
TEST_F(FaultTableTest, RecordKeptInADeepDirectoryIsNamedTruly) {
  LongPathTree tree(root_, 22, rel_record());
  ASSERT_TRUE(tree.made());
  ASSERT_TRUE(tree.add_link(10, "link", LongPathTree::steps(12) + "/KVIL.DTA"));
  fs::create_symlink("../" + LongPathTree::steps(10) + "/link", file_);
  const int bottom = tree.open_level(22);
  ASSERT_GE(bottom, 0);
  const RelPause paused;
  const RelChild child = start_child([] { return true; }, dir_, paused.script());
  ASSERT_TRUE(paused.loaded()) << "the session did not load";
  const int other = openat(bottom, "other", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(other, 0);
  ASSERT_EQ(write(other, rel_record().data(), PRINTER_DATA_SIZE), PRINTER_DATA_SIZE);
  close(other);
  ASSERT_EQ(unlinkat(bottom, "KVIL.DTA", 0), 0);
  ASSERT_EQ(linkat(bottom, "other", bottom, "KVIL.DTA", 0), 0);
  ASSERT_TRUE(paused.resume());
  label_ = "a hard link put in place in a deep directory";
  const RelResult r = collect(child);
  const fs::path bottom_dir = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(bottom);
  const std::set<std::string> kept = rel_kept_files(bottom_dir);
  ASSERT_EQ(kept.size(), 1u) << "not one file keeps the record";
  const std::string path = (root_ / tree.relative() / *kept.begin()).string();
  std::string message;
  for (int row = 5; row < 2 + REL_ROWS; ++row) message += r.row(row);
  const std::string shown = "..." + path.substr(path.size() - (APP_KEPT_SHOWN - 3));
  const bool named = message.starts_with(REL_MSG_KEPT + shown + ".");
  EXPECT_TRUE(named) << message;
  print_row(r, 4, named ? "the record kept, its path's end shown" : "THE KEPT FILE MISNAMED");
  for (const std::string& name : listing(bottom_dir))
    if (name != "KVIL.DTA") unlinkat(bottom, name.c_str(), 0);
  close(bottom);
}

// Root edits another user's file in a sticky directory that everybody may write; while root
// edits, that user (uid 1234) puts a link to a longer file of root's in its place. The save
// writes nothing through it: the write message, root's file and the link as they were. A link
// of that user's already there at load is refused as the system refuses to follow it: the
// open message.
TEST_F(FaultTableTest, AnotherUsersPlantedLinkIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to edit as root and act as another user";
  const fs::path shared = root_ / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const fs::path victim = root_ / "root-file";
  Bytes victim_bytes = rel_record();
  victim_bytes.resize(PRINTER_DATA_SIZE + 700, 0x42);
  write_file(victim, victim_bytes);
  ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
  const fs::path file = shared / "KVIL.DTA";
  write_file(file, rel_record());
  ASSERT_EQ(chown(file.c_str(), REL_OWNER, REL_OWNER), 0);
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  // The other user's move: the file out, a link to root's file in.
  const auto plant = [&] {
    const pid_t pid = fork();
    if (pid == 0) {
      const bool as_owner =
          setgroups(0, nullptr) == 0 && setgid(REL_OWNER) == 0 && setuid(REL_OWNER) == 0;
      _exit(as_owner && unlink(file.c_str()) == 0 && symlink(victim.c_str(), file.c_str()) == 0
                ? 0
                : 1);
    }
    const int status = rel_wait_status(pid);
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };

  label_ = "planted while root edits";
  const RelPause paused;
  const RelChild child = start_child([] { return true; }, shared, paused.script());
  ASSERT_TRUE(paused.loaded()) << "the session did not load";
  ASSERT_TRUE(plant()) << "uid 1234 could not plant the link";
  ASSERT_TRUE(paused.resume());
  const RelResult r = collect(child);
  ASSERT_TRUE(r.finished) << "the session hung or crashed";
  EXPECT_EQ(r.report.exit_code, 255);
  EXPECT_TRUE(r.row(4).starts_with(REL_MSG_WRITE)) << r.row(4);
  const bool kept = read_file(victim) == victim_bytes;
  EXPECT_TRUE(kept) << "root's file was written through the link";
  EXPECT_EQ(fs::read_symlink(file), victim);
  EXPECT_EQ(listing(shared), std::set<std::string>{"KVIL.DTA"}) << "a stray file";
  print_row(r, 4,
            kept ? "link not followed, root's file byte for byte, nothing written"
                 : "ROOT'S FILE WRITTEN THROUGH THE LINK");

  label_ = "there at load";
  expect_load_failed(run_child([] { return true; }, shared), REL_MSG_OPEN);
  EXPECT_EQ(read_file(victim), victim_bytes);
}

// Runs step in a child as uid 1234; true when it succeeded.
bool rel_as_other_user(const std::function<bool()>& step) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const bool as_owner =
        setgroups(0, nullptr) == 0 && setgid(REL_OWNER) == 0 && setuid(REL_OWNER) == 0;
    _exit(as_owner && step() ? 0 : 1);
  }
  const int status = rel_wait_status(pid);
  return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Links in a sticky directory that everybody may write, on the way to the file rather than at
// its end: another user's (uid 1234) link to a directory there is not followed, as the system
// would not follow it, whatever its own setting. At start such a link gives the open message;
// put in place of a directory on the way while root edits, the save writes nothing (the write
// message). Root's own link there is followed.
TEST_F(FaultTableTest, AnotherUsersDirectoryLinkOnTheWayIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to edit as root and act as another user";
  const fs::path shared = root_ / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const fs::path victim = root_ / "root-dir" / "KVIL.DTA";
  fs::create_directory(victim.parent_path());
  Bytes victim_bytes = rel_record();
  victim_bytes.resize(PRINTER_DATA_SIZE + 700, 0x42);
  write_file(victim, victim_bytes);
  RelScript script;

  label_ = "another user's link there at start";
  ASSERT_TRUE(rel_as_other_user(
      [&] { return symlink(victim.parent_path().c_str(), (shared / "link").c_str()) == 0; }));
  script.file = "shared/link/KVIL.DTA";
  expect_load_failed(run_child([] { return true; }, root_, script), REL_MSG_OPEN);
  EXPECT_EQ(read_file(victim), victim_bytes) << "written through the link";

  label_ = "root's own link there";
  const fs::path own = root_ / "own-dir" / "KVIL.DTA";
  fs::create_directory(own.parent_path());
  write_file(own, rel_record());
  fs::create_directory_symlink(own.parent_path(), shared / "own");
  script.file = "shared/own/KVIL.DTA";
  const RelFacts own_before = rel_facts(own);
  expect_saved(run_child([] { return true; }, root_, script), own, own_before, RelWay::NewFile);

  label_ = "another user's link put on the way while root edits";
  const fs::path theirs = shared / "dir";
  ASSERT_TRUE(rel_as_other_user([&] {
    return mkdir(theirs.c_str(), 0755) == 0 &&
           std::ofstream(theirs / "KVIL.DTA")
               .write(reinterpret_cast<const char*>(rel_record().data()), PRINTER_DATA_SIZE)
               .good();
  }));
  const RelPause paused;
  script = paused.script();
  script.file = "shared/dir/KVIL.DTA";
  const RelChild child = start_child([] { return true; }, root_, script);
  ASSERT_TRUE(paused.loaded()) << "the session did not load";
  ASSERT_TRUE(rel_as_other_user([&] {
    return rename(theirs.c_str(), (shared / "moved").c_str()) == 0 &&
           symlink("moved", theirs.c_str()) == 0;
  }));
  ASSERT_TRUE(paused.resume());
  const RelResult r = collect(child);
  ASSERT_TRUE(r.finished) << "the session hung or crashed";
  EXPECT_EQ(r.report.exit_code, 255);
  EXPECT_TRUE(r.row(4).starts_with(REL_MSG_WRITE)) << r.row(4);
  const bool kept = read_file(shared / "moved" / "KVIL.DTA") == rel_record();
  EXPECT_TRUE(kept) << "written through the link";
  EXPECT_EQ(listing(shared / "moved"), std::set<std::string>{"KVIL.DTA"}) << "a stray file";
  print_row(r, 4, kept ? "link not followed, nothing written" : "WRITTEN THROUGH THE LINK");
}

// The file removed while the user edits (0600 with an ACL for another user; as root another
// owner and group): saved as a new file with the owner, group, mode and ACL it had at load.
TEST_F(FaultTableTest, RemovedFileComesBackAsItWas) {
  write_file(file_, rel_record());
  ASSERT_EQ(chmod(file_.c_str(), 0600), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(file_.c_str(), REL_OWNER, REL_GROUP), 0);
  }
  if (rel_have_setfacl()) {
    // Where the file system takes no ACL the row still checks owner, group and mode.
    [[maybe_unused]] const int status =
        std::system(("setfacl -m u:4567:r -- '" + file_.string() + "'").c_str());
  }
  const RelFacts before = rel_facts(file_);
  const RelPause paused;
  const RelChild child = start_child([] { return true; }, dir_, paused.script());
  ASSERT_TRUE(paused.loaded()) << "the session did not load";
  fs::remove(file_);
  ASSERT_TRUE(paused.resume());
  RelFacts expected = before;
  expected.inode = 0;  // the removed file's inode is free, and the new file may get it
  expect_saved(collect(child), file_, expected, RelWay::NewFile);
  EXPECT_EQ(listing(dir_), std::set<std::string>{"KVIL.DTA"});
}

// Another user's set-user-ID and set-group-ID 06666 file, removed while nobody edits it in a
// directory everybody may write: nobody may give the new file neither owner nor group, so it
// becomes nobody's with both set-id bits dropped, 0666, never wider than it was.
TEST_F(FaultTableTest, RemovedFileOfAnotherUserComesBackNoWider) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  write_file(file_, rel_record());
  ASSERT_EQ(chown(file_.c_str(), REL_OWNER, REL_GROUP), 0);
  ASSERT_EQ(chmod(file_.c_str(), 06666), 0);
  const RelPause paused;
  const RelChild child = start_child(rel_become_nobody, dir_, paused.script());
  ASSERT_TRUE(paused.loaded()) << "the session did not load";
  RelFacts expected = rel_facts(file_);
  fs::remove(file_);
  ASSERT_TRUE(paused.resume());
  expected.uid = REL_NOBODY;
  expected.gid = REL_NOBODY;
  expected.mode = 0666;
  expected.inode = 0;  // the removed file's inode is free, and the new file may get it
  expect_saved(collect(child), file_, expected, RelWay::NewFile);
}

// KVIL.DTA as a symlink: the target gets the record, the link stays a link.
TEST_F(FaultTableTest, SymlinkIsFollowed) {
  fs::create_directory(root_ / "real");
  const fs::path target = root_ / "real" / "printer.dta";
  write_file(target, rel_record());
  rel_decorate(target);
  fs::create_symlink(target, file_);
  const RelFacts before = rel_facts(target);
  const RelResult r = run_child([] { return true; }, dir_);
  expect_saved(r, target, before, RelWay::NewFile);
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(listing(dir_), std::set<std::string>{"KVIL.DTA"});
  EXPECT_EQ(listing(root_ / "real"), std::set<std::string>{"printer.dta"});
}

// A chain of two symlinks to a file whose full path is over 4400 characters, longer than any
// one system call takes: the file gets the record, both links stay links.
TEST_F(FaultTableTest, SymlinkOfAnyLengthIsFollowed) {
  LongPathTree tree(root_, 22, rel_record());
  ASSERT_TRUE(tree.made());
  ASSERT_TRUE(tree.add_link(10, "link", LongPathTree::steps(12) + "/KVIL.DTA"));
  fs::create_symlink("../" + LongPathTree::steps(10) + "/link", file_);
  const int bottom = tree.open_level(22);
  ASSERT_GE(bottom, 0);
  const fs::path target =
      "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(bottom) + "/KVIL.DTA";
  rel_decorate(target);
  const RelFacts before = rel_facts(target);
  const RelResult r = run_child([] { return true; }, dir_);
  expect_saved(r, target, before, RelWay::NewFile);
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(listing(dir_), std::set<std::string>{"KVIL.DTA"});
  EXPECT_EQ(listing(target.parent_path()), std::set<std::string>{"KVIL.DTA"});
  close(bottom);
}

// A hard-linked KVIL.DTA stays one file: both names show the saved record.
TEST_F(FaultTableTest, HardLinkIsKept) {
  write_file(file_, rel_record());
  rel_decorate(file_);
  fs::create_hard_link(file_, dir_ / "other.dta");
  const RelFacts before = rel_facts(file_);
  const RelResult r = run_child([] { return true; }, dir_);
  expect_saved(r, file_, before, RelWay::InPlace);
  EXPECT_EQ(read_file(dir_ / "other.dta"), read_file(file_)) << "the link was broken";
  EXPECT_EQ(fs::hard_link_count(file_), 2u);
}

// A save by root keeps another user's owner and group and the mode on the new file.
TEST_F(FaultTableTest, ModeAndOwnerAreKept) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  write_file(file_, rel_record());
  rel_decorate(file_);
  ASSERT_EQ(chown(file_.c_str(), REL_OWNER, REL_GROUP), 0);
  ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
  const RelFacts before = rel_facts(file_);
  const RelResult r = run_child([] { return true; }, dir_);
  expect_saved(r, file_, before, RelWay::NewFile);
  EXPECT_EQ(rel_facts(file_).mode, 0640u);
}

// ---- bad input at start ----

// What stands at KVIL.DTA, and the message the program gives for it.
struct RelBadFile {
  const char* name;
  std::function<void(const fs::path&)> make;
  const char* message;
  bool unprivileged;  // run as an unprivileged user (nobody, when the test runs as root)
};

// Files that cannot serve as the record, or that the save could not write: each gives its
// message on row 2 and exit code 255 before any editing, without hanging, and stays as it was.
TEST_F(FaultTableTest, BadDataFilesAreRefused) {
  const auto bytes = [](std::size_t n) {
    return [n](const fs::path& p) {
      auto b = rel_record();
      b.resize(n, 0x5A);
      write_file(p, b);
    };
  };
  const auto with_mode = [bytes](mode_t mode) {
    return [bytes, mode](const fs::path& p) {
      bytes(PRINTER_DATA_SIZE)(p);
      chmod(p.c_str(), mode);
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
      {"a symlink loop", [](const fs::path& p) { fs::create_symlink("KVIL.DTA", p); }, REL_MSG_OPEN,
       false},
      {"unreadable", with_mode(0), REL_MSG_OPEN, true},
      {"read-only", with_mode(0444), REL_MSG_OPEN, true},
      {"read-only in a read-only directory",
       [with_mode](const fs::path& p) {
         with_mode(0444)(p);
         chmod(p.parent_path().c_str(), 0555);
       },
       REL_MSG_OPEN, true},
  };
  for (const RelBadFile& row : rows) {
    SCOPED_TRACE(row.name);
    label_ = row.name;
    std::error_code ec;
    fs::remove_all(file_, ec);
    row.make(file_);
    const auto type_before = fs::symlink_status(file_).type();
    const RelFacts before = rel_facts(file_);
    const bool regular = fs::is_regular_file(fs::symlink_status(file_));
    const Bytes content = regular ? readable_content(file_, before.mode) : Bytes{};
    const std::set<std::string> names = listing(dir_);
    const RelResult r = run_child(row.unprivileged ? std::function<bool()>(rel_unprivileged)
                                                   : std::function<bool()>([] { return true; }),
                                  dir_);
    expect_load_failed(r, row.message);
    chmod(dir_.c_str(), 0755);
    EXPECT_EQ(fs::symlink_status(file_).type(), type_before);
    EXPECT_EQ(listing(dir_), names) << "something was made beside the file";
    if (regular) {
      EXPECT_EQ(rel_facts(file_).mode, before.mode);
      EXPECT_EQ(readable_content(file_, before.mode), content);
    }
  }
}

// The file named on the command line behind a directory that may not be searched (mode 000):
// the open message, not the not-found one, since the file may well be there.
TEST_F(FaultTableTest, UnsearchableDirectoryOnTheWayGetsOpenMessage) {
  const fs::path locked = dir_ / "locked";
  fs::create_directory(locked);
  write_file(locked / "KVIL.DTA", rel_record());
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  RelScript script;
  script.file = "locked/KVIL.DTA";
  expect_load_failed(run_child(rel_unprivileged, dir_, script), REL_MSG_OPEN);
  chmod(locked.c_str(), 0755);
  EXPECT_EQ(read_file(locked / "KVIL.DTA"), rel_record());
}

// A file on a file system mounted read-only: refused at start with the open message.
TEST_F(FaultTableTest, ReadOnlyFileSystemIsRefused) {
  const std::string reason = mount_tmpfs("size=64k,mode=0755");
  if (!reason.empty()) GTEST_SKIP() << reason;
  write_file(file_, rel_record());
  const RelFacts before = rel_facts(file_);
  ASSERT_EQ(mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  expect_load_failed(run_child([] { return true; }, dir_), REL_MSG_OPEN);
  EXPECT_EQ(rel_facts(file_).bytes, before.bytes);
  EXPECT_EQ(listing(dir_), std::set<std::string>{"KVIL.DTA"});
}

// A file longer than the record: its first 1648 bytes are used, the save leaves exactly 1648.
TEST_F(FaultTableTest, LongerFileIsCutToTheRecord) {
  auto old = rel_record();
  old.resize(PRINTER_DATA_SIZE + 700, 0x77);
  write_file(file_, old);
  const RelFacts before = rel_facts(file_);
  const RelResult r = run_child([] { return true; }, dir_);
  expect_saved(r, file_, before, RelWay::NewFile);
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
    const RelFacts before = rel_facts(file);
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
      expect_saved(r, file, before, RelWay::NewFile);
      EXPECT_EQ(listing(file.parent_path()), std::set<std::string>{"KVIL.DTA"});
      EXPECT_FALSE(fs::exists(run_dir / "KVIL.DTA")) << "saved into the wrong directory";
    }
  }
}

}  // namespace

// Runs the tests, or, when started as a child under strace or setpriv, one session in the
// directory named.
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
