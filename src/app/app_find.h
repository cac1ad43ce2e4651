// Finding the data file: the search along PATH, a path followed link by link to the directory
// and the name the file really has, recording the way or holding to it, and the path of a name
// in such a directory.
#pragma once

#include <sys/types.h>

#include <climits>
#include <cstddef>

#include "app/app_exit.h"

inline constexpr const char* APP_DATA_FILE_NAME = "KVIL.DTA";
// Room for the longest path the system accepts (4096 bytes with its NUL) and one more byte.
inline constexpr std::size_t APP_DATA_PATH_SIZE = 4097;
// Room for one directory entry's name and its NUL.
inline constexpr std::size_t APP_NAME_SIZE = NAME_MAX + 1;
// The most links followed for one name, as the system itself follows.
inline constexpr int APP_MAX_LINKS = 40;
// Room for what one link says and its NUL.
inline constexpr std::size_t APP_LINK_SIZE = PATH_MAX + 1;

// A file as a directory (opened for lookups) and its name there.
struct AppPlace {
  int dir_fd = -1;
  char name[APP_NAME_SIZE] = {};
};

// One link followed on the way from the name to the file: the directory it stands in, its
// name there and what it says.
struct AppLink {
  dev_t dir_dev = 0;
  ino_t dir_ino = 0;
  char name[APP_NAME_SIZE] = {};
  char target[APP_LINK_SIZE] = {};
};

// The way a name led to the file: every link followed and the directory the file stands in.
struct AppWay {
  int links = 0;
  AppLink link[APP_MAX_LINKS];
  dev_t dir_dev = 0;
  ino_t dir_ino = 0;
};

// Follows path through every symlink to the place of the file it names (which need not
// exist), writing every link followed and the file's directory into way. False when a
// directory on the way is missing, the links loop, or a link is one the system refuses to
// follow; errno says why. The caller closes the place.
bool app_follow_and_record(const char* path, AppPlace* place, AppWay* way);
// Follows path to the place of the file only the way the load recorded: each link the one way
// holds at that step and no other, the file's directory the same. Done at the place;
// WriteFailed when the way changed, before anything of a changed link is followed (a link the
// system refuses to follow was not there at load either); OpenFailed as app_follow_and_record
// fails. The caller closes the place.
AppDataResult app_follow_as_recorded(const char* path, AppPlace* place, const AppWay& way);
void app_close_place(AppPlace* place);

// Room for the path of a name in a place's directory: the directory's path and the name.
inline constexpr std::size_t APP_PLACE_PATH_SIZE = APP_LINK_SIZE + APP_NAME_SIZE;
// Writes into out the path of name in the place's directory. Where the system names the
// directory no path (one longer than it names), the directories above it are found by walking
// up, until the root or until the last shown characters are there, behind "...".
void app_place_path(const AppPlace& place, const char* name, std::size_t shown,
                    char (&out)[APP_PLACE_PATH_SIZE]);

// Searches for the data file: the exact name in the current directory, else the current
// directory and each PATH directory in turn. Done with the path in path; otherwise path holds
// the bare name. A name that exists but cannot be read counts as found; one whose path is too
// long to hold ends the search: OpenFailed. No signal is held while it runs.
AppDataResult app_find_data_file(char (&path)[APP_DATA_PATH_SIZE]);
