#include "osprey/platform/file_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "osprey/platform/fs.hpp"
#include "osprey/platform/os_handle.hpp"
#include "platform/file_compare.hpp"
#include "platform/posix/descriptor.hpp"
#include "platform/posix/owned_place.hpp"

namespace osprey::platform {
namespace {

// One copy_file_range() or read() moves at most this much.
constexpr std::uint64_t MAX_PIECE = std::uint64_t{1} << 30;
constexpr std::size_t FALLBACK_BUFFER = 128 * 1024;

int fd_of(const OsHandle& handle) { return static_cast<int>(handle.get()); }
int fd_of(const ReadOnlyFile& file) { return static_cast<int>(file.native_handle()); }

OsResult<void> write_all(int fd, const std::uint8_t* data, std::size_t size) {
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

/// Copies the first `size` bytes of `in` to `out`'s position: in the kernel
/// where the file systems allow it, else through a buffer. A source that
/// shrank meanwhile ends the copy early.
OsResult<void> copy_bytes(int in, int out, std::uint64_t size) {
  off_t offset = 0;
  bool in_kernel = true;
  std::unique_ptr<std::uint8_t[]> buffer;
  while (static_cast<std::uint64_t>(offset) < size) {
    const auto want = static_cast<std::size_t>(std::min(size - static_cast<std::uint64_t>(offset), MAX_PIECE));
    if (in_kernel) {
      const ssize_t n = ::copy_file_range(in, &offset, out, nullptr, want, 0);
      if (n > 0) continue;
      if (n == 0) return {};
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) {
        return std::unexpected(last_os_error());
      }
      in_kernel = false;
    }
    if (!buffer) buffer = std::make_unique_for_overwrite<std::uint8_t[]>(FALLBACK_BUFFER);
    const ssize_t n = ::pread(in, buffer.get(), std::min(want, FALLBACK_BUFFER), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    if (n == 0) return {};
    if (auto written = write_all(out, buffer.get(), static_cast<std::size_t>(n)); !written) return written;
    offset += n;
  }
  return {};
}

/// A failed close can be the first report of a failed write.
OsResult<void> close_written(OsHandle& out) {
  if (::close(static_cast<int>(out.release())) != 0) return std::unexpected(last_os_error());
  return {};
}

/// Writes the source (open as `in`, with its status `source`) into `out`, a
/// file just created with the source's mode, or an existing one (`target` its
/// status), which is emptied first and takes the source's mode, unless it is
/// the source itself.
OsResult<void> write_copy(int in, const struct stat& source, OsHandle out, const struct stat& target, bool created) {
  if (!created) {
    // Emptying the target first would destroy a source that is the same file
    // (the same path, a link to it); Windows refuses such a copy as well.
    if (target.st_dev == source.st_dev && target.st_ino == source.st_ino) {
      return std::unexpected(os_error_from_code(EINVAL));
    }
    if (auto emptied = posix::empty_file(fd_of(out), target); !emptied) return emptied;
  }
  if (auto copied = copy_bytes(in, fd_of(out), static_cast<std::uint64_t>(source.st_size)); !copied) return copied;
  if (!created && (target.st_mode & 07777) != (source.st_mode & 07777) &&
      ::fchmod(fd_of(out), source.st_mode & 07777) != 0) {
    return std::unexpected(last_os_error());
  }
  return close_written(out);
}

struct OpenSource {
  ReadOnlyFile file;
  struct stat status;
};

OsResult<OpenSource> open_source(const std::filesystem::path& from) {
  auto file = ReadOnlyFile::open(from);
  if (!file) return std::unexpected(std::move(file.error()));
  struct stat status {};
  if (::fstat(fd_of(*file), &status) != 0) return std::unexpected(last_os_error());
  if (S_ISDIR(status.st_mode)) return std::unexpected(os_error_from_code(EISDIR));
  return OpenSource{std::move(*file), status};
}

/// Whether the target's place holds a regular file of `size` bytes equal to
/// the rest of `from`. A link or special file there is no copy.
std::expected<bool, CopyError> equals_target(ReadOnlyFile& from, std::uint64_t size, const posix::Place& to,
                                             CompareBuffer& buffer) {
  struct stat status {};
  auto opened = posix::open_for_reading(to, status);
  if (!opened) return false;  // missing, unreadable or not a file: copied over
  if (static_cast<std::uint64_t>(status.st_size) != size) return false;
  ReadOnlyFile target = ReadOnlyFile::adopt(std::move(*opened));
  auto same = detail::same_bytes(from, target, size, buffer);
  if (!same) return std::unexpected(CopyError{CopyStep::Comparing, std::move(same.error())});
  return *same;
}

}  // namespace

OsResult<void> copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto source = open_source(from);
  if (!source) return std::unexpected(std::move(source.error()));
  const mode_t mode = source->status.st_mode & 07777;
  bool created = true;
  OsHandle out(posix::open_descriptor(to, O_WRONLY | O_CREAT | O_EXCL, mode));
  if (!out.valid() && errno == EEXIST) {
    created = false;
    out = OsHandle(posix::open_descriptor(to, O_WRONLY));
  }
  if (!out.valid()) return std::unexpected(last_os_error());
  struct stat target {};
  if (::fstat(fd_of(out), &target) != 0) return std::unexpected(last_os_error());
  return write_copy(fd_of(source->file), source->status, std::move(out), target, created);
}

std::expected<CopyOutcome, CopyError> copy_if_changed(const OwnedFolder& owner, const std::filesystem::path& from,
                                                      const std::filesystem::path& to, CompareBuffer& buffer,
                                                      TargetHint hint, FolderCursor* cursor) {
  auto source = open_source(from);
  if (!source) return std::unexpected(CopyError{CopyStep::ReadingSource, std::move(source.error())});
  const int in = fd_of(source->file);
  const struct stat& status = source->status;
  const mode_t mode = status.st_mode & 07777;
  auto place = posix::open_place(owner, to, posix::Way::Make, cursor);
  if (!place) return std::unexpected(CopyError{CopyStep::CreatingFolders, std::move(place.error())});
  const auto copy_into = [&](bool exclusive) -> OsResult<void> {
    struct stat target {};
    bool created = false;
    auto out = posix::open_for_writing(owner, *place, to, mode, exclusive, target, &created);
    if (!out) return std::unexpected(std::move(out.error()));
    return write_copy(in, status, std::move(*out), target, created);
  };
  if (hint == TargetHint::Absent) {
    auto created = copy_into(true);
    if (created) return CopyOutcome::Copied;
    // There after all (under another case of its name, say): compared below.
    if (created.error().kind != OsError::Kind::AlreadyExists) {
      return std::unexpected(CopyError{CopyStep::Copying, std::move(created.error())});
    }
  }
  auto equal = equals_target(source->file, static_cast<std::uint64_t>(status.st_size), *place, buffer);
  if (!equal) return std::unexpected(std::move(equal.error()));
  if (*equal) return CopyOutcome::Unchanged;
  if (auto copied = copy_into(false); !copied) return std::unexpected(CopyError{CopyStep::Copying, std::move(copied.error())});
  return CopyOutcome::Copied;
}

}  // namespace osprey::platform
