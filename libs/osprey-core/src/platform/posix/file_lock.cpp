#include "osprey/platform/file_lock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace osprey::platform {

OsResult<FileLock> FileLock::open(const std::filesystem::path& path) {
  // A link there is not followed: the lock is the file at the path itself.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(last_os_error());
  return FileLock(fd);
}

OsResult<void> FileLock::try_lock() {
  // An open-file-description lock belongs to this handle, not to the
  // process, so a second handle in the same process is refused too.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long it grows
  lock.l_pid = 0;
  while (::fcntl(static_cast<int>(handle_.get()), F_OFD_SETLK, &lock) != 0) {
    const int code = errno;
    if (code == EINTR) continue;
    OsError error = os_error_from_code(code);
    if (code == EAGAIN || code == EACCES) error.kind = OsError::Kind::LockViolation;
    return std::unexpected(error);
  }
  return {};
}

}  // namespace osprey::platform
