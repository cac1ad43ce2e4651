// Saving the record into the file that was loaded: the way held to, the lock, the merge with
// the file as it is now, a new file exchanged with it or a write in place, its owner, mode,
// attributes and ACLs kept, the checks before and after the file is replaced, and the record
// kept beside the file when it cannot be saved without undoing or damaging another's.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "app/app_exit.h"
#include "app/app_find.h"
#include "app/app_record.h"
#include "app/app_rights.h"

// Which file a name stands for: the only one a save may write in place.
struct AppFileId {
  dev_t dev = 0;
  ino_t ino = 0;
};

// What the save starts from: the loaded file's path, the way the load took to it, its
// identity and rights, the record as loaded, and the user's record.
struct AppSaveRequest {
  const char* path;
  const AppWay& way;
  const AppFileId& loaded_id;
  const AppFileRights& rights;
  const PrinterData& loaded;
  const PrinterData& edited;
};

// Room for the path of a file kept beside the data file: its directory and its name.
inline constexpr std::size_t APP_KEPT_PATH_SIZE = APP_PLACE_PATH_SIZE;
// The most characters of a kept path the screen shows (the end of a longer one).
inline constexpr std::size_t APP_KEPT_SHOWN = 200;

// What a save wrote: the record (the user's fields over the file as it was), and the path of
// the file it was kept in when the data file could not take it.
struct AppSaveWritten {
  PrinterData record{};
  char kept[APP_KEPT_PATH_SIZE] = {};
};

// Writes the user's record into the file that was loaded (or a new file in its place, and
// nowhere else) without undoing changes made to it since it was loaded; every signal from
// outside waits until it ends. Puts the record written (the merge) into written; on a
// failure the old file stays byte for byte as it was, and where the file could not take the
// record without undoing or damaging another's, the record is kept in a new file beside it.
// Done, or: OpenFailed where a directory on the way is gone or the file cannot be opened for
// writing; WriteFailed where the way changed or the record could not be written; Kept where it
// is kept beside the file instead (the path in written). Touches neither the screen nor the
// cursor.
AppDataResult app_save_record(const AppSaveRequest& request, AppSaveWritten* written);
