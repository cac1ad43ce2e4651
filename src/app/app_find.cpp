// Finding the data file. A path is followed link by link to the directory and the name that
// the file really has (a place), so no length limit of the system applies to the whole; the
// way taken (each link, the directory) can be recorded, and a later walk held to it. The
// search tries the bare name in the current directory, then each directory along PATH, each
// by its exact name first, else case-blind. The other way round, a place's directory gives the
// path of a name in it, found by walking up where the system names the directory no path.
#include "app/app_find.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A walk through the directories of a path: the links followed on the way, and whether one of
// them was a link the system would refuse to follow.
struct AppWalk {
  int links = 0;
  bool refused = false;
};

// True when the system would refuse to follow the link name in dir_fd for this user: a link
// in a sticky directory that everybody may write, owned neither by the user nor by the
// directory's owner. Checked whatever the system's own setting, at load and at save, for
// every link on the way.
bool app_link_refused(int dir_fd, const char* name) {
  struct stat dir {};
  struct stat link {};
  if (fstat(dir_fd, &dir) != 0 || fstatat(dir_fd, name, &link, AT_SYMLINK_NOFOLLOW) != 0)
    return true;
  const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  return shared && link.st_uid != geteuid() && link.st_uid != dir.st_uid;
}

int app_walk_dir(int base_fd, const char* dir, std::size_t length, AppWalk* walk);

// Opens one component of a directory path in fd for lookups. A link is followed here, one at
// a time, so that the rule for links in shared directories holds for it too; -1 when it
// cannot be opened (errno EACCES for a refused link, ELOOP for too many).
int app_open_component(int fd, const char* component, AppWalk* walk) {
  char target[APP_LINK_SIZE];
  const ssize_t n = readlinkat(fd, component, target, sizeof target);
  // Not a link: opened without following one, so a link put there meanwhile fails.
  if (n < 0) return openat(fd, component, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (static_cast<std::size_t>(n) >= sizeof target || ++walk->links > APP_MAX_LINKS) {
    errno = static_cast<std::size_t>(n) >= sizeof target ? ENAMETOOLONG : ELOOP;
    return -1;
  }
  if (app_link_refused(fd, component)) {
    walk->refused = true;
    errno = EACCES;
    return -1;
  }
  target[n] = '\0';
  return app_walk_dir(fd, target, static_cast<std::size_t>(n), walk);
}

// Opens a directory named by a path of any length for lookups, from base_fd (or the root for
// an absolute path), one component at a time, so a path longer than one system call takes
// still works; -1 when it cannot be opened.
int app_walk_dir(int base_fd, const char* dir, std::size_t length, AppWalk* walk) {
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
      errno = ENAMETOOLONG;
      return -1;
    }
    char component[APP_NAME_SIZE];
    std::memcpy(component, dir + i, end - i);
    component[end - i] = '\0';
    const int next = app_open_component(fd, component, walk);
    close(fd);
    fd = next;
    i = end;
  }
  return fd;
}

// Opens a directory path for lookups, as app_walk_dir, with a walk of its own.
int app_open_dir(int base_fd, const char* dir, std::size_t length, AppWalk* walk) {
  AppWalk own;
  return app_walk_dir(base_fd, dir, length, walk != nullptr ? walk : &own);
}

