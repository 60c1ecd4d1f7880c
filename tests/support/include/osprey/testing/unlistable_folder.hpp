#pragma once

// A folder that a walk reaches but cannot list, for tests of walks that must
// skip such folders: on POSIX a chain of folders whose full path is longer
// than the system takes (made step by step from open folders, which works
// even as root, whom permissions do not stop).

#include <filesystem>
#include <memory>

namespace osprey::testing {

class UnlistableFolder {
 public:
  /// Makes the chain inside `parent` (its first folder is `parent`/deep);
  /// none where the system can list any folder that it can make.
  static std::unique_ptr<UnlistableFolder> make(const std::filesystem::path& parent);
  /// Shortens the chain again, so that the folder can be removed.
  ~UnlistableFolder();

  UnlistableFolder(const UnlistableFolder&) = delete;
  UnlistableFolder& operator=(const UnlistableFolder&) = delete;

 private:
  explicit UnlistableFolder(std::filesystem::path top) : top_(std::move(top)) {}
  std::filesystem::path top_;
};

}  // namespace osprey::testing
