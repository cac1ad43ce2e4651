// Saving the data file. The save holds to the way the load took, locks the file, merges the
// user's record with the file as it is now, and replaces the file by a new one beside it,
// exchanged with it in one step so that the save sees what it replaced, or writes it in place;
// every failure leaves the old file as it was and no new file behind, and where the file
// cannot take the record without undoing or damaging another's, the record is kept beside it.
// Nothing here prints or ends the program: the save says how it ended.
#include "app/app_save.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Suffix of the new file written beside the target; the X's become random letters.
constexpr const char* APP_TEMP_SUFFIX = ".XXXXXX";
// Suffix of the file that keeps the user's record when the save cannot go through.
constexpr const char* APP_KEPT_SUFFIX = ".endringer-XXXXXX";
// How long a save waits for another save's lock, and tries again against a file that keeps
// changing under it.
constexpr time_t APP_WAIT_SECONDS = 10;
constexpr long APP_LOCK_STEP_NS = 10'000'000;
// The pause between two tries, doubled from the first to the last.
constexpr long APP_RETRY_FIRST_NS = 1'000'000;
constexpr long APP_RETRY_LAST_NS = 64'000'000;
// How often a save opens the file again when the name was renamed over while it waited.
constexpr int APP_LOCK_REOPENS = 100;
// The tries a save makes at least, however long the wait before them took.
constexpr int APP_SAVE_ROUNDS = 10;

// How one way of saving ended.
enum class AppSaved {
  Done,
  InPlace,  // to be written in place
  Changed,  // the file changed after the merge: nothing written, merge again
  Refused,  // the file may not take the record now: it is to be kept beside
  OpenFailed,
  WriteFailed,
};

// One save: what it starts from, the record it writes (the user's, or the merge), until when
// it waits and tries, and whether it holds the lock on the file it merged with.
struct AppSaveJob {
  const AppSaveRequest& request;
  PrinterData record{};
  timespec deadline{};
  bool locked = false;
};

// A new file of this save's beside the name: open, and its name.
struct AppTemp {
  int fd = -1;
  char name[APP_NAME_SIZE] = {};
};

// Blocks every signal that could end or stop the program from outside, so that a save is
// never cut off between its steps; the faults a program raises itself stay deliverable.
void app_block_signals(sigset_t* old_mask) {
  sigset_t set;
  sigfillset(&set);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&set, fault);
  sigprocmask(SIG_BLOCK, &set, old_mask);
}

timespec app_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

