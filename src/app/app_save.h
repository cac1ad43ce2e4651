// Saving the record into the file that was loaded: the way held to, the lock, the merge with
// the file as it is now, a new file renamed over it or a write in place, its owner, mode,
// attributes and ACLs kept, and the checks right before the file is replaced.
#pragma once

#include <sys/stat.h>

#include <cstddef>

#include "app/app_find.h"
#include "app/app_record.h"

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

// What the save starts from: the loaded file's path, the way the load took to it and its
// rights, the record as loaded, and the user's record.
struct AppSaveRequest {
  const char* path;
  const AppWay& way;
  const AppFileRights& rights;
  const PrinterData& loaded;
  const PrinterData& edited;
};

// How a save ended.
enum class AppSaveResult {
  Done,
  OpenFailed,   // a directory on the way is gone, or the file cannot be opened for writing
  WriteFailed,  // the way changed, or the record could not be written
};

// Notes the rights of the file open as fd (info its status) for a save that finds it gone.
void app_note_rights(int fd, const struct stat& info, AppFileRights* rights);

// Writes the user's record into the file that was loaded (or a new file in its place, and
// nowhere else) without undoing changes made to it since it was loaded; every signal from
// outside waits until it ends. Puts the record written (the merge) into saved; on a failure
// the old file stays byte for byte as it was. Touches neither the screen nor the cursor.
AppSaveResult app_save_record(const AppSaveRequest& request, PrinterData* saved);
