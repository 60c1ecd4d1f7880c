#pragma once

#include <filesystem>

#include "osprey/platform/os_error.hpp"

namespace osprey::platform {

/// An open lock file. The lock covers the whole file, is exclusive and is
/// never waited for. It conflicts with any other handle, in this process
/// (POSIX open-file-description locks) or another (LockFileEx on Windows).
class FileLock {
 public:
  /// Opens (creating when missing) the file for reading and writing.
  static OsResult<FileLock> open(const std::filesystem::path& path);

  /// Takes the lock at once or fails; a lock held by another handle fails with
  /// OsError::Kind::LockViolation (code 33 on Windows).
  OsResult<void> try_lock();

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  /// Closing the handle releases the lock.
  ~FileLock();

 private:
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  void close();
  std::intptr_t handle_ = -1;
};

}  // namespace osprey::platform
