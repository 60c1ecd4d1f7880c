#include "osprey/platform/write_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace osprey::platform {

namespace {

// One write() call moves at most this much; larger spans take several calls.
constexpr std::size_t MAX_WRITE = std::size_t{1} << 30;

OsError refused(int code, const char* why) {
  OsError error = os_error_from_code(code);
  error.text = std::string(why) + " (os error " + std::to_string(code) + ")";
  return error;
}

}  // namespace

OsResult<WriteFile> WriteFile::create(const std::filesystem::path& path) {
  // O_NOFOLLOW refuses a link; O_NONBLOCK keeps a FIFO from stalling the open
  // (it is refused below). Truncation happens only after the check.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP) return std::unexpected(refused(ELOOP, "the path is a link, which is never written through"));
    return std::unexpected(last_os_error());
  }
  WriteFile file(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(last_os_error());
  if (!S_ISREG(info.st_mode)) return std::unexpected(refused(EINVAL, "the path is not a regular file"));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(last_os_error());
  // Only a file that holds something is emptied: on ext4, truncating a file
  // to zero makes its close start writing the data out at once (the
  // replace-by-truncate heuristic), which slows a run of many new files.
  if (info.st_size != 0 && ::ftruncate(fd, 0) != 0) return std::unexpected(last_os_error());
  return file;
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

}  // namespace osprey::platform
