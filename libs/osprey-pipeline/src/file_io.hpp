#pragma once

// Whole-file reads and writes for the stages, with the system's error.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "osprey/platform/os_error.hpp"

namespace osprey::pipeline {

/// The file's bytes.
platform::OsResult<std::string> read_whole_file(const std::filesystem::path& path);
/// Creates or empties the file and writes `bytes` as its whole content.
platform::OsResult<void> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace osprey::pipeline

namespace osprey::pipeline {

/// The system error behind a std::filesystem error code.
inline platform::OsError os_error_of(const std::error_code& code) {
  platform::OsError error = platform::os_error_from_code(code.value());
  if (code.category() != std::system_category()) error.text = code.message();
  return error;
}

}  // namespace osprey::pipeline
