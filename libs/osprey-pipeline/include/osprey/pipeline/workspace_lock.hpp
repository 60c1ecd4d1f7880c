#pragma once

#include <filesystem>

#include "osprey/core/error.hpp"
#include "osprey/platform/file_lock.hpp"

namespace osprey::pipeline {

/// The lock file's name in the workspace root.
inline constexpr std::string_view LOCK_FILE = ".lock";

/// The message when another process holds the workspace lock.
inline constexpr std::string_view LOCK_HELD_MESSAGE =
    "another recompile of this game is already running (in the launcher or a terminal); wait for it to finish";

/// The exclusive lock of one game workspace, held as long as the object
/// lives. The file itself stays in place when the lock is released.
class WorkspaceLock {
 public:
  /// Opens <root>/.lock and locks it without waiting.
  static Result<WorkspaceLock> acquire(const std::filesystem::path& root);

 private:
  explicit WorkspaceLock(platform::FileLock lock) : lock_(std::move(lock)) {}
  platform::FileLock lock_;
};

}  // namespace osprey::pipeline
