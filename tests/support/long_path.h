// A tree of directories whose path is longer than the system takes in one call, with a
// KVIL.DTA at the bottom, made and removed one component at a time through open directories.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class LongPathTree {
 public:
  // Makes depth directories of 200-character names below base and the file at the bottom.
  LongPathTree(const std::filesystem::path& base, int depth, const std::vector<uint8_t>& bytes)
      : base_(base), depth_(depth) {
    int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth_ && fd >= 0; ++i) {
      mkdirat(fd, component().c_str(), 0755);
      const int next = openat(fd, component().c_str(), O_RDONLY | O_DIRECTORY);
      close(fd);
      fd = next;
      relative_ += (i ? "/" : "") + component();
    }
    if (fd < 0) return;
    const int file = openat(fd, "KVIL.DTA", O_WRONLY | O_CREAT, 0644);
    if (file >= 0 && write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()))
      made_ = true;
    if (file >= 0) close(file);
    close(fd);
  }

  ~LongPathTree() {
    std::vector<int> fds{open(base_.c_str(), O_RDONLY | O_DIRECTORY)};
    for (int i = 0; i < depth_ && fds.back() >= 0; ++i)
      fds.push_back(openat(fds.back(), component().c_str(), O_RDONLY | O_DIRECTORY));
    for (const auto& [level, name] : links_)
      if (fds[static_cast<std::size_t>(level)] >= 0)
        unlinkat(fds[static_cast<std::size_t>(level)], name.c_str(), 0);
    if (fds.back() >= 0 && static_cast<int>(fds.size()) == depth_ + 1)
      unlinkat(fds.back(), "KVIL.DTA", 0);
    for (int i = static_cast<int>(fds.size()) - 1; i > 0; --i) {
      if (fds[static_cast<std::size_t>(i - 1)] >= 0)
        unlinkat(fds[static_cast<std::size_t>(i - 1)], component().c_str(), AT_REMOVEDIR);
    }
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }

  LongPathTree(const LongPathTree&) = delete;
  LongPathTree& operator=(const LongPathTree&) = delete;

  bool made() const { return made_; }
  // The path from base to the bottom directory.
  const std::string& relative() const { return relative_; }
  // The path from the directory at level (0: base) down to the one at level + count.
  static std::string steps(int count) {
    std::string path;
    for (int i = 0; i < count; ++i) path += (i ? "/" : "") + component();
    return path;
  }

  // Opens the directory at level (0: base, depth: the bottom); -1 on failure.
  int open_level(int level) const {
    int fd = open(base_.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < level && fd >= 0; ++i) {
      const int next = openat(fd, component().c_str(), O_RDONLY | O_DIRECTORY);
      close(fd);
      fd = next;
    }
    return fd;
  }

  // Makes a symlink name -> target in the directory at level; false on failure.
  bool add_link(int level, const std::string& name, const std::string& target) {
    const int fd = open_level(level);
    const bool made = fd >= 0 && symlinkat(target.c_str(), fd, name.c_str()) == 0;
    if (fd >= 0) close(fd);
    if (made) links_.emplace_back(level, name);
    return made;
  }

 private:
  static std::string component() { return std::string(200, 'd'); }
  std::filesystem::path base_;
  int depth_;
  std::string relative_;
  std::vector<std::pair<int, std::string>> links_;
  bool made_ = false;
};
