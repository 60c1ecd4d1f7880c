/*
 * Classifies a path with one lstat call, so a symbolic link is reported as a link and not as what
 * it points to. Only regular files carry a size.
 */
#include "osprey/platform/entry_status.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace osprey::platform {

OsResult<std::optional<EntryStatus>> entry_status(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    // A missing entry, or a parent that is not a directory, is a successful answer of "nothing
    // there"; other failures are errors.
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<EntryStatus>{};
    return std::unexpected(last_os_error());
  }
  if (S_ISLNK(info.st_mode)) return EntryStatus{EntryType::Link, 0};
  if (S_ISDIR(info.st_mode)) return EntryStatus{EntryType::Directory, 0};
  if (S_ISREG(info.st_mode)) return EntryStatus{EntryType::File, static_cast<std::uint64_t>(info.st_size)};
  return EntryStatus{EntryType::Other, 0};
}

}  // namespace osprey::platform
