#include "osprey/platform/write_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/descriptor.hpp"

namespace osprey::platform {

namespace {

// One write() call moves at most this much; larger spans take several calls.
constexpr std::size_t MAX_WRITE = std::size_t{1} << 30;

int open_for_writing(const std::filesystem::path& path, int flags) {
  return posix::open_descriptor(path, flags | O_WRONLY, 0666);
}

/// Opens a regular file for writing, created when missing. O_NOFOLLOW refuses
/// a link; O_NONBLOCK keeps a FIFO from stalling the open. Without a reader a
/// FIFO fails the open with ENXIO, as do a socket and a missing device: all
/// of them are not regular files, and are refused as such.
OsResult<OsHandle> open_regular(const std::filesystem::path& path, int flags, struct stat& info) {
  const int fd = open_for_writing(path, flags | O_CREAT | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ELOOP) return std::unexpected(refusal(ELOOP, LINK_NOT_FOLLOWED));
    if (errno == ENXIO) return std::unexpected(refusal(ENXIO, NOT_REGULAR_FILE));
    return std::unexpected(last_os_error());
  }
  OsHandle handle(fd);
  if (auto regular = posix::require_regular(fd, info); !regular) return std::unexpected(std::move(regular.error()));
  return handle;
}

}  // namespace

OsResult<WriteFile> WriteFile::create(const std::filesystem::path& path) {
  // Truncation happens only after the checks.
  struct stat info {};
  auto handle = open_regular(path, 0, info);
  if (!handle) return std::unexpected(std::move(handle.error()));
  WriteFile file(handle->release());
  if (auto emptied = posix::empty_file(static_cast<int>(file.handle_.get()), info); !emptied) {
    return std::unexpected(std::move(emptied.error()));
  }
  return file;
}

OsResult<WriteFile> WriteFile::append(const std::filesystem::path& path) {
  struct stat info {};
  auto handle = open_regular(path, O_APPEND, info);
  if (!handle) return std::unexpected(std::move(handle.error()));
  return WriteFile(handle->release());
}

OsResult<WriteFile> WriteFile::create_new(const std::filesystem::path& path) {
  // O_EXCL fails on anything at the path, a dangling link too.
  const int fd = open_for_writing(path, O_CREAT | O_EXCL);
  if (fd < 0) return std::unexpected(last_os_error());
  return WriteFile(fd);
}

OsResult<void> WriteFile::write_all(std::span<const std::uint8_t> bytes) {
  if (!handle_.valid()) return std::unexpected(os_error_from_code(EBADF));
  while (!bytes.empty()) {
    const std::size_t want = bytes.size() < MAX_WRITE ? bytes.size() : MAX_WRITE;
    const ssize_t n = ::write(static_cast<int>(handle_.get()), bytes.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

OsResult<void> WriteFile::sync() {
  if (!handle_.valid()) return std::unexpected(os_error_from_code(EBADF));
  if (::fsync(static_cast<int>(handle_.get())) != 0) return std::unexpected(last_os_error());
  return {};
}

OsResult<void> WriteFile::finish() {
  if (!handle_.valid()) return std::unexpected(os_error_from_code(EBADF));
  // On Linux the descriptor is released even when close fails (EINTR too),
  // so it is never closed twice.
  const int fd = static_cast<int>(handle_.release());
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(last_os_error());
  return {};
}

}  // namespace osprey::platform