// Moves a place to where path (relative to the place's directory) leads: its directory part
// opened from there, its last component as the name. False when that cannot be done.
bool app_step_place(AppPlace* place, const char* path, AppWalk* walk) {
  const std::size_t length = std::strlen(path);
  std::size_t cut = length;
  while (cut > 0 && path[cut - 1] != '/') --cut;
  if (length - cut == 0 || length - cut >= APP_NAME_SIZE) return false;
  const int base = place->dir_fd >= 0 ? place->dir_fd : AT_FDCWD;
  const int dir_fd = app_open_dir(base, path, cut, walk);
  if (dir_fd < 0) return false;
  app_close_place(place);
  place->dir_fd = dir_fd;
  std::memcpy(place->name, path + cut, length - cut + 1);
  return true;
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

// What stands at a place on the way: the file's place (no link there), a link, or a failure.
enum class AppStep {
  Place,
  Link,
  Failed,  // errno says why
};

// Reads what stands at the place, the links-th step of the way: a link is read into here with
// the directory it stands in. Failed for a link too long to hold or one link too many.
AppStep app_read_step(const AppPlace& place, int links, AppLink* here) {
  const ssize_t n = readlinkat(place.dir_fd, place.name, here->target, sizeof here->target);
  if (n < 0) return AppStep::Place;  // not a link (or no such name)
  const bool fits = static_cast<std::size_t>(n) < sizeof here->target;
  if (!fits || links == APP_MAX_LINKS) {
    errno = !fits ? ENAMETOOLONG : ELOOP;
    return AppStep::Failed;
  }
  struct stat dir {};
  if (fstat(place.dir_fd, &dir) != 0) return AppStep::Failed;
  here->target[n] = '\0';
  here->dir_dev = dir.st_dev;
  here->dir_ino = dir.st_ino;
  std::memcpy(here->name, place.name, sizeof here->name);
  return AppStep::Link;
}

// True (errno EACCES) when the link at the place is one the system would refuse to follow.
bool app_refuse_link(const AppPlace& place) {
  if (!app_link_refused(place.dir_fd, place.name)) return false;
  errno = EACCES;
  return true;
}

// Writes the number of links followed and the place's directory into way.
bool app_note_dir(const AppPlace& place, int links, AppWay* way) {
  struct stat dir {};
  if (fstat(place.dir_fd, &dir) != 0) return false;
  way->links = links;
  way->dir_dev = dir.st_dev;
  way->dir_ino = dir.st_ino;
  return true;
}

// How a walk held to the recorded way ends that could not open a directory: a link on the way
// that may not be followed was not there at load, so the way changed.
AppDataResult app_held_walk_failed(const AppWalk& walk) {
  return walk.refused ? AppDataResult::WriteFailed : AppDataResult::OpenFailed;
}

}  // namespace

// Follows path link by link to the place of the file, writing down each link and the directory.
bool app_follow_and_record(const char* path, AppPlace* place, AppWay* way) {
  AppWalk walk;
  if (!app_step_place(place, path, &walk)) return false;
  for (int links = 0;; ++links) {
    AppLink here;
    const AppStep step = app_read_step(*place, links, &here);
    if (step == AppStep::Failed) return false;
    if (step == AppStep::Place) return app_note_dir(*place, links, way);
    if (app_refuse_link(*place)) return false;
    way->link[links] = here;
    if (!app_step_place(place, here.target, &walk)) return false;
  }
}

// Follows path link by link to the place of the file, each step checked against the way.
AppDataResult app_follow_as_recorded(const char* path, AppPlace* place, const AppWay& way) {
  AppWalk walk;
  if (!app_step_place(place, path, &walk)) return app_held_walk_failed(walk);
  for (int links = 0;; ++links) {
    AppLink here;
    const AppStep step = app_read_step(*place, links, &here);
    if (step == AppStep::Failed) return AppDataResult::OpenFailed;
    if (step == AppStep::Place) {
      const bool same = links == way.links && app_same_dir(*place, way);
      return same ? AppDataResult::Done : AppDataResult::WriteFailed;
    }
    if (links >= way.links || !app_same_link(here, way.link[links]))
      return AppDataResult::WriteFailed;
    if (app_refuse_link(*place)) return AppDataResult::OpenFailed;
    if (!app_step_place(place, here.target, &walk)) return app_held_walk_failed(walk);
  }
}

namespace {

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

// Searches one directory (empty: the current one); on a find fills path with the directory
// joined to the name. A find too long to hold cannot be opened.
AppDataResult app_search_dir(const char* dir, std::size_t length,
                             char (&path)[APP_DATA_PATH_SIZE]) {
  const int dir_fd = app_open_dir(AT_FDCWD, dir, length, nullptr);
  if (dir_fd < 0) return AppDataResult::NotFound;
  char name[APP_NAME_SIZE];
  const bool found = app_find_in_dir(dir_fd, name);
  close(dir_fd);
  if (!found) return AppDataResult::NotFound;

  const bool slash = length > 0 && dir[length - 1] != '/';
  const std::size_t name_length = std::strlen(name);
  if (length + (slash ? 1 : 0) + name_length >= APP_DATA_PATH_SIZE)
    return AppDataResult::OpenFailed;
  std::memcpy(path, dir, length);
  std::size_t at = length;
  if (slash) path[at++] = '/';
  std::memcpy(path + at, name, name_length + 1);
  return AppDataResult::Done;
}

}  // namespace

