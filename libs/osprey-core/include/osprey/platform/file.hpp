#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "osprey/platform/os_error.hpp"
#include "osprey/platform/os_handle.hpp"

namespace osprey::platform {

/// A file opened for reading only, with a 64-bit position. Move-only; the
/// handle is closed when the object is dropped.
class ReadOnlyFile {
 public:
  /// Opens an existing file for reading; others may still read, write or delete it.
  static OsResult<ReadOnlyFile> open(const std::filesystem::path& path);
  /// The same for a regular file (links followed) only: a folder, a FIFO, a
  /// device or a socket is refused without waiting on it.
  static OsResult<ReadOnlyFile> open_regular(const std::filesystem::path& path);
  /// Takes over a handle already open for reading.
  static ReadOnlyFile adopt(OsHandle handle) { return ReadOnlyFile(handle.release()); }

  /// Moves the position to `offset` bytes from the start of the file.
  OsResult<void> seek(std::uint64_t offset);
  /// Reads at most `buffer.size()` bytes at the position and moves past them;
  /// 0 means the end of the file (or an empty buffer).
  OsResult<std::size_t> read(std::span<std::uint8_t> buffer);
  /// The file's current size in bytes.
  OsResult<std::uint64_t> size() const;
  /// The system's handle (a descriptor on POSIX), still owned by this object.
  std::intptr_t native_handle() const { return handle_.get(); }

 private:
  explicit ReadOnlyFile(std::intptr_t handle) : handle_(handle) {}
  OsHandle handle_;
};

/// A refusal of a file for its size (`why`), under the system's code for a
/// file too large.
OsError too_large_refusal(std::string_view why);

}  // namespace osprey::platform
