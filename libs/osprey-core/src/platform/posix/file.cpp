/*
 * Implements read-only file access on POSIX descriptors and reports failures as error values. Both
 * ways of opening yield a ReadOnlyFile holding the descriptor; seek and read work on its one file
 * position, which size leaves alone. An open or read interrupted by a signal is retried instead of
 * failing.
 */
#include "osprey/platform/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>

#include "platform/posix/descriptor.hpp"

namespace osprey::platform {

namespace {

// One read() call moves at most this much; larger buffers take several calls.
constexpr std::size_t MAX_READ = std::size_t{1} << 30;

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }


}  // namespace

OsResult<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path) {
  const int fd = posix::open_descriptor(path, O_RDONLY);
  if (fd < 0) return std::unexpected(last_os_error());
  return ReadOnlyFile(fd);
}

OsResult<ReadOnlyFile> ReadOnlyFile::open_regular(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting.
  const int fd = posix::open_descriptor(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return std::unexpected(last_os_error());
  // `file` takes over the descriptor before the check, so the error return below has no close of
  // its own.
  ReadOnlyFile file(fd);
  struct stat info {};
  if (auto regular = posix::require_regular(fd, info); !regular) return std::unexpected(std::move(regular.error()));
  return file;
}

OsResult<void> ReadOnlyFile::seek(std::uint64_t offset) {
  // off_t is signed, so a larger offset could turn negative in the cast below; it is refused
  // first.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return std::unexpected(os_error_from_code(EINVAL));
  }
  if (::lseek(fd_of(handle_.get()), static_cast<off_t>(offset), SEEK_SET) < 0) {
    return std::unexpected(last_os_error());
  }
  return {};
}

// May return fewer bytes than the buffer holds, so callers that need a full buffer must loop. Zero
// means the end of the file, or an empty buffer.
OsResult<std::size_t> ReadOnlyFile::read(std::span<std::uint8_t> buffer) {
  const std::size_t want = buffer.size() < MAX_READ ? buffer.size() : MAX_READ;
  for (;;) {
    const ssize_t got = ::read(fd_of(handle_.get()), buffer.data(), want);
    if (got >= 0) return static_cast<std::size_t>(got);
    // errno is meaningful only after a negative result, which is why success returns first.
    if (errno != EINTR) return std::unexpected(last_os_error());
  }
}

OsResult<std::uint64_t> ReadOnlyFile::size() const {
  struct stat info {};
  if (::fstat(fd_of(handle_.get()), &info) != 0) return std::unexpected(last_os_error());
  return static_cast<std::uint64_t>(info.st_size);
}

OsError too_large_refusal(std::string_view why) { return refusal(EFBIG, why); }

}  // namespace osprey::platform
