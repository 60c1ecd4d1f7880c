/*
 * Wraps path and file system calls so that a failed system call comes back as an OsError built
 * from errno; executable_path gives no value instead. The functions keep no state between calls,
 * so they can be called in any order.
 */
#include "osprey/platform/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "osprey/platform/os_handle.hpp"

namespace osprey::platform {

OsResult<std::filesystem::path> canonical(const std::filesystem::path& path) {
  if (path.empty()) return std::unexpected(os_error_from_code(ENOENT));
  // Given a null buffer, realpath allocates the result with malloc, hence std::free as the
  // deleter. It fails unless the whole path exists.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::unexpected(last_os_error());
  return std::filesystem::path(resolved.get());
}

OsResult<FileType> file_type(const std::filesystem::path& path) {
  struct stat st {};
  // stat follows links: a link to a folder counts as Directory, and a dangling link fails with
  // ENOENT.
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(last_os_error());
  if (S_ISREG(st.st_mode)) return FileType::File;
  if (S_ISDIR(st.st_mode)) return FileType::Directory;
  return FileType::Other;
}

OsResult<std::filesystem::path> current_dir() {
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  if (!cwd) return std::unexpected(last_os_error());
  return std::filesystem::path(cwd.get());
}

OsResult<std::uint64_t> free_space(const std::filesystem::path& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return std::unexpected(last_os_error());
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
  // 4096 bytes give 4096000.
  return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

OsResult<void> rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_os_error());
  return {};
}

OsResult<void> remove_file(const std::filesystem::path& path) {
  // A file that is already missing counts as removed.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(last_os_error());
  return {};
}

OsResult<bool> same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return std::unexpected(last_os_error());
  // Inode numbers are unique only within one device, so both must match. Hard links to one file
  // compare equal.
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::filesystem::path::string_type name_key(const std::filesystem::path& path) { return path.native(); }

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

}  // namespace osprey::platform
