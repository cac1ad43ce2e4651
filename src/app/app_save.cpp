// Saving the data file. The save holds to the way the load took, locks the file, merges the
// user's record with the file as it is now, and replaces the file by a new one beside it or
// writes it in place; every failure leaves the old file as it was and no new file behind.
// Nothing here prints or ends the program: the save says how it ended.
#include "app/app_save.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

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

// How one way of saving ended.
enum class AppSaved {
  Done,
  InPlace,  // to be written in place
  Changed,  // the file changed after the merge: nothing written, merge again
  OpenFailed,
  WriteFailed,
};

// One save: what it starts from, and the record it writes (the user's, or the merge).
struct AppSaveJob {
  const AppSaveRequest& request;
  PrinterData record{};
};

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
bool app_give_loaded_metadata(int fd, const AppFileRights& rights) {
  mode_t mode = rights.mode & 07777;
  struct stat now {};
  if (fstat(fd, &now) != 0) return false;
  if ((now.st_uid != rights.uid || now.st_gid != rights.gid) &&
      fchown(fd, rights.uid, rights.gid) != 0) {
    mode &= ~static_cast<mode_t>(S_ISUID);
    if (now.st_gid != rights.gid && fchown(fd, static_cast<uid_t>(-1), rights.gid) != 0)
      mode &= ~static_cast<mode_t>(S_ISGID);
  }
  // No ACL the file did not have (a directory's default one), and the one it had if it may.
  static_cast<void>(fremovexattr(fd, APP_ACL_NAME));
  if (rights.acl_size > 0)
    static_cast<void>(fsetxattr(fd, APP_ACL_NAME, rights.acl, rights.acl_size, 0));
  return fchmod(fd, mode) == 0;
}

// True for a failure that only says there is no room for a second copy of the file.
bool app_no_room(int error) {
  return error == ENOSPC || error == EDQUOT;
}

// Gives the new file its owner, attributes and mode (those of old_fd, or those of the file
// at load when there is no old file), writes the record into it and flushes it; closes it.
AppSaved app_fill_temp(const AppSaveJob& job, int fd, int old_fd, const struct stat& old) {
  const bool have_old = old_fd >= 0;
  if (have_old ? !app_copy_metadata(old_fd, old, fd)
               : !app_give_loaded_metadata(fd, job.request.rights)) {
    close(fd);
    return have_old ? AppSaved::InPlace : AppSaved::OpenFailed;
  }
  bool written = app_write_bytes(fd, &job.record, PRINTER_DATA_SIZE) && fsync(fd) == 0;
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
  seen->got = app_read_bytes(fd, &seen->bytes, PRINTER_DATA_SIZE);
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
AppSaved app_save_beside(const AppSaveJob& job, const AppPlace& place, int old_fd,
                         const struct stat& old, const AppSeen& seen) {
  const bool have_old = old_fd >= 0;
  char temp[APP_NAME_SIZE];
  const int fd = app_create_temp(place, temp);
  if (fd < 0) return have_old ? AppSaved::InPlace : AppSaved::OpenFailed;
  AppSaved saved = app_fill_temp(job, fd, old_fd, old);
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
AppSaved app_save_in_place(const AppSaveJob& job, const AppPlace& place, int fd,
                           const struct stat& old, const AppSeen& seen) {
  if (!app_unchanged(place, fd, seen)) return AppSaved::Changed;
  const bool written = app_write_bytes(fd, &job.record, PRINTER_DATA_SIZE) && fsync(fd) == 0 &&
                       ftruncate(fd, static_cast<off_t>(PRINTER_DATA_SIZE)) == 0;
  if (!written) {
    // Put back what was there; the limit that stopped the write lies behind these bytes.
    if (app_write_bytes(fd, &seen.bytes, seen.got) &&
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
AppSaved app_save_round(AppSaveJob& job, const AppPlace& place) {
  const int fd = app_open_locked(place);
  struct stat old {};
  AppSeen seen;
  const AppSaveRequest& request = job.request;
  job.record = request.edited;
  if (fd < 0)
    return errno == ENOENT ? app_save_beside(job, place, -1, old, seen) : AppSaved::OpenFailed;
  AppSaved saved = AppSaved::OpenFailed;
  if (fstat(fd, &old) == 0 && S_ISREG(old.st_mode) && app_see(fd, &seen)) {
    const bool others = seen.got == PRINTER_DATA_SIZE &&
                        std::memcmp(&seen.bytes, &request.loaded, PRINTER_DATA_SIZE) != 0;
    if (others) job.record = app_merge_record(request.loaded, request.edited, seen.bytes);
    // A new file renamed over a hard-linked one would leave the other names on the old record.
    saved = old.st_nlink > 1 ? AppSaved::InPlace : app_save_beside(job, place, fd, old, seen);
    if (saved == AppSaved::InPlace) saved = app_save_in_place(job, place, fd, old, seen);
  }
  close(fd);  // ends the lock
  return saved;
}

// The save with signals held: rounds until one finds the file as it merged with it.
AppSaved app_save_locked(AppSaveJob& job, const AppPlace& place) {
  for (int round = 0; round < APP_SAVE_ROUNDS; ++round) {
    const AppSaved saved = app_save_round(job, place);
    if (saved != AppSaved::Changed) return saved;
  }
  return AppSaved::WriteFailed;
}

}  // namespace

// Notes the owner, group and mode, and the access ACL when there is one.
void app_note_rights(int fd, const struct stat& info, AppFileRights* rights) {
  rights->uid = info.st_uid;
  rights->gid = info.st_gid;
  rights->mode = info.st_mode;
  const ssize_t acl = fgetxattr(fd, APP_ACL_NAME, rights->acl, sizeof rights->acl);
  rights->acl_size = acl > 0 ? static_cast<std::size_t>(acl) : 0;
}

// Writes the user's record into the file that was loaded (or a new file in its place, and
// nowhere else) without undoing changes made to it since it was loaded, or leaves the old file
// byte for byte as it was. The order of the steps and checks:
//  1. Every signal from outside is held until the end, so the save is never cut off midway
//     (the host holds fault signals that another process sends).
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
AppSaveResult app_save_record(const AppSaveRequest& request, PrinterData* saved) {
  sigset_t old_mask;
  app_block_signals(&old_mask);
  AppSaveJob job{request};
  job.record = request.edited;
  AppPlace place;
  const AppFollow way = app_follow(request.path, &place, nullptr, &request.way);
  AppSaved result = AppSaved::WriteFailed;  // a way that changed is not followed
  if (way == AppFollow::Failed) result = AppSaved::OpenFailed;
  if (way == AppFollow::Done) result = app_save_locked(job, place);
  app_close_place(&place);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  *saved = job.record;
  if (result == AppSaved::Done) return AppSaveResult::Done;
  return result == AppSaved::OpenFailed ? AppSaveResult::OpenFailed : AppSaveResult::WriteFailed;
}
