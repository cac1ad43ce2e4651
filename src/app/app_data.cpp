// The printer data file KVIL.DTA: the one record in memory and its path, and locating, reading
// and writing the file.
//
// The record is the file's 1648 bytes as they are, held in app_printer_data; the path is found
// once at start (the bare name in the current directory, else a directory along PATH) and used
// again for writing. Every failure prints one message at the cursor and ends the program with
// exit code 255 through app_data_fail. A save writes a new file beside the target and renames
// it over the old one, so a failed save leaves the old file as it was.
#include "app/app_data.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/con_window.h"
#include "console/scr_video.h"
#include "pc/pc.h"
#include "pc/pc_cp865.h"

PrinterData app_printer_data{};
char app_data_path[APP_DATA_PATH_SIZE] = {};

namespace {

// True when the command line named the data file, so no search is made.
bool app_data_given = false;

constexpr int APP_DATA_EXIT_CODE = 255;
constexpr const char* APP_MSG_NOT_FOUND = "Finner ikke skriverdatafilen KVIL.DTA.\r\n\n";
constexpr const char* APP_MSG_OPEN = "Feil under åpning av skriverdatafilen KVIL.DTA.\r\n\n"_cp;
constexpr const char* APP_MSG_READ = "Feil under lesing fra skriverdatafilen KVIL.DTA.\r\n\n";
constexpr const char* APP_MSG_WRITE = "Feil under skriving til skriverdatafilen KVIL.DTA.\r\n\n";

// Room for one directory entry's name and its NUL.
constexpr std::size_t APP_NAME_SIZE = NAME_MAX + 1;
// Suffix of the new file written beside the target; mkostemp fills in the X's.
constexpr const char* APP_TEMP_SUFFIX = ".XXXXXX";

// Prints message at the cursor and ends the program with the data file's exit code.
[[noreturn]] void app_data_fail(const char* message) {
  con_print("%s", message);
  pc_terminate(APP_DATA_EXIT_CODE);
}

// Opens a directory named by a path of any length for lookups, one component at a time, so a
// path longer than one system call takes still works; -1 when it cannot be opened.
int app_open_dir(const char* dir, std::size_t length) {
  const bool absolute = length > 0 && dir[0] == '/';
  int fd = open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::size_t i = 0;
  while (fd >= 0) {
    while (i < length && dir[i] == '/') ++i;
    std::size_t end = i;
    while (end < length && dir[end] != '/') ++end;
    if (end == i) break;
    if (end - i >= APP_NAME_SIZE) {
      close(fd);
      return -1;
    }
    char component[APP_NAME_SIZE];
    std::memcpy(component, dir + i, end - i);
    component[end - i] = '\0';
    const int next = openat(fd, component, O_PATH | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
    i = end;
  }
  return fd;
}

// Looks for the data file in an open directory: the exact name first, else the smallest name
// that matches it case-blind. Copies the name found into name; false when there is none.
bool app_find_in_dir(int dir_fd, char (&name)[APP_NAME_SIZE]) {
  if (faccessat(dir_fd, APP_DATA_FILE_NAME, F_OK, 0) == 0) {
    std::snprintf(name, sizeof name, "%s", APP_DATA_FILE_NAME);
    return true;
  }
  const int list_fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return false;
  DIR* listing = fdopendir(list_fd);
  if (listing == nullptr) {
    close(list_fd);
    return false;
  }
  bool found = false;
  while (const dirent* entry = readdir(listing)) {
    if (strcasecmp(entry->d_name, APP_DATA_FILE_NAME) != 0) continue;
    if (faccessat(dir_fd, entry->d_name, F_OK, 0) != 0) continue;  // a dangling link
    if (found && std::strcmp(entry->d_name, name) >= 0) continue;
    std::snprintf(name, sizeof name, "%s", entry->d_name);
    found = true;
  }
  closedir(listing);
  return found;
}

// Searches one directory (empty: the current one); on a find fills app_data_path with the
// directory joined to the name and returns true. A find too long to hold cannot be opened.
bool app_search_dir(const char* dir, std::size_t length) {
  const int dir_fd = app_open_dir(dir, length);
  if (dir_fd < 0) return false;
  char name[APP_NAME_SIZE];
  const bool found = app_find_in_dir(dir_fd, name);
  close(dir_fd);
  if (!found) return false;

  const bool slash = length > 0 && dir[length - 1] != '/';
  const std::size_t name_length = std::strlen(name);
  if (length + (slash ? 1 : 0) + name_length >= APP_DATA_PATH_SIZE) app_data_fail(APP_MSG_OPEN);
  std::memcpy(app_data_path, dir, length);
  std::size_t at = length;
  if (slash) app_data_path[at++] = '/';
  std::memcpy(app_data_path + at, name, name_length + 1);
  return true;
}

// Reads up to size bytes, going on after short reads; returns the number read.
std::size_t app_read_all(int fd, void* buffer, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Writes all size bytes, going on after short writes; false when the system stops short.
bool app_write_all(int fd, const void* buffer, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Flushes the directory that holds path, so a rename in it survives a crash; best effort.
void app_sync_parent_dir(const char* path) {
  char dir[APP_DATA_PATH_SIZE];
  std::snprintf(dir, sizeof dir, "%s", path);
  char* slash = std::strrchr(dir, '/');
  if (slash == nullptr) {
    std::snprintf(dir, sizeof dir, ".");
  } else if (slash == dir) {
    slash[1] = '\0';
  } else {
    *slash = '\0';
  }
  const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  static_cast<void>(fsync(fd));
  close(fd);
}

// Overwrites target in place, for a hard-linked file or a directory that takes no new file.
// The old first bytes are read first and put back if the write fails part-way, and the file
// is cut to one record only once the record is safely on disk.
void app_save_in_place(const char* target) {
  const int fd = open(target, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) app_data_fail(APP_MSG_OPEN);
  unsigned char old[PRINTER_DATA_SIZE];
  const std::size_t old_size = app_read_all(fd, old, sizeof old);
  const bool written = lseek(fd, 0, SEEK_SET) == 0 &&
                       app_write_all(fd, &app_printer_data, PRINTER_DATA_SIZE) && fsync(fd) == 0 &&
                       ftruncate(fd, static_cast<off_t>(PRINTER_DATA_SIZE)) == 0;
  if (!written) {
    // Put back what was there; the limit that stopped the write lies behind these bytes.
    if (lseek(fd, 0, SEEK_SET) == 0 && app_write_all(fd, old, old_size)) {
      static_cast<void>(fsync(fd));
    }
    close(fd);
    app_data_fail(APP_MSG_WRITE);
  }
  if (close(fd) != 0) app_data_fail(APP_MSG_WRITE);
}

// True when the file may be opened for writing, as the old "wb" open would test it.
bool app_writable(const char* target) {
  const int fd = open(target, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The permission bits a newly created file gets from the process's file mask.
mode_t app_new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// Makes path the data file in place of the search; app_locate_data_file then only checks it.
void app_use_data_file(const char* path) {
  std::snprintf(app_data_path, APP_DATA_PATH_SIZE, "%s", path);
  app_data_given = std::strlen(path) < APP_DATA_PATH_SIZE;
  if (!app_data_given) app_data_path[0] = '\0';
}

// Searches for the data file without drawing or ending the program: the exact name in the
// current directory, else the current directory and each PATH directory in turn. True with
// the path in app_data_path; false with the bare name there.
bool app_search_data_file() {
  std::snprintf(app_data_path, APP_DATA_PATH_SIZE, "%s", APP_DATA_FILE_NAME);
  if (faccessat(AT_FDCWD, APP_DATA_FILE_NAME, F_OK, 0) == 0) return true;
  if (app_search_dir("", 0)) return true;

  const char* list = std::getenv("PATH");
  while (list != nullptr) {
    const char* end = std::strchr(list, ':');
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(end - list) : std::strlen(list);
    if (app_search_dir(list, length)) return true;
    list = end != nullptr ? end + 1 : nullptr;
  }
  std::snprintf(app_data_path, APP_DATA_PATH_SIZE, "%s", APP_DATA_FILE_NAME);
  return false;
}

// Finds the data file (the given one, else by the search); ends the program when it is nowhere.
void app_locate_data_file() {
  if (app_data_given) {
    struct stat info {};
    if (lstat(app_data_path, &info) != 0) app_data_fail(APP_MSG_NOT_FOUND);
    return;
  }
  if (!app_search_data_file()) app_data_fail(APP_MSG_NOT_FOUND);
}

// Reads the record whole from app_data_path into app_printer_data, or ends the program.
void app_load_data_file() {
  // No blocking open on a FIFO, and only a regular file counts as the data file.
  const int fd = open(app_data_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) app_data_fail(APP_MSG_OPEN);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    app_data_fail(APP_MSG_OPEN);
  }
  PrinterData record{};
  const std::size_t got = app_read_all(fd, &record, PRINTER_DATA_SIZE);
  close(fd);
  if (got != PRINTER_DATA_SIZE) app_data_fail(APP_MSG_READ);
  app_printer_data = record;
}

// Writes app_printer_data whole to app_data_path (through a symlink to its target), or ends
// the program with the old file unchanged.
static void app_save_now() {
  char target[APP_DATA_PATH_SIZE];
  if (realpath(app_data_path, target) == nullptr)
    std::snprintf(target, sizeof target, "%s", app_data_path);

  struct stat old {};
  const bool have_old = stat(target, &old) == 0;
  if (have_old && (!S_ISREG(old.st_mode) || !app_writable(target))) app_data_fail(APP_MSG_OPEN);
  // A new file renamed over a hard-linked one would leave the other names on the old record.
  if (have_old && old.st_nlink > 1) {
    app_save_in_place(target);
    return;
  }

  char temp[APP_DATA_PATH_SIZE + 8];
  const int length = std::snprintf(temp, sizeof temp, "%s%s", target, APP_TEMP_SUFFIX);
  if (length < 0 || static_cast<std::size_t>(length) >= APP_DATA_PATH_SIZE)
    app_data_fail(APP_MSG_OPEN);

  const int fd = mkostemp(temp, O_CLOEXEC);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM || errno == EROFS) {
      app_save_in_place(target);
      return;
    }
    app_data_fail(APP_MSG_OPEN);
  }
  const mode_t mode = have_old ? (old.st_mode & 07777) : app_new_file_mode();
  // The owner is kept where we may set it (as root); a user's own file is theirs already.
  if (have_old) static_cast<void>(fchown(fd, old.st_uid, old.st_gid));
  bool written = fchmod(fd, mode) == 0 && app_write_all(fd, &app_printer_data, PRINTER_DATA_SIZE) &&
                 fsync(fd) == 0;
  written = close(fd) == 0 && written;
  if (!written || rename(temp, target) != 0) {
    unlink(temp);
    app_data_fail(APP_MSG_WRITE);
  }
  app_sync_parent_dir(target);
}

// Back to the program-start state: a zero record and an empty path.
// Saves with every signal but a fault held back, so that one arriving meanwhile takes effect
// only once the record is written whole (or the old one kept).
void app_save_data_file() {
  scr_cursor_on();
  sigset_t hold;
  sigset_t previous;
  sigfillset(&hold);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
    sigdelset(&hold, fault);
  sigprocmask(SIG_BLOCK, &hold, &previous);
  app_save_now();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void app_data_module_reset() {
  app_printer_data = PrinterData{};
  std::memset(app_data_path, 0, sizeof app_data_path);
  app_data_given = false;
}