// Searches the current directory by the bare name, then each PATH directory in turn.
AppDataResult app_find_data_file(char (&path)[APP_DATA_PATH_SIZE]) {
  std::snprintf(path, APP_DATA_PATH_SIZE, "%s", APP_DATA_FILE_NAME);
  AppDataResult found = app_search_dir("", 0, path);
  const char* list = std::getenv("PATH");
  while (found == AppDataResult::NotFound && list != nullptr) {
    const char* end = std::strchr(list, ':');
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(end - list) : std::strlen(list);
    found = app_search_dir(list, length, path);
    list = end != nullptr ? end + 1 : nullptr;
  }
  return found;  // app_search_dir leaves path alone when it finds nothing
}

namespace {

// Finds the name under which the directory up holds the directory here (its status); false
// when up may not be read or holds no such entry.
bool app_name_in(int up, const struct stat& here, char (&name)[APP_NAME_SIZE]) {
  const int list_fd = openat(up, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = list_fd >= 0 ? fdopendir(list_fd) : nullptr;
  if (listing == nullptr) {
    if (list_fd >= 0) close(list_fd);
    return false;
  }
  bool found = false;
  while (const dirent* entry = readdir(listing)) {
    struct stat info {};
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    // Compared by status, not by the entry's inode: a mount point's differs from its root's.
    if (fstatat(up, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_dev != here.st_dev ||
        info.st_ino != here.st_ino)
      continue;
    std::snprintf(name, sizeof name, "%s", entry->d_name);
    found = true;
    break;
  }
  closedir(listing);
  return found;
}

// Puts "/" and name in front of the text that starts at *start in buffer; false when it does
// not fit.
bool app_prepend(char* buffer, std::size_t* start, const char* name) {
  const std::size_t length = std::strlen(name) + 1;
  if (length > *start) return false;
  *start -= length;
  buffer[*start] = '/';
  std::memcpy(buffer + *start + 1, name, length - 1);
  return true;
}

// Writes into out the path of the file name in the place's directory for a path too long for
// the system to name (or one it will not name): the directories above it are found by walking
// up, until the root or until the last shown characters are there, behind "...".
void app_walk_up_path(const AppPlace& place, const char* name, std::size_t shown,
                      char (&out)[APP_PLACE_PATH_SIZE]) {
  char path[APP_PLACE_PATH_SIZE];
  std::size_t start = sizeof path - 1;
  path[start] = '\0';
  bool whole = false;
  int fd = openat(place.dir_fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (!app_prepend(path, &start, name)) start = sizeof path - 1;
  while (fd >= 0 && sizeof path - 1 - start < shown) {
    const int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat here {};
    struct stat above {};
    char entry[APP_NAME_SIZE];
    const bool stepped = up >= 0 && fstat(fd, &here) == 0 && fstat(up, &above) == 0;
    whole = stepped && here.st_dev == above.st_dev && here.st_ino == above.st_ino;  // the root
    close(fd);
    fd = up;
    if (!stepped || whole || !app_name_in(up, here, entry) || !app_prepend(path, &start, entry))
      break;
  }
  if (fd >= 0) close(fd);
  std::snprintf(out, sizeof out, "%s%s", whole ? "" : "...", path + start);
}

}  // namespace

// The path of name in the place's directory: the directory's path as the system names it,
// else found by walking up.
void app_place_path(const AppPlace& place, const char* name, std::size_t shown,
                    char (&out)[APP_PLACE_PATH_SIZE]) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", place.dir_fd);
  char dir[APP_LINK_SIZE];
  const ssize_t n = readlink(proc, dir, sizeof dir - 1);
  // A directory whose path is longer than the system names gives no name at all.
  if (n <= 0 || dir[0] != '/') {
    app_walk_up_path(place, name, shown, out);
    return;
  }
  dir[n] = '\0';
  std::snprintf(out, sizeof out, "%s%s%s", dir, n == 1 ? "" : "/", name);
}

// Closes the place's directory.
void app_close_place(AppPlace* place) {
  if (place->dir_fd >= 0) close(place->dir_fd);
  place->dir_fd = -1;
}
