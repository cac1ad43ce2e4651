// The printer data file KVIL.DTA: the one record in memory, the file chosen at start, its load
// and its save.
//
// The record is the file's 1648 bytes as they are, held in app_printer_data; a copy of it as
// loaded stays in the module record, so that a save can tell the user's changes from changes
// made to the file by someone else meanwhile. The path is found once at start (app_find.h) and
// used again for writing; the way the load took to the file (each link, the directory) and the
// file's rights are remembered, and the save (app_save.h) follows no other way. Nothing here
// prints: each step returns how it ended.
#include "app/app_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/app_save.h"
#include "pc/pc_cp865.h"
#include "pc/pc_utf8.h"

PrinterData app_printer_data{};

namespace {

// What this module remembers between loading and saving.
struct AppDataState {
  bool given = false;     // the command line named the data file, so no search is made
  bool too_long = false;  // the file named has a path too long to hold
  char path[APP_DATA_PATH_SIZE] = {};
  PrinterData loaded{};                // the record as it was read, for the merge at save time
  AppWay way{};                        // how the name led to the file at load
  AppFileId loaded_id{};               // the file that was loaded, the only one written in place
  bool holding = false;                // loaded_fd is open (all-zero, so the record costs no data)
  int loaded_fd = 0;                   // held open, so that no other file can get its identity
  AppFileRights rights{};              // what a new file in its place must get
  char kept[APP_KEPT_SHOWN + 1] = {};  // where the save kept the record, for the screen
};

AppDataState app_data_state{};

// Opens the loaded file's place for reading and writing as the save will; true when it may.
bool app_place_writable(const AppPlace& place) {
  const int fd =
      openat(place.dir_fd, place.name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Puts a path as the screen shows it into shown: each UTF-8 character as its code page 865
// byte, '?' for a control character, one the code page lacks or a byte that is no UTF-8, so
// that no byte of a name can drive the terminal; a path too long keeps its end behind "...".
void app_show_path(const char* path, char (&shown)[APP_KEPT_SHOWN + 1]) {
  char all[APP_KEPT_PATH_SIZE];
  std::size_t length = 0;
  Utf8Decoder decoder;
  for (const char* at = path; *at != '\0' && length + 2 < sizeof all; ++at) {
    const Utf8Step step = utf8_step(decoder, static_cast<uint8_t>(*at));
    if (step == Utf8Step::More) continue;
    const int byte = step == Utf8Step::Done ? cp865_from_unicode(decoder.value) : -1;
    all[length++] = byte >= 0x20 && byte != 0x7F ? static_cast<char>(byte) : '?';
  }
  if (decoder.need != 0) all[length++] = '?';
  all[length] = '\0';
  std::size_t at = 0;
  std::size_t from = 0;
  if (length > APP_KEPT_SHOWN) {
    std::memcpy(shown, "...", 3);
    at = 3;
    from = length - (APP_KEPT_SHOWN - 3);
  }
  std::memcpy(shown + at, all + from, length - from + 1);  // fits: at most APP_KEPT_SHOWN
}

}  // namespace

// Makes path the data file in place of the search; app_locate_data_file then only checks it.
void app_use_data_file(const char* path) {
  std::snprintf(app_data_state.path, APP_DATA_PATH_SIZE, "%s", path);
  app_data_state.given = true;
  app_data_state.too_long = std::strlen(path) >= APP_DATA_PATH_SIZE;
}

const char* app_data_file_path() {
  return app_data_state.path;
}

// The given file (NotFound when nothing has its name, OpenFailed when its path is too long
// or a directory on the way may not be searched), else the search's find.
AppDataResult app_locate_data_file() {
  if (app_data_state.given) {
    if (app_data_state.too_long) return AppDataResult::OpenFailed;
    struct stat info {};
    // A directory on the way that may not be searched hides a file that may well be there.
    if (lstat(app_data_state.path, &info) == 0) return AppDataResult::Done;
    return errno == ENOENT || errno == ENOTDIR ? AppDataResult::NotFound
                                               : AppDataResult::OpenFailed;
  }
  return app_find_data_file(app_data_state.path);
}

// Reads the record whole from the path into app_printer_data. A file that the save could not
// write (it may not be opened for writing, so neither a new file nor a write in place may take
// its place) is refused here, before any editing. The directory's rights do not decide: a file
// that may be written is written in place where its directory takes no new file.
AppDataResult app_load_data_file() {
  AppPlace place;
  if (!app_follow_and_record(app_data_state.path, &place, &app_data_state.way)) {
    app_close_place(&place);
    return AppDataResult::OpenFailed;
  }
  // No blocking open on a FIFO, and only a regular file counts as the data file.
  const int fd =
      openat(place.dir_fd, place.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat info {};
  const bool regular = fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  PrinterData record{};
  const std::size_t got = regular ? app_read_bytes(fd, &record, PRINTER_DATA_SIZE) : 0;
  if (regular) app_note_rights(fd, info, &app_data_state.rights);
  if (regular && got == PRINTER_DATA_SIZE) {
    if (app_data_state.holding) close(app_data_state.loaded_fd);
    app_data_state.loaded_id = {info.st_dev, info.st_ino};
    app_data_state.loaded_fd = fd;
    app_data_state.holding = true;
  } else if (fd >= 0) {
    close(fd);
  }
  // The save's own open decides, so the answer is the one the save will get.
  const bool writable = regular && app_place_writable(place);
  app_close_place(&place);
  if (!regular) return AppDataResult::OpenFailed;
  if (got != PRINTER_DATA_SIZE) return AppDataResult::ReadFailed;
  if (!writable) return AppDataResult::OpenFailed;
  app_printer_data = record;
  app_data_state.loaded = record;
  return AppDataResult::Done;
}

// Saves the user's record over the loaded file the way the load took to it.
AppDataResult app_save_data_file() {
  AppDataState& state = app_data_state;
  const AppSaveRequest request{state.path,   state.way,    state.loaded_id,
                               state.rights, state.loaded, app_printer_data};
  AppSaveWritten written;
  const AppDataResult result = app_save_record(request, &written);
  app_printer_data = written.record;
  app_show_path(written.kept, state.kept);
  return result;
}

const char* app_data_kept_path() {
  return app_data_state.kept;
}

// Back to the program-start state: zero records and an empty path.
void app_data_module_reset() {
  if (app_data_state.holding) close(app_data_state.loaded_fd);
  app_printer_data = PrinterData{};
  app_data_state = AppDataState{};
}
