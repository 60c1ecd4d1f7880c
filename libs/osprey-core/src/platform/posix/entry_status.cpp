#include "osprey/platform/entry_status.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/descriptor.hpp"

namespace osprey::platform {

OsResult<std::optional<EntryStatus>> entry_status(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<EntryStatus>{};
    return std::unexpected(last_os_error());
  }
  return posix::entry_status_of(info);
}

}  // namespace osprey::platform
