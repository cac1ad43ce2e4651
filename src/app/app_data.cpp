// The printer data file KVIL.DTA: the one record in memory and its path, and locating, reading
// and writing the file.
//
// The record is the file's 1648 bytes as they are, held in app_printer_data; a copy of it as
// loaded stays in the module record, so that a save can tell the user's changes from changes
// made to the file by someone else meanwhile. The path is found once at start (the bare name
// in the current directory, else a directory along PATH) and used again for writing. A path
// is followed link by link to the directory and the name that the file really has (a place),
// so no length limit of the system applies to the whole; the way the load took (each link,
// the directory) is remembered, and the save follows no other. Every failure prints one message at
// the cursor and ends the program with exit code 255 through app_data_fail, after everything
// this module opened or blocked has been put back.
#include "app/app_data.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/con_window.h"
#include "console/scr_video.h"
#include "pc/pc.h"
#include "pc/pc_cp865.h"

PrinterData app_printer_data{};
char app_data_path[APP_DATA_PATH_SIZE] = {};

namespace {

// ---- module state, messages, limits ----

// The most links followed for one name, as the system itself follows.
constexpr int APP_MAX_LINKS = 40;
// Room for one directory entry's name and its NUL.
constexpr std::size_t APP_NAME_SIZE = NAME_MAX + 1;
// Room for what one link says and its NUL.
constexpr std::size_t APP_LINK_SIZE = PATH_MAX + 1;
// The largest access ACL kept from the load for a file that is gone at save time.
constexpr std::size_t APP_ACL_SIZE = 4096;

// One link followed on the way from the name to the file: the directory it stands in, its
// name there and what it says.
struct AppLink {
  dev_t dir_dev = 0;
  ino_t dir_ino = 0;
  char name[APP_NAME_SIZE] = {};
  char target[APP_LINK_SIZE] = {};
};

// The way the name led to the file at load: every link followed and the directory the file
// stands in, with what a new file in its place must get.
struct AppWay {
  int links = 0;
  AppLink link[APP_MAX_LINKS];
  dev_t dir_dev = 0;
  ino_t dir_ino = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  std::size_t acl_size = 0;  // 0: no access ACL
  char acl[APP_ACL_SIZE] = {};
};

// What this module remembers between loading and saving.
struct AppDataState {
  bool given = false;     // the command line named the data file, so no search is made
  bool too_long = false;  // the file named or found has a path too long to hold
  PrinterData loaded{};   // the record as it was read, for the merge at save time
  AppWay way{};           // how the name led to the file at load
};

AppDataState app_data_state{};

constexpr int APP_DATA_EXIT_CODE = 255;
constexpr const char* APP_MSG_NOT_FOUND = "Finner ikke skriverdatafilen KVIL.DTA.\r\n\n";
constexpr const char* APP_MSG_OPEN = "Feil under åpning av skriverdatafilen KVIL.DTA.\r\n\n"_cp;
constexpr const char* APP_MSG_READ = "Feil under lesing fra skriverdatafilen KVIL.DTA.\r\n\n";
constexpr const char* APP_MSG_WRITE = "Feil under skriving til skriverdatafilen KVIL.DTA.\r\n\n";

// Suffix of the new file written beside the target; the X's become random letters.
constexpr const char* APP_TEMP_SUFFIX = ".XXXXXX";
// How long a save waits for another save's lock, in steps of APP_LOCK_STEP_NS.
constexpr int APP_LOCK_STEPS = 1000;
constexpr long APP_LOCK_STEP_NS = 10'000'000;
// How often a save opens the file again when the name was renamed over while it waited.
constexpr int APP_LOCK_REOPENS = 100;
// How often a save merges again with a file that changed between its merge and its write.
constexpr int APP_SAVE_ROUNDS = 10;
// The access ACL's attribute.
constexpr const char* APP_ACL_NAME = "system.posix_acl_access";
// The largest list of attribute names and the largest attribute value the system keeps.
constexpr std::size_t APP_XATTR_LIST_SIZE = 65536;
constexpr std::size_t APP_XATTR_VALUE_SIZE = 65536;

// Prints message at the cursor and ends the program with the data file's exit code.
[[noreturn]] void app_data_fail(const char* message) {
  con_print("%s", message);
  pc_terminate(APP_DATA_EXIT_CODE);
}

// ---- places: a directory and a name in it ----

// A file as a directory (opened for lookups) and its name there.
struct AppPlace {
  int dir_fd = -1;
  char name[APP_NAME_SIZE] = {};
};

// Closes the place's directory.
void app_close_place(AppPlace* place) {
  if (place->dir_fd >= 0) close(place->dir_fd);
  place->dir_fd = -1;
}

// Opens a directory named by a path of any length for lookups, from base_fd (or the root for
// an absolute path), one component at a time, so a path longer than one system call takes
// still works; -1 when it cannot be opened.
int app_open_dir(int base_fd, const char* dir, std::size_t length) {
  const bool absolute = length > 0 && dir[0] == '/';
  int fd =
      openat(absolute ? AT_FDCWD : base_fd, absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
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

// Moves a place to where path (relative to the place's directory) leads: its directory part
// opened from there, its last component as the name. False when that cannot be done.
bool app_step_place(AppPlace* place, const char* path) {
  const std::size_t length = std::strlen(path);
  std::size_t cut = length;
  while (cut > 0 && path[cut - 1] != '/') --cut;
  if (length - cut == 0 || length - cut >= APP_NAME_SIZE) return false;
  const int base = place->dir_fd >= 0 ? place->dir_fd : AT_FDCWD;
  const int dir_fd = app_open_dir(base, path, cut);
  if (dir_fd < 0) return false;
  app_close_place(place);
  place->dir_fd = dir_fd;
  std::memcpy(place->name, path + cut, length - cut + 1);
  return true;
}

// True when the system would refuse to follow the link name in dir_fd for this user: a link
// in a sticky directory that everybody may write, owned neither by the user nor by the
// directory's owner. Checked whatever the system's own setting, at load and at save.
bool app_link_refused(int dir_fd, const char* name) {
  struct stat dir {};
  struct stat link {};
  if (fstat(dir_fd, &dir) != 0 || fstatat(dir_fd, name, &link, AT_SYMLINK_NOFOLLOW) != 0)
    return true;
  const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  return shared && link.st_uid != geteuid() && link.st_uid != dir.st_uid;
}

// True when two links stand in the same directory under the same name and say the same.
bool app_same_link(const AppLink& a, const AppLink& b) {
  return a.dir_dev == b.dir_dev && a.dir_ino == b.dir_ino && std::strcmp(a.name, b.name) == 0 &&
         std::strcmp(a.target, b.target) == 0;
}

// True when the place's directory is the directory way remembers.
bool app_same_dir(const AppPlace& place, const AppWay& way) {
  struct stat dir {};
  return fstat(place.dir_fd, &dir) == 0 && dir.st_dev == way.dir_dev && dir.st_ino == way.dir_ino;
}

// How following a name ended.
enum class AppFollow {
  Done,     // the place of the file (which need not exist)
  Failed,   // errno says why
  Changed,  // the way is no longer the one expected
};

// Follows path through every symlink to the place of the file it names. With record, every
// link followed and the file's directory are written into it. With expect, each link must be
// the one expect holds at that step and there may be no other, and the directory must be the
// same; else Changed, before anything of a changed link is followed. Failed when a directory
// on the way is missing, the links loop, or a link is one the system refuses to follow.
AppFollow app_resolve(const char* path, AppPlace* place, AppWay* record = nullptr,
                      const AppWay* expect = nullptr) {
  if (!app_step_place(place, path)) return AppFollow::Failed;
  for (int links = 0;; ++links) {
    AppLink here;
    const ssize_t n = readlinkat(place->dir_fd, place->name, here.target, sizeof here.target);
    if (n < 0) {  // not a link (or no such name): this is the place
      if (expect != nullptr && (links != expect->links || !app_same_dir(*place, *expect)))
        return AppFollow::Changed;
      if (record != nullptr) {
        struct stat dir {};
        if (fstat(place->dir_fd, &dir) != 0) return AppFollow::Failed;
        record->links = links;
        record->dir_dev = dir.st_dev;
        record->dir_ino = dir.st_ino;
      }
      return AppFollow::Done;
    }
    struct stat dir {};
    const bool fits = static_cast<std::size_t>(n) < sizeof here.target;
    if (!fits || links == APP_MAX_LINKS || fstat(place->dir_fd, &dir) != 0) {
      if (!fits || links == APP_MAX_LINKS) errno = !fits ? ENAMETOOLONG : ELOOP;
      app_close_place(place);
      return AppFollow::Failed;
    }
    here.target[n] = '\0';
    here.dir_dev = dir.st_dev;
    here.dir_ino = dir.st_ino;
    std::memcpy(here.name, place->name, sizeof here.name);
    if (expect != nullptr && (links >= expect->links || !app_same_link(here, expect->link[links])))
      return AppFollow::Changed;
    if (app_link_refused(place->dir_fd, place->name)) {
      errno = EACCES;
      app_close_place(place);
      return AppFollow::Failed;
    }
    if (record != nullptr) record->link[links] = here;
    if (!app_step_place(place, here.target)) {
      app_close_place(place);
      return AppFollow::Failed;
    }
  }
}

// ---- the search ----

// True when name is an entry of the directory and not a dangling link: a link that cannot be
// followed for another reason (a loop, a directory it may not search) names an existing file.
bool app_entry_exists(int dir_fd, const char* name) {
  struct stat info {};
  if (fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISLNK(info.st_mode) || fstatat(dir_fd, name, &info, 0) == 0) return true;
  return errno != ENOENT && errno != ENOTDIR;
}

// Looks for the data file in an open directory: the exact name first, else the smallest name
// that matches it case-blind. Copies the name found into name; false when there is none.
bool app_find_in_dir(int dir_fd, char (&name)[APP_NAME_SIZE]) {
  if (app_entry_exists(dir_fd, APP_DATA_FILE_NAME)) {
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
    if (!app_entry_exists(dir_fd, entry->d_name)) continue;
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
  const int dir_fd = app_open_dir(AT_FDCWD, dir, length);
  if (dir_fd < 0) return false;
  char name[APP_NAME_SIZE];
  const bool found = app_find_in_dir(dir_fd, name);
  close(dir_fd);
  if (!found) return false;

  const bool slash = length > 0 && dir[length - 1] != '/';
  const std::size_t name_length = std::strlen(name);
  if (length + (slash ? 1 : 0) + name_length >= APP_DATA_PATH_SIZE) {
    app_data_state.too_long = true;
    return false;
  }
  std::memcpy(app_data_path, dir, length);
  std::size_t at = length;
  if (slash) app_data_path[at++] = '/';
  std::memcpy(app_data_path + at, name, name_length + 1);
  return true;
}

// ---- reading and writing whole buffers ----

// Reads up to size bytes from offset on, going on after short reads; returns the number read.
std::size_t app_read_all(int fd, void* buffer, std::size_t size, off_t offset = 0) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Writes all size bytes at offset 0, going on after short writes; false when the system stops
// short (errno then tells why).
bool app_write_all(int fd, const void* buffer, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, bytes + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// ---- the merge ----

// What a field of the record holds, which decides when the user has changed it.
enum class AppKind {
  Bytes,  // compared byte by byte: the head, the 16-bit numbers
  Text,   // compared by its text: up to the NUL, without trailing blanks
  Flag,   // compared as yes (not 0) or no (0)
};

// One field of the record: where it lies, how long it is, what it holds.
struct AppField {
  std::size_t offset;
  std::size_t size;
  AppKind kind;
};

constexpr std::size_t APP_FIELD_COUNT = 65;

// Every field of the record in the order of its bytes: the head, each text, each number and
// flag, and the four members of each font.
constexpr std::array<AppField, APP_FIELD_COUNT> app_make_fields() {
  std::array<AppField, APP_FIELD_COUNT> f{};
  std::size_t n = 0;
  auto text = [&](std::size_t offset, std::size_t size) { f[n++] = {offset, size, AppKind::Text}; };
  auto number = [&](std::size_t offset) { f[n++] = {offset, 2, AppKind::Bytes}; };
  auto flag = [&](std::size_t offset) { f[n++] = {offset, 2, AppKind::Flag}; };
  f[n++] = {offsetof(PrinterData, head), sizeof(PrinterData::head), AppKind::Bytes};
  text(offsetof(PrinterData, printer_name), sizeof(PrinterData::printer_name));
  for (std::size_t m = 0; m < 4; ++m) number(offsetof(PrinterData, top_margin) + 2 * m);
  for (std::size_t i = 0; i < FONT_COUNT; ++i) {
    const std::size_t font = offsetof(PrinterData, fonts) + sizeof(FontEntry) * i;
    text(font + offsetof(FontEntry, name), sizeof(FontEntry::name));
    number(font + offsetof(FontEntry, lps));
    number(font + offsetof(FontEntry, tpl));
    text(font + offsetof(FontEntry, code), sizeof(FontEntry::code));
  }
  number(offsetof(PrinterData, standard_font));
  text(offsetof(PrinterData, code_american), sizeof(PrinterData::code_american));
  text(offsetof(PrinterData, code_norwegian), sizeof(PrinterData::code_norwegian));
  flag(offsetof(PrinterData, norwegian_after_use));
  text(offsetof(PrinterData, code_reset), sizeof(PrinterData::code_reset));
  flag(offsetof(PrinterData, reset_after_use));
  for (std::size_t k = 0; k < 6; ++k)
    text(offsetof(PrinterData, letter_codes) + sizeof(PrinterData::letter_codes[0]) * k,
         sizeof(PrinterData::letter_codes[0]));
  flag(offsetof(PrinterData, page_numbers));
  flag(offsetof(PrinterData, line_numbers));
  flag(offsetof(PrinterData, file_header));
  text(offsetof(PrinterData, code_flush), sizeof(PrinterData::code_flush));
  flag(offsetof(PrinterData, replace_ibm_frames));
  number(offsetof(PrinterData, tab_size));
  flag(offsetof(PrinterData, form_feed));
  return f;
}

constexpr std::array<AppField, APP_FIELD_COUNT> APP_FIELDS = app_make_fields();

// True when the fields lie end to end over every byte of the record.
constexpr bool app_fields_cover_record() {
  std::size_t at = 0;
  for (const AppField& field : APP_FIELDS) {
    if (field.offset != at) return false;
    at += field.size;
  }
  return at == PRINTER_DATA_SIZE;
}

static_assert(app_fields_cover_record());

// The length of a text field's text: up to its NUL (at most its width) without trailing blanks.
std::size_t app_text_length(const char* text, std::size_t size) {
  std::size_t n = 0;
  while (n + 1 < size && text[n] != '\0') ++n;
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

// True when edited holds another value than loaded in this field.
bool app_field_changed(const AppField& field, const uint8_t* loaded, const uint8_t* edited) {
  const uint8_t* a = loaded + field.offset;
  const uint8_t* b = edited + field.offset;
  switch (field.kind) {
    case AppKind::Text: {
      const std::size_t la = app_text_length(reinterpret_cast<const char*>(a), field.size);
      const std::size_t lb = app_text_length(reinterpret_cast<const char*>(b), field.size);
      return la != lb || std::memcmp(a, b, la) != 0;
    }
    case AppKind::Flag:
      return ((a[0] | a[1]) != 0) != ((b[0] | b[1]) != 0);
    case AppKind::Bytes:
      break;
  }
  return std::memcmp(a, b, field.size) != 0;
}

// ---- signals and the lock ----

// Blocks every signal that could end or stop the program from outside, so that a save is
// never cut off between its steps; the faults a program raises itself stay deliverable.
void app_block_signals(sigset_t* old_mask) {
  sigset_t set;
  sigfillset(&set);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&set, fault);
  sigprocmask(SIG_BLOCK, &set, old_mask);
}

// Takes the advisory lock that every save of this program takes on the file; waits for
// another save for a while and goes on without the lock after that, so a stopped program
// that holds it cannot hold this one up for ever.
void app_lock(int fd) {
  for (int step = 0; step < APP_LOCK_STEPS; ++step) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR)) return;
    const timespec pause{0, APP_LOCK_STEP_NS};
    nanosleep(&pause, nullptr);
  }
}

// True when the place's name still names the file open as fd.
bool app_still_named(const AppPlace& place, int fd) {
  struct stat open_file {};
  struct stat named {};
  return fstat(fd, &open_file) == 0 &&
         fstatat(place.dir_fd, place.name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// Opens the file at place for reading and writing and locks it; when another save renamed a
// new file over the name meanwhile, that one is opened and locked instead. -1 on failure.
int app_open_locked(const AppPlace& place) {
  int fd = -1;
  for (int tries = 0; tries < APP_LOCK_REOPENS; ++tries) {
    if (fd >= 0) close(fd);
    fd = openat(place.dir_fd, place.name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    app_lock(fd);
    if (app_still_named(place, fd)) break;
  }
  return fd;
}

// ---- saving ----

// How one way of saving ended.
enum class AppSaved {
  Done,
  InPlace,  // to be written in place
  Changed,  // the file changed after the merge: nothing written, merge again
  OpenFailed,
  WriteFailed,
};

// Creates a new file beside the place's name, readable and writable by its owner only, and
// puts its name into temp; -1 when the directory takes no new file.
int app_create_temp(const AppPlace& place, char (&temp)[APP_NAME_SIZE]) {
  static constexpr char letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const int length = std::snprintf(temp, sizeof temp, "%s%s", place.name, APP_TEMP_SUFFIX);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof temp) {
    errno = ENAMETOOLONG;
    return -1;
  }
  for (int tries = 0; tries < 100; ++tries) {
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
      random[0] = static_cast<uint8_t>(tries);
    for (std::size_t i = 0; i < 6; ++i)
      temp[length - 6 + static_cast<int>(i)] = letters[random[i] % (sizeof letters - 1)];
    const int fd = openat(place.dir_fd, temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the new file every extended attribute of the old one (access ACL included) and no
// other; false when any of them cannot be read or set.
bool app_copy_attributes(int from_fd, int to_fd) {
  char names[APP_XATTR_LIST_SIZE];
  const ssize_t size = flistxattr(from_fd, names, sizeof names);
  if (size < 0) return errno == ENOTSUP;
  char extra[APP_XATTR_LIST_SIZE];
  const ssize_t extra_size = flistxattr(to_fd, extra, sizeof extra);
  for (ssize_t at = 0; at < extra_size; at += static_cast<ssize_t>(std::strlen(extra + at)) + 1) {
    const bool only_new = fgetxattr(from_fd, extra + at, nullptr, 0) < 0 && errno == ENODATA;
    if (only_new && fremovexattr(to_fd, extra + at) != 0) return false;
  }
  char value[APP_XATTR_VALUE_SIZE];
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    const ssize_t length = fgetxattr(from_fd, names + at, value, sizeof value);
    if (length < 0) return false;
    if (fsetxattr(to_fd, names + at, value, static_cast<std::size_t>(length), 0) != 0) return false;
  }
  return true;
}

// Gives the new file the old one's owner, group, attributes and mode, in that order (a change
// of owner clears set-id bits, and an access ACL sets the group bits); false when any of them
// cannot be kept.
bool app_copy_metadata(int from_fd, const struct stat& old, int to_fd) {
  struct stat now {};
  if (fstat(to_fd, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      fchown(to_fd, old.st_uid, old.st_gid) != 0)
    return false;
  if (!app_copy_attributes(from_fd, to_fd) || fchmod(to_fd, old.st_mode & 07777) != 0) return false;
  // A set-group-ID bit that the user may not set is dropped without an error.
  return fstat(to_fd, &now) == 0 && (now.st_mode & 07777) == (old.st_mode & 07777);
}

// Gives a new file that takes the place of a file gone since the load the owner, group,
// access ACL and mode that file had, as far as they can be set: an owner or group that cannot
// be given takes its set-id bit with it, so the mode is never wider than it was.
bool app_give_loaded_metadata(int fd) {
  const AppWay& way = app_data_state.way;
  mode_t mode = way.mode & 07777;
  struct stat now {};
  if (fstat(fd, &now) != 0) return false;
  if ((now.st_uid != way.uid || now.st_gid != way.gid) && fchown(fd, way.uid, way.gid) != 0) {
    mode &= ~static_cast<mode_t>(S_ISUID);
    if (now.st_gid != way.gid && fchown(fd, static_cast<uid_t>(-1), way.gid) != 0)
      mode &= ~static_cast<mode_t>(S_ISGID);
  }
  // No ACL the file did not have (a directory's default one), and the one it had if it may.
  static_cast<void>(fremovexattr(fd, APP_ACL_NAME));
  if (way.acl_size > 0) static_cast<void>(fsetxattr(fd, APP_ACL_NAME, way.acl, way.acl_size, 0));
  return fchmod(fd, mode) == 0;
}

// True for a failure that only says there is no room for a second copy of the file.
bool app_no_room(int error) {
  return error == ENOSPC || error == EDQUOT;
}

// Gives the new file its owner, attributes and mode (those of old_fd, or those of the file
// at load when there is no old file), writes the record into it and flushes it; closes it.
AppSaved app_fill_temp(int fd, int old_fd, const struct stat& old) {
  const bool have_old = old_fd >= 0;
  if (have_old ? !app_copy_metadata(old_fd, old, fd) : !app_give_loaded_metadata(fd)) {
    close(fd);
    return have_old ? AppSaved::InPlace : AppSaved::OpenFailed;
  }
  bool written = app_write_all(fd, &app_printer_data, PRINTER_DATA_SIZE) && fsync(fd) == 0;
  int error = written ? 0 : errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written) return AppSaved::Done;
  return have_old && app_no_room(error) ? AppSaved::InPlace : AppSaved::WriteFailed;
}

// What the file looked like when the record was merged with it.
struct AppSeen {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::size_t got = 0;  // bytes of the record read
  PrinterData bytes{};
};

// Reads what the open file is now: its identity, length and first record.
bool app_see(int fd, AppSeen* seen) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  seen->dev = info.st_dev;
  seen->ino = info.st_ino;
  seen->size = info.st_size;
  seen->got = app_read_all(fd, &seen->bytes, PRINTER_DATA_SIZE);
  return true;
}

// True when the place's name still names the file open as fd and the file still holds what
// the merge saw; checked right before the file is replaced or written over.
bool app_unchanged(const AppPlace& place, int fd, const AppSeen& seen) {
  AppSeen now;
  return app_still_named(place, fd) && app_see(fd, &now) && now.dev == seen.dev &&
         now.ino == seen.ino && now.size == seen.size && now.got == seen.got &&
         std::memcmp(&now.bytes, &seen.bytes, now.got) == 0;
}

// True when the place's name names nothing: the check for a new file where the old one is
// gone.
bool app_name_free(const AppPlace& place) {
  struct stat info {};
  return fstatat(place.dir_fd, place.name, &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// Renames the new file over the name; with no old file, only while nothing has taken the
// name meanwhile (EEXIST then). False with errno set.
bool app_rename_into(const AppPlace& place, const char* temp, bool have_old) {
  if (have_old) return renameat(place.dir_fd, temp, place.dir_fd, place.name) == 0;
  if (renameat2(place.dir_fd, temp, place.dir_fd, place.name, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: the name is checked just before.
  if (!app_name_free(place)) {
    errno = EEXIST;
    return false;
  }
  return renameat(place.dir_fd, temp, place.dir_fd, place.name) == 0;
}

// Writes the record to a new file beside the place and renames it over the name, keeping
// old_fd's owner, attributes and mode (old_fd -1: there is no old file). Asks for a write in
// place where the new file cannot be made, cannot keep them, finds no room, or may not take
// the old one's place; asks for a new merge when the file is no longer what seen holds (or,
// with no old file, when one has appeared); leaves no new file behind.
AppSaved app_save_beside(const AppPlace& place, int old_fd, const struct stat& old,
                         const AppSeen& seen) {
  const bool have_old = old_fd >= 0;
  char temp[APP_NAME_SIZE];
  const int fd = app_create_temp(place, temp);
  if (fd < 0) return have_old ? AppSaved::InPlace : AppSaved::OpenFailed;
  AppSaved saved = app_fill_temp(fd, old_fd, old);
  if (saved == AppSaved::Done && have_old && !app_unchanged(place, old_fd, seen))
    saved = AppSaved::Changed;
  if (saved == AppSaved::Done && !app_rename_into(place, temp, have_old)) {
    // A sticky directory refuses with EPERM or EACCES, a bind-mounted file with EBUSY.
    const bool refused = errno == EPERM || errno == EACCES || errno == EBUSY;
    saved = have_old && refused            ? AppSaved::InPlace
            : !have_old && errno == EEXIST ? AppSaved::Changed
                                           : AppSaved::WriteFailed;
  }
  if (saved != AppSaved::Done) {
    unlinkat(place.dir_fd, temp, 0);
    return saved;
  }
  const int dir = openat(place.dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    static_cast<void>(fsync(dir));  // the rename survives a crash; best effort
    close(dir);
  }
  return AppSaved::Done;
}

// Overwrites the open file in place, for a file whose place takes no new file or that has
// other names, once it is checked to be still what seen holds. The old first bytes are put
// back, with the old length, if the write fails part-way; the file is cut to one record only
// once the record is on disk.
AppSaved app_save_in_place(const AppPlace& place, int fd, const struct stat& old,
                           const AppSeen& seen) {
  if (!app_unchanged(place, fd, seen)) return AppSaved::Changed;
  const bool written = app_write_all(fd, &app_printer_data, PRINTER_DATA_SIZE) && fsync(fd) == 0 &&
                       ftruncate(fd, static_cast<off_t>(PRINTER_DATA_SIZE)) == 0;
  if (!written) {
    // Put back what was there; the limit that stopped the write lies behind these bytes.
    if (app_write_all(fd, &seen.bytes, seen.got) &&
        old.st_size < static_cast<off_t>(PRINTER_DATA_SIZE)) {
      [[maybe_unused]] const int cut = ftruncate(fd, old.st_size);  // best effort
    }
    static_cast<void>(fsync(fd));
    return AppSaved::WriteFailed;
  }
  static_cast<void>(fsync(fd));
  return AppSaved::Done;
}

// One round of the save with the file locked: the user's record merged with the file as it
// is now, then a new file renamed over it, or the file written in place; Changed when the
// file changed meanwhile.
AppSaved app_save_round(const AppPlace& place, const PrinterData& edited) {
  const int fd = app_open_locked(place);
  struct stat old {};
  AppSeen seen;
  app_printer_data = edited;
  if (fd < 0) return errno == ENOENT ? app_save_beside(place, -1, old, seen) : AppSaved::OpenFailed;
  AppSaved saved = AppSaved::OpenFailed;
  if (fstat(fd, &old) == 0 && S_ISREG(old.st_mode) && app_see(fd, &seen)) {
    const bool others = seen.got == PRINTER_DATA_SIZE &&
                        std::memcmp(&seen.bytes, &app_data_state.loaded, PRINTER_DATA_SIZE) != 0;
    if (others) app_printer_data = app_merge_record(app_data_state.loaded, edited, seen.bytes);
    // A new file renamed over a hard-linked one would leave the other names on the old record.
    saved = old.st_nlink > 1 ? AppSaved::InPlace : app_save_beside(place, fd, old, seen);
    if (saved == AppSaved::InPlace) saved = app_save_in_place(place, fd, old, seen);
  }
  close(fd);  // ends the lock
  return saved;
}

// The save with signals held: rounds until one finds the file as it merged with it.
AppSaved app_save_locked(const AppPlace& place) {
  const PrinterData edited = app_printer_data;
  for (int round = 0; round < APP_SAVE_ROUNDS; ++round) {
    const AppSaved saved = app_save_round(place, edited);
    if (saved != AppSaved::Changed) return saved;
  }
  return AppSaved::WriteFailed;
}

}  // namespace

// Makes path the data file in place of the search; app_locate_data_file then only checks it.
void app_use_data_file(const char* path) {
  std::snprintf(app_data_path, APP_DATA_PATH_SIZE, "%s", path);
  app_data_state.given = true;
  app_data_state.too_long = std::strlen(path) >= APP_DATA_PATH_SIZE;
}

// Searches for the data file without drawing or ending the program: the exact name in the
// current directory, else the current directory and each PATH directory in turn. True with
// the path in app_data_path; false with the bare name there. A name that exists but cannot
// be read counts as found; one whose path is too long to hold ends the search unfound. No
// signal is held while it runs.
bool app_search_data_file() {
  app_data_state.too_long = false;
  std::snprintf(app_data_path, APP_DATA_PATH_SIZE, "%s", APP_DATA_FILE_NAME);
  if (app_search_dir("", 0)) return true;

  const char* list = std::getenv("PATH");
  while (list != nullptr) {
    const char* end = std::strchr(list, ':');
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(end - list) : std::strlen(list);
    if (app_search_dir(list, length)) return true;
    if (app_data_state.too_long) break;
    list = end != nullptr ? end + 1 : nullptr;
  }
  return false;  // app_search_dir leaves app_data_path alone when it finds nothing
}

// Finds the data file (the given one, else by the search); ends the program when it is
// nowhere, or with the open message when its path is too long to open.
void app_locate_data_file() {
  if (app_data_state.given) {
    if (app_data_state.too_long) app_data_fail(APP_MSG_OPEN);
    struct stat info {};
    // A directory on the way that may not be searched hides a file that may well be there.
    if (lstat(app_data_path, &info) != 0)
      app_data_fail(errno == ENOENT || errno == ENOTDIR ? APP_MSG_NOT_FOUND : APP_MSG_OPEN);
    return;
  }
  if (app_search_data_file()) return;
  app_data_fail(app_data_state.too_long ? APP_MSG_OPEN : APP_MSG_NOT_FOUND);
}

// Reads the record whole from app_data_path into app_printer_data, or ends the program. A
// file that the save could not write (it may not be opened for writing, so neither a new file
// nor a write in place may take its place) is refused here, before any editing. The
// directory's rights do not decide: a file that may be written is written in place where its
// directory takes no new file.
void app_load_data_file() {
  AppPlace place;
  AppWay& way = app_data_state.way;
  if (app_resolve(app_data_path, &place, &way) != AppFollow::Done) {
    app_close_place(&place);
    app_data_fail(APP_MSG_OPEN);
  }
  // No blocking open on a FIFO, and only a regular file counts as the data file.
  const int fd =
      openat(place.dir_fd, place.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat info {};
  const bool regular = fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  PrinterData record{};
  const std::size_t got = regular ? app_read_all(fd, &record, PRINTER_DATA_SIZE) : 0;
  if (regular) {
    // What a new file must get should this one be gone at save time.
    way.uid = info.st_uid;
    way.gid = info.st_gid;
    way.mode = info.st_mode;
    const ssize_t acl = fgetxattr(fd, APP_ACL_NAME, way.acl, sizeof way.acl);
    way.acl_size = acl > 0 ? static_cast<std::size_t>(acl) : 0;
  }
  if (fd >= 0) close(fd);
  // The save's own open decides, so the answer is the one the save will get.
  const int write_fd = regular ? openat(place.dir_fd, place.name,
                                        O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)
                               : -1;
  const bool writable = write_fd >= 0;
  if (writable) close(write_fd);
  app_close_place(&place);
  if (!regular) app_data_fail(APP_MSG_OPEN);
  if (got != PRINTER_DATA_SIZE) app_data_fail(APP_MSG_READ);
  if (!writable) app_data_fail(APP_MSG_OPEN);
  app_printer_data = record;
  app_data_state.loaded = record;
}

// Writes app_printer_data into the file that was loaded (or a new file in its place, and
// nowhere else) without undoing changes made to it since it was loaded, or ends the program
// with the old file byte for byte as it was. The order of the steps and checks:
//  1. The screen is shown, then every signal from outside is held until the end, so the save
//     is never cut off midway (the host holds fault signals that another process sends).
//  2. The path is followed the way the load followed it: each link the same, in the same
//     directory, the file's directory the same, no new link; a changed way: write message,
//     nothing written. A directory on the way that is gone: open message.
//  3. The file is opened for reading and writing (not a regular file, or no write allowed:
//     open message; gone: a new file with the owner, group, mode and ACL of the load) and
//     locked, waiting for another save's lock; a file renamed over the name meanwhile is
//     opened again.
//  4. The file is read again; when it differs from the record as loaded, the user's changed
//     fields are written over its present contents, and the rest stays as the file has it.
//  5. A file with other hard links is written in place (step 7).
//  6. A new file is made beside it and given the old file's owner and group, every extended
//     attribute (the access ACL among them) and its mode, written, flushed and renamed over
//     the name. Where the new file cannot be made, cannot keep one of those, finds no room
//     (space, inodes, quota), or may not replace the old one (a sticky directory or a
//     bind-mounted file), it is removed and the file is written in place; any other failure:
//     write message.
//  7. In place: the record over the old bytes, flushed, the file cut to one record; when that
//     fails, the old bytes and length are put back: write message.
//  8. Right before the rename or the write in place, the file must still be the one merged
//     with, the same inode and bytes; else back to step 3 (a stalled save that went on).
//  9. The lock ends and the signals come through.
void app_save_data_file() {
  scr_cursor_on();
  pc_present_now();  // "Lagrer endringer." shows before the save waits for a lock or a disk
  sigset_t old_mask;
  app_block_signals(&old_mask);
  AppPlace place;
  const AppFollow way = app_resolve(app_data_path, &place, nullptr, &app_data_state.way);
  AppSaved saved = AppSaved::WriteFailed;  // a way that changed is not followed
  if (way == AppFollow::Failed) saved = AppSaved::OpenFailed;
  if (way == AppFollow::Done) saved = app_save_locked(place);
  app_close_place(&place);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  if (saved == AppSaved::OpenFailed) app_data_fail(APP_MSG_OPEN);
  if (saved != AppSaved::Done) app_data_fail(APP_MSG_WRITE);
}

// The record to save: disk, with each field the user changed from loaded taken from edited.
PrinterData app_merge_record(const PrinterData& loaded, const PrinterData& edited,
                             const PrinterData& disk) {
  PrinterData merged = disk;
  const auto* from = reinterpret_cast<const uint8_t*>(&loaded);
  const auto* to = reinterpret_cast<const uint8_t*>(&edited);
  auto* out = reinterpret_cast<uint8_t*>(&merged);
  for (const AppField& field : APP_FIELDS) {
    if (app_field_changed(field, from, to))
      std::memcpy(out + field.offset, to + field.offset, field.size);
  }
  return merged;
}

// Back to the program-start state: zero records and an empty path.
void app_data_module_reset() {
  app_printer_data = PrinterData{};
  std::memset(app_data_path, 0, sizeof app_data_path);
  app_data_state = AppDataState{};
}
