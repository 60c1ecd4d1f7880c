#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "osprey/platform/file.hpp"
#include "osprey/platform/os_error.hpp"

namespace osprey::iso {

/// The error of a read that reaches the end of the file first.
platform::OsError end_of_file_error();

/// A read-only image file behind a read buffer. Every seek goes to the file
/// and drops what the buffer held, so no position survives between callers.
class BufferedFile {
 public:
  static constexpr std::size_t BUFFER_SIZE = std::size_t{1} << 20;
  /// Reads of at least this size go to the file directly (a file's data,
  /// a whole directory), saving one copy of every byte.
  static constexpr std::size_t DIRECT_READ_SIZE = std::size_t{64} << 10;
  /// The first fill after a seek is rounded up to this, not to BUFFER_SIZE:
  /// a lookup that reads one directory sector must not fetch a mebibyte.
  static constexpr std::size_t BLOCK_SIZE = 2048;

  explicit BufferedFile(platform::ReadOnlyFile file);

  /// Positions the file at `offset` bytes from its start.
  platform::OsResult<void> seek(std::uint64_t offset);
  /// Fills `out` completely; reaching the end of the file first is an error.
  platform::OsResult<void> read_exact(std::span<std::uint8_t> out);
  /// The file's size in bytes.
  platform::OsResult<std::uint64_t> size() const { return file_.size(); }
  /// The bytes fetched from the file so far (what the buffering costs).
  std::uint64_t fetched() const { return fetched_; }

 private:
  platform::ReadOnlyFile file_;
  /// Left uninitialised: a lookup that reads a few sectors touches only those pages.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t begin_ = 0;  ///< first unread byte in buffer_
  std::size_t end_ = 0;    ///< one past the last valid byte in buffer_
  bool after_seek_ = true;  ///< no fill since the last seek
  std::uint64_t fetched_ = 0;
};

}  // namespace osprey::iso
