#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "osprey/platform/os_error.hpp"
#include "osprey/platform/write_file.hpp"

namespace osprey::pipeline {

/// Collects small writes into one buffer before they reach the file; large
/// writes go to the file directly, after what the buffer holds.
class BufferedWriter {
 public:
  static constexpr std::size_t BUFFER_SIZE = std::size_t{1} << 20;
  /// Writes of at least this size skip the buffer: copying them gains nothing.
  static constexpr std::size_t DIRECT_WRITE_SIZE = std::size_t{64} << 10;

  explicit BufferedWriter(platform::WriteFile& file) : file_(file) {}

  platform::OsResult<void> write(std::span<const std::uint8_t> bytes);
  /// Writes out what the buffer holds.
  platform::OsResult<void> flush();

 private:
  platform::WriteFile& file_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace osprey::pipeline
