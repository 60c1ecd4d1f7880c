#pragma once

// What the POSIX file calls share: the open that retries an interrupted
// call, the regular-file check on a descriptor opened without blocking, and
// the emptying of a file about to be written.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "osprey/platform/entry_status.hpp"
#include "osprey/platform/os_error.hpp"

namespace osprey::platform::posix {

/// open() with O_CLOEXEC, retried while interrupted; -1 with errno on failure.
inline int open_descriptor(const std::filesystem::path& path, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

/// What an entry of this mode (from lstat or fstatat without following) is.
inline EntryType entry_type_of(mode_t mode) {
  if (S_ISLNK(mode)) return EntryType::Link;
  if (S_ISDIR(mode)) return EntryType::Directory;
  if (S_ISREG(mode)) return EntryType::File;
  return EntryType::Other;
}

/// The status of an entry from its metadata (not followed).
inline EntryStatus entry_status_of(const struct stat& info) {
  const EntryType type = entry_type_of(info.st_mode);
  return {type, type == EntryType::File ? static_cast<std::uint64_t>(info.st_size) : 0};
}

/// For a descriptor opened with O_NONBLOCK (so that a FIFO cannot stall the
/// open): refuses anything but a regular file, then makes it blocking again.
/// The check is made on the open descriptor, so nothing can swap the file in
/// between. `info` receives its metadata.
inline OsResult<void> require_regular(int fd, struct stat& info) {
  if (::fstat(fd, &info) != 0) return std::unexpected(last_os_error());
  if (!S_ISREG(info.st_mode)) return std::unexpected(refusal(EINVAL, NOT_REGULAR_FILE));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(last_os_error());
  return {};
}

/// Empties the file open as `fd` for writing (`info` its metadata). Only a
/// file that holds something is emptied: on ext4, truncating a file to zero
/// makes its close start writing the data out at once (the
/// replace-by-truncate heuristic), which slows a run of many new files.
inline OsResult<void> empty_file(int fd, const struct stat& info) {
  if (info.st_size != 0 && ::ftruncate(fd, 0) != 0) return std::unexpected(last_os_error());
  return {};
}

}  // namespace osprey::platform::posix
