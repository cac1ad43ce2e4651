// The terminfo database of this machine, for tests that hold code against every entry.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

// The names of every entry under the terminfo folders, each once, in order.
inline std::vector<std::string> terminfo_database_entries() {
  namespace fs = std::filesystem;
  std::set<std::string> names;
  for (const char* top : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(top, error), end; !error && it != end;
         it.increment(error)) {
      if (it.depth() == 1 && it->is_regular_file(error)) names.insert(it->path().filename());
    }
  }
  return {names.begin(), names.end()};
}
