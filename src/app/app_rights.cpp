// A data file's rights as a save keeps them. A new file that takes the data file's place gets
// the old one's owner, group, every extended attribute (the access ACL among them) and mode, in
// that order; where the file is gone, it gets the owner, group, mode and access ACL noted at
// load, as far as the user may give them.
#include "app/app_rights.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The access ACL's attribute.
constexpr const char* APP_ACL_NAME = "system.posix_acl_access";
// The largest list of attribute names and the largest attribute value the system keeps.
constexpr std::size_t APP_XATTR_LIST_SIZE = 65536;
constexpr std::size_t APP_XATTR_VALUE_SIZE = 65536;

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

}  // namespace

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
  app_drop_acl(fd);
  if (rights.acl_size > 0)
    static_cast<void>(fsetxattr(fd, APP_ACL_NAME, rights.acl, rights.acl_size, 0));
  return fchmod(fd, mode) == 0;
}

// Notes the owner, group and mode, and the access ACL when there is one.
void app_note_rights(int fd, const struct stat& info, AppFileRights* rights) {
  rights->uid = info.st_uid;
  rights->gid = info.st_gid;
  rights->mode = info.st_mode;
  const ssize_t acl = fgetxattr(fd, APP_ACL_NAME, rights->acl, sizeof rights->acl);
  rights->acl_size = acl > 0 ? static_cast<std::size_t>(acl) : 0;
}

// Removes the access ACL, if the file has one.
void app_drop_acl(int fd) {
  static_cast<void>(fremovexattr(fd, APP_ACL_NAME));
}
