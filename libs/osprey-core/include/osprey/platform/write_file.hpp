#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "osprey/platform/os_error.hpp"
#include "osprey/platform/os_handle.hpp"

namespace osprey::platform {

/// A regular file opened for writing. Move-only; the handle is closed when
/// the object is dropped or closed.
class WriteFile {
 public:
  /// Creates the file, or empties it when it exists. The last component is
  /// never followed: a link there fails (a link's target is never written),
  /// and so does a folder or anything else that is not a regular file.
  static OsResult<WriteFile> create(const std::filesystem::path& path);
  /// Opens the file for appending, created when missing and never emptied:
  /// every write goes to its end. A link, a folder, a FIFO or a device at the
  /// path fails as for create, without waiting on it.
  static OsResult<WriteFile> append(const std::filesystem::path& path);
  /// Creates a file that does not exist yet; anything at the path, a link
  /// included, fails with OsError::Kind::AlreadyExists.
  static OsResult<WriteFile> create_new(const std::filesystem::path& path);
  /// Takes over a handle already open for writing.
  static WriteFile adopt(OsHandle handle) { return WriteFile(handle.release()); }

  /// Writes all of `bytes` at the position (retrying short writes).
  OsResult<void> write_all(std::span<const std::uint8_t> bytes);
  OsResult<void> write_all(std::string_view text) {
    return write_all(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  /// Flushes what was written through to the disk.
  OsResult<void> sync();
  /// Closes the file now, with the failure of the close itself (where a
  /// delayed write error shows); writes fail afterwards.
  OsResult<void> finish();
  /// Closes the file now, ignoring any failure; writes fail afterwards.
  void close() { handle_.reset(); }

 private:
  explicit WriteFile(std::intptr_t handle) : handle_(handle) {}
  OsHandle handle_;
};

}  // namespace osprey::platform
