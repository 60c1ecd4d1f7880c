#pragma once

#include <filesystem>

#include "osprey/platform/os_error.hpp"
#include "osprey/platform/os_handle.hpp"

namespace osprey::platform {

/// An open lock file. The lock covers the whole file, is exclusive and is
/// never waited for. It conflicts with any other handle, in this process
/// (POSIX open-file-description locks) or another (LockFileEx on Windows).
class FileLock {
 public:
  /// Opens (creating when missing) the file for reading and writing; a link
  /// at the path is never followed.
  static OsResult<FileLock> open(const std::filesystem::path& path);

  /// Takes the lock at once or fails; a lock held by another handle fails with
  /// OsError::Kind::LockViolation (code 33 on Windows).
  OsResult<void> try_lock();

  // Closing the handle, when the lock is dropped, releases the lock.

 private:
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  OsHandle handle_;
};

}  // namespace osprey::platform