bool app_past(const timespec& deadline) {
  const timespec now = app_now();
  return now.tv_sec > deadline.tv_sec ||
         (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

void app_pause(long ns) {
  const timespec pause{0, ns};
  nanosleep(&pause, nullptr);
}

// Takes the advisory lock that every save of this program takes on the file, waiting for
// another save until the job's deadline; false when it goes on without the lock after that,
// so a stopped program that holds it cannot hold this one up for ever. A file system that
// keeps no locks counts as locked: no save can hold one there.
bool app_lock(int fd, const AppSaveJob& job) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return true;
    if (app_past(job.deadline)) return false;
    app_pause(APP_LOCK_STEP_NS);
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

// Opens the file at place for reading and writing and locks it (the job says whether it got
// the lock); when another save renamed a new file over the name meanwhile, that one is opened
// and locked instead. -1 on failure.
int app_open_locked(const AppPlace& place, AppSaveJob* job) {
  int fd = -1;
  for (int tries = 0; tries < APP_LOCK_REOPENS; ++tries) {
    if (fd >= 0) close(fd);
    fd = openat(place.dir_fd, place.name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    job->locked = app_lock(fd, *job);
    if (app_still_named(place, fd)) break;
  }
  return fd;
}

// Creates a new file beside the place's name (the name and suffix, whose X's become random
// letters), readable and writable by its owner only, never through a link, and puts its name
// into name; -1 when the directory takes no new file.
int app_create_beside(const AppPlace& place, const char* suffix, char (&name)[APP_NAME_SIZE]) {
  static constexpr char letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const int length = std::snprintf(name, sizeof name, "%s%s", place.name, suffix);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof name) {
    errno = ENAMETOOLONG;
    return -1;
  }
  for (int tries = 0; tries < 100; ++tries) {
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
      random[0] = static_cast<uint8_t>(tries);
    for (std::size_t i = 0; i < 6; ++i)
      name[length - 6 + static_cast<int>(i)] = letters[random[i] % (sizeof letters - 1)];
    const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    const int fd = openat(place.dir_fd, name, flags, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// True for a failure that only says there is no room for a second copy of the file.
bool app_no_room(int error) {
  return error == ENOSPC || error == EDQUOT;
}

// Gives the new file its owner, attributes and mode (those of old_fd, or those of the file
// at load when there is no old file), writes the record into it and flushes it.
AppSaved app_fill_temp(const AppSaveJob& job, int fd, int old_fd, const struct stat& old) {
  const bool have_old = old_fd >= 0;
  if (have_old ? !app_copy_metadata(old_fd, old, fd)
               : !app_give_loaded_metadata(fd, job.request.rights))
    return have_old ? AppSaved::InPlace : AppSaved::OpenFailed;
  if (app_write_bytes(fd, &job.record, PRINTER_DATA_SIZE) && fsync(fd) == 0) return AppSaved::Done;
  return have_old && app_no_room(errno) ? AppSaved::InPlace : AppSaved::WriteFailed;
}

// Removes the new file and closes it.
void app_drop_temp(const AppPlace& place, AppTemp* temp) {
  unlinkat(place.dir_fd, temp->name, 0);
  close(temp->fd);
  temp->fd = -1;
}

// Makes the new file beside the place and fills it as app_fill_temp does, then locks it, so
// that a save that finds it at the name waits for this one to end. Leaves nothing behind on a
// failure: InPlace where the directory takes no new file.
AppSaved app_make_temp(const AppSaveJob& job, const AppPlace& place, int old_fd,
                       const struct stat& old, AppTemp* temp) {
  temp->fd = app_create_beside(place, APP_TEMP_SUFFIX, temp->name);
  if (temp->fd < 0) return old_fd >= 0 ? AppSaved::InPlace : AppSaved::OpenFailed;
  const AppSaved saved = app_fill_temp(job, temp->fd, old_fd, old);
  if (saved != AppSaved::Done) {
    app_drop_temp(place, temp);
    return saved;
  }
  static_cast<void>(flock(temp->fd, LOCK_EX | LOCK_NB));  // a new file: nobody else has it
  return AppSaved::Done;
}

// Flushes the directory, so that a rename survives a crash; best effort.
void app_sync_dir(const AppPlace& place) {
  const int dir = openat(place.dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  static_cast<void>(fsync(dir));
  close(dir);
}

// What a file looked like when the record was merged with it.
struct AppSeen {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::size_t got = 0;  // bytes of the record read
  PrinterData bytes{};
};

// Reads what the open file is now (info its status): its identity, length and first record.
void app_see_as(int fd, const struct stat& info, AppSeen* seen) {
  seen->dev = info.st_dev;
  seen->ino = info.st_ino;
  seen->size = info.st_size;
  seen->got = app_read_bytes(fd, &seen->bytes, PRINTER_DATA_SIZE);
}

// Reads what the open file is now: its identity, length and first record.
bool app_see(int fd, AppSeen* seen) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  app_see_as(fd, info, seen);
  return true;
}

// True when two looks at a file saw the same file with the same length and bytes.
bool app_same_seen(const AppSeen& a, const AppSeen& b) {
  return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.got == b.got &&
         std::memcmp(&a.bytes, &b.bytes, a.got) == 0;
}

// True when the place's name still names the file open as fd and the file still holds what
// the merge saw; checked right before the file is replaced or written over.
bool app_unchanged(const AppPlace& place, int fd, const AppSeen& seen) {
  struct stat named {};
  if (fstatat(place.dir_fd, place.name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      named.st_dev != seen.dev || named.st_ino != seen.ino)
    return false;
  // The name names the file seen; the file open as fd must be that one and hold the same.
  AppSeen now;
  return app_see(fd, &now) && app_same_seen(now, seen);
}

// Writes a new file where the loaded one is gone, with the rights it had at load; it takes the
// name only while nothing else has (Changed when something has).
AppSaved app_save_new(const AppSaveJob& job, const AppPlace& place) {
  AppTemp temp;
  const struct stat none {};
  AppSaved saved = app_make_temp(job, place, -1, none, &temp);
  if (saved != AppSaved::Done) return saved;
  bool moved = renameat2(place.dir_fd, temp.name, place.dir_fd, place.name, RENAME_NOREPLACE) == 0;
  if (!moved && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the no-replace rename: a second name, which fails where the name
    // is taken, then the first one removed.
    moved = linkat(place.dir_fd, temp.name, place.dir_fd, place.name, 0) == 0;
    if (moved) unlinkat(place.dir_fd, temp.name, 0);
  }
  if (!moved) {
    saved = errno == EEXIST ? AppSaved::Changed : AppSaved::WriteFailed;
    app_drop_temp(place, &temp);
    return saved;
  }
  close(temp.fd);
  app_sync_dir(place);
  return AppSaved::Done;
}

// How a new file's exchange with the name went that the system refused: a file system
// without the exchange gets a plain rename, but only from a save that holds the lock (a save
// that went on without it must be able to see what it replaced); a sticky directory refuses
// with EPERM or EACCES, a bind-mounted file with EBUSY, and the file is written in place.
AppSaved app_exchange_refused(const AppSaveJob& job, const AppPlace& place, AppTemp* temp) {
  int error = errno;
  if (error == EINVAL || error == ENOSYS) {
    if (!job.locked) {
      app_drop_temp(place, temp);
      return AppSaved::Refused;
    }
    if (renameat(place.dir_fd, temp->name, place.dir_fd, place.name) == 0) {
      close(temp->fd);
      temp->fd = -1;
      return AppSaved::Done;
    }
    error = errno;
  }
  app_drop_temp(place, temp);
  return error == EPERM || error == EACCES || error == EBUSY ? AppSaved::InPlace
                                                             : AppSaved::WriteFailed;
}

// What came out of the name at an exchange, now under the new file's name.
enum class AppSwapped {
  Expected,  // the file the save merged with, as it saw it
  Record,    // another record (its bytes read): a later save's or writer's
  PutBack,   // not a file, another file with other names, or no whole record (a writer's,
             // half written): it goes back to the name
};

// Looks at the file under name in the place's directory, without following a link or opening
// anything but a regular file, against what the save expects it to be: the file open as
// target_fd, as expected holds it (read through target_fd when it is that file). Another file
// with other hard links (one linked in place of the name meanwhile) is not read: its bytes
// are no save's to merge, as its name is no save's to cut. A file cut short is a writer's
// that is not done: what it writes next must land in the data file.
AppSwapped app_look_out(const AppPlace& place, const char* name, int target_fd,
                        const AppSeen& expected, PrinterData* record) {
  struct stat info {};
  if (fstatat(place.dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
    return AppSwapped::PutBack;
  const bool same = info.st_dev == expected.dev && info.st_ino == expected.ino;
  if (!same && info.st_nlink > 1) return AppSwapped::PutBack;
  AppSeen out;
  if (same) {
    out.dev = info.st_dev;
    out.ino = info.st_ino;
    out.size = info.st_size;
    out.got = app_read_bytes(target_fd, &out.bytes, PRINTER_DATA_SIZE);
  } else {
    const int fd = openat(place.dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const bool seen = fd >= 0 && app_see(fd, &out);
    if (fd >= 0) close(fd);
    if (!seen) return AppSwapped::PutBack;
  }
  if (app_same_seen(out, expected)) return AppSwapped::Expected;
  *record = out.bytes;
  return out.got == PRINTER_DATA_SIZE ? AppSwapped::Record : AppSwapped::PutBack;
}

// True when name in the place's directory is the file open as fd.
bool app_is_file(const AppPlace& place, const char* name, int fd) {
  struct stat mine {};
  struct stat named {};
  return fstat(fd, &mine) == 0 && fstatat(place.dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

// Exchanges what stands under name back with this save's file at the place's name (open as
// fd), and removes that file once it is under name. Should something else come out (another
// save put its file at the name meanwhile), that goes back to the name and name is left.
void app_put_back(const AppPlace& place, const char* name, int fd) {
  if (renameat2(place.dir_fd, name, place.dir_fd, place.name, RENAME_EXCHANGE) != 0) return;
  if (app_is_file(place, name, fd)) {
    unlinkat(place.dir_fd, name, 0);
    return;
  }
  static_cast<void>(renameat2(place.dir_fd, name, place.dir_fd, place.name, RENAME_EXCHANGE));
}

// Takes into the job's record what another save or writer changed in the file while this one
// was not looking: the changes from what the save expected to what came out, with the user's
// changes over them.
void app_take_changes(AppSaveJob& job, const AppSeen& expected, const PrinterData& out) {
  if (expected.got != PRINTER_DATA_SIZE) return;
  const PrinterData theirs = app_merge_record(expected.bytes, out, job.record);
  job.record = app_merge_record(job.request.loaded, job.request.edited, theirs);
}

// Makes the next new file for app_exchange_in, with the merged record and the rights of this
// save's file at the name (own_fd), and the look at that file the next exchange must find;
// false when the wait is over or no new file can be made.
bool app_next_temp(AppSaveJob& job, const AppPlace& place, int round, int own_fd, AppSeen* expected,
                   AppTemp* temp) {
  struct stat info {};
  return !(round >= APP_SAVE_ROUNDS && app_past(job.deadline)) && fstat(own_fd, &info) == 0 &&
         app_see(own_fd, expected) &&
         app_make_temp(job, place, own_fd, info, temp) == AppSaved::Done;
}

// Puts the new file at the name by exchanging the two names in one step, then looks at what
// came out. The file merged with (as expected holds it): done, and it is removed. Anything
// else was put there by a save or writer that went on while this one stalled: its changes are
// taken into the record, the user's over them, and the record exchanged in again, until what
// comes out is this save's own last file. What came out stays (under the new file's name, now
// own.name) until a file with its changes stands at the name: where none can be made, it is
// put back, so no save that went on is undone. A new file always stands at the name locked,
// so a save that finds it waits for this one.
AppSaved app_exchange_in(AppSaveJob& job, const AppPlace& place, AppTemp* temp, int target_fd,
                         AppSeen expected) {
  AppTemp own;        // this save's file at the name, once one is there
  bool came = false;  // own.name holds a record whose changes the name does not carry yet
  AppSaved saved = AppSaved::Done;
  for (int round = 1;; ++round) {
    if (renameat2(place.dir_fd, temp->name, place.dir_fd, place.name, RENAME_EXCHANGE) != 0) {
      saved = round == 1 ? app_exchange_refused(job, place, temp) : AppSaved::Refused;
      if (round > 1) app_drop_temp(place, temp);
      break;
    }
    if (came) unlinkat(place.dir_fd, own.name, 0);  // its changes are in the file now there
    came = false;
    PrinterData out{};
    const AppSwapped swapped = app_look_out(place, temp->name, target_fd, expected, &out);
    if (own.fd >= 0) close(own.fd);
    own = *temp;
    temp->fd = -1;
    if (swapped == AppSwapped::PutBack) {
      app_put_back(place, own.name, own.fd);
      saved = AppSaved::Refused;
      break;
    }
    target_fd = own.fd;  // what the next exchange is to find at the name
    const PrinterData written = job.record;
    if (swapped == AppSwapped::Record) app_take_changes(job, expected, out);
    came = std::memcmp(&job.record, &written, PRINTER_DATA_SIZE) != 0;
    if (!came) unlinkat(place.dir_fd, own.name, 0);  // what came out: nothing of it is lost
    if (!came) break;
    if (!app_next_temp(job, place, round, own.fd, &expected, temp)) {
      saved = AppSaved::Refused;
      break;
    }
  }
  if (came) app_put_back(place, own.name, own.fd);
  if (own.fd >= 0) close(own.fd);
  if (saved == AppSaved::Done) app_sync_dir(place);
  return saved;
}

// Writes the record to a new file beside the place and exchanges it with the name, keeping
// old_fd's owner, attributes and mode. Asks for a write in place where the new file cannot be
// made, cannot keep them, finds no room, or may not take the old one's place; asks for a new
// merge when the file is no longer what seen holds; leaves no new file behind.
AppSaved app_save_beside(AppSaveJob& job, const AppPlace& place, int old_fd, const struct stat& old,
                         const AppSeen& seen) {
  AppTemp temp;
  const AppSaved made = app_make_temp(job, place, old_fd, old, &temp);
  if (made != AppSaved::Done) return made;
  if (!app_unchanged(place, old_fd, seen)) {
    app_drop_temp(place, &temp);
    return AppSaved::Changed;
  }
  return app_exchange_in(job, place, &temp, old_fd, seen);
}

// Overwrites the open file in place, for a file whose place takes no new file or that has
// other names, once it is checked to be still what seen holds. The old first bytes are put
// back, with the old length, if the write fails part-way; the file is cut to one record only
// once the record is on disk. Afterwards the name must still name the file: a save that went
// on without the lock may have put a new file there meanwhile, and the record is then merged
// again with that one.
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
  return app_still_named(place, fd) ? AppSaved::Done : AppSaved::Changed;
}

// Saves over the file open as fd (old its status, seen its contents): the user's record merged
// with it, then a new file exchanged with it, or the file written in place. Only the file that
// was loaded is ever written in place, and only under the lock; another file at the name that
// has other names too (a hard link put there) is neither written into nor cut off from them.
AppSaved app_save_over(AppSaveJob& job, const AppPlace& place, int fd, const struct stat& old,
                       const AppSeen& seen) {
  const AppFileId& id = job.request.loaded_id;
  const bool loaded_file = old.st_dev == id.dev && old.st_ino == id.ino;
  if (!loaded_file && old.st_nlink > 1) return AppSaved::Refused;
  const PrinterData& loaded = job.request.loaded;
  if (seen.got == PRINTER_DATA_SIZE && std::memcmp(&seen.bytes, &loaded, PRINTER_DATA_SIZE) != 0)
    job.record = app_merge_record(loaded, job.request.edited, seen.bytes);
  // A new file in place of a hard-linked one would leave the other names on the old record.
  AppSaved saved =
      old.st_nlink > 1 ? AppSaved::InPlace : app_save_beside(job, place, fd, old, seen);
  if (saved != AppSaved::InPlace) return saved;
  return loaded_file && job.locked ? app_save_in_place(job, place, fd, old, seen)
                                   : AppSaved::Refused;
}

// One round of the save: the file at the name opened and locked, then saved over (or, when it
// is gone, a new file in its place); Changed when the file changed meanwhile.
AppSaved app_save_round(AppSaveJob& job, const AppPlace& place) {
  job.record = job.request.edited;
  const int fd = app_open_locked(place, &job);
  if (fd < 0) return errno == ENOENT ? app_save_new(job, place) : AppSaved::OpenFailed;
  struct stat old {};
  AppSeen seen;
  AppSaved saved = AppSaved::OpenFailed;
  if (fstat(fd, &old) == 0 && S_ISREG(old.st_mode)) {
    app_see_as(fd, old, &seen);
    saved = app_save_over(job, place, fd, old, seen);
  }
  close(fd);  // ends the lock
  return saved;
}

// The save with signals held: rounds until one finds the file as it merged with it, with a
// pause between them that grows, for as long as the wait lasts (and at least a few rounds);
// a file that is still changing after that cannot take the record: Refused.
AppSaved app_save_locked(AppSaveJob& job, const AppPlace& place) {
  long pause = APP_RETRY_FIRST_NS;
  for (int round = 1;; ++round) {
    const AppSaved saved = app_save_round(job, place);
    if (saved != AppSaved::Changed) return saved;
    if (round >= APP_SAVE_ROUNDS && app_past(job.deadline)) return AppSaved::Refused;
    // Somewhere in the second half of the pause, so two saves that met do not meet again.
    app_pause(pause / 2 + app_now().tv_nsec % (pause / 2));
    if (pause < APP_RETRY_LAST_NS) pause *= 2;
  }
}

// Keeps the record in a new file beside the place's name, readable and writable by the user
// only, made where no file or link stands; its path goes into kept. False when the directory
// takes no new file.
bool app_keep_record(const AppPlace& place, const PrinterData& record,
                     char (&kept)[APP_KEPT_PATH_SIZE]) {
  AppPlace plain = place;  // for a name too long to take the suffix
  std::snprintf(plain.name, sizeof plain.name, "%s", APP_DATA_FILE_NAME);
  AppTemp file;
  file.fd = app_create_beside(place, APP_KEPT_SUFFIX, file.name);
  if (file.fd < 0 && errno == ENAMETOOLONG)
    file.fd = app_create_beside(plain, APP_KEPT_SUFFIX, file.name);
  if (file.fd < 0) return false;
  app_drop_acl(file.fd);  // none of the directory's default
  if (fchmod(file.fd, 0600) != 0 || !app_write_bytes(file.fd, &record, PRINTER_DATA_SIZE) ||
      fsync(file.fd) != 0) {
    app_drop_temp(place, &file);
    return false;
  }
  close(file.fd);
  app_sync_dir(place);
  app_place_path(place, file.name, APP_KEPT_SHOWN, kept);
  return true;
}

// Saves at the place the way led to, keeping the record beside the file where the file cannot
// take it; how the save ended.
AppDataResult app_save_at(AppSaveJob& job, const AppPlace& place,
                          char (&kept)[APP_KEPT_PATH_SIZE]) {
  const AppSaved saved = app_save_locked(job, place);
  switch (saved) {
    case AppSaved::Done:
      return AppDataResult::Done;
    case AppSaved::Refused:
      return app_keep_record(place, job.record, kept) ? AppDataResult::Kept
                                                      : AppDataResult::WriteFailed;
    case AppSaved::OpenFailed:
      return AppDataResult::OpenFailed;
    case AppSaved::WriteFailed:
    case AppSaved::InPlace:  // neither of these two ends the rounds
    case AppSaved::Changed:
      break;
  }
  return AppDataResult::WriteFailed;
}

}  // namespace

// Writes the user's record into the file that was loaded (or a new file in its place, and
// nowhere else) without undoing changes made to it since it was loaded, or leaves the old file
// byte for byte as it was. The order of the steps and checks:
//  1. Every signal from outside is held until the end, so the save is never cut off midway
//     (the host holds fault signals that another process sends).
//  2. The path is followed the way the load followed it: each link the same, in the same
//     directory, the file's directory the same, no new link, no link on the way that the
//     system would refuse to follow; a changed way: write message, nothing written. A
//     directory on the way that is gone: open message.
//  3. The file is opened for reading and writing (not a regular file, or no write allowed:
//     open message; gone: a new file with the owner, group, mode and ACL of the load, which
//     takes the name only while nothing else has) and locked, waiting up to 10 s for another
//     save's lock; a file renamed over the name meanwhile is opened again.
//  4. A file other than the loaded one that has other hard links is not saved over (step 10).
//  5. The file is read again; when it differs from the record as loaded, the user's changed
//     fields are written over its present contents, and the rest stays as the file has it.
//  6. A file with other hard links is written in place (step 8).
//  7. A new file is made beside it and given the old file's owner and group, every extended
//     attribute (the access ACL among them) and its mode, written, flushed and locked. Right
//     before the exchange the file must still be the one merged with, the same inode and
//     bytes; else back to step 3, after a pause that grows. The new file and the name are then
//     exchanged in one step, and what came out is looked at: the file merged with is removed;
//     any other record (a save that went on without the lock while this one stalled) has its
//     changes taken in, the user's over them, and the record goes in by another exchange;
//     that record stays until then, and goes back to the name when no such file can be made
//     (step 10). Not a file, another file with other names, or no whole record: put back. A
//     file system without the exchange gets a plain rename, only from a save with the lock.
//     Where the new file cannot be made, cannot keep the old one's owner, group, attributes
//     or mode, finds no room (space, inodes, quota), or may not take the old one's place (a
//     sticky directory or a bind-mounted file), it is removed and the file is written in
//     place; any other failure: write message.
//  8. In place, only into the file that was loaded and only with the lock: checked as in
//     step 7, the record over the old bytes, flushed, the file cut to one record; when that
//     fails, the old bytes and length are put back: write message. A name that no longer
//     names the file afterwards: back to step 3.
//  9. The lock ends and the signals come through.
// 10. A file that cannot take the record (step 4, in place without the lock or into another
//     file, no exchange without the lock, still changing after the wait, something put back at
//     the exchange): the record is kept in a new file beside it, owner-only, whose path the
//     save hands back in written (write message).
AppDataResult app_save_record(const AppSaveRequest& request, AppSaveWritten* written) {
  sigset_t old_mask;
  app_block_signals(&old_mask);
  AppSaveJob job{request};
  job.record = request.edited;
  job.deadline = app_now();
  job.deadline.tv_sec += APP_WAIT_SECONDS;
  written->kept[0] = '\0';
  AppPlace place;
  AppDataResult result = app_follow_as_recorded(request.path, &place, request.way);
  if (result == AppDataResult::Done) result = app_save_at(job, place, written->kept);
  app_close_place(&place);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  written->record = job.record;
  return result;
}
