// A scratch directory for one test: made fresh under the system's temporary directory, the
// current directory while the test runs, with PATH pointing at a directory that does not
// exist (unless the test keeps PATH to start tools). When it ends, the old working directory and
// PATH (or its absence) come back and the directory is removed with everything in it, even
// subdirectories a test made read-only.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

class ScratchDir {
 public:
  // Makes the directory named prefix-XXXXXX and goes into it; made() says whether it worked.
  explicit ScratchDir(const std::string& prefix, bool keep_path = false)
      : old_cwd_(std::filesystem::current_path()) {
    if (const char* path = std::getenv("PATH")) old_path_ = path, had_path_ = true;
    const std::string pattern = (std::filesystem::temp_directory_path() / prefix).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    const std::string suffix = "-XXXXXX";
    name.insert(name.end(), suffix.begin(), suffix.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) return;
    path_ = name.data();
    std::filesystem::current_path(path_);
    if (!keep_path) setenv("PATH", (path_ / "no-such-dir").c_str(), 1);
  }

  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::current_path(old_cwd_, ignored);
    if (had_path_) {
      setenv("PATH", old_path_.c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    if (path_.empty()) return;
    allow_removal(path_);
    std::filesystem::remove_all(path_, ignored);
  }

  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool made() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  // Gives the owner every right on dir and the directories below it, so all can be removed.
  static void allow_removal(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (fs::recursive_directory_iterator it(dir, ignored), end; it != end; it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }

  std::filesystem::path old_cwd_;
  std::filesystem::path path_;
  std::string old_path_;
  bool had_path_ = false;
};
