// A data file's rights as a save keeps them: noted at load, then given to the new file that
// takes the file's place (its owner, group, extended attributes, access ACL and mode).
#pragma once

#include <sys/stat.h>

#include <cstddef>

// The largest access ACL kept from the load for a file that is gone at save time.
inline constexpr std::size_t APP_ACL_SIZE = 4096;

// What a new file must get should the loaded one be gone at save time.
struct AppFileRights {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  std::size_t acl_size = 0;  // 0: no access ACL
  char acl[APP_ACL_SIZE] = {};
};

// Notes the rights of the file open as fd (info its status) for a save that finds it gone.
void app_note_rights(int fd, const struct stat& info, AppFileRights* rights);
// Gives the new file to_fd the owner, group, extended attributes (access ACL included, and no
// other) and mode of the file from_fd (old its status); false when any of them cannot be kept.
bool app_copy_metadata(int from_fd, const struct stat& old, int to_fd);
// Gives a new file that takes the place of a file gone since the load the rights noted then,
// as far as they can be set, never a mode wider than it was; false when the mode cannot be set.
bool app_give_loaded_metadata(int fd, const AppFileRights& rights);
// Takes from a new file the access ACL its directory's default one gave it.
void app_drop_acl(int fd);
