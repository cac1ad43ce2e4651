// Terminfo entries of a test's own, for tests that need "an entry without X" whatever the
// installed database holds (newer ncurses versions give entries capabilities older ones
// lacked): `tic -x` compiles the source text into a scratch folder, and TERMINFO names that
// folder while the object lives. ncurses still finds the installed entries behind it, and a
// source may build on one of them (`use=xterm-kitty, blink@`).
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

class ScratchTerminfo {
 public:
  // Compiles the entries of source; ok() says whether tic could, error() what it said if not.
  explicit ScratchTerminfo(const std::string& source) {
    if (const char* old = std::getenv("TERMINFO")) old_ = old, had_old_ = true;
    const std::string pattern =
        (std::filesystem::temp_directory_path() / "dirirude-terminfo-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
      error_ = "cannot make a scratch folder";
      return;
    }
    dir_ = name.data();
    std::ofstream(dir_ / "entries.src") << source;
    const std::string command =
        "tic -x -o '" + (dir_ / "db").string() + "' '" + (dir_ / "entries.src").string() + "' 2>&1";
    std::filesystem::create_directory(dir_ / "db");
    if (std::FILE* out = popen(command.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, out) != nullptr) error_ += buffer;
      ok_ = pclose(out) == 0;
    }
    if (!ok_ && error_.empty()) error_ = "tic could not be run";
    if (ok_) setenv("TERMINFO", (dir_ / "db").c_str(), 1);
  }

  // TERMINFO back as it was; the folder removed.
  ~ScratchTerminfo() {
    if (had_old_) {
      setenv("TERMINFO", old_.c_str(), 1);
    } else {
      unsetenv("TERMINFO");
    }
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  ScratchTerminfo(const ScratchTerminfo&) = delete;
  ScratchTerminfo& operator=(const ScratchTerminfo&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  std::filesystem::path dir_;
  std::string old_;
  bool had_old_ = false;
  bool ok_ = false;
  std::string error_;
};
