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
namespace {

constexpr std::size_t COPY_BUFFER_SIZE = 128 * 1024;

int fd_of(const OsHandle& handle) { return static_cast<int>(handle.get()); }

OsResult<void> write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

OsResult<std::filesystem::path> canonical(const std::filesystem::path& path) {
  if (path.empty()) return std::unexpected(os_error_from_code(ENOENT));
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::unexpected(last_os_error());
  return std::filesystem::path(resolved.get());
}

OsResult<FileType> file_type(const std::filesystem::path& path) {
  struct stat st {};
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

OsResult<void> copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  const OsHandle in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return std::unexpected(last_os_error());
  struct stat st {};
  if (::fstat(fd_of(in), &st) != 0) return std::unexpected(last_os_error());
  if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_from_code(EISDIR));
  OsHandle out(::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, st.st_mode & 07777));
  if (!out.valid()) return std::unexpected(last_os_error());
  // Emptying the target first would destroy a source that is the same file
  // (the same path, a link to it); Windows refuses such a copy as well.
  struct stat target {};
  if (::fstat(fd_of(out), &target) != 0) return std::unexpected(last_os_error());
  if (target.st_dev == st.st_dev && target.st_ino == st.st_ino) return std::unexpected(os_error_from_code(EINVAL));
  if (::ftruncate(fd_of(out), 0) != 0) return std::unexpected(last_os_error());

  std::unique_ptr<char[]> buffer(new char[COPY_BUFFER_SIZE]);
  while (true) {
    const ssize_t n = ::read(fd_of(in), buffer.get(), COPY_BUFFER_SIZE);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    if (n == 0) break;
    if (auto written = write_all(fd_of(out), buffer.get(), static_cast<std::size_t>(n)); !written) return written;
  }
  // A replaced target keeps its old mode otherwise.
  if (::fchmod(fd_of(out), st.st_mode & 07777) != 0) return std::unexpected(last_os_error());
  // A failed close can be the first report of a failed write.
  if (::close(static_cast<int>(out.release())) != 0) return std::unexpected(last_os_error());
  return {};
}

OsResult<std::uint64_t> free_space(const std::filesystem::path& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return std::unexpected(last_os_error());
  return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

OsResult<void> rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_os_error());
  return {};
}

OsResult<void> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(last_os_error());
  return {};
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

}  // namespace osprey::platform
