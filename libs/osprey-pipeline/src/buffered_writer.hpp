#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "osprey/platform/os_error.hpp"
#include "osprey/platform/write_file.hpp"

namespace osprey::pipeline {

/// Collects small writes into one buffer before they reach the file; writes
/// at least as large as the buffer go to the file directly.
class BufferedWriter {
 public:
  static constexpr std::size_t BUFFER_SIZE = std::size_t{1} << 20;

  explicit BufferedWriter(platform::WriteFile& file) : file_(file) { buffer_.reserve(BUFFER_SIZE); }

  platform::OsResult<void> write(std::span<const std::uint8_t> bytes);
  /// Writes out what the buffer holds.
  platform::OsResult<void> flush();

 private:
  platform::WriteFile& file_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace osprey::pipeline
