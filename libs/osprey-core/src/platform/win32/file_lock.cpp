#include "osprey/platform/file_lock.hpp"

#include <windows.h>

#include "platform/win32/handle.hpp"

namespace osprey::platform {

OsResult<FileLock> FileLock::open(const std::filesystem::path& path) {
  // A link there is not followed: the lock is the entry at the path itself.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  return FileLock(reinterpret_cast<std::intptr_t>(handle));
}

OsResult<void> FileLock::try_lock() {
  // The whole range: offset 0, length 2^64 - 1.
  OVERLAPPED overlapped{};
  // Without LOCKFILE_FAIL_IMMEDIATELY this call would block until the holder lets go.
  if (!LockFileEx(win32::raw(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                  &overlapped)) {
    return std::unexpected(last_os_error());  // ERROR_LOCK_VIOLATION is LockViolation
  }
  return {};
}

}  // namespace osprey::platform
